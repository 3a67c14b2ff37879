#pragma once

// Small tools the validator's checks share.

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace validate
{

using Channels = std::vector<std::vector<float>>;

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...)
{
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

/** The samples that are NaN or infinite. */
inline int64_t NonFinite(const Channels& audio)
{
  int64_t n = 0;
  for (const auto& channel : audio)
    n += std::count_if(channel.begin(), channel.end(), [](float x) { return !std::isfinite(x); });
  return n;
}

/** Counts the entries of a folder under /proc/self. */
inline int CountEntries(const char* folder)
{
  int n = 0;
  if (DIR* dir = opendir(folder))
  {
    while (const dirent* entry = readdir(dir))
      n += entry->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

} // namespace validate
