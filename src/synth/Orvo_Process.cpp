// The process block: internal rate, per-sample order of work, voices, filters, DC
// blocker, click prevention, plot hand-off and the conversion to the host rate.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "CStepEndSources.h"
#include "HalfBandDesign.h"
#include "Orvo.h"

namespace {

constexpr double kClickFadeMs = 4.0;
constexpr double kRestartFadeMs = 24.0;
constexpr double kRateSwitchFadeMs = 5.0;
constexpr int kFilterRefreshPeriod = 32;
static_assert(kFilterRefreshPeriod % kControlStep == 0, "a filter refresh starts a control step");

constexpr double kRateFactor[5] = {0.25, 0.5, 1.0, 2.0, 4.0};
constexpr double kNoiseGain[5] = {0.5, 0.707, 1.0, 1.414, 2.0};

// Hosts whose code asks for the internal rate never to go below theirs.
constexpr int kHostFruity = 7;

/** When a rack runs among the racks of a voice, by its mode: modulators first, so that
 *  a rack always runs after the racks that modulate it; -1 for no known mode. */
int RunOrder(int mode)
{
  switch (mode)
  {
    case kOscModeFM1:
    case kOscModeFM2: return 0;
    case kOscModeRM1:
    case kOscModeRM2: return 1;
    case kOscModeVoice: return 2;
    default: return -1;
  }
}

/** The octave shift of the internal rate from the host rate for a rate choice. The
 *  conversion is a cascade of 2x stages, so a ratio that is no power of two (a 32 or
 *  50 kHz host) renders at the host rate times the nearest power of two. */
int OctavesFor(double hostRate, int choice, int host)
{
  const double base = std::fmod(hostRate, 48000.0) == 0.0 ? 48000.0 : 44100.0;
  const double ratio = base * kRateFactor[std::clamp(choice, 0, 4)] / hostRate;
  if (ratio < 1.0 && host == kHostFruity)
    return 0;
  return static_cast<int>(std::lround(std::log2(ratio)));
}

} // namespace

CSmoothMixer& VoiceMixer(SVoiceState& v, int which)
{
  if (which == kMixVol)
    return v.volMixer;
  if (which == kMixPan)
    return v.panMixer;
  if (which < kMixEnvDepth1)
  {
    const int r = (which - kMixRack1) / kNumRackMixers;
    switch ((which - kMixRack1) % kNumRackMixers)
    {
      case kRackLevel: return v.oscLevel[r];
      case kRackPan: return v.oscPan[r];
      case kRackPhaseShift: return v.oscPhaseShift[r];
      case kRackShape1: return v.oscShapeAmount[r][0];
      case kRackShape2: return v.oscShapeAmount[r][1];
      case kRackNoise: return v.oscNoise[r];
      case kRackOffset: return v.oscOffset[r];
      case kRackPitch: return v.oscPitch[r];
      case kRackWideStereo: return v.oscWideStereo[r];
      case kRackSubLevel: return v.subLevel[r];
      case kRackSubOffset: return v.subOffset[r];
      case kRackSubPitch: return v.subPitch[r];
      default: return v.filterAmount[r];
    }
  }
  if (which < kMixLFO1)
    return v.envDepth[which - kMixEnvDepth1];
  if (which < kMixDriftDepth1)
  {
    const int l = (which - kMixLFO1) / kNumLFOMixers;
    switch ((which - kMixLFO1) % kNumLFOMixers)
    {
      case kLFOMixDepth: return v.lfoDepth[l];
      case kLFOMixPhaseShift: return v.lfoPhaseShift[l];
      case kLFOMixShape1: return v.lfoShapeAmount[l][0];
      case kLFOMixShape2: return v.lfoShapeAmount[l][1];
      default: return v.lfoOffset[l];
    }
  }
  return v.driftDepth[which - kMixDriftDepth1];
}

double Orvo::PlainValue(int paramIdx, double normalised) const
{
  return GetParam(paramIdx)->FromNormalized(normalised);
}

double Orvo::ModulatedPlain(int paramIdx, double normalised, bool* modulated) const
{
  const bool applied = modManager->ApplyMod(paramIdx, normalised);
  if (modulated)
    *modulated = applied;
  return RealValue(paramIdx, normalised);
}

// --- Rate and reset ---

void Orvo::ChooseInternalRate()
{
  const double hostRate = GetSampleRate();
  const int choice = mRateChoice[GetRenderingOffline() ? 1 : 0];
  mOctaves = std::clamp(OctavesFor(hostRate, choice, GetHost()), -kMaxOctaves, kMaxOctaves);
  rateRatio = std::ldexp(1.0, mOctaves);
  internalSampleRate = hostRate * rateRatio;
  controlStep = ControlStepFor(internalSampleRate);
  // A refresh starts a step; where a step lasts longer, at every step, as often in time
  // as at 44.1 or 48 kHz.
  mFilterRefreshMask = std::max(kFilterRefreshPeriod, controlStep) - 1;
  noiseGain = mOctaves == 0 && kRateFactor[std::clamp(choice, 0, 4)] < 1.0 && GetHost() == kHostFruity
                ? 1.0
                : kNoiseGain[std::clamp(choice, 0, 4)];
}

void Orvo::DesignHalfBandStages()
{
  const int nbrCoefs = halfband::Design(mHalfBandCoefs);
  for (auto& stage : mUpStages)
    stage.set_coefs(mHalfBandCoefs, nbrCoefs);
  for (auto& stage : mDownStages)
    stage.set_coefs(mHalfBandCoefs, nbrCoefs);
}

void Orvo::AllocateBuffers()
{
  // Room for the widest conversion any rate choice can ask for, so that a change of
  // "InternalSampleRate" while playing never allocates on the audio thread.
  int maxUp = 0, maxDown = 0;
  for (int choice = 0; choice < 5; ++choice)
  {
    for (int offline = 0; offline < 2; ++offline)
    {
      const int octaves = std::clamp(OctavesFor(GetSampleRate(), choice, GetHost()), -kMaxOctaves, kMaxOctaves);
      maxDown = std::max(maxDown, octaves);
      maxUp = std::max(maxUp, -octaves);
    }
  }
  const size_t block = static_cast<size_t>(std::max(GetBlockSize(), 1));
  const size_t size = (block << maxDown) + 2 * (size_t{1} << maxUp) + block;
  for (std::vector<float>* buffer : {&mBufL, &mBufR})
    buffer->assign(size, 0.0f);
}

void Orvo::ResetEngine()
{
  mPendingWork.fetch_and(~static_cast<uint32_t>(kWorkReset));
  mPlotRestorePending = true;
  mSpeedChanged = true;
  ChooseInternalRate();
  for (auto& stage : mUpStages)
    stage.clear_buffers();
  for (auto& stage : mDownStages)
    stage.clear_buffers();
  for (auto& rack : mOscRacks)
  {
    rack->lastPitch = -1.0;
    rack->MakeFreq2tblIdx();
  }
  for (auto& lfo : mLFOs)
    lfo->SetPhaseIncr();
  for (auto& voice : voices)
    voice->note = -1;
  mHeldNotes.clear();
  mSustainPedal = false;
  mSustainedNotes.clear();
  mRateSwitchGain = 1.0;
  mRateSwitchFading = false;
  mSurplus = 0;
  mHostPos = 0;
  mRenderPos = 0;
  SettleSourceFades();
}

