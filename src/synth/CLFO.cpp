#include "CLFO.h"

#include <algorithm>
#include <cmath>

#include "CModManager.h"
#include "CSmoother.h"
#include "OrvoParams.h"
#include "SVoiceState.h"

namespace {

// LFOs read a strongly band-limited level, so that hard-edged waves and shapes
// still move without clicks.
constexpr int kLFOWaveLevel = 10;

// The tempo a synced LFO follows while the host reports none: 120 beats per minute.
constexpr double kFallbackBeatsPerSecond = 2.0;

// A drift segment lasts (150 + 300 u) ms scaled by the interval factor, u uniform.
constexpr double kDriftShortestMs = 150.0;
constexpr double kDriftSpreadMs = 300.0;
// Longer segments take larger steps; the power keeps short ones small.
constexpr double kDriftStepPower = 2.5;
// The glide leaves the old value gently and arrives at the new one at speed.
constexpr double kDriftCurve = -2.0;

double Clamp01(double v)
{
  // NaN fails both tests and lands on 0.
  return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

double Uniform(std::mt19937& mt)
{
  return mt() / 4294967295.0;
}

} // namespace

CLFO::CLFO(SEngineContext& engine, int number)
: COsc(engine, number, true)
, levelIdx(kLFO1Base + number * kLFOStride + kLFOVol)
, speedIdx(kLFO1Base + number * kLFOStride + kLFOSpeed)
{
}

double CLFO::PhaseIncrement(double normalisedSpeed) const
{
  return IncrementFor(owner.plug.GetParam(speedIdx)->FromNormalized(normalisedSpeed));
}

double CLFO::IncrementFor(double v) const
{
  if (!(v > 0.0))
    return 0.0;

  const double rate = owner.internalSampleRate;
  double increment;
  if (!tempoSync)
    increment = v / rate;
  else
  {
    // v cycles per four beats; the beat is counted at the host's rate, the
    // increment at the internal one.
    const double samplesPerBeat = owner.samplesPerBeat;
    if (samplesPerBeat >= 1.0 && std::isfinite(samplesPerBeat))
      increment = v / (4.0 * samplesPerBeat * owner.rateRatio);
    else
      increment = v * kFallbackBeatsPerSecond / (4.0 * rate);
  }
  return std::isfinite(increment) && increment > 0.0 ? increment : 0.0;
}

bool CLFO::IsSmooth() const
{
  constexpr double kNeutralShape = 0.5;
  auto modulated = [this](int idx) { return mods.paramsInfo[idx].inUse.load(); };
  // Warps and saturations keep a curve continuous; pulse widths, syncs, reversals
  // and bit reductions cut it.
  auto continuous = [](int type) {
    return type == kShapeAsym || type == kShapeBend || type == kShapeSatuA || type == kShapeSatuB;
  };
  const int wave = waveSet;
  bool smooth = (wave == kWaveSine || wave == kWaveTriangle) && noise == 0.0 && !modulated(noiseIdx);
  for (int i = 0; smooth && i < kNumShapes; ++i)
    smooth = continuous(shapeType[i]) || (shapeAmount[i] == kNeutralShape && !modulated(shapeAmountIdx[i]));
  return smooth;
}

void CLFO::SetPhaseIncr(const double* normalisedSpeed)
{
  phaseIncrement = PhaseIncrement(normalisedSpeed ? *normalisedSpeed : speed.load());
}

double CLFO::Increment()
{
  // An unmodulated speed stands for the run: every voice takes the same increment.
  const uint64_t run = owner.runSerial;
  if (run != 0 && run == mIncrementRun)
    return mIncrement;
  const double increment = IncrementFor(owner.RealValue(speedIdx, ApplyMod(speedIdx, speed)));
  phaseIncrement = increment;
  mIncrement = increment;
  mIncrementRun = mods.InUseBits(speedIdx, 1) == 0 ? run : 0;
  return increment;
}

bool CLFO::DeriveControls(SVoiceState* voice, int samples)
{
  SLFOControls& c = voice->lfoControls[index];
  const int skipped = samples - 1;
  CSmoothMixer& depthMixer = voice->lfoDepth[index];
  depthMixer.Skip(skipped);
  c.depth = depthMixer.Process(Clamp01(ApplyMod(levelIdx, level))) * owner.enableFade[kEnableLFO1 + index].lastOutput;
  // Within a run the settings stand: unmodulated, with the mixers idle, the controls
  // come out the same at every sample of it. A depth that an envelope moves leaves the
  // others standing.
  const uint64_t run = owner.runSerial;
  const uint32_t inUse = mods.InUseBits(kLFO1Base + index * kLFOStride, kLFOStride);
  bool holds = run != 0 && inUse == 0 && depthMixer.IsIdle();
  const bool shapingUnmodulated = (inUse & ~(1u << kLFOVol)) == 0;
  if (c.depth != 0.0 && !(run != 0 && c.shapingHeldRun == run))
  {
    CSmoothMixer* const mixers[] = {&voice->lfoPhaseShift[index], &voice->lfoShapeAmount[index][0],
                                    &voice->lfoShapeAmount[index][1], &voice->lfoNoise[index],
                                    &voice->lfoOffset[index]};
    for (CSmoothMixer* mixer : mixers)
      mixer->Skip(skipped);
    c.shift = ProcessPhaseShift(&voice->lfoPhaseShift[index]);
    for (int i = 0; i < kNumShapes; ++i)
    {
      c.shapeType[i] = shapeType[i];
      c.shapeAmount[i] = ProcessShapeAmount(i, c.shapeType[i], &voice->lfoShapeAmount[index][i]);
    }
    const double n = ApplyMod(noiseIdx, noise);
    c.noiseDepth = voice->lfoNoise[index].Process(n * n);
    c.offset = voice->lfoOffset[index].Process(ApplyMod(offsetIdx, offset));
    bool mixersIdle = true;
    for (const CSmoothMixer* mixer : mixers)
      mixersIdle = mixersIdle && mixer->IsIdle();
    holds = holds && mixersIdle;
    c.shapingHeldRun = run != 0 && shapingUnmodulated && mixersIdle ? run : 0;
  }
  c.heldRun = holds ? run : 0;
  return c.depth != 0.0;
}

double CLFO::Process(SVoiceState* voice, int samples)
{
  const SLFOControls& c = voice->lfoControls[index];
  const uint64_t run = owner.runSerial;
  if ((run == 0 || c.heldRun != run) ? !DeriveControls(voice, samples) : c.depth == 0.0)
    return 0.5;

  double& phase = voice->lfoPhase[index];
  phase = WrapPhase(phase);
  double x = WrapPhase(c.shift + phase);
  ProcessSymmetry(x);
  for (int i = 0; i < kNumShapes; ++i)
    if (c.shapeAmount[i] != 0.0 && !IsSaturation(c.shapeType[i]))
      ProcessShape(c.shapeType[i], c.shapeAmount[i], x);

  double v = ReadWaveTable(waveSets[waveSet].level[kLFOWaveLevel], x == -1.0 ? 0.0 : x);
  if (c.noiseDepth != 0.0)
    AddNoise(v, c.noiseDepth, true);
  for (int i = 0; i < kNumShapes; ++i)
    if (c.shapeAmount[i] != 0.0 && IsSaturation(c.shapeType[i]))
      ProcessSaturation(c.shapeType[i], v, c.shapeAmount[i]);
  v += 2.0 * c.offset - 1.0;

  return 0.5 + c.depth * v / 2.0;
}

CDrift::CDrift(SEngineContext& engine, int number)
: owner(engine)
, index(number)
, depthIdx(kDrift1Base + number * kDriftStride + kDriftVol)
, intervalIdx(kDrift1Base + number * kDriftStride + kDriftInterval)
{
}

void CDrift::StartSegment(double& target, CSmoothMixer& segment)
{
  // From 1 at Interval -1 down to 0.1 at +1.
  double a = std::pow(10.0, -interval.load());
  owner.modManager->ApplyMod(intervalIdx, a);
  a = Clamp01(a);

  const double u1 = Uniform(owner.mt);
  const double u2 = Uniform(owner.mt);
  const double rate = owner.internalSampleRate;
  const double spreadMs = kDriftSpreadMs * u1;
  // Even an interval modulated down to 0 gives a segment of one sample.
  const double timeMs = std::max((kDriftShortestMs + spreadMs) * a, 1000.0 / rate);

  // (1 - shortest / time) to the power 2.5, with the factor a cancelled out so that
  // a = 0 cannot divide by zero: up to about 0.363 for the longest segments.
  const double reach = std::pow(spreadMs / (kDriftShortestMs + spreadMs), kDriftStepPower);
  const double step = reach * (2.0 * u2 - 1.0);
  // A share of the room left on that side: the target never leaves 0..1.
  target += step > 0.0 ? step * (1.0 - target) : step * target;

  segment.SetStart(timeMs, rate, kDriftCurve);
}

double CDrift::Process(double& driftValue, CSmoothMixer* driftMixer, CSmoothMixer* driftDepth, int samples)
{
  driftMixer->Skip(samples - 1);
  driftDepth->Skip(samples - 1);
  const double enable = owner.enableFade[kEnableDrift1 + index].lastOutput;
  if (driftMixer->IsIdle() && enable != 0.0)
    StartSegment(driftValue, *driftMixer);

  double e = depth;
  owner.modManager->ApplyMod(depthIdx, e);
  e = driftDepth->Process(Clamp01(e) * enable);
  const double f = driftMixer->Process(driftValue);
  return f * e + (1.0 - e) / 2.0;
}
