#include "OrvoPreset.h"

#include <sys/stat.h>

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

} // namespace render