void Orvo::SettleSourceFades()
{
  // Fades still pending here are those of the construction or of a state loaded while
  // the host did not process: faded, the first notes after a reset would swell in.
  // Settled mixers are not stepped, so each is left holding its value as its last
  // output, which the next fade starts from.
  mPendingEnableFades.store(0);
  mPendingCtrlFades.store(0);
  mFadingSources = 0;
  auto settle = [](CSmoothMixer& mixer, double value) {
    mixer = CSmoothMixer{};
    mixer.lastOutput = value;
  };
  for (int k = 0; k < kNumEnables; ++k)
  {
    mLiveEnable[k] = enableTarget[k];
    settle(enableFade[k], mLiveEnable[k]);
  }
  double* source = modManager->sourceValue;
  for (size_t k = 0; k < std::size(mCtrlSmoother); ++k)
  {
    mLiveCtrlValue[k] = mCtrlValue[k];
    settle(mCtrlSmoother[k], mLiveCtrlValue[k]);
    source[kModSrcCtrl1 + k] = mLiveCtrlValue[k];
  }
  for (size_t k = 0; k < std::size(mMidiSmoother); ++k)
  {
    settle(mMidiSmoother[k], mMidiSourceValue[k]);
    source[kModSrcPitchBend + k] = mMidiSourceValue[k];
  }
}

void Orvo::OnReset()
{
  if (GetBlockSize() > 0)
    mMidiQueue.Resize(GetBlockSize());
  AllocateBuffers();
  ResetEngine();
}

void Orvo::OnIdle()
{
  const double samplesPerBeat = GetSamplesPerBeat();
  if (mSpeedChanged.exchange(false) || samplesPerBeat != mLastSamplesPerBeat || std::isnan(samplesPerBeat))
  {
    mLastSamplesPerBeat = samplesPerBeat;
    this->samplesPerBeat = samplesPerBeat;
    for (auto& lfo : mLFOs)
      lfo->SetPhaseIncr();
  }
}

// --- Requests from other threads ---

void Orvo::PreventClickNoise()
{
  RequestVoiceWork(kWorkClickPrevention);
}

void Orvo::RequestFilterTakeover(int f)
{
  RequestVoiceWork(f == 0 ? kWorkFilterTakeover1 : kWorkFilterTakeover2);
}

void Orvo::TakeSwitchAndControlChanges()
{
  // Nearly every sample finds nothing: plain loads first, the exchanges only then.
  if (mPendingEnableFades.load(std::memory_order_relaxed) == 0 &&
      mPendingCtrlFades.load(std::memory_order_relaxed) == 0)
    return;
  // The new target is taken together with the restart of its fade: read before the
  // restart, it would step the output for a sample and the fade would start from there.
  const uint32_t enables = mPendingEnableFades.exchange(0);
  const uint32_t ctrls = mPendingCtrlFades.exchange(0);
  const double rate = internalSampleRate;
  for (int k = 0; k < kNumEnables; ++k)
  {
    if (enables & (1u << k))
    {
      mLiveEnable[k] = enableTarget[k];
      enableFade[k].SetStart(kClickFadeMs, rate, 0.0);
      mFadingSources |= 1u << (kFadingEnableBit + k);
    }
  }
  for (int k = 0; k < 8; ++k)
  {
    if (ctrls & (1u << k))
    {
      mLiveCtrlValue[k] = mCtrlValue[k];
      mCtrlSmoother[k].SetStart(kClickFadeMs, rate, 0.0);
      StartSourceFade(1u << k);
    }
  }
}

void Orvo::StartSourceFade(uint32_t bit)
{
  mFadingSources |= bit;
  // Levels ramped to the step's end with the source standing would miss its fade.
  for (SVoiceState* v : voices)
    DropLevelRamps(*v);
}

void Orvo::StepSourceFades()
{
  static_assert(kFadingMidiBit == sizeof(mCtrlSmoother) / sizeof(mCtrlSmoother[0]) &&
                kFadingEnableBit - kFadingMidiBit == sizeof(mMidiSmoother) / sizeof(mMidiSmoother[0]) &&
                kFadingEnableBit + kNumEnables <= 32);
  uint32_t fading = mFadingSources;
  for (uint32_t bits = fading; bits != 0; bits &= bits - 1)
  {
    const int bit = std::countr_zero(bits);
    CSmoothMixer* mixer;
    if (bit < kFadingMidiBit)
    {
      mixer = &mCtrlSmoother[bit];
      modManager->sourceValue[kModSrcCtrl1 + bit] = mixer->Process(mLiveCtrlValue[bit]);
    }
    else if (bit < kFadingEnableBit)
    {
      const int k = bit - kFadingMidiBit;
      mixer = &mMidiSmoother[k];
      modManager->sourceValue[kModSrcPitchBend + k] = mixer->Process(mMidiSourceValue[k]);
    }
    else
    {
      const int k = bit - kFadingEnableBit;
      mixer = &enableFade[k];
      mixer->Process(mLiveEnable[k]);
    }
    if (mixer->IsIdle())
      fading &= ~(1u << bit);
  }
  mFadingSources = fading;
}

void Orvo::DoPendingVoiceWork()
{
  // Nearly every sample finds nothing: plain loads first, the exchanges only then. The
  // reset bit is left for the next block start, which acts on it.
  if ((mPendingWork.load(std::memory_order_relaxed) & ~static_cast<uint32_t>(kWorkReset)) == 0 &&
      mPendingRestarts.load(std::memory_order_relaxed) == 0)
    return;
  uint32_t work = mPendingWork.fetch_and(kWorkReset) & ~static_cast<uint32_t>(kWorkReset);
  const uint64_t restarts = mPendingRestarts.exchange(0);
  const double rate = internalSampleRate;

  for (int f = 0; f < kNumFilters; ++f)
  {
    const uint32_t bit = f == 0 ? kWorkFilterTakeover1 : kWorkFilterTakeover2;
    if (!(work & bit))
      continue;
    SFilterSettings s;
    if (!mStagedFilter[f].TryRead(s))
    {
      RequestVoiceWork(bit); // a writer was busy: take it over at the next sample
      continue;
    }
    if (s.type != filterType[f] || s.cascade != filterCascade[f])
      work |= kWorkOutputCrossfade;
    filterType[f] = s.type;
    filterCascade[f] = s.cascade;
    filterFreqNorm[f] = s.freqNorm;
    filterQNorm[f] = s.qNorm;
    filterGainNorm[f] = s.gainNorm;
    filterQ[f] = s.q;
    filterGain[f] = s.gain;
    filterFreq[f] = s.freq;
    for (auto& voice : voices)
      UpdateFilterSettingFlag(f, voice);
    mFilterPlotters[f].Refresh();
  }

  if (restarts)
  {
    ForEachSoundedVoice([&](SVoiceState& voice) {
      for (int m = 0; m < kNumVoiceMixers; ++m)
      {
        if (restarts & (uint64_t{1} << m))
          VoiceMixer(voice, m).SetStart(kRestartFadeMs, rate, 0.0);
      }
    });
  }

  if (work & kWorkFilterAmountRefresh)
  {
    for (auto& voice : voices)
      voice->filterRefresh[0] = voice->filterRefresh[1] = kFilterRefreshEvery32;
  }

  if (work & kWorkClickPrevention)
    RestartClickFades();
  else if (work & kWorkOutputCrossfade)
    RestartOutputFades();
}

