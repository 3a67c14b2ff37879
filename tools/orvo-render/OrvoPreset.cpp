#include "OrvoPreset.h"

#include <sys/stat.h>

#include <strings.h>

#include <cstring>

#include "CModManager.h"
#include "CPresetManager.h"
#include "IPlugByteChunk.h"
#include "IPlugPaths.h"
#include "PluginHost.h"

namespace render
{

std::string OrvoPresetFolder()
{
  const std::string folder = iplug::JoinPath(iplug::GetUserDataFolder(), {"Glimmerwerk", "Orvo", "Presets"});
  if (folder.empty())
    throw HostError("cannot find Orvo's preset folder: neither XDG_DATA_HOME nor a home folder is set");
  return folder;
}

std::vector<uint8_t> ReadOrvoPresetChunk(const std::string& name)
{
  if (name.empty())
    throw HostError("--preset needs a preset name, such as \"Bass/Bass1\"");
  const std::string folder = OrvoPresetFolder();
  const std::string path = folder + "/" + name + CPresetManager::kExtension;
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    throw HostError("no preset \"" + name + "\": there is no " + path);
  std::string text;
  if (!CPresetManager::ReadPresetFile(path, text))
    throw HostError("cannot read the preset \"" + name + "\" from " + path + " (not a preset file, or damaged)");

  // The header the plug-in puts in front of every chunk it gives a host; with it, a
  // preset name that happens to begin with the header's bytes is still read as a name.
  iplug::IByteChunk chunk;
  chunk.Put(&iplug::kHostChunkMagic);
  chunk.Put(&iplug::kHostChunkVersion);
  CPresetManager::PresetTextToChunk(text, name, chunk);
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

int FindOrvoModSource(const std::string& name)
{
  for (int source = 0; source < kNumModSources; source++)
  {
    const auto s = static_cast<EModSource>(source);
    if (IsModSourceImplemented(s) &&
        (strcasecmp(name.c_str(), GetModSourceLabel(s)) == 0 || strcasecmp(name.c_str(), GetModSourceMenuText(s)) == 0))
      return source;
  }
  return -1;
}

namespace
{

// The state's layout after the chunk header: the preset name, version, reserved, the
// group count; per group its parameter, active byte and slot count; per slot source,
// enabled byte, scale mode, value, amounts L and R, curve, curve type.
constexpr size_t kHeaderBytes = 2 * sizeof(int32_t);
constexpr size_t kNameBytes = 255;
constexpr size_t kGroupCountAt = kHeaderBytes + kNameBytes + 2 * sizeof(int32_t);
constexpr size_t kGroupHeadBytes = 2 * sizeof(int32_t) + 1;
constexpr size_t kSlotBytes = 4 * sizeof(int32_t) + 1 + 3 * sizeof(double);

struct SExampleSlot
{
  double amountL, amountR, curve;
  int32_t curveType;
};

// A rise bent upwards, a fall through a sigmoid, a small sigmoid rise, a curved fall.
constexpr SExampleSlot kExamples[] = {
  {0.5, 0.85, 0.7, 0}, {0.8, 0.3, 0.6, 1}, {0.35, 0.65, 0.3, 1}, {0.6, 0.15, 0.4, 0}};

template <typename T>
void PutAt(std::vector<uint8_t>& bytes, size_t at, T value)
{
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <typename T>
void Append(std::vector<uint8_t>& bytes, T value)
{
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + sizeof value);
}

template <typename T>
T GetAt(const std::vector<uint8_t>& bytes, size_t at)
{
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

} // namespace

std::vector<uint8_t> AddOrvoModulation(const std::vector<uint8_t>& chunk, int paramIdx,
                                       const std::vector<int>& sources)
{
  const HostError notOrvos("the plug-in's state is not one of Orvo's: cannot add modulation to it");
  if (chunk.size() < kGroupCountAt + sizeof(int32_t) || GetAt<int32_t>(chunk, 0) != iplug::kHostChunkMagic)
    throw notOrvos;
  const int32_t groups = GetAt<int32_t>(chunk, kGroupCountAt);
  if (groups < 0)
    throw notOrvos;
  size_t end = kGroupCountAt + sizeof(int32_t);
  for (int32_t g = 0; g < groups; g++)
  {
    if (end + kGroupHeadBytes > chunk.size())
      throw notOrvos;
    const int32_t slots = GetAt<int32_t>(chunk, end + sizeof(int32_t) + 1);
    if (slots < 0 || static_cast<size_t>(slots) > (chunk.size() - end - kGroupHeadBytes) / kSlotBytes)
      throw notOrvos;
    end += kGroupHeadBytes + static_cast<size_t>(slots) * kSlotBytes;
  }

  std::vector<uint8_t> group;
  Append<int32_t>(group, paramIdx);
  Append<uint8_t>(group, 1);
  Append<int32_t>(group, static_cast<int32_t>(sources.size()));
  for (size_t k = 0; k < sources.size(); k++)
  {
    const SExampleSlot& example = kExamples[k % std::size(kExamples)];
    Append<int32_t>(group, sources[k]);
    Append<uint8_t>(group, 1);
    Append<int32_t>(group, kModScaleRelative);
    Append<int32_t>(group, 0);
    Append<double>(group, example.amountL);
    Append<double>(group, example.amountR);
    Append<double>(group, example.curve);
    Append<int32_t>(group, example.curveType);
  }
  std::vector<uint8_t> result(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(end));
  result.insert(result.end(), group.begin(), group.end());
  result.insert(result.end(), chunk.begin() + static_cast<std::ptrdiff_t>(end), chunk.end());
  PutAt<int32_t>(result, kGroupCountAt, groups + 1);
  return result;
}

} // namespace render
