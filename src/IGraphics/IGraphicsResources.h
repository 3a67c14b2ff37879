#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace iplug::igraphics {

/** The bytes of a file compiled into the plug-in (fonts, pictures), found by its file
 *  name; folders in the name are ignored. Empty when there is no such resource. The
 *  bytes live as long as the process. Any thread. */
std::span<const uint8_t> FindEmbeddedResource(std::string_view fileName);

/** The resource stored under exactly this name (a file name without folders); empty
 *  when there is none. Any thread. */
std::span<const uint8_t> GetEmbeddedResource(std::string_view name);

namespace detail {

/** One entry of the table that orvo_embed_resources (cmake/) generates. */
struct EmbeddedResource
{
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;
};

/** Ends with an all-null entry, which kNumEmbeddedResources does not count. */
extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kNumEmbeddedResources;

} // namespace detail

} // namespace iplug::igraphics