void Orvo::RestartClickFades()
{
  ForEachSoundedVoice([this](SVoiceState& voice) {
    for (int m = kMixVol; m < kMixEnvDepth1; ++m)
      VoiceMixer(voice, m).SetStart(kClickFadeMs, internalSampleRate, 0.0);
  });
  RestartOutputFades();
}

void Orvo::RestartOutputFades()
{
  ForEachSoundedVoice([this](SVoiceState& voice) {
    for (auto& mixer : voice.outputMixer)
      mixer.SetStart(kClickFadeMs, internalSampleRate, 0.0);
  });
}

// --- Process block ---

int64_t Orvo::DueSample(int offset) const
{
  const int64_t hostSample = mHostPos + offset;
  if (mOctaves >= 0)
    return hostSample * (int64_t{1} << mOctaves);
  // Rounded up: the first internal sample at or after the message. Rounding down would
  // name a sample that an earlier block may already have rendered ahead.
  const int64_t factor = int64_t{1} << -mOctaves;
  return hostSample >= 0 ? (hostSample + factor - 1) / factor : -((-hostSample) / factor);
}

void Orvo::ProcessMidiQueue()
{
  while (mMidiQueue.Count() > 0 && DueSample(mMidiQueue.Peek().offset) <= mRenderPos)
  {
    const iplug::IMidiMsg msg = mMidiQueue.Peek();
    mMidiQueue.Remove();
    HandleMidiMsg(msg);
    ++mModEpoch;
  }
}

void Orvo::ProcessBlock(double** /*inputs*/, double** outputs, int nFrames)
{
  // Tempo-synced LFOs take the host's tempo from the block it comes with. Left to the
  // idle timer, they ran at the previous tempo until its next tick: the first blocks
  // of an offline bounce, rendered before any tick, at the wrong speed.
  samplesPerBeat = GetSamplesPerBeat();
  modManager->ProcessModDelete();
  // A module switched off or on drops or adds its slots at once: where they stood away
  // from their neutral value, the voices' levels and pitches would step.
  if (modManager->ProcessUpdateUsingFlag())
    RestartOutputFades();
  modManager->ProcessCalcModAmountLRAll();
  modManager->TakeSlots();
  ++mModEpoch;
  {
    constexpr uint32_t kVoiceSignals = 1u << kModSrcEnv1 | 1u << kModSrcEnv2 | 1u << kModSrcLFO1 |
                                       1u << kModSrcLFO2 | 1u << kModSrcDrift1 | 1u << kModSrcDrift2;
    const CModManager& mods = *modManager;
    mMasterPitchSignals = (mods.SourcesOf(kMasterPitch) | mods.SourcesOf(kMasterDetune)) & kVoiceSignals;
    mMasterPitchSteady = mMasterPitchSignals == 0;
    mMasterVolSteady = (mods.SourcesOf(kMasterVol) & kVoiceSignals) == 0;
    mMasterPanSteady = (mods.SourcesOf(kMasterPan) & kVoiceSignals) == 0;
  }

  if (mPendingWork.load() & kWorkReset)
  {
    // The restart ends every voice and clears the rate conversion: whatever sounds
    // fades out first, and only then does the engine restart.
    const bool sounding = !voices.empty() || !mDCIdle;
    if (sounding && mRateSwitchGain > 0.0)
      mRateSwitchFading = true;
    else
    {
      ResetEngine();
      mDCOut[0] = mDCOut[1] = mDCIn[0] = mDCIn[1] = 0.0;
      mDCIdle = true;
    }
  }
  if (nFrames <= 0 || mBufL.empty())
    return;

  int available;
  if (mOctaves >= 0)
  {
    const int n = nFrames << mOctaves;
    RenderInternal(mBufL.data(), mBufR.data(), n);
    available = ConvertToHostRate(n);
  }
  else
  {
    // Render just enough to cover the block; what the last 2x steps give beyond it
    // stays at the front of the buffers for the next block.
    const int factor = 1 << -mOctaves;
    const int needed = std::max(nFrames - mSurplus, 0);
    const int n = (needed + factor - 1) / factor;
    const int end = mSurplus + n * factor;
    RenderInternal(mBufL.data() + end - n, mBufR.data() + end - n, n);
    available = ConvertToHostRate(n);
  }

  if (mPlotsWanted.load(std::memory_order_acquire) && (!voices.empty() || mPlotUpdatePending.load()))
    HandOffPlots();
  mMidiQueue.Flush(nFrames);
  mHostPos += nFrames;

  for (int i = 0; i < nFrames; ++i)
  {
    outputs[0][i] = mBufL[static_cast<size_t>(i)];
    outputs[1][i] = mBufR[static_cast<size_t>(i)];
  }
  mSurplus = available - nFrames;
  if (mSurplus > 0)
  {
    std::copy_n(mBufL.begin() + nFrames, mSurplus, mBufL.begin());
    std::copy_n(mBufR.begin() + nFrames, mSurplus, mBufR.begin());
  }
  if (mRateSwitchFading)
    FadeOutForRateSwitch(outputs, nFrames);
}

void Orvo::FadeOutForRateSwitch(double** outputs, int nFrames)
{
  const double step = 1.0 / std::max(kRateSwitchFadeMs * 0.001 * GetSampleRate(), 1.0);
  for (int i = 0; i < nFrames; ++i)
  {
    mRateSwitchGain = std::max(mRateSwitchGain - step, 0.0);
    outputs[0][i] *= mRateSwitchGain;
    outputs[1][i] *= mRateSwitchGain;
  }
}

int Orvo::ConvertToHostRate(int nRendered)
{
  if (mOctaves >= 0)
  {
    int length = nRendered;
    for (int k = 0; k < mOctaves; ++k)
    {
      length /= 2;
      hiir::Downsampler2x::process_block_stereo(mDownStages[k], mDownStages[kMaxOctaves + k], mBufL.data(),
                                                mBufL.data(), mBufR.data(), mBufR.data(), length);
    }
    return length;
  }
  // The rendered samples sit at the end of the region; each 2x step writes its output
  // to end where its input ends, so the result grows downwards to just after the
  // surplus kept from the last block.
  const int octaves = -mOctaves;
  const int end = mSurplus + (nRendered << octaves);
  int length = nRendered;
  for (int k = 0; k < octaves; ++k)
  {
    float* outL = mBufL.data() + end - 2 * length;
    float* outR = mBufR.data() + end - 2 * length;
    mUpStages[k].process_block(outL, outL + length, length);
    mUpStages[kMaxOctaves + k].process_block(outR, outR + length, length);
    length *= 2;
  }
  return end;
}

void Orvo::RenderInternal(float* left, float* right, int nSamples)
{
  for (int i = 0; i < nSamples;)
  {
    const int length = StartRun(nSamples - i);
    RenderRun(left + i, right + i, length);
    i += length;
  }
}

