// Parameter change dispatch: every new parameter value reaches the engine here.
// Runs on whichever thread changed the value; anything that walks the voices is
// posted to the audio thread (see the class comment of Orvo).
#include <cmath>

#include "Orvo.h"

// Maps the current plain value into 0 to 1 through the parameter's own mapping.
double Orvo::Normalised(int paramIdx) const
{
  const iplug::IParam* param = GetParam(paramIdx);
  return param->ToNormalized(param->Value());
}

void Orvo::SetEnable(int which, int paramIdx)
{
  // The target is only 1 or 0; RequestEnableFade moves the enable gradually toward it.
  enableTarget[which] = GetParam(paramIdx)->Bool() ? 1.0 : 0.0;
  RequestEnableFade(which);
}

void Orvo::MarkPlot(std::atomic<int>& dirty, int bit)
{
  // Sets the plot's bit in the shared mask atomically, so marks from two threads are never lost;
  // the pending flag tells the update to look.
  dirty.fetch_or(1 << bit);
  mPlotUpdatePending = true;
}

void Orvo::OnParamChange(int paramIdx)
{
  // Set before the range check, so even an index out of range marks the modulation amounts for
  // recomputation.
  modManager->amountDirty = true;
  // Indices outside 0 to kNumParams - 1 end here.
  if (paramIdx < 0 || paramIdx >= kNumParams)
    return;

  const iplug::IParam* param = GetParam(paramIdx);
  const double value = param->Value();

  // The ranges are tested in the order oscillators, envelopes, LFOs, drifts, filters. The filter
  // test takes every index from kFilter1Base up, so the controller and switch cases below are
  // reached only for indices under kFilter1Base.
  if (paramIdx >= kOsc1Base && paramIdx < kEnv1Base)
  {
    // Block and offset come from division and remainder: kOsc1Base + kOscStride + 3 gives rack 1,
    // offset 3.
    OnOscParamChange((paramIdx - kOsc1Base) / kOscStride, (paramIdx - kOsc1Base) % kOscStride);
    return;
  }
  if (paramIdx >= kEnv1Base && paramIdx < kLFO1Base)
  {
    OnEnvParamChange((paramIdx - kEnv1Base) / kEnvStride, (paramIdx - kEnv1Base) % kEnvStride);
    return;
  }
  if (paramIdx >= kLFO1Base && paramIdx < kDrift1Base)
  {
    OnLFOParamChange((paramIdx - kLFO1Base) / kLFOStride, (paramIdx - kLFO1Base) % kLFOStride);
    return;
  }
  if (paramIdx >= kDrift1Base && paramIdx < kFilter1Base)
  {
    OnDriftParamChange((paramIdx - kDrift1Base) / kDriftStride, (paramIdx - kDrift1Base) % kDriftStride);
    return;
  }
  if (paramIdx >= kFilter1Base)
  {
    const int f = (paramIdx - kFilter1Base) / kFilterStride;
    // Only the enable fades; any other filter parameter re-reads and restages that filter's whole
    // set of settings.
    if ((paramIdx - kFilter1Base) % kFilterStride == kFilterEnable)
      SetEnable(kEnableFilter1 + f, paramIdx);
    else
      TakeOverFilter(f);
    return;
  }
  if (paramIdx >= kCtrl1 && paramIdx < kCtrl1 + 8)
  {
    const int k = paramIdx - kCtrl1;
    // Maps -1 to 1 onto 0 to 1: -1 gives 0, 0 gives 0.5, 1 gives 1.
    mCtrlValue[k] = (value + 1.0) * 0.5;
    RequestCtrlFade(k);
    return;
  }

  switch (paramIdx)
  {
    case kInternalSampleRate:
      // Slot 0 holds the internal rate choice and slot 1 the rendering rate choice.
      mRateChoice[0] = param->Int();
      // The audio thread takes the new rate at its next block and silences the voices.
      RequestVoiceWork(kWorkReset);
      break;
    case kRenderingSampleRate: mRateChoice[1] = param->Int(); break;
    case kPolyMode: mPolyMode = param->Int(); break;
    case kPolyphony: mPolyphony = param->Int(); break;
    case kSlide: mSlideOn = param->Bool(); break;
    case kSlideTime: mSlideTimeNorm = Normalised(paramIdx); break;
    case kSlideCurve: mSlideCurveNorm = Normalised(paramIdx); break;
    case kSlideMode: mSlideMode = param->Int(); break;
    case kMasterVol:
      // The volume is stored as its plain value, despite the Norm in the name, while pan goes
      // through Normalised.
      mMasterVolNorm = value;
      RequestRestart(kMixVol);
      break;
    case kMasterPan:
      mMasterPanNorm = Normalised(paramIdx);
      RequestRestart(kMixPan);
      break;
    case kMasterPitch:
    case kMasterDetune:
      // Both values are re-read whichever one changed, so a single restart of each rack's pitch
      // mixer covers both.
      mMasterPitchNorm = Normalised(kMasterPitch);
      mMasterDetuneNorm = Normalised(kMasterDetune);
      for (int r = 0; r < kNumRacks; ++r)
        RequestRestart(kMixRack1 + r * kNumRackMixers + kRackPitch);
      break;
    // Semitones from 440: a value of 880 gives +12 and 220 gives -12. The value must be above zero
    // for the log.
    case kMasterTune: mTuneOffset = std::log(value / 440.0) / std::log(2.0) * 12.0; break;
    case kDCFilter: mDCEnabled = param->Bool(); break;
    default: break;
  }
}

