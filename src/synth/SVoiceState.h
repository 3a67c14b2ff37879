#pragma once

#include <memory>
#include <random>
#include <vector>

#include "CEnv.h"
#include "CFilter.h"
#include "CSmoother.h"
#include "IPlugEditorDelegate.h"
#include "IPlugRelaxed.h"
#include "OrvoParams.h"

class CModManager;

constexpr int kNumRacks = 2;
constexpr int kMaxCascade = 5;

/** Filter refresh states of a voice (filterRefresh). */
enum EFilterRefresh
{
  kFilterRefreshEverySample = 0,
  kFilterRefreshEvery32 = 1,
  kFilterSettled = 2
};

/** Everything one sounding note keeps; every module call gets it. Created at note-on
 *  and deleted when both envelopes have ended, all on the audio thread. */
struct SVoiceState
{
  bool released = false;
  int note = 0; // -1 marks a voice to be removed
  double noteNorm = 0.0;
  double velocity = 0.0;
  SEnvState env[2];
  double lfoPhase[2] = {};
  double oscPhase[kNumRacks][4] = {}; // main left, main right, sub left, sub right
  double driftValue[2] = {0.5, 0.5};
  int filterRefresh[kNumFilters] = {};
  CSmoothMixer volMixer;
  CSmoothMixer panMixer;
  CSmoothMixer oscLevel[kNumRacks];
  CSmoothMixer oscPan[kNumRacks];
  CSmoothMixer oscPhaseShift[kNumRacks];
  CSmoothMixer oscShapeAmount[kNumRacks][2];
  CSmoothMixer oscOffset[kNumRacks];
  CSmoothMixer oscNoise[kNumRacks];
  CSmoothMixer oscPitch[kNumRacks]; // also performs the glide
  CSmoothMixer oscWideStereo[kNumRacks];
  CSmoothMixer subLevel[kNumRacks];
  CSmoothMixer subOffset[kNumRacks];
  CSmoothMixer subPitch[kNumRacks];
  CSmoothMixer filterAmount[kNumRacks];
  CSmoothMixer envDepth[2];
  CSmoothMixer lfoDepth[2];
  CSmoothMixer lfoPhaseShift[2];
  CSmoothMixer lfoShapeAmount[2][2];
  CSmoothMixer lfoOffset[2];
  CSmoothMixer lfoNoise[2];
  CSmoothMixer driftMixer[2] = {{0.5, 0.5}, {0.5, 0.5}};
  CSmoothMixer driftDepth[2];
  // The voice's own output per channel: click prevention crossfades it from its last
  // sample, so that switching a wave, a mode, a route or a filter never steps.
  CSmoothMixer outputMixer[2];
  CFilter filter[kNumFilters];
  SFilterBuffer filterBuf[kNumRacks][kNumFilters][2][kMaxCascade]; // rack, filter, channel, stage
  CSmoother freqSmoother[kNumFilters];
  CSmoother qSmoother[kNumFilters];
  CSmoother gainSmoother[kNumFilters];
};

/** The module switches whose on/off fades the modules read, in enableFade order. */
enum EEnable
{
  kEnableOsc1,
  kEnableOsc2,
  kEnableSub1,
  kEnableSub2,
  kEnableEnv1,
  kEnableEnv2,
  kEnableLFO1,
  kEnableLFO2,
  kEnableDrift1,
  kEnableDrift2,
  kEnableFilter1,
  kEnableFilter2,
  kNumEnables
};

/** What the engine keeps for all voices and the modules read: the rates, the faded
 *  module switches, the voice list, the modulation manager, the random generator and
 *  the per-filter settings. The plug-in object is one; tests build one around a
 *  parameter set of their own.
 *
 *  Threads: the voices, the fades and the generator belong to the audio thread. The
 *  settings are written by the reset and the parameter dispatch, possibly on another
 *  thread, and read by the audio thread without a lock: each is a relaxed atomic. */
struct SEngineContext
{
  explicit SEngineContext(iplug::IEditorDelegate& plug);
  ~SEngineContext();

  SEngineContext(const SEngineContext&) = delete;
  SEngineContext& operator=(const SEngineContext&) = delete;

  /** Audio thread: re-evaluates how often the voice's filter must be recomputed. */
  void UpdateFilterSettingFlag(int filter, SVoiceState* voice);

  iplug::IEditorDelegate& plug; // the parameters, and the host for edit notifications
  iplug::Relaxed<double> internalSampleRate = 44100.0;
  iplug::Relaxed<double> rateRatio = 1.0;
  iplug::Relaxed<double> noiseGain = 1.0;
  /** The host's samples per beat as last seen by the idle routine; tempo-synced LFOs
   *  derive their speed from it. */
  iplug::Relaxed<double> samplesPerBeat = 22050.0;
  std::vector<std::unique_ptr<SVoiceState>> voices; // oldest first
  std::unique_ptr<CModManager> modManager;
  iplug::Relaxed<double> enableTarget[kNumEnables];
  CSmoothMixer enableFade[kNumEnables];
  iplug::Relaxed<int> filterType[kNumFilters];
  iplug::Relaxed<int> filterCascade[kNumFilters];
  iplug::Relaxed<double> filterFreqNorm[kNumFilters];
  iplug::Relaxed<double> filterQNorm[kNumFilters];
  iplug::Relaxed<double> filterGainNorm[kNumFilters];
  iplug::Relaxed<double> filterFreq[kNumFilters];
  iplug::Relaxed<double> filterQ[kNumFilters];
  iplug::Relaxed<double> filterGain[kNumFilters];

  /** The engine's random generator for drifts and start phases, seeded from the
   *  system's random device. One per engine rather than one per process: the audio
   *  threads of two instances must not share a generator. Audio thread. */
  std::mt19937 mt;
};
