#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "COsc.h"
#include "OrvoParams.h"

/** What a rack (VoiceMode) or its sub (SubVoiceMode) does with its signal. */
enum EOscMode
{
  kOscModeVoice = 0, // heard
  kOscModeFM1, // phase-modulates the racks processed after it
  kOscModeFM2, // frequency-modulates them
  kOscModeRM1, // ring-modulates them, by this rack's level
  kOscModeRM2, // ring-modulates them fully, with a signal scaled by the level
  kNumOscModes
};

/** FilterRoute values. */
enum EFilterRoute
{
  kRouteFilter1 = 0,
  kRouteFilter2,
  kRoute1To2,
  kRoute2To1,
  kRouteParallel,
  kNumFilterRoutes
};

/** Pitches (semitones, 69 = A4) that the note table covers; outside them a rack or sub
 *  is silent. They keep every frequency within 0.1 Hz to 96 kHz even with the master
 *  tune a semitone off 440 Hz. */
constexpr double kMinPitch = -75.23945370094427;
constexpr double kMaxPitch = 161.232644862303;
constexpr int kMinPitchCents = -7523;
constexpr int kMaxPitchCents = 16123;
constexpr int kNumPitchCents = kMaxPitchCents - kMinPitchCents + 1;
constexpr int kMaxTableFreq = 96000; // Hz; the level table's size
// Where tones near half the internal rate fade out, as shares of that frequency.
constexpr double kNyquistFadeStart = 0.94;
constexpr double kNyquistFadeEnd = 0.99;

/** Modulation bus of one voice and sample: what racks leave for the racks processed
 *  after them. The engine resets it before the first rack. */
struct SOscBus
{
  double output[2] = {}; // left, right: the heard sum
  double fmPhase[2] = {};
  double fmFreq[2] = {1.0, 1.0};
  double ringSignal[2] = {};
  double ringAmount = 0.0;
};

/** One oscillator section: a main and a sub wavetable oscillator with stereo spread
 *  and detune, the shaping of COsc, a send into the voice's two filters, a pan, and a
 *  voice mode that makes it heard or a modulator of the other rack. The object holds
 *  settings and lookup tables and serves every voice; running state is the voice's.
 *
 *  Threads: constructed on the host's main thread; settings written by the parameter
 *  dispatch (any thread); MakeFreq2tblIdx by the reset; everything else on the audio
 *  thread. */
class COscRack : public COsc
{
public:
  /** index: 0 or 1. Fills the note table for 440 Hz and the level table for the
   *  engine's current internal rate. Host main thread. */
  COscRack(SEngineContext& owner, int index);

  /** Fills the note-to-frequency table for A4 = referenceHz. Not while audio runs. */
  void MakeNote2Freq(double referenceHz);

  /** Fills the frequency-to-level table for the engine's internal sample rate and
   *  forgets lastPitch. Reset: any thread; a concurrent audio thread reads old or new
   *  entries, each of them whole. */
  void MakeFreq2tblIdx();

  /** Audio thread: one sample of this rack for one voice. pitchOffset (semitones) is
   *  the master pitch, detune and tune. */
  void Process(SVoiceState* voice, double pitchOffset, SOscBus& bus)
  {
    // Level; an RM2 rack still runs at level 0, where it silences what it modulates. A
    // rack that is skipped does nothing more.
    const int mode = voiceMode;
    const double rackEnable = owner.enableFade[kEnableOsc1 + index].lastOutput;
    // A rack switched off gives nothing: its level and modulation are not evaluated
    // unless its mixer has a fade to go on with.
    if (rackEnable == 0.0 && voice->oscLevel[index].IsIdle())
      return;
    const double lvl = StepLevel(voice, rackEnable, owner.renderSerial);
    if (mode == kOscModeRM2 ? rackEnable != 0.0 : lvl != 0.0)
      Generate(voice, pitchOffset, bus, mode, lvl);
  }

  /** Audio thread: whether the voice's rack, heard, gives the rest of the run from
   *  engine sample `from` on out of what it read ahead, its controls holding: it
   *  read ahead to the run's end and took the samples up to `from`. */
  bool ContinuesAhead(const SVoiceState* voice, uint64_t from) const;

