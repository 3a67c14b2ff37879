/*
 * Looks resources up by exact name with a linear scan of the generated table. FindEmbeddedResource
 * first drops everything up to the last '/', so "img/knob.png" and "knob.png" find the same entry.
 */
#include "IGraphicsResources.h"

namespace iplug::igraphics {

std::span<const uint8_t> GetEmbeddedResource(std::string_view name)
{
  if (name.empty())
    return {};
  for (std::size_t i = 0; i < detail::kNumEmbeddedResources; ++i)
  {
    const detail::EmbeddedResource& resource = detail::kEmbeddedResources[i];
    if (name == resource.name)
      return {resource.begin, static_cast<std::size_t>(resource.end - resource.begin)};
  }
  return {};
}

std::span<const uint8_t> FindEmbeddedResource(std::string_view fileName)
{
  const auto slash = fileName.rfind('/');
  return GetEmbeddedResource(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

} // namespace iplug::igraphics
