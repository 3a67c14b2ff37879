#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace iplug::igraphics {

/** The bytes of a file compiled into the plug-in (fonts, pictures), found by its file
 *  name; folders in the name are ignored. Empty when there is no such resource. The
 *  bytes live as long as the process. Any thread. */
std::span<const uint8_t> FindEmbeddedResource(std::string_view fileName);

} // namespace iplug::igraphics