  /** Audio thread: the voice's level and sub level for its next sample, stepping their
   *  mixers as Process and Generate do, for a rack that sounds (its switch on); false
   *  when, at these levels, the rack would not take the sample from what it read
   *  ahead: the level is 0, or whether the sub sounds has changed. */
  bool StepLevels(SVoiceState* voice, uint64_t now, double& lvl, double& subLvl) const;
  /** Any thread: the noise is set to 0 and nothing modulates it. */
  bool NoiseOff() const { return noise == 0.0 && mods.InUseBits(noiseIdx, 1) == 0; }
  /** Audio thread: whether the noise the voice's rack would draw reading ahead from now
   *  to the run's end comes out as drawn sample by sample: nothing else in the voice
   *  draws from the noise generator in the run (the other rack's noise is off, no LFO
   *  is followed at every sample), and every sample read is taken (the voice goes on,
   *  the rack is generated at each, with the controls it has now). */
  bool DrawsNoiseAlone(const SVoiceState* voice) const;
  /** Audio thread: whether the voice's level inputs ramp, or stand, to the engine sample
   *  end (see RampedLevel), the sub's too while it may sound. */
  bool LevelsRampTo(const SVoiceState* voice, uint64_t end) const;

  /** Audio thread: count samples of a rack that ContinuesAhead, as Generate gives
   *  them with the levels lvl and subLvl of each sample: through the filter send and
   *  the pan, added to out. The phases move on past them. */
  void AddAhead(SVoiceState* voice, int count, const double* lvl, const double* subLvl, double (*out)[2]);

  /** Audio thread: count samples of a rack whose controls hold (or whose pitch follows
   *  its ramp) from the engine sample now on, as Generate gives them with the levels
   *  lvl and subLvl of each sample and what the racks before it sent onto each
   *  sample's bus: read ahead or from the tables, through the filter send and the pan,
   *  sent onto the buses. */
  void RenderInRest(SVoiceState* voice, int count, const double* lvl, const double* subLvl, SOscBus* buses);

  /** Audio thread: adds the sub offset in -1..1, smoothed by mixer when one is given,
   *  or the mixer's last output when reuse is set. */
  void ProcessSubOffset(double& sample, CSmoothMixer* mixer, bool reuse)
  {
    double o;
    if (mixer && reuse)
      o = mixer->lastOutput;
    else
    {
      o = ApplyMod(mBase + kOscSubOffset, subOffset);
      if (mixer)
        o = mixer->Process(o);
    }
    sample += 2.0 * o - 1.0;
  }

  /** Audio thread: fills subPlotData with one cycle of the sub, noise fixed as in
   *  ProcessPlotData. */
  void ProcessPlotDataSub();

  /** Frequency of a valid pitch, resolved to whole cents (truncated). */
  double Note2Freq(double pitch) const
  {
    return mNote2Freq[static_cast<int>(pitch * 100.0) - kMinPitchCents];
  }

  static bool IsValidPitch(double pitch) { return pitch >= kMinPitch && pitch <= kMaxPitch; }

  /** Whether a tone at this pitch can sound: a valid pitch whose frequency is below
   *  nyquist (half the internal rate). */
  bool Sounds(double pitch, double nyquist) const { return IsValidPitch(pitch) && Note2Freq(pitch) < nyquist; }

  /** How a tone of frequencyHz reads the band-limited tables (see SBandRead). */
  SBandRead BandFor(double frequencyHz) const
  {
    const int f = std::min(static_cast<int>(frequencyHz), kMaxTableFreq - 1);
    const unsigned entry = mLevelTable[f];
    return {frequencyHz, static_cast<int>(entry >> 8), kLevelWeight[entry & 0xff], NyquistFade(frequencyHz)};
  }

  /** band, brought up to a tone of frequencyHz. */
  const SBandRead& BandAt(SBandRead& band, double frequencyHz) const
  {
    if (band.frequency != frequencyHz)
      band = BandFor(frequencyHz);
    return band;
  }