int Orvo::StartRun(int maxLength)
{
  ++renderSerial;
  ++runSerial;
  controlSamplesLeft = controlStep - static_cast<int>(mRenderPos & (controlStep - 1));
  // Changes requested so far are taken before this sample's notes: a voice that a
  // note starts now begins with the filter settings in force, and the restarts, meant
  // for the voices that sound, pass it by. Requests that arrive during a run wait for
  // the next one, at most a control step later.
  DoPendingVoiceWork();
  ProcessMidiQueue();

  TakeSwitchAndControlChanges();
  for (int r = 0; r < kNumRacks; ++r)
    rackNoiseOff[r] = mOscRacks[r]->NoiseOff();
  if (mFadingSources != 0)
  {
    StepSourceFades();
    ++mModEpoch;
    // The fading sources move at every sample, and every voice reads them.
    sourcesFading = mFadingSources != 0;
    if (sourcesFading)
      return 1;
  }
  // A run ends with the control step, and before the next MIDI message is due.
  int length = std::min(controlSamplesLeft, maxLength);
  if (mMidiQueue.Count() > 0)
    length = static_cast<int>(std::clamp<int64_t>(DueSample(mMidiQueue.Peek().offset) - mRenderPos, 1, length));
  return length;
}

void Orvo::RenderRun(float* left, float* right, int length)
{
  double mix[kMaxControlStep][2];
  std::fill_n(&mix[0][0], 2 * length, 0.0);
  // The samples up to this one began with voices in the list.
  const int withVoices = voices.empty() ? 0 : RenderVoices(mix, length);
  for (int j = 0; j < length; ++j)
  {
    double* out = mix[j];
    if (j < withVoices)
    {
      mPlotRestorePending = true;
      if (mDCEnabled)
      {
        mDCIdle = false;
        RunDCBlocker(out);
      }
    }
    else
    {
      if (mPlotRestorePending)
        RestorePlots();
      if (mDCEnabled && !mDCIdle)
      {
        RunDCBlocker(out);
        if (out[0] == 0.0 && out[1] == 0.0)
        {
          mDCOut[0] = mDCOut[1] = mDCIn[0] = mDCIn[1] = 0.0;
          mDCIdle = true;
        }
      }
    }
    left[j] = static_cast<float>(out[0]);
    right[j] = static_cast<float>(out[1]);
  }
  mRenderPos += length;
}

int Orvo::RenderVoices(double (*mix)[2], int length)
{
  // Each voice renders the whole run before the next one starts: its record stays in
  // the cache, and the sums come out as if the voices took turns at every sample.
  const uint64_t firstSerial = renderSerial;
  const int firstSamplesLeft = controlSamplesLeft;
  const int64_t firstPos = mRenderPos;
  runEnd = firstSerial + static_cast<uint64_t>(length);
  // Drifts shared by all voices run in the first voice of the list: where earlier
  // voices end within the run, a later one becomes the first from the sample after.
  bool earlierLasts = false;
  int earlierEnd = 0;
  int withVoices = 0;
  size_t kept = 0;
  for (size_t p = 0; p < voices.size(); ++p)
  {
    SVoiceState* v = voices[p];
    int j = 0;
    bool ended = false;
    while (j < length && !ended)
    {
      renderSerial = firstSerial + static_cast<uint64_t>(j);
      controlSamplesLeft = firstSamplesLeft - j;
      SRestSources sources;
      if (j > 0 && heldRest && v->noRestRun != runSerial &&
          HoldsForRest(*v, j, earlierLasts ? length : earlierEnd, length, sources))
      {
        j = RenderHeldRest(*v, j, length, sources, mix, ended);
        if (ended || j == length)
          break;
        renderSerial = firstSerial + static_cast<uint64_t>(j);
        controlSamplesLeft = firstSamplesLeft - j;
      }
      const bool first = !earlierLasts && j >= earlierEnd;
      if (RenderVoice(*v, first, j, firstPos + j, mix[j]))
        ++j;
      else
        ended = true;
    }
    if (ended)
    {
      // Ended at sample j, where it gave nothing.
      mVoicePool.Give(v);
      earlierEnd = std::max(earlierEnd, j);
      withVoices = std::max(withVoices, j + 1);
    }
    else
    {
      voices[kept++] = v;
      earlierLasts = true;
      withVoices = length;
    }
  }
  voices.resize(kept);
  renderSerial = firstSerial + static_cast<uint64_t>(length - 1);
  controlSamplesLeft = firstSamplesLeft - (length - 1);
  return withVoices;
}

bool Orvo::RenderVoice(SVoiceState& voice, bool first, int j, int64_t pos, double out[2])
{
  SVoiceState* v = &voice;
  double* source = modManager->sourceValue;
  source[kModSrcNote] = v->noteNorm;
  source[kModSrcVelocity] = v->velocity;

  for (int k = 0; k < 2; ++k)
  {
    if (!modManager->GetModUsedFlag(static_cast<EModSource>(kModSrcDrift1 + k)))
      v->driftRamp[k].end = 0;
    else if (first || mDrifts[k]->polyMode == 0)
    {
      const SSourceRamp& ramp = v->driftRamp[k];
      source[kModSrcDrift1 + k] = renderSerial < ramp.end ? ramp.At(renderSerial) : DriftSource(k, *v);
      mFirstVoiceDrift[k][j] = source[kModSrcDrift1 + k];
    }
    else
    {
      // A drift in "Mono" is the first voice's, which rendered this sample already.
      v->driftRamp[k].end = 0;
      source[kModSrcDrift1 + k] = mFirstVoiceDrift[k][j];
    }
  }
  source[kModSrcEnv1] = mEnvs[0]->Process(v);
  source[kModSrcEnv2] = mEnvs[1]->Process(v);

  if ((v->env[0].stage == kEnvIdle && v->env[1].stage == kEnvIdle) || v->note == -1)
    return false;
  v->hasSounded = true;

  for (int k = 0; k < 2; ++k)
  {
    if (modManager->GetModUsedFlag(static_cast<EModSource>(kModSrcLFO1 + k)))
    {
      const SSourceRamp& ramp = v->lfoRamp[k];
      source[kModSrcLFO1 + k] = renderSerial < ramp.end ? ramp.At(renderSerial) : LFOSource(k, *v);
    }
    else
      v->lfoRamp[k].end = 0;
  }

  const SMasterControls& master = MasterControls(*v);
  const double pitchOffset = master.rackPitchOffset;

  SOscBus bus;
  const bool refreshAll = (pos & mFilterRefreshMask) == 0;
  for (int f = 0; f < kNumFilters; ++f)
  {
    // What the filter's refresh depends on is checked once per control step, in time
    // for the refresh; a voice's first setting is always made.
    if (controlSamplesLeft == controlStep && v->filterRefresh[f] != kFilterRefreshEverySample)
      UpdateFilterSettingFlag(f, v);
    if (v->filterRefresh[f] == kFilterRefreshEverySample ||
        (refreshAll && v->filterRefresh[f] == kFilterRefreshEvery32))
      FilterSetting(f, v);
  }

  static_assert(kNumRacks == 2);
  const int order[kNumRacks] = {RunOrder(mOscRacks[0]->voiceMode), RunOrder(mOscRacks[1]->voiceMode)};
  const int firstRack = order[1] < order[0] ? 1 : 0;
  if (order[firstRack] >= 0)
    mOscRacks[firstRack]->Process(v, pitchOffset, bus);
  if (order[1 - firstRack] >= 0)
    mOscRacks[1 - firstRack]->Process(v, pitchOffset, bus);

  const double gain = v->volMixer.Process(master.volume);
  const double pan = v->panMixer.Process(master.pan);
  out[0] += v->outputMixer[0].Process((1.0 - pan) * (bus.output[0] * gain));
  out[1] += v->outputMixer[1].Process((1.0 + pan) * (bus.output[1] * gain));
  return true;
}

