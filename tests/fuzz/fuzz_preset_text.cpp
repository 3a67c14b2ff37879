// The preset text reader and the factory body expander. The first byte chooses:
//  - even: the rest is preset text, turned into a state chunk and restored;
//  - odd: the rest is a factory body, expanded into preset text and restored the same
//    way.
#include "CPresetManager.h"
#include "FuzzInput.h"
#include "FuzzPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzInput input(data, size);
  const bool body = input.Take<uint8_t>() & 1;
  const std::string_view rest = input.Rest();
  const std::string text = body ? CPresetManager::ExpandFactoryBody(rest, 20004) : std::string(rest);

  Orvo& plug = FuzzPlugin();
  iplug::IByteChunk chunk;
  CPresetManager::PresetTextToChunk(text, "Fuzz/Text", chunk);
  if (plug.UnserializeState(chunk, 0) >= 0)
    RenderAfterRestore(plug);
  return 0;
}
