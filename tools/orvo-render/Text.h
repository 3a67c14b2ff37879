#pragma once

// Text helpers shared by the host's commands.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace render
{

inline std::string Lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

/** Without leading and trailing blanks and tabs. */
inline std::string Trim(const std::string& text)
{
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/** The index of the first name equal to `wanted`, else of the first equal to it
 *  ignoring case, else -1: how users pick parameters and tracks by name. */
inline int FindName(const std::vector<std::string>& names, const std::string& wanted)
{
  int caseless = -1;
  for (size_t i = 0; i < names.size(); ++i)
  {
    if (names[i] == wanted)
      return static_cast<int>(i);
    if (caseless < 0 && Lower(names[i]) == Lower(wanted))
      caseless = static_cast<int>(i);
  }
  return caseless;
}

} // namespace render