bool Orvo::HoldsForRest(SVoiceState& v, int from, int firstFrom, int length, SRestSources& sources) const
{
  const CModManager& mods = *modManager;
  // What keeps the voice from the held rest for the whole run: not asked again in it.
  const auto neverInRun = [&] {
    v.noRestRun = runSerial;
    return false;
  };
  for (int k = 0; k < 2; ++k)
  {
    if (mods.GetModUsedFlag(static_cast<EModSource>(kModSrcLFO1 + k)))
    {
      if (v.lfoPerSample & (1 << k))
        return neverInRun();
      if (v.lfoRamp[k].end < runEnd)
        return false;
      sources.lfoRamp[k] = true;
    }
    if (mods.GetModUsedFlag(static_cast<EModSource>(kModSrcDrift1 + k)))
    {
      // A drift in "Mono" runs in the first voice; the others take its values.
      if (mDrifts[k]->polyMode == 0 || firstFrom <= from)
      {
        if (v.driftRamp[k].end < runEnd)
          return false;
        sources.driftRamp[k] = true;
      }
      else if (firstFrom >= length)
        sources.firstVoiceDrift[k] = true;
      else
        return false;
    }
  }
  // The master pitch the racks take holds (unmodulated by the voice's signals, it
  // stands within a run) or ramps to the step's end. A volume and pan that the signals
  // move follow them at every sample of the rest.
  const SMasterControls& m = v.master;
  if (m.heldRun != runSerial && !mMasterPitchSteady && !(m.pitchOffsetRamps && m.rampCheckedRun == runSerial))
    return false;
  sources.masterVolPan = m.heldRun != runSerial && (!mMasterVolSteady || !mMasterPanSteady);
  for (int f = 0; f < kNumFilters; ++f)
    if (v.filterRefresh[f] == kFilterRefreshEverySample)
      return false;
  int noisyRacks = 0;
  for (int r = 0; r < kNumRacks; ++r)
  {
    const COscRack& rack = *mOscRacks[r];
    const double enable = enableFade[kEnableOsc1 + r].lastOutput;
    const bool skipped = enable == 0.0 && v.oscLevel[r].IsIdle();
    if (skipped || RackSilentForRun(v, r))
      continue;
    if (enable != 0.0 && rack.voiceMode == kOscModeVoice && rack.ContinuesAhead(&v, renderSerial))
      continue;
    // Any other rack whose controls stand or ramp for the run renders the rest sample by
    // sample, rack after rack: while its noise is the only noise drawn so, in the order
    // the voice would draw it. What keeps a rack from that stays so to the run's end,
    // but a heard rack's controls, which may come to stand within the run; a modulator's
    // seldom do, and asking again at every sample would cost more than it gains.
    const SRackControls& c = v.rackControls[r];
    const bool levelsRamp = c.levelsRampRun == runSerial;
    const bool stands = c.heldRun == runSerial || c.rampRun == runSerial || levelsRamp;
    if (enable == 0.0 || !stands)
      return stands || rack.voiceMode != kOscModeVoice ? neverInRun() : false;
    const bool noiseRamps =
      levelsRamp && (c.levelRamp[kLevelMainNoise].step != 0.0 || c.levelRamp[kLevelSubNoise].step != 0.0);
    if ((c.noiseDepth[kMainPart] != 0.0 || c.noiseDepth[kSubPart] != 0.0 || noiseRamps) && ++noisyRacks > 1)
      return neverInRun();
  }
  return true;
}

bool Orvo::RackSilentForRun(const SVoiceState& v, int r) const
{
  // A heard rack at level 0 is not generated; its level input stands at 0 to the
  // run's end, through an idle mixer.
  const SSourceRamp& input = v.levelInput[r];
  return mOscRacks[r]->voiceMode == kOscModeVoice && v.oscLevel[r].IsIdle() && v.oscLevel[r].lastOutput == 0.0 &&
         input.end >= runEnd && input.ramp.target == 0.0 && input.ramp.step == 0.0;
}

