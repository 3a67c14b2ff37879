// The engine's state chunk reader: any bytes restore to a valid state or are refused,
// and what was restored renders finite audio.
#include "FuzzPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Orvo& plug = FuzzPlugin();
  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  // Where the adapter's effSetChunk starts reading: after its own header, if any.
  if (plug.UnserializeState(chunk, iplug::GetHostChunkStart(chunk)) >= 0)
    RenderAfterRestore(plug);
  return 0;
}
