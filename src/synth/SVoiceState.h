#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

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

enum EEnvStage
{
  kEnvIdle = 0,
  kEnvAttack = 1,
  kEnvDecay = 2,
  kEnvSustain = 3,
  kEnvRelease = 4,
  kEnvFastRelease = 5
};

/** Signals that move slowly (pitch, shaping, LFOs, drifts) are derived once per
 *  control step and ramped linearly across it. At 44.1 and 48 kHz a step is this many
 *  internal samples: under 0.75 ms, far below what a staircase of modulation could
 *  make heard once ramped, and the same sound as deriving everything at every sample
 *  within the tolerances of a listening comparison on every factory preset; a step of
 *  16 spent a fifth more of a voice's time on the derivations. */
constexpr int kControlStep = 32;
/** The step at twice those rates and above ("x2", "x4"): as long in time as at 44.1 or
 *  48 kHz, so what ramps and what follows every sample stays as it is there, and the
 *  derivations do not double with the rate (longer would only grow the voices'
 *  read-ahead records). */
constexpr int kMaxControlStep = 2 * kControlStep;

/** The control step in samples at an internal rate: kMaxControlStep from 88.2 kHz,
 *  else kControlStep. Below 44.1 kHz ("/2", "/4") the step stays kControlStep samples,
 *  longer in time: fewer curves ramp across it, at rates where a voice costs little; a
 *  step as short in time let the envelopes' ramps stray from a steep drum sweep by more
 *  than a listening comparison allows. */
int ControlStepFor(double internalRate);

/** An envelope runs ahead across a control step in a straight line where its curve
 *  strays from that line by at most this share of its contour at the step's middle
 *  (twice that anywhere, the curves being convex or concave along a segment): on a
 *  level, an error some 66 dB below it, however low the level has fallen; on a pitch
 *  swept over four octaves, two cents at most. An exponential-like fall ramps where
 *  its time constant exceeds 15 ms; attacks of a few ms and the knees of steep curves
 *  stay per sample. */
constexpr double kMaxEnvRampError = 1.0 / 4096.0;

/** A value heading in a straight line to its target over a ramp of whole samples. */
struct SRamp
{
  double target = 0.0;
  double step = 0.0;

  /** From current (the value of the sample before the ramp) to next in n samples. */
  void Start(double current, double next, int n)
  {
    target = next;
    step = (next - current) / n;
  }
  /** From first at the ramp's first sample to last at its last, over n samples. */
  void Through(double first, double last, int n)
  {
    target = last;
    step = n > 1 ? (last - first) / (n - 1) : 0.0;
  }
  /** The value with left samples of the ramp still to come after this one; exactly
   *  the target at the ramp's last sample. */
  double At(uint64_t left) const { return target - step * static_cast<double>(left); }

  bool operator==(const SRamp&) const = default;
};

/** A modulation source derived once per control step for a voice and ramped across
 *  it; end is the engine sample (renderSerial) after the ramp's last, 0 while the
 *  source has not been derived for the voice. */
struct SSourceRamp
{
  SRamp ramp;
  uint64_t end = 0;

  double At(uint64_t now) const { return ramp.At(end - 1 - now); }
};

/** The running state of one envelope in one voice. */
struct SEnvState
{
  EEnvStage stage = kEnvIdle;
  CSmoothMixer mainLane; // the contour, weighted 0.99
  CSmoothMixer fineLane; // a gentler copy of it, weighted 0.01

  /** The output of a settled sustain, with the envelope's count of what it came from
   *  (NewSettingsSerial): while that stands still, so does the output (CEnv). */
  struct SHeld
  {
    uint64_t serial = 0; // 0: nothing held
    double output = 0.0;
  } held;
  bool holding = false; // the last Process gave the held output
  /** A slow stretch of a segment, run ahead to the end of the control step: the output
   *  goes there in a straight line while the lanes wait at the sample the ramp began
   *  (lanesAt), to be moved on, towards laneTarget, once it ends or a stage starts. */
  SSourceRamp ramp;
  uint64_t lanesAt = 0;
  double laneTarget = 0.0;

  /** Whether the output stands or ramps from now to the engine sample end (at most the
   *  one after the control step's last). */
  bool Slow(uint64_t end) const { return holding || ramp.end >= end; }
};

/** Any thread: a number that no other call in the process returns, from 1. Modules
 *  count changes of the settings that per-voice records are derived from with these,
 *  so that a record is never taken for one derived by another module, and 0 can mark
 *  a record as holding nothing. */