void Orvo::OnOscParamChange(int r, int offset)
{
  COscRack& rack = *mOscRacks[r];
  const int base = kOsc1Base + r * kOscStride;
  const iplug::IParam* param = GetParam(base + offset);
  // Mixer index for rack r: kMixRack1 + r * kNumRackMixers + the rack's own mixer.
  auto restart = [this, r](int mixer) { RequestRestart(kMixRack1 + r * kNumRackMixers + mixer); };
  auto plot = [this, r] { MarkPlot(mOscPlotDirty, r); };

  switch (offset)
  {
    case kOscEnable: SetEnable(kEnableOsc1 + r, base + offset); break;
    case kOscVol:
      rack.level = param->Value();
      restart(kRackLevel);
      break;
    case kOscType:
      rack.waveSet = param->Int();
      // Waveform, voice mode, symmetry and sub changes request an output crossfade instead of a
      // mixer restart.
      RequestVoiceWork(kWorkOutputCrossfade);
      plot();
      break;
    case kOscVoiceMode:
      rack.voiceMode = param->Int();
      RequestVoiceWork(kWorkOutputCrossfade);
      break;
    case kOscPan:
      rack.pan = Normalised(base + offset);
      restart(kRackPan);
      break;
    case kOscPhaseShift:
      rack.phaseShift = Normalised(base + offset);
      restart(kRackPhaseShift);
      plot();
      break;
    case kOscFree: rack.freePhase = param->Bool(); break;
    case kOscNoise:
      rack.noise = param->Value();
      restart(kRackNoise);
      plot();
      break;
    case kOscSymmetry:
      rack.symmetry = param->Bool();
      RequestVoiceWork(kWorkOutputCrossfade);
      plot();
      break;
    case kOscOffset:
      rack.offset = Normalised(base + offset);
      restart(kRackOffset);
      plot();
      break;
    case kOscShape1Amount:
    case kOscShape1Type:
    case kOscShape2Amount:
    case kOscShape2Type:
    {
      // Offsets below kOscShape2Amount belong to shape 0 and the rest to shape 1. Both amount and
      // type are re-read, and the type is read at amountIdx + 1, so it must follow its amount in
      // the parameter list.
      const int shape = offset < kOscShape2Amount ? 0 : 1;
      const int amountIdx = base + (shape == 0 ? kOscShape1Amount : kOscShape2Amount);
      rack.shapeAmount[shape] = Normalised(amountIdx);
      rack.shapeType[shape] = GetParam(amountIdx + 1)->Int();
      restart(shape == 0 ? kRackShape1 : kRackShape2);
      // Only a type change also requests a crossfade; an amount change restarts the mixer alone.
      if (offset == kOscShape1Type || offset == kOscShape2Type)
        RequestVoiceWork(kWorkOutputCrossfade);
      plot();
      break;
    }
    case kOscPitch:
    case kOscDetune:
      rack.pitch = Normalised(base + kOscPitch);
      rack.detune = Normalised(base + kOscDetune);
      restart(kRackPitch);
      break;
    case kOscWideStereo:
      rack.wideStereo = Normalised(base + offset);
      restart(kRackWideStereo);
      break;
    case kOscWideDetune: rack.wideDetune = Normalised(base + offset); break;
    case kOscSubEnable: SetEnable(kEnableSub1 + r, base + offset); break;
    case kOscSubType:
      rack.subWaveSet = param->Int();
      RequestVoiceWork(kWorkOutputCrossfade);
      plot();
      break;
    case kOscSubVoiceMode:
      rack.subVoiceMode = param->Int();
      RequestVoiceWork(kWorkOutputCrossfade);
      break;
    case kOscSubDirect:
      rack.subDirect = param->Bool();
      RequestVoiceWork(kWorkOutputCrossfade);
      plot();
      break;
    case kOscSubVol:
      rack.subLevel = param->Value();
      restart(kRackSubLevel);
      break;
    case kOscSubOffset:
      rack.subOffset = Normalised(base + offset);
      restart(kRackSubOffset);
      plot();
      break;
    case kOscSubPitch:
    case kOscSubDetune:
      rack.subPitch = Normalised(base + kOscSubPitch);
      rack.subDetune = Normalised(base + kOscSubDetune);
      restart(kRackSubPitch);
      break;
    case kOscFilterAmount:
    case kOscFilterRoute:
      // Amount and route are re-read together, and a route change adds a crossfade to the filter
      // amount refresh.
      rack.filterAmount = GetParam(base + kOscFilterAmount)->Value();
      rack.filterRoute = GetParam(base + kOscFilterRoute)->Int();
      restart(kRackFilterAmount);
      RequestVoiceWork(offset == kOscFilterRoute ? kWorkFilterAmountRefresh | kWorkOutputCrossfade
                                                 : kWorkFilterAmountRefresh);
      break;
    default: break;
  }
}

