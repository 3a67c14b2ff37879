#pragma once

// The plug-in instance the state and preset fuzz targets restore into, made once per
// process: building one reads the preset library, far too slow for every input.
// Its data folder is the one in XDG_DATA_HOME, which the runners point into the
// build folder.

#include <cmath>
#include <cstdlib>

#include "Orvo.h"

inline Orvo& FuzzPlugin()
{
  static Orvo* plug = [] {
    auto* p = new Orvo(iplug::InstanceInfo{});
    p->SetSampleRate(44100.0);
    p->SetBlockSize(64);
    p->OnReset();
    return p;
  }();
  return *plug;
}

/** Plays a short note on what was restored; a restored state must render finite
 *  samples. Aborts (a finding for the fuzzer) when one is not finite. */
inline void RenderAfterRestore(Orvo& plug)
{
  double left[64], right[64];
  double* outputs[2] = {left, right};
  plug.ProcessMidiMsg(iplug::IMidiMsg(0, 0x90, 60, 100));
  plug.ProcessMidiMsg(iplug::IMidiMsg(40, 0x80, 60, 0));
  for (int block = 0; block < 2; ++block)
  {
    plug.ProcessBlock(nullptr, outputs, 64);
    for (int i = 0; i < 64; ++i)
    {
      if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
        std::abort();
    }
  }
  // The next input starts from silence.
  plug.OnReset();
}