int Orvo::RenderHeldRest(SVoiceState& v, int from, int length, const SRestSources& sources, double (*mix)[2],
                         bool& ended)
{
  // The racks that sound, in the order they run in. When all of them are heard and
  // read ahead, their samples are added up as read; otherwise each renders the rest in
  // turn, onto buses that carry what it sends to the racks after it.
  COscRack* racks[kNumRacks];
  int numRacks = 0;
  bool allAhead = true;
  const int firstRack = RunOrder(mOscRacks[1]->voiceMode) < RunOrder(mOscRacks[0]->voiceMode) ? 1 : 0;
  for (const int r : {firstRack, 1 - firstRack})
  {
    COscRack& rack = *mOscRacks[r];
    if (enableFade[kEnableOsc1 + r].lastOutput != 0.0 && RunOrder(rack.voiceMode) >= 0 && !RackSilentForRun(v, r))
    {
      racks[numRacks++] = &rack;
      allAhead = allAhead && rack.voiceMode == kOscModeVoice && rack.ContinuesAhead(&v, renderSerial);
    }
  }

  double* source = modManager->sourceValue;
  source[kModSrcNote] = v.noteNorm;
  source[kModSrcVelocity] = v.velocity;
  // The envelopes and the levels, sample by sample first: they decide how far the
  // voice goes on so. What they step is kept, to step it again only that far.
  const SEnvState envs[2] = {v.env[0], v.env[1]};
  // The voice's own signals: the envelopes, the LFOs and the drifts.
  static_assert(kModSrcEnv1 == 0 && kModSrcDrift2 == 5);
  constexpr int kOwnSources = 6;
  double savedSources[kOwnSources];
  std::copy(source, source + kOwnSources, savedSources);
  const uint64_t fromSerial = renderSerial;
  const CSmoothMixer envDepths[2] = {v.envDepth[0], v.envDepth[1]};
  const CSmoothMixer levels[kNumRacks] = {v.oscLevel[0], v.oscLevel[1]};
  const CSmoothMixer subLevels[kNumRacks] = {v.subLevel[0], v.subLevel[1]};
  const SSourceRamp levelInputs[kNumRacks] = {v.levelInput[0], v.levelInput[1]};
  const SSourceRamp subLevelInputs[kNumRacks] = {v.subLevelInput[0], v.subLevelInput[1]};
  double lvl[kNumRacks][kMaxControlStep];
  double subLvl[kNumRacks][kMaxControlStep];
  // The master volume and pan of each sample, where the voice's signals move them.
  const SMasterControls& master = v.master;
  double gains[kMaxControlStep];
  double pans[kMaxControlStep];
  const auto stepMaster = [&](int j) {
    if (!sources.masterVolPan)
      return;
    gains[j] = mMasterVolSteady ? master.volume : MasterVolume(master.volNorm);
    pans[j] = mMasterPanSteady ? master.pan : MasterPan(master.panNorm);
  };
  bool envHeld[2];
  double lastSources[kOwnSources] = {};
  bool lastPassedThrough = false;
  // In RenderVoice's order: the drifts, the envelopes, and the LFOs of a voice that
  // goes on.
  const auto stepSources = [&](int j) {
    const uint64_t serial = fromSerial + static_cast<uint64_t>(j - from);
    for (int k = 0; k < 2; ++k)
    {
      if (sources.driftRamp[k])
        source[kModSrcDrift1 + k] = mFirstVoiceDrift[k][j] = v.driftRamp[k].At(serial);
      else if (sources.firstVoiceDrift[k])
        source[kModSrcDrift1 + k] = mFirstVoiceDrift[k][j];
    }
    for (int k = 0; k < 2; ++k)
      if (!envHeld[k])
      {
        source[kModSrcEnv1 + k] = mEnvs[k]->Process(&v, serial);
        envHeld[k] = mEnvs[k]->Holds(&v);
      }
    if ((v.env[0].stage == kEnvIdle && v.env[1].stage == kEnvIdle) || v.note == -1)
      return false;
    for (int k = 0; k < 2; ++k)
      if (sources.lfoRamp[k])
        source[kModSrcLFO1 + k] = v.lfoRamp[k].At(serial);
    return true;
  };
  const auto levelMixersIdle = [&] {
    for (int k = 0; k < numRacks; ++k)
      if (!v.oscLevel[racks[k]->index].IsIdle() || !v.subLevel[racks[k]->index].IsIdle())
        return false;
    return true;
  };
  // A held envelope gives its held output to the end of the run. Levels whose sources
  // stand and whose mixers pass them through idle stand as well.
  const auto stepLevels = [&](int j) {
    const bool passThrough = levelMixersIdle();
    if (j > 0 && passThrough && lastPassedThrough && std::equal(source, source + kOwnSources, lastSources))
    {
      for (int k = 0; k < numRacks; ++k)
      {
        lvl[k][j] = lvl[k][j - 1];
        subLvl[k][j] = subLvl[k][j - 1];
      }
      return true;
    }
    std::copy(source, source + kOwnSources, lastSources);
    lastPassedThrough = passThrough;
    bool taken = true;
    for (int k = 0; k < numRacks && taken; ++k)
      taken = racks[k]->StepLevels(&v, fromSerial + static_cast<uint64_t>(j), lvl[k][j], subLvl[k][j]);
    return taken;
  };
  // Envelopes that hold or ramp, and level inputs that ramp, to the run's end with the
  // level mixers idle: the levels of the samples after j come from the ramps, as
  // StepLevels would give them, unless one of them would end the rest (a level of 0, a
  // sub that starts or stops sounding). The LFOs and drifts then move nothing that is
  // stepped here, but a shared drift's values for the voices after this one.
  const auto fillFromRamps = [&](int j) {
    for (int k = 0; k < 2; ++k)
      if (!envHeld[k] && !v.env[k].Slow(runEnd))
        return false;
    for (int k = 0; k < numRacks; ++k)
      if (!racks[k]->LevelsRampTo(&v, runEnd))
        return false;
    const int count = length - from;
    for (int k = 0; k < numRacks; ++k)
    {
      const int r = racks[k]->index;
      const double enable = enableFade[kEnableOsc1 + r].lastOutput;
      const double subEnable = enableFade[kEnableSub1 + r].lastOutput;
      const bool subStepped = subEnable != 0.0;
      const int subMode = racks[k]->subVoiceMode;
      const SRackControls& c = v.rackControls[r];
      for (int i = j + 1; i < count; ++i)
      {
        const uint64_t serial = fromSerial + static_cast<uint64_t>(i);
        lvl[k][i] = v.levelInput[r].At(serial) * enable;
        subLvl[k][i] = subStepped ? v.subLevelInput[r].At(serial) * subEnable : 0.0;
        const bool subOn = subLvl[k][i] != 0.0 || (subMode == kOscModeRM2 && subEnable != 0.0);
        if (lvl[k][i] == 0.0 || c.subSounds != (subOn && c.subFreq[0] != 0.0))
          return false;
      }
    }
    // The voices after this one take a shared drift from it.
    for (int k = 0; k < 2; ++k)
      if (sources.driftRamp[k])
        for (int i = j + 1; i < count; ++i)
          mFirstVoiceDrift[k][from + i] = v.driftRamp[k].At(fromSerial + static_cast<uint64_t>(i));
    // The mixers passed the last inputs through.
    const uint64_t last = fromSerial + static_cast<uint64_t>(count - 1);
    for (int k = 0; k < numRacks; ++k)
    {
      const int r = racks[k]->index;
      v.oscLevel[r].lastOutput = v.levelInput[r].At(last);
      if (enableFade[kEnableSub1 + r].lastOutput != 0.0)
        v.subLevel[r].lastOutput = v.subLevelInput[r].At(last);
    }
    return true;
  };
  const auto start = [&] {
    for (int k = 0; k < 2; ++k)
    {
      envHeld[k] = mEnvs[k]->Holds(&v);
      if (envHeld[k])
        source[kModSrcEnv1 + k] = v.env[k].held.output;
    }
    lastPassedThrough = false;
  };
  start();
  int end = from;
  bool taken = true;
  for (; end < length && taken; ++end)
  {
    if (!stepSources(end))
    {
      ended = true;
      break;
    }
    stepMaster(end - from);
    taken = stepLevels(end - from);
    // The shortcuts below leave the sources of the samples after this one unstepped.
    if (sources.masterVolPan)
      continue;
    if (taken && envHeld[0] && envHeld[1] && !sources.Move() && lastPassedThrough && levelMixersIdle())
    {
      // Held envelopes and idle mixers: this sample's levels stand to the run's end.
      for (int j = end + 1 - from; j < length - from; ++j)
        for (int k = 0; k < numRacks; ++k)
        {
          lvl[k][j] = lvl[k][j - 1];
          subLvl[k][j] = subLvl[k][j - 1];
        }
      end = length;
      break;
    }
    if (taken && levelMixersIdle() && end + 1 < length && fillFromRamps(end - from))
    {
      end = length;
      break;
    }
  }
  if (!taken)
  {
    --end;
    std::copy(envs, envs + 2, v.env);
    std::copy(savedSources, savedSources + kOwnSources, source);
    std::copy(envDepths, envDepths + 2, v.envDepth);
    std::copy(levels, levels + kNumRacks, v.oscLevel);
    std::copy(subLevels, subLevels + kNumRacks, v.subLevel);
    std::copy(levelInputs, levelInputs + kNumRacks, v.levelInput);
    std::copy(subLevelInputs, subLevelInputs + kNumRacks, v.subLevelInput);
    start();
    for (int j = from; j < end; ++j)
    {
      stepSources(j);
      stepMaster(j - from);
      stepLevels(j - from);
    }
  }

  const int count = end - from;
  if (count == 0)
    return end;
  double bus[kMaxControlStep][2];
  if (allAhead)
  {
    std::fill_n(&bus[0][0], 2 * count, 0.0);
    for (int k = 0; k < numRacks; ++k)
      racks[k]->AddAhead(&v, count, lvl[k], subLvl[k], bus);
  }
  else
  {
    SOscBus* const buses = mRestBuses;
    std::fill_n(buses, count, SOscBus{});
    for (int k = 0; k < numRacks; ++k)
      racks[k]->RenderInRest(&v, count, lvl[k], subLvl[k], buses);
    for (int j = 0; j < count; ++j)
      std::copy(buses[j].output, buses[j].output + 2, bus[j]);
  }
  if (v.volMixer.IsIdle() && v.panMixer.IsIdle() && v.outputMixer[0].IsIdle() && v.outputMixer[1].IsIdle())
  {
    // Idle mixers pass their inputs through.
    double gain = master.volume, pan = master.pan;
    double last[2] = {};
    for (int j = 0; j < count; ++j)
    {
      if (sources.masterVolPan)
      {
        gain = gains[j];
        pan = pans[j];
      }
      last[0] = (1.0 - pan) * (bus[j][0] * gain);
      last[1] = (1.0 + pan) * (bus[j][1] * gain);
      mix[from + j][0] += last[0];
      mix[from + j][1] += last[1];
    }
    v.volMixer.lastOutput = gain;
    v.panMixer.lastOutput = pan;
    v.outputMixer[0].lastOutput = last[0];
    v.outputMixer[1].lastOutput = last[1];
    return end;
  }
  for (int j = 0; j < count; ++j)
  {
    const double gain = v.volMixer.Process(sources.masterVolPan ? gains[j] : master.volume);
    const double pan = v.panMixer.Process(sources.masterVolPan ? pans[j] : master.pan);
    double* out = mix[from + j];
    out[0] += v.outputMixer[0].Process((1.0 - pan) * (bus[j][0] * gain));
    out[1] += v.outputMixer[1].Process((1.0 + pan) * (bus[j][1] * gain));
  }
  return end;
}

