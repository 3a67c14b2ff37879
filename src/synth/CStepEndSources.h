#pragma once

#include <algorithm>

#include "CModManager.h"
#include "SVoiceState.h"

/** For the life of the scope, the voice's envelope, LFO and drift sources read as
 *  they will stand at the last sample of the control step (the targets of their
 *  ramps, which end with the step), so that what a control step derives from them is
 *  where it ramps to. A source not ramped for the voice keeps its value. */
class CStepEndSources
{
public:
  /** With envelopesOnly, the LFOs and drifts keep their values: for an LFO or a drift
   *  that derives its own ramp from what the envelopes give at the step's end. */
  CStepEndSources(CModManager& mods, const SVoiceState& voice, bool envelopesOnly = false)
  : mSource(mods.sourceValue + kModSrcEnv1)
  {
    const SSourceRamp* ramps[kCount] = {&voice.env[0].ramp, &voice.env[1].ramp, &voice.lfoRamp[0],
                                        &voice.lfoRamp[1],  &voice.driftRamp[0], &voice.driftRamp[1]};
    for (int i = 0; i < kCount; ++i)
    {
      mSaved[i] = mSource[i];
      if (ramps[i]->end != 0 && (i < kEnvelopes || !envelopesOnly))
        mSource[i] = ramps[i]->ramp.target;
    }
  }
  ~CStepEndSources() { std::copy(mSaved, mSaved + kCount, mSource); }
  CStepEndSources(const CStepEndSources&) = delete;
  CStepEndSources& operator=(const CStepEndSources&) = delete;

private:
  // Env1, Env2, LFO1, LFO2, Drift1, Drift2, side by side among the sources.
  static constexpr int kCount = 6;
  static constexpr int kEnvelopes = 2;
  static_assert(kModSrcEnv2 == kModSrcEnv1 + 1 && kModSrcLFO1 == kModSrcEnv1 + 2 && kModSrcLFO2 == kModSrcEnv1 + 3 &&
                kModSrcDrift1 == kModSrcEnv1 + 4 && kModSrcDrift2 == kModSrcEnv1 + 5);

  double* mSource;
  double mSaved[kCount];
};
