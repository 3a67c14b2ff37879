// The command-line host's MIDI file reader: any bytes parse or throw MidiFileError,
// and a parsed file answers every question the renderer asks of it.
#include "FuzzInput.h"
#include "MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::vector<uint8_t> bytes(data, data + size);
  try
  {
    render::MidiFile file = render::MidiFile::Parse(bytes, "fuzz.mid");
    for (const int rate : {8000, 44100, 384000})
    {
      volatile int64_t length = file.LengthSamples(rate);
      (void)length;
      for (const auto& event : file.Events())
      {
        volatile int64_t at = file.TickToSample(event.tick, rate);
        (void)at;
      }
    }
    volatile double seconds = file.TickToSeconds(file.LengthTicks());
    (void)file.PositionAt(seconds);
    (void)file.PositionAt(-1.0);
    file.KeepOnlyTrack("1");
  }
  catch (const render::MidiFileError&)
  {
  }
  return 0;
}