const SMasterControls& Orvo::MasterControls(SVoiceState& v)
{
  SMasterControls& m = v.master;
  // The epoch moves only between runs, and the settings are taken once per run:
  // controls that hold at one sample of a run hold to its end.
  if (m.heldRun == runSerial)
    return m;
  const double volNorm = mMasterVolNorm, panNorm = mMasterPanNorm;
  const double pitchNorm = mMasterPitchNorm, detuneNorm = mMasterDetuneNorm, tuneOffset = mTuneOffset;
  // What the controls came from stands: the modulation epoch and the settings.
  const bool standing = m.epoch == mModEpoch && m.volNorm == volNorm && m.panNorm == panNorm &&
                        m.pitchNorm == pitchNorm && m.detuneNorm == detuneNorm && m.tuneOffset == tuneOffset;
  if (standing && mMasterPitchSteady && mMasterVolSteady && mMasterPanSteady)
  {
    m.heldRun = runSerial;
    m.rackPitchOffset = m.pitchOffset;
    m.pitchOffsetRamps = false;
    return m;
  }
  // A control that the voice's own signals (envelopes, LFOs, drifts) modulate moves at
  // every sample; the others only when what they come from has moved.
  if (!standing || !mMasterPitchSteady)
    m.pitchOffset = MasterPitchOffset(pitchNorm, detuneNorm, tuneOffset);
  // A pitch that only ramped sources move ramps in the racks: they take its value at
  // the step's end, looked at once per run (a bend or a note between runs moves it).
  if (m.rampCheckedRun != runSerial)
  {
    m.rampCheckedRun = runSerial;
    m.pitchOffsetRamps = !mMasterPitchSteady && MasterPitchRamps(v);
    if (m.pitchOffsetRamps)
    {
      const CStepEndSources stepEnd(*modManager, v);
      m.rackPitchOffset = MasterPitchOffset(pitchNorm, detuneNorm, tuneOffset);
    }
  }
  if (!m.pitchOffsetRamps)
    m.rackPitchOffset = m.pitchOffset;
  if (!standing || !mMasterVolSteady)
    m.volume = MasterVolume(volNorm);
  if (!standing || !mMasterPanSteady)
    m.pan = MasterPan(panNorm);
  m.volPanHeldRun = standing && mMasterVolSteady && mMasterPanSteady ? runSerial : 0;
  m.epoch = mModEpoch;
  m.volNorm = volNorm;
  m.panNorm = panNorm;
  m.pitchNorm = pitchNorm;
  m.detuneNorm = detuneNorm;
  m.tuneOffset = tuneOffset;
  return m;
}

double Orvo::MasterVolume(double volNorm) const
{
  return modManager->Modulated(kMasterVol, volNorm);
}

double Orvo::MasterPan(double panNorm) const
{
  return std::clamp(RealValue(kMasterPan, modManager->Modulated(kMasterPan, panNorm)), -1.0, 1.0);
}

double Orvo::MasterPitchOffset(double pitchNorm, double detuneNorm, double tuneOffset) const
{
  const CModManager& mods = *modManager;
  return RealValue(kMasterDetune, mods.Modulated(kMasterDetune, detuneNorm)) / 100.0 + tuneOffset +
         RealValue(kMasterPitch, mods.Modulated(kMasterPitch, pitchNorm));
}

bool Orvo::MasterPitchRamps(const SVoiceState& v) const
{
  const uint64_t stepEnd = StepEnd();
  for (int k = 0; k < 2; ++k)
  {
    if ((mMasterPitchSignals & 1u << (kModSrcLFO1 + k)) && v.lfoRamp[k].end < stepEnd)
      return false;
    if ((mMasterPitchSignals & 1u << (kModSrcDrift1 + k)) && v.driftRamp[k].end < stepEnd)
      return false;
    if ((mMasterPitchSignals & 1u << (kModSrcEnv1 + k)) && !v.env[k].Slow(stepEnd))
      return false;
  }
  return true;
}

double Orvo::LFOSource(int k, SVoiceState& v)
{
  SSourceRamp& s = v.lfoRamp[k];
  const uint64_t now = renderSerial;
  CLFO& lfo = *mLFOs[k];
  double* phase = &v.lfoPhase[k];
  const double increment = lfo.Increment();
  // A step covers at most 1/128 of a cycle of a ramped LFO, where a sine's chord
  // strays from the curve by 3e-4 of its depth at most: up to 11 Hz at 48 kHz. A faster
  // LFO, one with edges, or one that an envelope moves, is followed at every sample,
  // unless the envelopes hold or ramp (one that starts to move within the step, at a
  // note off, reaches the LFO at the next).
  const bool ramped = increment * controlStep <= 1.0 / 128.0 && lfo.IsSmooth() &&
                      (modManager->EnvelopeBits(kLFO1Base + k * kLFOStride, kLFOStride) == 0 || EnvelopesSlow(v));
  const int n = ramped ? controlSamplesLeft : 1;
  v.lfoPerSample = ramped ? v.lfoPerSample & ~(1 << k) : v.lfoPerSample | (1 << k);
  // A ramp's last value from what ramping envelopes give then.
  const auto stepEndValue = [&](int samples) {
    std::optional<CStepEndSources> stepEnd;
    if (n > 1)
      stepEnd.emplace(*modManager, v, true);
    return lfo.Process(&v, samples);
  };
  if (s.end != now)
  {
    // Not taken up at the last sample: this sample's value, then the step's last one.
    const double first = lfo.Process(&v);
    double last = first;
    if (n > 1)
    {
      CLFO::Advance(phase, increment, n - 1);
      last = stepEndValue(n - 1);
    }
    s.ramp.Through(first, last, n);
  }
  else
  {
    // The phase stands one sample after the last value's.
    if (n > 1)
      CLFO::Advance(phase, increment, n - 1);
    s.ramp.Start(s.ramp.target, stepEndValue(n), n);
  }
  CLFO::Advance(phase, increment, 1);
  s.end = now + static_cast<uint64_t>(n);
  return s.At(now);
}

