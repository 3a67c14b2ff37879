#include "SVoiceState.h"

#include "CModManager.h"
#include "OrvoParams.h"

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

  const bool sendSettled = voice->filterAmount[0].IsIdle() && voice->filterAmount[1].IsIdle() &&
                           !modulated(kOsc1FilterAmount) && !modulated(kOsc2FilterAmount);
  const CFilter& filter = voice->filter[f];
  const bool filterSettled = voice->freqSmoother[f].value == filterFreq[f] &&
                             voice->qSmoother[f].value == filterQ[f] &&
                             voice->gainSmoother[f].value == filterGain[f] &&
                             filter.type == filterType[f] && filter.cascade == filterCascade[f] &&
                             !modulated(base + kFilterFreq) && !modulated(base + kFilterQ);
  // A modulated gain still needs the coefficients now and then, not every sample.
  voice->filterRefresh[f] = sendSettled && filterSettled && !modulated(base + kFilterGain)
                              ? kFilterSettled
                              : kFilterRefreshEvery32;
}
