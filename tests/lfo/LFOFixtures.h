#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "CLFO.h"
#include "CModManager.h"
#include "EngineFixture.h"

/** LFO 1 (or 2) of a test engine at 120 beats per minute, switched on, as a plain
 *  sine (Vol. 1; offset, phase shift and shape amounts at their real 0), with helpers
 *  that run a voice through it. */
struct LFOFixture : EngineFixture
{
  explicit LFOFixture(int index = 0, double hostRate = 44100.0, double rateRatio = 1.0)
  : lfo(ctx, index)
  {
    ctx.internalSampleRate = hostRate * rateRatio;
    ctx.rateRatio = rateRatio;
    ctx.samplesPerBeat = hostRate * 0.5;
    ctx.enableFade[kEnableLFO1 + index].lastOutput = 1.0;
    lfo.level = 1.0;
    lfo.offset = 0.5;
    lfo.phaseShift = 0.5;
    lfo.shapeAmount[0] = 0.5;
    lfo.shapeAmount[1] = 0.5;
  }

  /** This LFO's counterpart of an LFO1 parameter. */
  iplug::IParam& LFOParam(int lfo1Param) { return Param(lfo1Param + lfo.index * kLFOStride); }

  double SpeedNorm(double speed) { return LFOParam(kLFO1Speed).ToNormalized(speed); }

  void SetSpeed(double speed, bool sync)
  {
    lfo.speed = SpeedNorm(speed);
    lfo.tempoSync = sync;
  }

  double& Phase() { return voice->lfoPhase[lfo.index]; }

  /** One sample as the engine runs it: the value, then the phase step. */
  double Step()
  {
    const double out = lfo.Process(voice.get());
    lfo.ProcessPhaseIncr(&Phase());
    return out;
  }

  std::vector<double> Run(int samples)
  {
    std::vector<double> out(static_cast<size_t>(samples));
    for (double& v : out)
      v = Step();
    return out;
  }

  /** Samples between the first two upward crossings of 0.5, to a fraction of a
   *  sample; -1 when there are fewer than two within maxSamples. */
  double Period(int maxSamples)
  {
    double crossings[2];
    int found = 0;
    double previous = Step();
    for (int i = 1; i < maxSamples && found < 2; ++i)
    {
      const double out = Step();
      if (previous < 0.5 && out >= 0.5)
        crossings[found++] = i - 1 + (0.5 - previous) / (out - previous);
      previous = out;
    }
    return found == 2 ? crossings[1] - crossings[0] : -1.0;
  }

  CLFO lfo;
};

/** Drift 1 (or 2) of a test engine, switched on, with a fixed random sequence. */
struct DriftFixture : EngineFixture
{
  explicit DriftFixture(int index = 0, double sampleRate = 44100.0)
  : drift(ctx, index)
  {
    ctx.internalSampleRate = sampleRate;
    ctx.enableFade[kEnableDrift1 + index].lastOutput = 1.0;
    ctx.mt.seed(20261211u);
  }

  void SetInterval(double real)
  {
    drift.interval = Param(kDrift1Interval + drift.index * kDriftStride).ToNormalized(real);
  }

  double& Target() { return voice->driftValue[drift.index]; }
  CSmoothMixer& Segment() { return voice->driftMixer[drift.index]; }

  double Step() { return drift.Process(Target(), &Segment(), &voice->driftDepth[drift.index]); }

  CDrift drift;
};

/** Gives parameter idx a slot that adds 2 amount - 1 to its normalised value (absolute
 *  mode, clamped to 0..1) whatever its source does. */
inline void ModulateBy(SEngineContext& ctx, int idx, double amount)
{
  ctx.modManager->AssignMod(idx, true, kModSrcNote, true, kModScaleAbsolute, 0, amount, amount, 0.5,
                            kModCurvePower, false);
  ctx.modManager->UpdateUsingFlag();
}