double Orvo::DriftSource(int k, SVoiceState& v)
{
  SSourceRamp& s = v.driftRamp[k];
  const uint64_t now = renderSerial;
  CDrift& drift = *mDrifts[k];
  // A drift glides for 15 ms at the very least, unless an envelope that neither holds
  // nor ramps moves its interval or depth: then it is followed at every sample.
  const int n = modManager->EnvelopeBits(kDrift1Base + k * kDriftStride, kDriftStride) == 0 || EnvelopesSlow(v)
                  ? controlSamplesLeft
                  : 1;
  auto process = [&](int samples) {
    return drift.Process(v.driftValue[k], &v.driftMixer[k], &v.driftDepth[k], samples);
  };
  // A ramp's last value from what ramping envelopes give then.
  auto stepEndValue = [&](int samples) {
    std::optional<CStepEndSources> stepEnd;
    if (n > 1)
      stepEnd.emplace(*modManager, v, true);
    return process(samples);
  };
  if (s.end != now)
  {
    const double first = process(1);
    s.ramp.Through(first, n > 1 ? stepEndValue(n - 1) : first, n);
  }
  else
    s.ramp.Start(s.ramp.target, stepEndValue(n), n);
  s.end = now + static_cast<uint64_t>(n);
  return s.At(now);
}

void Orvo::FilterSetting(int f, SVoiceState* v)
{
  const int base = kFilter1Base + f * kFilterStride;
  bool modFreq = false, modQ = false, modGain = false;
  const double freq = ModulatedPlain(base + kFilterFreq, filterFreqNorm[f], &modFreq);
  const double q = ModulatedPlain(base + kFilterQ, filterQNorm[f], &modQ);
  const double gain = ModulatedPlain(base + kFilterGain, filterGainNorm[f], &modGain);

  CFilter& filter = v->filter[f];
  filter.type = filterType[f];
  filter.cascade = filterCascade[f];
  v->qSmoother[f].Step(q);
  v->gainSmoother[f].Step(gain);
  v->freqSmoother[f].Step(freq);
  filter.q = v->qSmoother[f].value;
  filter.gain = v->gainSmoother[f].value;
  filter.CalcCoef(v->freqSmoother[f].value, internalSampleRate);
  UpdateFilterSettingFlag(f, v);

  // The plot follows the modulated filter of the newest voice, while anyone looks.
  if (v == voices.back() && (modFreq || modQ || modGain) && mPlotsWanted.load(std::memory_order_relaxed))
  {
    mFilterPlotters[f].Refresh(freq, q, gain);
    mPlotUpdatePending = true;
    mFilterPlotDirty.fetch_or(1 << f);
  }
}

void Orvo::RunDCBlocker(double out[2])
{
  // A tail this far below full scale is silence: ended at once, it does not spend
  // seconds in denormal numbers before the blocker can stop.
  constexpr double kTiny = 1e-15;
  for (int c = 0; c < 2; ++c)
  {
    const double x = static_cast<float>(out[c]);
    double y = 0.999 * mDCOut[c] + x - mDCIn[c];
    if (std::fabs(y) < kTiny)
      y = 0.0;
    mDCOut[c] = y;
    mDCIn[c] = x;
    out[c] = static_cast<float>(y);
  }
}

// --- Plots ---

void Orvo::RestorePlots()
{
  mPlotRestorePending = false;
  mPlotUpdatePending = true;
  mOscPlotDirty.fetch_or(3);
  mLFOPlotDirty.fetch_or(3);
  constexpr EEnvStage kTimedStages[] = {kEnvAttack, kEnvDecay, kEnvRelease};
  constexpr int kTimeOffsets[] = {kEnvAttackTime, kEnvDecayTime, kEnvReleaseTime};
  for (int k = 0; k < 2; ++k)
  {
    for (int s = 0; s < 3; ++s)
    {
      const iplug::IParam* param = GetParam(kEnv1Base + k * kEnvStride + kTimeOffsets[s]);
      mEnvs[k]->SetStageTime(kTimedStages[s], param->ToNormalized(param->Value()));
    }
    mEnvPlotDirty.fetch_or(1 << k);
  }
  for (int f = 0; f < kNumFilters; ++f)
  {
    mFilterPlotters[f].Refresh();
    mFilterPlotDirty.fetch_or(1 << f);
  }
}

void Orvo::HandOffPlots()
{
  mPlotUpdatePending = false;
  for (int k = 0; k < 2; ++k)
  {
    const int bit = 1 << k;
    if ((mOscPlotDirty.load() | modManager->oscPlotMod) & bit)
    {
      mOscPlotDirty.fetch_and(~bit);
      mOscRacks[k]->ProcessPlotData();
      mOscRacks[k]->ProcessPlotDataSub();
      mPlotGeneration[kPlotOsc1 + k].fetch_add(1, std::memory_order_release);
    }
  }
  for (int k = 0; k < 2; ++k)
  {
    const int bit = 1 << k;
    if ((mEnvPlotDirty.load() | modManager->envPlotMod) & bit)
    {
      mEnvPlotDirty.fetch_and(~bit);
      mEnvs[k]->ProcessPlotData();
      mPlotGeneration[kPlotEnv1 + k].fetch_add(1, std::memory_order_release);
    }
  }
  for (int k = 0; k < 2; ++k)
  {
    const int bit = 1 << k;
    if ((mLFOPlotDirty.load() | modManager->lfoPlotMod) & bit)
    {
      mLFOPlotDirty.fetch_and(~bit);
      mLFOs[k]->ProcessPlotData();
      mPlotGeneration[kPlotLFO1 + k].fetch_add(1, std::memory_order_release);
    }
  }
  for (int k = 0; k < kNumFilters; ++k)
  {
    const int bit = 1 << k;
    if (mFilterPlotDirty.load() & bit)
    {
      mFilterPlotDirty.fetch_and(~bit);
      mFilterPlotters[k].ProcessPlotData();
      mPlotGeneration[kPlotFilter1 + k].fetch_add(1, std::memory_order_release);
    }
  }
}

void Orvo::SetPlotsWanted(bool wanted)
{
  if (wanted)
  {
    // Dirty first: the audio thread that sees the plots wanted finds them all marked.
    mOscPlotDirty.fetch_or(3);
    mEnvPlotDirty.fetch_or(3);
    mLFOPlotDirty.fetch_or(3);
    mFilterPlotDirty.fetch_or(3);
    mPlotUpdatePending = true;
  }
  mPlotsWanted = wanted;
}