  /** Reads a wave set at phase x in [0, 1) at a band: the level that keeps the tone's
   *  harmonics below half the rate, crossfaded towards the next richer one. */
  static double ReadBandLimited(const SWaveSet& set, double x, const SBandRead& band)
  {
    const STablePosition position(x);
    const double v = ReadWaveTable(set.level[band.level], position);
    if (band.weight == 1.0)
      return v;
    return band.weight * v + (1.0 - band.weight) * ReadWaveTable(set.level[band.level - 1], position);
  }

  /** The same for a tone of frequencyHz. */
  double ReadBandLimited(const SWaveSet& set, double x, double frequencyHz) const
  {
    return ReadBandLimited(set, x, BandFor(frequencyHz));
  }

  /** The gain of a tone of frequencyHz: 1 up to 94 % of half the internal rate, then
   *  falling linearly to 0 at 99 %; from half the rate up the tone does not sound at
   *  all. A pitch sweeping up to the border thus fades out and reaches it silent, and
   *  the border's own crossfade starts from silence; the band the fade takes, above
   *  20.7 kHz at 44.1 kHz, is out of hearing. */
  double NyquistFade(double frequencyHz) const
  {
    const double nyquist = 0.5 * owner.internalSampleRate;
    const double fadeStart = kNyquistFadeStart * nyquist;
    if (frequencyHz <= fadeStart)
      return 1.0;
    return std::max((kNyquistFadeEnd * nyquist - frequencyHz) / ((kNyquistFadeEnd - kNyquistFadeStart) * nyquist), 0.0);
  }

  /** Reads the full-bandwidth level of a wave set at phase x in [0, 1). */
  static double ReadFull(const SWaveSet& set, double x) { return ReadWaveTable(set.level[0], x); }

  // Settings; normalised parameter values unless noted.
  iplug::Relaxed<int> voiceMode = kOscModeVoice;
  iplug::Relaxed<double> pan = 0.0;
  iplug::Relaxed<double> pitch = 0.0;
  iplug::Relaxed<double> detune = 0.0;
  iplug::Relaxed<double> wideStereo = 0.0;
  iplug::Relaxed<double> wideDetune = 0.0;
  iplug::Relaxed<int> subWaveSet = kWaveSine; // EWaveSet of `SubType`
  iplug::Relaxed<int> subVoiceMode = kOscModeVoice;
  iplug::Relaxed<bool> subDirect = false;
  iplug::Relaxed<double> subLevel = 0.0; // `SubVol.` (its value, 0..1)
  iplug::Relaxed<double> subOffset = 0.0;
  iplug::Relaxed<double> subPitch = 0.0;
  iplug::Relaxed<double> subDetune = 0.0;
  iplug::Relaxed<double> filterAmount = 0.0; // `FilterAmount` (its value, 0..1)
  iplug::Relaxed<int> filterRoute = kRouteFilter1;

  /** The pitch (semitones) last computed for a voice, where glides start; -1 when none.
   *  Audio thread, and the reset. */
  iplug::Relaxed<double> lastPitch = -1.0;

  /** One cycle of the sub for the editor: written on the audio thread. */
  iplug::Relaxed<double> subPlotData[kPlotPoints];

private:
  // The parameters (offsets in the oscillator's block) the pitch controls and the
  // shaping controls are derived from.
  static constexpr uint32_t kPitchParams =
    1u << kOscPitch | 1u << kOscDetune | 1u << kOscWideDetune | 1u << kOscSubPitch | 1u << kOscSubDetune;
  static constexpr uint32_t kShapingParams = 1u << kOscWideStereo | 1u << kOscPhaseShift | 1u << kOscShape1Amount |
                                              1u << kOscShape2Amount | 1u << kOscNoise | 1u << kOscOffset |
                                              1u << kOscSubOffset | 1u << kOscFilterAmount | 1u << kOscPan;
  // The shaping controls that stand across a step rather than ramp.
  static constexpr uint32_t kSteppedShapingParams = 1u << kOscShape1Amount | 1u << kOscShape2Amount;