void Orvo::OnEnvParamChange(int n, int offset)
{
  CEnv& env = *mEnvs[n];
  const int idx = kEnv1Base + n * kEnvStride + offset;
  auto plot = [this, n] { MarkPlot(mEnvPlotDirty, n); };

  switch (offset)
  {
    case kEnvEnable:
      // Switching an envelope on or off also marks the modulation manager's usage flags for
      // recomputation.
      SetEnable(kEnableEnv1 + n, idx);
      modManager->usingFlagDirty = true;
      break;
    case kEnvVol:
      env.depth = GetParam(idx)->Value();
      RequestRestart(kMixEnvDepth1 + n);
      break;
    case kEnvAttackTime: env.SetStageTime(kEnvAttack, Normalised(idx)); plot(); break;
    case kEnvAttackCurve: env.SetCurve(kEnvAttack, Normalised(idx)); plot(); break;
    case kEnvDecayTime: env.SetStageTime(kEnvDecay, Normalised(idx)); plot(); break;
    case kEnvDecayCurve: env.SetCurve(kEnvDecay, Normalised(idx)); plot(); break;
    case kEnvSustainLevel:
      // The sustain level restarts the level mixer of every rack, not only of this envelope, and
      // asks for click prevention.
      env.SetSustainLevel(GetParam(idx)->Value());
      for (int r = 0; r < kNumRacks; ++r)
        RequestRestart(kMixRack1 + r * kNumRackMixers + kRackLevel);
      plot();
      PreventClickNoise();
      break;
    case kEnvReleaseTime: env.SetStageTime(kEnvRelease, Normalised(idx)); plot(); break;
    case kEnvReleaseCurve: env.SetCurve(kEnvRelease, Normalised(idx)); plot(); break;
    default: break;
  }
}