uint64_t NewSettingsSerial();

/** The parts of an oscillator rack, in the order they are generated. */
constexpr int kSubPart = 0;
constexpr int kMainPart = 1;

/** The shaping controls that ramp across a control step, as SRackControls::levelRamp
 *  indices. */
enum ERampedLevel
{
  kLevelSpread,
  kLevelShift,
  kLevelSubNoise,
  kLevelMainNoise,
  kLevelSubOffset,
  kLevelMainOffset,
  kLevelSubPartOffset,
  kLevelFilterAmount,
  kLevelPan,
  kNumRampedLevels
};

/** Where a tone of some frequency reads a band-limited wave set: the level that keeps
 *  its harmonics below half the rate, the weight of that level against the next
 *  richer one (1: that level alone), and the fade near half the rate. */
struct SBandRead
{
  double frequency = -1.0; // what it was looked up for; -1: nothing yet
  int level = 0;
  double weight = 1.0;
  double gain = 1.0;
};

/** What an oscillator rack derives for a voice from its settings, through modulation
 *  and the voice's mixers, before it reads its tables, kept with what it came from.
 *  While none of those settings is modulated or changes and none of the mixers fades,
 *  the next sample would derive the same again, so the rack reuses it (COscRack). */
struct SRackControls
{
  // The pitch controls, with what they were derived for: the rack's count of its
  // settings (NewSettingsSerial; 0 when not to be reused), the note and the master
  // pitch offset.
  uint64_t pitchSerial = 0;
  int note = 0;
  double pitchOffset = 0.0;
  double centre = 0.0; // semitones
  double wide = 0.0;   // -1..1
  double freq[2] = {}; // left, right
  double subFreq[2] = {};
  // The same as phase increments per sample at the internal rate (frequency / rate),
  // divided once where the frequencies are set rather than at every sample.
  double freqStep[2] = {};
  double subFreqStep[2] = {};
  double fmDepth = 0.0;
  // How each channel reads its band-limited tables at its frequency, main and sub:
  // looked up again only when the frequency has moved.
  SBandRead band[2];
  SBandRead subBand[2];
  bool derived = false; // the pitch controls have been derived once for the voice
  // While only modulation moves the pitch, it is derived once per control step and
  // the frequencies ramp to it: the engine sample after the ramp's last (0: none).
  uint64_t pitchRampEnd = 0;
  SRamp freqRamp[2];
  SRamp subFreqRamp[2];

  // The shaping controls, with what they were derived for: the rack's count of its
  // settings (0 when not to be reused) and whether the sub sounds.
  uint64_t shapingSerial = 0;
  bool subSounds = false;
  double spread = 0.0; // -1..1
  double shift = 0.0;  // phase shift, -1..1
  double shapeAmount[2] = {};
  int shapeType[2] = {}; // the EShapeType each amount was made for
  double noiseDepth[2] = {}; // per part
  double offset[2] = {};     // what the offset adds, per part
  double subOffset = 0.0;    // what the sub offset adds
  double filterAmount = 0.0;
  double pan = 0.0;
  double crossMix = 0.5; // the share of the other channel in each, from the spread
  // The same for the shaping: the levels among them ramp, the shape amounts hold (a
  // ramp through 0 would pass curves that neither end of the step has).
  uint64_t shapingRampEnd = 0;
  SRamp levelRamp[kNumRampedLevels];
  bool levelsMove = false; // a level ramp has a step: the levels follow it per sample

  // The engine run in which the controls, unmodulated, held without a derivation:
  // they hold for the rest of the run (0: not known to).
  uint64_t heldRun = 0;
  // The engine run in which the controls follow their ramps to its end without a
  // derivation: the pitch ramps, the shaping stands (0: not known to).
  uint64_t rampRun = 0;
  // The same where the pitch stands and the shaping's levels ramp to the run's end
  // (noise, offsets, spread, shift), its filter amount and pan standing: the levels
  // follow their ramps at every sample.
  uint64_t levelsRampRun = 0;

  // The filter route the rack's filter memories were filled under; -1 before the
  // first filtered sample.
  int filterRoute = -1;
  // Per filter, the cascade stages whose right memories equal the left ones without
  // being written (COscRack::ApplyFilter); 0 while the right ones are kept.
  int filterFollows[kNumFilters] = {};
};

/** A rack's main part, and its sub when that is heard, rendered ahead to the end of a
 *  run, while the controls hold and nothing else reaches the tables' reads
 *  (COscRack::RenderAhead): per sample, both channels after the shaping, before the
 *  sub's level, the filters, the pan and the rack's level. */