  /** The settings the controls are derived from. */
  struct SControlSettings
  {
    double pitch, detune, wideDetune, subPitch, subDetune, wideStereo, phaseShift;
    double shapeAmount[kNumShapes];
    double noise, offset, subOffset, filterAmount, pan;
    int shapeType[kNumShapes];
    bool subDirect;
  };

  /** Audio thread: takes the settings and which of the oscillator's parameters are
   *  modulated (and by envelopes) into mSettings, mModulated and mByEnvelope, once per
   *  run of the engine (at every call without an engine); changed settings are counted
   *  in mSettingsSerial. */
  void TakeSettings()
  {
    const uint64_t run = owner.runSerial;
    if (run == 0 || run != mSettingsTakenAt)
      TakeSettingsNow(run);
  }
  void TakeSettingsNow(uint64_t run);
  SControlSettings ReadSettings() const;
  bool SettingsAre(const SControlSettings& settings) const;
  /** Whether the voice's pitch mixers are idle: then, unless modulated, the pitch
   *  controls would come out as they are. */
  bool PitchMixersIdle(const SVoiceState* voice) const
  {
    return voice->oscPitch[index].IsIdle() && voice->subPitch[index].IsIdle();
  }
  /** The same for the shaping controls' mixers. */
  bool ShapingMixersIdle(const SVoiceState* voice) const
  {
    const int r = index;
    return voice->oscWideStereo[r].IsIdle() && voice->oscPhaseShift[r].IsIdle() &&
           voice->oscShapeAmount[r][0].IsIdle() && voice->oscShapeAmount[r][1].IsIdle() &&
           voice->oscNoise[r].IsIdle() && voice->oscOffset[r].IsIdle() && voice->subOffset[r].IsIdle() &&
           voice->filterAmount[r].IsIdle() && voice->oscPan[r].IsIdle();
  }
  /** Derives the voice's pitch controls, stepping the pitch mixers, with the
   *  frequencies ramping to them over samples (1: at once); false when the pitch is
   *  out of range or at half the internal rate or above, which silences the rack for
   *  this sample. A sub that is on (subOn) fades at its borders too. */
  bool UpdatePitch(SVoiceState* voice, double pitchOffset, const SControlSettings& set, bool subOn, int samples);
  /** Restarts the short crossfade of the voice's output from its last sample, so that
   *  a part starting or stopping at a pitch border does not click. */
  void StartBorderFade(SVoiceState* voice) const;
  /** Derives the voice's shaping controls, stepping their mixers as the parts that
   *  sound need them, with the levels among them ramping over samples (1: at once). */
  void UpdateShaping(SVoiceState* voice, bool subSounds, const SControlSettings& set, int samples);
  /** Audio thread: the voice's level for the engine sample now, stepping its mixer,
   *  times the rack's switch fade rackEnable. */
  double StepLevel(SVoiceState* voice, double rackEnable, uint64_t now) const
  {
    const double input = RampedLevel(voice, voice->levelInput[index], mBase + kOscVol, level, now);
    return voice->oscLevel[index].Process(input) * rackEnable;
  }
  /** Audio thread: the voice's sub level for the engine sample now, stepping its mixer
   *  unless the sub is switched off and idle; subOn: the sub, in subMode, takes part
   *  (it sounds, or it is an RM2 ring modulator switched on, which silences at level
   *  0). */
  double StepSubLevel(SVoiceState* voice, int subMode, uint64_t now, bool& subOn) const
  {
    const double subEnable = owner.enableFade[kEnableSub1 + index].lastOutput;
    CSmoothMixer& subMixer = voice->subLevel[index];
    const double subLvl =
      subEnable == 0.0 && subMixer.IsIdle()
        ? 0.0
        : subMixer.Process(RampedLevel(voice, voice->subLevelInput[index], mBase + kOscSubVol, subLevel, now)) *
            subEnable;
    subOn = subLvl != 0.0 || (subMode == kOscModeRM2 && subEnable != 0.0);
    return subLvl;
  }
  /** The modulated setting of a level parameter for the voice's engine sample now.
   *  While the sources that move it stand or ramp to the control step's end
   *  (SEngineContext::SourcesSlow), it goes there in a straight line (ramp), taken at
   *  the step's end as those sources will stand; the levels a slow envelope or LFO
   *  moves stray from their curve by far less than a float step. */
  double RampedLevel(SVoiceState* voice, SSourceRamp& ramp, int param, double setting, uint64_t now) const
  {
    // Within the ramp, one subtraction: kept inline, the derivation out of line.
    return now < ramp.end ? ramp.At(now) : DeriveRampedLevel(voice, ramp, param, setting, now);
  }
  /** RampedLevel at or after the end of the ramp. */
  double DeriveRampedLevel(SVoiceState* voice, SSourceRamp& ramp, int param, double setting, uint64_t now) const;
  /** Sets the ramped controls of the first channels (both by default) to their ramps'
   *  values with left samples to come. */
  void FollowPitch(SRackControls& c, uint64_t left, int channels = 2) const;
  static void FollowLevels(SRackControls& c, uint64_t left);
  /** Whether the ramps of the frequencies stand still. */
  static bool PitchStands(const SRackControls& c);
  /** The engine sample after a ramp of samples that starts now; 0 without an engine,
   *  so that every call derives afresh. */
  uint64_t RampEnd(int samples) const
  {
    const uint64_t now = owner.renderSerial;
    return now == 0 ? 0 : now + static_cast<uint64_t>(samples);
  }

