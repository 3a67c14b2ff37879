#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IPlugByteChunk.h"

/** The plug-in version the tests write into preset texts (Orvo 2.0.4). */
inline constexpr int kPresetTextVersion = 20004;

/** A state chunk taken apart field by field, in the layout the preset reader writes. */
struct SChunkSlot
{
  int32_t source = 0;
  uint8_t enabled = 0;
  int32_t scaleMode = 0;
  int32_t value = 0;
  double amountL = 0.0;
  double amountR = 0.0;
  double curve = 0.0;
  int32_t curveType = 0;

  bool operator==(const SChunkSlot&) const = default;
};

struct SChunkGroup
{
  int32_t paramIndex = 0;
  uint8_t active = 0;
  int32_t slotCount = 0;
  std::vector<SChunkSlot> slots;

  bool operator==(const SChunkGroup&) const = default;
};

struct SDecodedChunk
{
  std::string name;
  int32_t version = 0;
  int32_t reserved = 0;
  int32_t groupCount = 0;
  std::vector<SChunkGroup> groups;
  std::vector<double> values;
  int leftover = 0;     // bytes after the last whole value
  bool complete = true; // false when the chunk ended inside the header or the groups
};

/** Reads the chunk as the state restore would; negative counts read as no items. */
inline SDecodedChunk DecodeChunk(const iplug::IByteChunk& chunk)
{
  SDecodedChunk out;
  char name[255] = {};
  int pos = chunk.GetBytes(name, 255, 0);
  out.name.assign(name, strnlen(name, sizeof(name)));
  pos = chunk.Get(&out.version, pos);
  pos = chunk.Get(&out.reserved, pos);
  pos = chunk.Get(&out.groupCount, pos);
  for (int g = 0; g < out.groupCount && pos >= 0; ++g)
  {
    SChunkGroup group;
    pos = chunk.Get(&group.paramIndex, pos);
    pos = chunk.Get(&group.active, pos);
    pos = chunk.Get(&group.slotCount, pos);
    if (pos < 0)
      break;
    for (int s = 0; s < group.slotCount && pos >= 0; ++s)
    {
      SChunkSlot slot;
      pos = chunk.Get(&slot.source, pos);
      pos = chunk.Get(&slot.enabled, pos);
      pos = chunk.Get(&slot.scaleMode, pos);
      pos = chunk.Get(&slot.value, pos);
      pos = chunk.Get(&slot.amountL, pos);
      pos = chunk.Get(&slot.amountR, pos);
      pos = chunk.Get(&slot.curve, pos);
      pos = chunk.Get(&slot.curveType, pos);
      if (pos >= 0)
        group.slots.push_back(slot);
    }
    out.groups.push_back(group); // with the slots that are whole
  }
  if (pos < 0)
  {
    out.complete = false;
    return out;
  }
  for (double v = 0.0; chunk.Get(&v, pos) >= 0; pos += 8)
    out.values.push_back(v);
  out.leftover = chunk.Size() - pos;
  return out;
}

/** The lines of a text, each without its line feed. */
inline std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size())
  {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

/** "%.15f" as the C library writes it in the "C" locale. */
inline std::string Fixed15(double v)
{
  char buffer[400];
  std::snprintf(buffer, sizeof(buffer), "%.15f", v);
  return buffer;
}