struct SRackAhead
{
  uint64_t first = 0; // the engine sample (renderSerial) of samples[0]
  uint64_t end = 0;   // the engine sample after the last one rendered
  // The engine sample the rack takes a sample at next; 0: none. A sample at which the
  // rack reads its tables itself, or skips, leaves the rest unused.
  uint64_t next = 0;
  int mode = 0;     // the voice mode they were rendered for
  bool withSub = false;
  double samples[kMaxControlStep][2] = {};
  double subSamples[kMaxControlStep][2] = {};
  double phases[kMaxControlStep][4] = {}; // the voice's phases for the rack after each sample
};

/** What an LFO derives for a voice from its settings, through modulation and the
 *  voice's mixers, before it reads its table (CLFO::Process). */
struct SLFOControls
{
  // The engine run in which they held, unmodulated and with the mixers idle: they hold
  // to its end (0: not known to).
  uint64_t heldRun = 0;
  // The same for the controls but the depth (shift, shapes, noise, offset), which hold
  // on their own while the depth alone moves.
  uint64_t shapingHeldRun = 0;
  double depth = 0.0; // 0: the LFO gives its middle value
  double shift = 0.0; // phase shift, -1..1
  double shapeAmount[2] = {};
  int shapeType[2] = {}; // the EShapeType each amount was made for
  double noiseDepth = 0.0;
  double offset = 0.0; // the offset setting, 0..1
};

/** The master pitch offset, volume and pan a voice derives from the master settings
 *  through modulation, with what they came from: the engine's modulation epoch (0:
 *  none yet) and the settings. Those the voice's own signals modulate are derived at
 *  every sample all the same. */
struct SMasterControls
{
  uint64_t epoch = 0;
  uint64_t heldRun = 0; // the engine run in which they held: they hold to its end
  uint64_t volPanHeldRun = 0; // the same for the volume and the pan alone
  double volNorm = 0.0, panNorm = 0.0, pitchNorm = 0.0, detuneNorm = 0.0, tuneOffset = 0.0;
  double pitchOffset = 0.0; // semitones
  // What the racks take: the pitch offset, or, while it ramps, its value at the end of
  // the control step as the run's first sample saw it, to ramp to (see
  // Orvo::MasterPitchRamps).
  double rackPitchOffset = 0.0;
  bool pitchOffsetRamps = false;
  uint64_t rampCheckedRun = 0;
  double volume = 0.0;
  double pan = 0.0; // -1..1
};

/** Everything one sounding note keeps; every module call gets it. Created at note-on
 *  and deleted when both envelopes have ended, all on the audio thread. */
struct SVoiceState
{
  bool released = false;
  bool hasSounded = false; // has rendered a sample (Orvo::ForEachSoundedVoice)
  uint64_t noRestRun = 0; // the engine run the voice cannot end stage by stage (Orvo::HoldsForRest)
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
  // The modulated levels going into oscLevel and subLevel, ramped across a control step
  // while what moves them stands or ramps (COscRack::RampedLevel).
  SSourceRamp levelInput[kNumRacks];
  SSourceRamp subLevelInput[kNumRacks];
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
  SLFOControls lfoControls[2];
  // The LFOs' and drifts' values, derived once per control step (Orvo::RenderVoice).
  SSourceRamp lfoRamp[2];
  // Bit k: LFO k is followed at every sample (fast, edged or moved by an envelope), so
  // what it modulates must not be derived once per control step either.
  int lfoPerSample = 0;
  SSourceRamp driftRamp[2];
  // The voice's own output per channel: click prevention crossfades it from its last
  // sample, so that switching a wave, a mode, a route or a filter never steps.
  CSmoothMixer outputMixer[2];
  CFilter filter[kNumFilters];
  SFilterBuffer filterBuf[kNumRacks][kNumFilters][2][kMaxCascade]; // rack, filter, channel, stage
  CSmoother freqSmoother[kNumFilters];
  CSmoother qSmoother[kNumFilters];
  CSmoother gainSmoother[kNumFilters];
  SRackControls rackControls[kNumRacks];
  SRackAhead rackAhead[kNumRacks];
  SMasterControls master;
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