  /** Derives the voice's pitch and shaping controls, or takes them over from the last
   *  sample, as the settings, the modulation and the mixers ask; sets subSounds.
   *  false when the pitch silences the rack for this sample. */
  bool DeriveControls(SVoiceState* voice, double pitchOffset, bool subOn, bool& subSounds);

  /** Process beyond the level: lvl is the smoothed level times the enable fade. */
  void Generate(SVoiceState* voice, double pitchOffset, SOscBus& bus, int mode, double lvl);

  // Generate's steps for one sample of the voice's rack, in mode (and its sub in
  // subMode, sounding or not), with its controls derived:
  /** Whether the rack takes the sample from what it reads ahead, with what the bus
   *  brings. */
  [[gnu::always_inline]] inline bool TakesAhead(const SVoiceState* voice, const SOscBus& bus, int mode, int subMode,
                                                bool subSounds) const;
  /** Whether the bus brings nothing to a rack in mode: no phase or frequency
   *  modulation, and for a heard rack no ring modulation. */
  [[gnu::always_inline]] static inline bool BusBringsNothing(const SOscBus& bus, int mode);
  /** The sample read ahead (read ahead first if need be) added into sum, the sub's by
   *  its level subLvl; the phases as that sample leaves them. */
  [[gnu::always_inline]] inline void TakeAhead(SVoiceState* voice, int mode, bool subSounds, double subLvl,
                                               double* sum);
  /** The sample read from the tables at the voice's phases, with what the bus brings,
   *  added into sum; subFMMul takes the factor a sub in FM2 puts on the main's pitch. */
  [[gnu::always_inline]] inline void ReadSample(SVoiceState* voice, const SOscBus& bus, int mode, int subMode,
                                                bool subSounds, double subLvl, double* sum, double* subFMMul);
  /** The sum, past the filter send, panned and sent onto the bus by the mode at level
   *  lvl. */
  [[gnu::always_inline]] static inline void Send(const SRackControls& c, int mode, double lvl, double* sum,
                                                 SOscBus& bus);
  /** The phases moved on past a sample that ReadSample read. */
  [[gnu::always_inline]] inline void Advance(SVoiceState* voice, const SOscBus& bus, int mode,
                                             const double* subFMMul) const;

