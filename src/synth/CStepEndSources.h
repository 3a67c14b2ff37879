#pragma once

#include <algorithm>

#include "CModManager.h"
#include "SVoiceState.h"

/** For the life of the scope, the voice's LFO and drift sources read as they will
 *  stand at the last sample of the control step (the targets of their ramps, which
 *  end with the step), so that what a control step derives from them is where it
 *  ramps to. A source not derived for the voice keeps its value. */
class CStepEndSources
{
public:
  CStepEndSources(CModManager& mods, const SVoiceState& voice)
  : mSource(mods.sourceValue + kModSrcLFO1)
  {
    const SSourceRamp* ramps[kCount] = {&voice.lfoRamp[0], &voice.lfoRamp[1], &voice.driftRamp[0],
                                        &voice.driftRamp[1]};
    for (int i = 0; i < kCount; ++i)
    {
      mSaved[i] = mSource[i];
      if (ramps[i]->end != 0)
        mSource[i] = ramps[i]->ramp.target;
    }
  }
  ~CStepEndSources() { std::copy(mSaved, mSaved + kCount, mSource); }
  CStepEndSources(const CStepEndSources&) = delete;
  CStepEndSources& operator=(const CStepEndSources&) = delete;

private:
  // LFO1, LFO2, Drift1, Drift2, side by side among the sources.
  static constexpr int kCount = 4;
  static_assert(kModSrcLFO2 == kModSrcLFO1 + 1 && kModSrcDrift1 == kModSrcLFO1 + 2 &&
                kModSrcDrift2 == kModSrcLFO1 + 3);

  double* mSource;
  double mSaved[kCount];
};
