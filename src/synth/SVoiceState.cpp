/*
 * Holds the out-of-line parts of the engine context that every voice shares: a process-wide serial
 * counter, the control step chosen by rate, construction with a seeded generator, the choice of
 * how often a voice's filter coefficients are recomputed, the test of whether modulation sources
 * stand or ramp to the step's end, and the miss path of the real-value memo.
 */
#include "SVoiceState.h"

#include "CModManager.h"
#include "OrvoParams.h"

uint64_t NewSettingsSerial()
{
  // fetch_add is atomic even when relaxed, so each call gets a distinct value; starting at 1 keeps
  // 0 free to mean nothing held.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

int ControlStepFor(double internalRate)
{
  // For example, 96000 gives kMaxControlStep (64 samples) and 48000 gives kControlStep (32).
  return internalRate >= 88200.0 ? kMaxControlStep : kControlStep;
}

SEngineContext::SEngineContext(iplug::IEditorDelegate& plugin)
: plug(plugin)
, modManager(std::make_unique<CModManager>(*this))
{
  std::random_device device;
  mt.seed(device());
}

SEngineContext::~SEngineContext() = default;

void SEngineContext::UpdateFilterSettingFlag(int f, SVoiceState* voice)
{
  const CModManager& mods = *modManager;
  auto modulated = [&mods](int paramIdx) { return mods.paramsInfo[paramIdx].inUse.load(); };
  const int base = kFilter1Base + f * kFilterStride;

  // Modulation first: it is the cheapest to ask and the likeliest to decide.
  const bool unmodulated = !modulated(base + kFilterFreq) && !modulated(base + kFilterQ) &&
                           !modulated(kOsc1FilterAmount) && !modulated(kOsc2FilterAmount);
  const CFilter& filter = voice->filter[f];
  // A voice counts as settled only when every smoother has reached exactly the context's current
  // setting and the filter's type and cascade match it; otherwise it is refreshed every 32
  // samples.
  const bool settled = unmodulated && voice->filterAmount[0].IsIdle() && voice->filterAmount[1].IsIdle() &&
                       voice->freqSmoother[f].value == filterFreq[f] && voice->qSmoother[f].value == filterQ[f] &&
                       voice->gainSmoother[f].value == filterGain[f] && filter.type == filterType[f] &&
                       filter.cascade == filterCascade[f];
  // A modulated gain still needs the coefficients now and then, not every sample.
  voice->filterRefresh[f] = settled && !modulated(base + kFilterGain) ? kFilterSettled : kFilterRefreshEvery32;
}

bool SEngineContext::SourcesSlow(const SVoiceState& voice, uint32_t sources) const
{
  const uint64_t stepEnd = StepEnd();
  for (int k = 0; k < 2; ++k)
  {
    // Bit kModSrcEnv1 + k selects envelope k; one selected source that moves faster than a ramp
    // fails the whole set.
    if ((sources >> (kModSrcEnv1 + k) & 1u) && !voice.env[k].Slow(stepEnd))
      return false;
    if ((sources >> (kModSrcLFO1 + k) & 1u) && voice.lfoRamp[k].end < stepEnd)
      return false;
    if ((sources >> (kModSrcDrift1 + k) & 1u) && voice.driftRamp[k].end < stepEnd)
      return false;
  }
  // The controls and MIDI sources stand between their fades; the others keep 0.5.
  constexpr uint32_t kSlowSources = 1u << kModSrcEnv1 | 1u << kModSrcEnv2 | 1u << kModSrcLFO1 | 1u << kModSrcLFO2 |
                                    1u << kModSrcDrift1 | 1u << kModSrcDrift2 | 1u << kModSrcNote |
                                    1u << kModSrcVelocity;
  // While a fade runs, a selected bit outside the slow set fails even when every ramped source
  // passes.
  return !sourcesFading || (sources & ~kSlowSources) == 0;
}

double SEngineContext::NewRealValue(int paramIdx, double normalised) const
{
  SRealValueMemo& memo = mRealValueMemo[paramIdx];
  // Each call overwrites the memo, so only the last normalised value per parameter is kept.
  memo.value = plug.GetParam(paramIdx)->FromNormalized(normalised);
  memo.normalised = normalised;
  return memo.value;
}