  /** The sums of count samples of the voice's rack read ahead, from the next one on,
   *  the sub's by its levels subLvl; then as PassAhead. */
  void TakeAheadRun(SVoiceState* voice, int count, const double* subLvl, double (*sums)[2]);
  /** The sums of count samples of the voice's rack, heard, without a sub that sounds,
   *  read at what the buses bring, as ReadSample and Advance give them. */
  void ReadModulated(SVoiceState* voice, int count, const SOscBus* buses, double (*sums)[2]);
  /** Moves the voice's rack past count samples read ahead: the phases as the last
   *  leaves them, a ramping pitch where it stands then. */
  void PassAhead(SVoiceState* voice, int count) const;

  /** The shaping of a part after its lookup (defined with the rack's processing). */
  struct SPartShaping;
  /** The shaping for the voice's controls c, with the ring modulation that reaches
   *  the rack from the bus. */
  SPartShaping PartShaping(const SRackControls& c, double busRing, const double* ringSignal) const;

  /** The phases at which the main part's channels, and the sub's when it sounds, read
   *  their tables, from the voice's wrapped phases: shifted, spread, folded and bent by
   *  the phase shapes. With one channel the right copies the left. */
  [[gnu::always_inline]] inline void ReadPhases(const SRackControls& c, const double* phase, int channels,
                                                bool subSounds, double* read, double* subRead) const;

  /** Reads the main part's tables for n channels into s, at the phases read moved by
   *  the bus's and the sub's phase modulation, with each channel's band. */
  [[gnu::always_inline]] static inline void ReadMain(const SWaveSet& set, bool bandLimited, const SBandRead* band,
                                                     const double* read, const double* busFM, const double* subFM,
                                                     int n, double* s);

  /** Reads the sub's tables for n channels into s, at the phases read moved by the
   *  bus's phase modulation unless the sub is direct, with each channel's band. */
  [[gnu::always_inline]] static inline void ReadSub(const SWaveSet& set, bool bandLimited, bool direct,
                                                    const SBandRead* band, const double* read, const double* busFM,
                                                    int n, double* s);

  /** Renders the voice's main part, and with withSub its heard sub, ahead from their
   *  phases to the end of the run, as Generate would read them sample by sample with
   *  the controls holding and nothing on the bus (see SRackAhead); their bands are to
   *  be brought up to their frequencies first. */
  void RenderAhead(SVoiceState* voice, int mode, bool withSub) const;

  /** Runs both channels of count samples (up to a control step) through the voice's
   *  filters by the filter amount and the route, sample after sample. Inlined: called
   *  for one sample, its copies come down to a few moves. */
  [[gnu::always_inline]] inline void FilterSend(SVoiceState* voice, double (*sums)[2], int count) const;

  /** Runs both channels of count samples through the voice's filter f, blended by
   *  amount m. */
  void ApplyFilter(SVoiceState* voice, int f, double m, double (*sums)[2], int count) const;

  /** The real value of parameter idx from its modulated normalised value. */
  double RealValue(int idx, double normalised) const { return owner.RealValue(idx, ApplyMod(idx, normalised)); }

  // Weight of the chosen level for a share of h hundredths of the richer one; 1 for
  // no share.
  static constexpr std::array<double, 100> kLevelWeight = [] {
    std::array<double, 100> weights{};
    for (int h = 0; h < 100; ++h)
      weights[h] = 1.0 - h / 100.0;
    return weights;
  }();

  const int mBase; // first parameter of this oscillator's block

  // Audio thread: the settings last taken, their count (NewSettingsSerial), the
  // InUseBits of the oscillator's block and the run they were taken in.
  SControlSettings mSettings{};
  uint64_t mSettingsSerial = NewSettingsSerial();
  uint32_t mModulated = 0;
  uint32_t mByEnvelope = 0; // EnvelopeBits of the oscillator's block
  uint64_t mSettingsTakenAt = 0;

  // Frequency per whole cent from kMinPitchCents.
  std::unique_ptr<double[]> mNote2Freq;
  // Per whole Hz below kMaxTableFreq: the level to read (high byte) and the share of
  // the richer level below it in hundredths (low byte). One word per entry, so a reader
  // during a reset never pairs a level with another rate's share; and small, so the
  // table is cheap to build and stays in cache.
  std::unique_ptr<iplug::Relaxed<uint16_t>[]> mLevelTable;
};
