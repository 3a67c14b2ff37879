#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace iplug::igraphics {

/** The resources compiled into the program (fonts, pictures): the plug-in's "bundle".
 *  The table is read-only and complete before main, so every function here may be
 *  called from any thread; the bytes stay valid for the life of the process.
 *  An empty span means there is no such resource. */

/** The resource stored under exactly this name (a file name without folders). */
std::span<const uint8_t> GetEmbeddedResource(std::string_view name);

/** The resource named like the file name of a path: folders are ignored
 *  ("fonts/Roboto-Regular.ttf" finds "Roboto-Regular.ttf"). */
std::span<const uint8_t> FindEmbeddedResourceByFileName(std::string_view path);

/** The bundle's look-up of a resource of a type ("ttf", "png"): only a name whose
 *  extension equals the type, ignoring case, is looked for; then the resource named
 *  like the file name without folders, else like the whole name, each with the type as
 *  extension. */
std::span<const uint8_t> FindEmbeddedResource(std::string_view name, std::string_view type);

/** The file name of a path: the text after the last '/'. */
std::string_view FileNameOf(std::string_view path);

namespace detail {

/** One entry of the table that orvo_embed_resources generates (cmake/). */
struct EmbeddedResource
{
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;
};

/** Ends with an all-null entry; kNumEmbeddedResources does not count it. */
extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kNumEmbeddedResources;

} // namespace detail

} // namespace iplug::igraphics