void Orvo::OnLFOParamChange(int n, int offset)
{
  CLFO& lfo = *mLFOs[n];
  const int base = kLFO1Base + n * kLFOStride;
  const iplug::IParam* param = GetParam(base + offset);
  // Mixer index for LFO n: kMixLFO1 + n * kNumLFOMixers + the LFO's own mixer.
  auto restart = [this, n](int mixer) { RequestRestart(kMixLFO1 + n * kNumLFOMixers + mixer); };
  auto plot = [this, n] { MarkPlot(mLFOPlotDirty, n); };

  switch (offset)
  {
    case kLFOEnable:
      SetEnable(kEnableLFO1 + n, base + offset);
      modManager->usingFlagDirty = true;
      PreventClickNoise();
      break;
    case kLFOVol:
      lfo.level = param->Value();
      restart(kLFOMixDepth);
      break;
    case kLFOType:
      lfo.waveSet = param->Int();
      plot();
      PreventClickNoise();
      break;
    case kLFOPolyMode:
      lfo.polyMode = param->Int();
      PreventClickNoise();
      break;
    case kLFOPhaseShift:
      lfo.phaseShift = Normalised(base + offset);
      restart(kLFOMixPhaseShift);
      plot();
      break;
    case kLFOFree: lfo.freePhase = param->Bool(); break;
    // Noise takes its plain value and restarts no mixer, unlike the oscillator's noise.
    case kLFONoise:
      lfo.noise = param->Value();
      plot();
      break;
    case kLFOSymmetry:
      lfo.symmetry = param->Bool();
      plot();
      PreventClickNoise();
      break;
    case kLFOOffset:
      lfo.offset = Normalised(base + offset);
      restart(kLFOMixOffset);
      plot();
      break;
    case kLFOShape1Amount:
    case kLFOShape1Type:
    case kLFOShape2Amount:
    case kLFOShape2Type:
    {
      // Click prevention is asked for only when a shape's type changes, before the shape is
      // re-read.
      if (offset == kLFOShape1Type || offset == kLFOShape2Type)
        PreventClickNoise();
      const int shape = offset < kLFOShape2Amount ? 0 : 1;
      const int amountIdx = base + (shape == 0 ? kLFOShape1Amount : kLFOShape2Amount);
      lfo.shapeAmount[shape] = Normalised(amountIdx);
      lfo.shapeType[shape] = GetParam(amountIdx + 1)->Int();
      restart(shape == 0 ? kLFOMixShape1 : kLFOMixShape2);
      plot();
      break;
    }
    case kLFOSpeed:
      lfo.speed = Normalised(base + offset);
      mSpeedChanged = true; // the next idle call recomputes both phase increments
      break;
    case kLFOTempoSync:
    {
      // Two threads may switch it at once; whoever sets the label last has seen the
      // value it shows after setting it, so once they are done the label matches.
      bool synced;
      // The loop ends only when the value read after setting the label still equals the one the
      // label shows.
      do
      {
        synced = param->Bool();
        lfo.tempoSync = synced;
        GetParam(base + kLFOSpeed)->SetLabel(synced ? "beat" : "Hz");
      } while (param->Bool() != synced);
      break;
    }
    default: break;
  }
}

void Orvo::OnDriftParamChange(int n, int offset)
{
  CDrift& drift = *mDrifts[n];
  const int idx = kDrift1Base + n * kDriftStride + offset;
  switch (offset)
  {
    case kDriftEnable:
      // Like envelopes and LFOs, a drift's enable also marks the usage flags dirty.
      SetEnable(kEnableDrift1 + n, idx);
      modManager->usingFlagDirty = true;
      PreventClickNoise();
      break;
    case kDriftVol:
      drift.depth = GetParam(idx)->Value();
      RequestRestart(kMixDriftDepth1 + n);
      break;
    case kDriftPolyMode:
      drift.polyMode = GetParam(idx)->Int();
      PreventClickNoise();
      break;
    // The interval is stored without any restart, fade or plot mark.
    case kDriftInterval: drift.interval = Normalised(idx); break;
    default: break;
  }
}

void Orvo::TakeOverFilter(int f)
{
  const int base = kFilter1Base + f * kFilterStride;
  SFilterSettings s;
  // Type and cascade are read as integers; frequency, Q and gain are kept both normalised and as
  // plain values derived from them through PlainValue.
  s.type = GetParam(base + kFilterType)->Int();
  s.cascade = GetParam(base + kFilterCascade)->Int();
  s.freqNorm = Normalised(base + kFilterFreq);
  s.qNorm = Normalised(base + kFilterQ);
  s.gainNorm = Normalised(base + kFilterGain);
  s.q = PlainValue(base + kFilterQ, s.qNorm);
  s.gain = PlainValue(base + kFilterGain, s.gainNorm);
  s.freq = PlainValue(base + kFilterFreq, s.freqNorm);
  // The settings are staged through Write before RequestFilterTakeover, so the requested takeover
  // finds them already in place.
  mStagedFilter[f].Write(s);
  // The plotter gets the parameters' plain values straight from Value(), not the ones derived
  // through PlainValue.
  mFilterPlotters[f].SetSettings(s.type, s.cascade, GetParam(base + kFilterFreq)->Value(),
                                 GetParam(base + kFilterQ)->Value(), GetParam(base + kFilterGain)->Value());
  RequestFilterTakeover(f);
  // The plot is marked last, after the new settings have reached both the stage and the plotter.
  MarkPlot(mFilterPlotDirty, f);
}
