#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "IPlugByteChunk.h"
#include "Orvo.h"

// Byte sizes of the engine state's pieces.
constexpr int kNameBytes = 255;
constexpr int kHeaderBytes = kNameBytes + 12; // name, version, reserved, group count
constexpr int kGroupHeaderBytes = 9;
constexpr int kRecordBytes = 41;
constexpr int kParamBlockBytes = kNumParams * 8;

/** One slot as the tests compare it: the stored fields and the key. */
struct SlotFields
{
  int key = 0;
  int source = 0;
  bool enabled = true;
  int scaleMode = 0;
  int value = 0;
  double amountL = 0.5;
  double amountR = 0.5;
  double curve = 0.5;
  int curveType = 0;

  bool operator==(const SlotFields&) const = default;
};

struct GroupFields
{
  int paramIndex = 0;
  bool active = true;
  std::vector<SlotFields> slots;

  bool operator==(const GroupFields&) const = default;
};

/** The live groups and slots of the manager, in list order. */
inline std::vector<GroupFields> LiveGroups(Orvo& plug)
{
  std::vector<GroupFields> groups;
  CModManager& mods = *plug.modManager;
  mods.ForEachGroup([&](SModAssigned& g) {
    GroupFields group{g.paramIndex, g.active, {}};
    mods.ForEachMod(group.paramIndex, [&](SMod& m) {
      group.slots.push_back({m.key, m.source.load(), m.enabled, m.scaleMode.load(), m.value, m.amountL,
                             m.amountR, m.curve, m.curveType.load()});
    });
    groups.push_back(group);
  });
  return groups;
}

/** Assigns a slot the way the editor would, without telling a host. */
inline void Assign(Orvo& plug, int paramIdx, const SlotFields& s, bool active = true)
{
  plug.modManager->AssignMod(paramIdx, active, static_cast<EModSource>(s.source), s.enabled,
                             static_cast<EModScaleMode>(s.scaleMode), s.value, s.amountL, s.amountR, s.curve,
                             static_cast<EModCurveType>(s.curveType), false);
}

/** Writes state chunks field by field, including ones the plug-in would never write. */
class ChunkWriter
{
public:
  ChunkWriter& Name(const std::string& name)
  {
    char field[kNameBytes] = {};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), kNameBytes));
    chunk.PutBytes(field, kNameBytes);
    return *this;
  }
  ChunkWriter& Header(int32_t groupCount, int32_t version = 20004, int32_t reserved = 0)
  {
    return Int(version).Int(reserved).Int(groupCount);
  }
  ChunkWriter& Group(int32_t paramIndex, uint8_t active, int32_t recordCount)
  {
    return Int(paramIndex).Byte(active).Int(recordCount);
  }
  ChunkWriter& Record(const SlotFields& s)
  {
    return Int(s.source).Byte(s.enabled).Int(s.scaleMode).Int(s.value).Double(s.amountL).Double(s.amountR)
      .Double(s.curve).Int(s.curveType);
  }
  /** The parameter block: value(i) for each parameter. */
  template <typename Fn>
  ChunkWriter& Params(Fn&& value)
  {
    for (int i = 0; i < kNumParams; ++i)
      Double(value(i));
    return *this;
  }
  ChunkWriter& Int(int32_t v) { chunk.Put(&v); return *this; }
  ChunkWriter& Byte(uint8_t v) { chunk.Put(&v); return *this; }
  ChunkWriter& Double(double v) { chunk.Put(&v); return *this; }

  iplug::IByteChunk chunk;
};

/** Reads a value of type T at a byte position of a chunk. */
template <typename T>
T At(const iplug::IByteChunk& chunk, int pos)
{
  T v{};
  std::memcpy(&v, chunk.GetData() + pos, sizeof(T));
  return v;
}
