// The preset file reader. The first byte chooses what the rest is:
//  - even: a preset file's bytes, opened as the library opens them (almost every
//    input fails authentication, which must be all that happens);
//  - odd: a 16-byte key, a 16-byte iv and a preset text, sealed as the library seals
//    it and opened again, so that the fuzzer reaches the text reader through a file
//    that authenticates. The text must come back unchanged, and it restores.
#include <cstdlib>

#include "CPresetManager.h"
#include "FuzzInput.h"
#include "FuzzPlugin.h"

namespace {

void RestoreText(const std::string& text)
{
  Orvo& plug = FuzzPlugin();
  iplug::IByteChunk chunk;
  CPresetManager::PresetTextToChunk(text, "Fuzz/Preset", chunk);
  if (plug.UnserializeState(chunk, 0) >= 0)
    RenderAfterRestore(plug);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzInput input(data, size);
  const bool sealed = input.Take<uint8_t>() & 1;
  std::string text;
  if (!sealed)
  {
    if (CPresetManager::OpenPresetText(input.Rest(), text))
      RestoreText(text);
    return 0;
  }

  const auto key = input.Take<CPresetManager::Block>();
  const auto iv = input.Take<CPresetManager::Block>();
  const std::string_view original = input.Rest();
  const std::string bytes = CPresetManager::SealPresetText(original, key, iv);
  if (!CPresetManager::OpenPresetText(bytes, text) || text != original)
    std::abort();
  RestoreText(text);
  return 0;
}
