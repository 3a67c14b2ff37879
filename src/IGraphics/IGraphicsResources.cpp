#include "IGraphicsResources.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace iplug::igraphics {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

/** The part of a name before its last '.' (the whole name without one). */
std::string_view WithoutExtension(std::string_view name)
{
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string_view ExtensionOf(std::string_view name)
{
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

} // namespace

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

std::string_view FileNameOf(std::string_view path)
{
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::span<const uint8_t> FindEmbeddedResourceByFileName(std::string_view path)
{
  return GetEmbeddedResource(FileNameOf(path));
}

std::span<const uint8_t> FindEmbeddedResource(std::string_view name, std::string_view type)
{
  if (name.empty() || type.empty() || !EqualIgnoringCase(ExtensionOf(name), type))
    return {};
  for (std::string_view stem : {WithoutExtension(FileNameOf(name)), WithoutExtension(name)})
  {
    auto resource = GetEmbeddedResource(std::string(stem) + "." + std::string(type));
    if (!resource.empty())
      return resource;
  }
  return {};
}

} // namespace iplug::igraphics