  /** Audio thread: the real value of parameter paramIdx for a normalised value (through
   *  its shape, snapped to its step when stepped, clamped to its range). Modules ask
   *  for the same values sample after sample, so the last answer per parameter is
   *  kept; any other normalised value (a new setting, or modulation) recomputes it. */
  double RealValue(int paramIdx, double normalised) const
  {
    const SRealValueMemo& memo = mRealValueMemo[paramIdx];
    return normalised == memo.normalised ? memo.value : NewRealValue(paramIdx, normalised);
  }

  iplug::IEditorDelegate& plug; // the parameters, and the host for edit notifications
  iplug::Relaxed<double> internalSampleRate = 44100.0;
  iplug::Relaxed<double> rateRatio = 1.0;
  iplug::Relaxed<double> noiseGain = 1.0;
  /** The host's samples per beat as last seen by the idle routine; tempo-synced LFOs
   *  derive their speed from it. */
  iplug::Relaxed<double> samplesPerBeat = 22050.0;
  /** Audio thread: the engine sample being rendered, counting from 1; 0 while modules
   *  are driven without the engine. Ramps of a voice end at such a count. */
  uint64_t renderSerial = 0;
  /** Audio thread: the runs the engine has rendered, counting from 1; 0 while modules
   *  are driven without the engine. A run is a stretch of samples, within one control
   *  step and between two MIDI events, that each voice renders whole before the next
   *  voice starts. Modules take the settings they compare with those they derived
   *  per-voice values from once per run, so every voice of a run hears the same. */
  uint64_t runSerial = 0;
  /** The control step at the internal rate (ControlStepFor), set with the rate. */
  int controlStep = kControlStep;
  /** Audio thread: the samples from the one being rendered to the end of its control
   *  step (controlStep), at least 1; 1 while modules are driven without the engine,
   *  which thus derive everything per sample. */
  int controlSamplesLeft = 1;
  /** Audio thread: the engine sample after the last one of the run being rendered; 0
   *  while modules are driven without the engine. */
  uint64_t runEnd = 0;
  /** Audio thread: the engine sample after the last one of the control step being
   *  rendered. */
  uint64_t StepEnd() const { return renderSerial + static_cast<uint64_t>(controlSamplesLeft); }
  /** Audio thread: whether both envelopes of the voice stand or ramp to the step's end,
   *  so that what they modulate may ramp across it too. */
  bool EnvelopesSlow(const SVoiceState& voice) const
  {
    return voice.env[0].Slow(StepEnd()) && voice.env[1].Slow(StepEnd());
  }
  /** Audio thread: whether the modulation sources (bits of EModSource) stand or ramp
   *  for the voice from now to the control step's end: envelopes that hold or ramp,
   *  LFOs and drifts ramped to it, the note, the velocity, and the controls and MIDI
   *  sources while none of them fades. */
  bool SourcesSlow(const SVoiceState& voice, uint32_t sources) const;
  /** Audio thread, per run: a control or MIDI source (or a switch) fades. A fade that
   *  starts drops the levels ramped across the step (Orvo::StartSourceFade). */
  bool sourcesFading = false;
  /** The most that an envelope's straight run across a slow stretch of a control step
   *  may stray from its curve, as a share of its contour; below 0 envelopes run sample
   *  by sample. Audio thread. */
  double maxEnvRampError = kMaxEnvRampError;
  /** Whether a voice whose controls hold may render the rest of a run stage by stage
   *  (Orvo::HoldsForRest); false renders every sample on its own. Audio thread. */
  bool heldRest = true;
  /** Audio thread, per run: the rack's noise is set to 0 and nothing modulates it, so
   *  that no voice draws noise for it in the run unless its noise mixer fades. */
  bool rackNoiseOff[kNumRacks] = {};
  std::vector<SVoiceState*> voices; // oldest first; the records are the engine's (CVoicePool)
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
  /** The oscillators' and LFOs' noise, from a fixed seed so that a patch renders alike
   *  from instance to instance. Per engine, like mt, and never thread-local: a
   *  thread-local object of a plug-in loaded with dlopen is allocated by the dynamic
   *  loader on its first use in each thread, which on the audio thread is an
   *  allocation. Audio thread. */
  std::mt19937 noise{5489u};

private:
  /** RealValue for a normalised value other than the last one: computes and keeps it. */
  double NewRealValue(int paramIdx, double normalised) const;

  struct SRealValueMemo
  {
    double normalised = std::numeric_limits<double>::quiet_NaN(); // NaN matches nothing
    double value = 0.0;
  };
  // Audio thread only; a cache, hence mutable.
  mutable SRealValueMemo mRealValueMemo[kNumParams];
};
