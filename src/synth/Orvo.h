#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CEnv.h"
#include "CFilter.h"
#include "CLFO.h"
#include "CModManager.h"
#include "COscRack.h"
#include "CVoicePool.h"
#include "IPlugSeqLock.h"
#include "IPlugVST2.h"
#include "OrvoParams.h"
#include "Resampler2x.h"
#include "SVoiceState.h"

class CControlManager;
class CPresetManager;

namespace iplug::igraphics {
class IGraphics;
}

/** The editor preferences kept in the settings file, one line each. */
enum ESettings
{
  kSettingWindowScale = 0,
  kSettingCropWindow = 1,
  kSettingLightTheme = 2,
  kNumSettings
};

/** The module plots the editor draws. */
enum EPlot
{
  kPlotOsc1 = 0, // with its sub oscillator's plot
  kPlotOsc2,
  kPlotEnv1,
  kPlotEnv2,
  kPlotLFO1,
  kPlotLFO2,
  kPlotFilter1,
  kPlotFilter2,
  kNumPlots
};

/** Per-voice mixers that a parameter change restarts with a 24 ms crossfade. */
enum EVoiceMixer
{
  kMixVol = 0,
  kMixPan,
  kMixRack1, // first of kNumRackMixers per rack, in ERackMixer order
  kMixEnvDepth1 = kMixRack1 + 2 * 13,
  kMixLFO1 = kMixEnvDepth1 + 2, // first of kNumLFOMixers per LFO, in ELFOMixer order
  kMixDriftDepth1 = kMixLFO1 + 2 * 5,
  kNumVoiceMixers = kMixDriftDepth1 + 2
};

enum ERackMixer
{
  kRackLevel = 0,
  kRackPan,
  kRackPhaseShift,
  kRackShape1,
  kRackShape2,
  kRackNoise,
  kRackOffset,
  kRackPitch,
  kRackWideStereo,
  kRackSubLevel,
  kRackSubOffset,
  kRackSubPitch,
  kRackFilterAmount,
  kNumRackMixers
};

enum ELFOMixer
{
  kLFOMixDepth = 0,
  kLFOMixPhaseShift,
  kLFOMixShape1,
  kLFOMixShape2,
  kLFOMixOffset,
  kNumLFOMixers
};

static_assert(kMixEnvDepth1 == kMixRack1 + 2 * kNumRackMixers);
static_assert(kMixDriftDepth1 == kMixLFO1 + 2 * kNumLFOMixers);
static_assert(kNumVoiceMixers <= 64);

/** The mixer `which` (EVoiceMixer) of a voice. */
CSmoothMixer& VoiceMixer(SVoiceState& voice, int which);

/** One filter's settings as the voices use them; handed over whole. */
struct SFilterSettings
{
  int type = 0;
  int cascade = 0;
  double freqNorm = 0.0;
  double qNorm = 0.0;
  double gainNorm = 0.0;
  double freq = 1000.0;
  double q = 0.75;
  double gain = 0.0;
};

/** The plug-in object: a polyphonic wavetable synthesizer.
 *
 *  Threads. The host's main thread builds it, resets it and moves state in and out;
 *  the audio thread runs ProcessBlock and the MIDI path; parameter changes arrive on
 *  whichever thread makes them; the user-interface thread runs OnIdle and the editor.
 *  No lock guards the engine: settings are relaxed atomics, and whatever touches the
 *  voice list from another thread (crossfade restarts, click prevention, filter
 *  takeovers, the rate change) is posted as a request that the audio thread carries
 *  out at its next sample, in a fixed order: filter takeovers, 24 ms restarts, filter
 *  refresh marks, click prevention. */
class Orvo final : public iplug::IPlugVST2, public SEngineContext
{
public:
  explicit Orvo(const iplug::InstanceInfo& info);
  ~Orvo() override;

  // --- Process block (Orvo_Process.cpp) ---
  /** Audio thread: renders exactly nFrames samples into outputs[0] and outputs[1]. */
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  /** Host main thread while processing is off: new rate or block size. */
  void OnReset() override;
  /** User-interface thread, every 20 ms: follows the host's tempo. */
  void OnIdle() override;
  /** Any thread: restarts the 4 ms crossfades of every sounding voice, at the audio
   *  thread's next sample. */
  void PreventClickNoise();
  /** Audio thread: recomputes filter f of a voice. */
  void FilterSetting(int f, SVoiceState* voice);

  // --- MIDI and notes (Orvo_Midi.cpp); audio thread ---
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;
  void NoteOn(const iplug::IMidiMsg& msg);
  void NoteOff(const iplug::IMidiMsg& msg);

  // --- Parameter dispatch (Orvo_Dispatch.cpp); any thread ---
  using iplug::IPlugVST2::OnParamChange;
  void OnParamChange(int paramIdx) override;

  // --- State and settings (Orvo_State.cpp) ---
  // The state calls run on the host's main thread or the user-interface thread with
  // the preset lock held (IPluginBase::LockPresets): they read the current preset's
  // name and set the preset library's current folder.
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  /** The engine's part of the state: name (the current preset's when empty or null),
   *  version, reserved word and the modulation groups. */
  void SerializeStateWithoutRegularParams(iplug::IByteChunk& chunk, const char* name) const;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  /** Editor thread: a setting from the settings file (its default when the file is
   *  missing or unreadable). */
  double GetSettings(ESettings which) const;
  /** Editor thread: rewrites the whole settings file with one setting changed. */
  void SetSettings(ESettings which, double value);
  const std::string& GetSettingsPath() const { return mSettingsPath; }
  /** The settings in the text of a settings file (the defaults for lines that are
   *  missing, too long or hold no number). Any thread. */
  static void ParseSettingsText(std::string_view text, double values[kNumSettings]);

  // --- Editor (Orvo_Editor.cpp); user-interface thread ---
  /** A graphics context for the editor at the size the crop setting gives: in this
   *  platform's window host, or headless (tests and tools draw it into pictures). */
  iplug::igraphics::IGraphics* CreateEditorGraphics(bool headless);
  /** After the layout: the values go to the controls, and the plots start. */
  void OnUIOpen() override;
  /** Keeps the window scale for the next opening, removes the pop-ups and stops the
   *  plots. */
  void OnUIClose() override;
  /** The editor changed its window's size: the settings menu, if open, shows the new
   *  scale, and the host is told. */
  bool EditorResizeFromUI(int width, int height) override;
  CControlManager& ControlManager() { return *mControlManager; }

  /** The preset library (constructor and editor thread). */
  CPresetManager& PresetManager() { return *mPresetManager; }

  /** Any thread: whether the audio thread computes plots at all (only while an editor
   *  is open). Turning them on brings every plot up to date at the next block. */
  void SetPlotsWanted(bool wanted);

  // --- Modules, for the editor's plots and for tests ---
  COscRack& OscRack(int i) { return *mOscRacks[i]; }
  CEnv& Env(int i) { return *mEnvs[i]; }
  CLFO& LFO(int i) { return *mLFOs[i]; }
  CDrift& Drift(int i) { return *mDrifts[i]; }
  CFilterPlotter& FilterPlotter(int i) { return mFilterPlotters[i]; }
  int GetRateChoice(bool offline) const { return mRateChoice[offline ? 1 : 0]; }
  /** Any thread: grows each time the audio thread has rewritten the plot's data. The
   *  editor compares it with the count it last drew, so the audio thread never calls
   *  into the editor. */
  uint32_t PlotGeneration(EPlot which) const { return mPlotGeneration[which].load(std::memory_order_acquire); }

private:
  // Parameter table (Orvo_Params.cpp).
  void InitParameters();
  void SetDisplayTextSampleRate(int paramIdx);
  void SetDisplayTextOscType(int paramIdx);
  void SetDisplayTextOscMode(int paramIdx);
  void SetDisplayTextShapeType(int paramIdx);
  void SetDisplayTextFilterRoute(int paramIdx);

  // Process block helpers (Orvo_Process.cpp).
  void ChooseInternalRate();
  /** Designs the half-band filter and gives it to every rate-conversion stage. */
  void DesignHalfBandStages();
  /** Chooses the internal rate and starts from silence: the rate conversion, the
   *  voices, the note lists and the pedal. */
  void ResetEngine();
  /** Takes the enable switches and the control and MIDI sources as they stand now,
   *  without fading to them. */
  void SettleSourceFades();
  void AllocateBuffers();
  void RenderInternal(float* left, float* right, int nSamples);
  /** Does what comes before the voices at the next sample (requests, MIDI, fading
   *  sources) and returns the length of the run it starts, 1 to maxLength samples. */
  int StartRun(int maxLength);
  /** Renders a run into the buffers: the voices, the DC blocker, the plots' restore. */
  void RenderRun(float* left, float* right, int length);
  /** Adds each voice's run to mix and removes the voices that end; returns the
   *  samples of the run that started with voices in the list. */
  int RenderVoices(double (*mix)[2], int length);
  /** Adds sample j of the run, engine sample pos, of the voice to out; false when the
   *  voice has ended. first: no voice before it in the list sounds (shared drifts run
   *  in the first voice). */
  bool RenderVoice(SVoiceState& voice, bool first, int j, int64_t pos, double out[2]);
  /** Where the rest of a run takes the LFOs and drifts in use from: their ramps,
   *  which reach past its end, or, for a drift in "Mono" of a voice that is not the
   *  first, the first voice's values. */
  struct SRestSources
  {
    bool lfoRamp[2] = {};
    bool driftRamp[2] = {};
    bool firstVoiceDrift[2] = {};
    /** The master volume and pan move with the voice's signals: derived at every
     *  sample of the rest, as the master pitch the racks take holds or ramps. */
    bool masterVolPan = false;
    /** Whether any of them moves from sample to sample. */
    bool Move() const
    {
      return lfoRamp[0] || lfoRamp[1] || driftRamp[0] || driftRamp[1] || firstVoiceDrift[0] || firstVoiceDrift[1];
    }
  };
  /** Whether the voice, having rendered sample `from` - 1 of the run, holds for the
   *  rest of it but for its envelopes, mixers and ramped LFOs and drifts (sources
   *  says where those come from): the master pitch and the filter settings held,
   *  every rack that sounds holding or ramping its controls (heard and reading ahead,
   *  COscRack::ContinuesAhead, or rendered in the rest: COscRack::RenderInRest), and
   *  at most one of those drawing noise sample by sample.
   *  firstFrom: the sample from which the voice is the first of the run's list. What
   *  keeps it from that for the whole run is noted in the voice (noRestRun). */
  bool HoldsForRest(SVoiceState& voice, int from, int firstFrom, int length, SRestSources& sources) const;
  /** Whether rack r of the voice stays silent to the run's end: heard, at a level of 0
   *  that stands (it is not generated at all, and needs nothing stepped). */
  bool RackSilentForRun(const SVoiceState& voice, int r) const;
  /** Adds samples from `from` of the run of a voice that HoldsForRest to mix, stage by
   *  stage over the samples, as RenderVoice would one by one; returns the sample it
   *  stopped at: the run's length, the sample at which the voice ended (ended set), or
   *  one at which a rack would no longer take its sample read ahead, to be rendered
   *  by RenderVoice. */
  int RenderHeldRest(SVoiceState& voice, int from, int length, const SRestSources& sources, double (*mix)[2],
                     bool& ended);
  /** The value of LFO k or drift k for the voice at this sample, once its ramp has
   *  ended (RenderVoice reads the ramp until then): derived for the last sample of
   *  the control step (or of this sample alone, for one that needs every sample), and
   *  ramped to it from the last step's value. */
  double LFOSource(int k, SVoiceState& voice);
  /** The voice's master controls for this sample, derived afresh only when the
   *  modulation epoch or a master setting moved (or at every sample while an envelope,
   *  LFO or drift modulates the master section). */
  const SMasterControls& MasterControls(SVoiceState& voice);
  /** The master pitch offset in semitones from the modulated settings. */
  double MasterPitchOffset(double pitchNorm, double detuneNorm, double tuneOffset) const;
  /** The master volume and pan (-1..1) from their settings' normalised values, as the
   *  sources modulate them now. */
  double MasterVolume(double volNorm) const;
  double MasterPan(double panNorm) const;
  /** Whether the voice's own signals move its master pitch only in straight lines to
   *  the end of the control step: LFOs and drifts ramped to it, envelopes held. */
  bool MasterPitchRamps(const SVoiceState& voice) const;
  double DriftSource(int k, SVoiceState& voice);
  void RestorePlots();
  void HandOffPlots();
  void TakeSwitchAndControlChanges();
  void DoPendingVoiceWork();
  void RunDCBlocker(double out[2]);
  /** Converts what RenderInternal left in the buffers to the host rate; returns the
   *  number of host-rate samples now at the front of the buffers. */
  int ConvertToHostRate(int nRendered);
  /** The internal sample (counted since the last reset) at which a message at host
   *  offset `offset` of the current block is due. */
  int64_t DueSample(int offset) const;
  /** A plain value from a normalised one, through the parameter's shape, step and range. */
  double PlainValue(int paramIdx, double normalised) const;
  /** The modulated plain value of a parameter from its normalised setting. */
  double ModulatedPlain(int paramIdx, double normalised, bool* modulated = nullptr) const;

  // Requests from other threads, done by the audio thread at its next sample.
  void RequestRestart(int mixer) { mPendingRestarts.fetch_or(uint64_t{1} << mixer); }
  void RequestVoiceWork(uint32_t work) { mPendingWork.fetch_or(work); }
  void RequestEnableFade(int which) { mPendingEnableFades.fetch_or(1u << which); }
  void RequestCtrlFade(int ctrl) { mPendingCtrlFades.fetch_or(1u << ctrl); }
  void RequestFilterTakeover(int f);

  // MIDI helpers (Orvo_Midi.cpp); audio thread.
  void ProcessMidiQueue();
  void HandleMidiMsg(const iplug::IMidiMsg& msg);
  void SetMidiSource(int entry, double value);
  /** A note-off: kept for later while the sustain pedal is down. */
  void ReleaseOrSustain(const iplug::IMidiMsg& msg);
  void ReleaseSustainPedal();
  void PushHeldNote(int note);
  void StartLFOPhases(SVoiceState& voice);
  /** Gives the oldest voices a fast release until the new one fits within "Polyphony". */
  void LimitPolyphony();
  /** Starts a stage of both envelopes of a voice (see DropLevelRamps). */
  void StartEnvelopes(SVoiceState& voice, EEnvStage stage);
  /** A note that moves a voice's envelopes or LFOs within a control step: the levels
   *  they ramped to its end are taken up afresh at the next sample. */
  static void DropLevelRamps(SVoiceState& voice);
  /** Marks a control or MIDI source (its bit among mFadingSources) as fading from now
   *  on, and drops every voice's level ramps. Audio thread. */
  void StartSourceFade(uint32_t bit);
  /** A record for a new voice from the pool. When the pool is empty (a storm of notes
   *  far past "Polyphony"), the oldest voice in its fast release, else the oldest
   *  voice, ends at once and its record is taken. */
  SVoiceState& TakeVoice();
  /** Ends voice idx of the list now and gives its record back to the pool. */
  void RemoveVoice(size_t idx);
  /** Restarts the 4 ms crossfades of every sounding voice now. */
  /** Calls fn for every voice that has rendered a sample. Crossfades pass over the
   *  others: they hold no output to fade from, and restarted, their mixers would fade
   *  in from zero (the pitch from note 0, an envelope from the middle of its depth),
   *  as a chord's earlier notes would when its next one restarts the voices for an
   *  LFO in "Mono" mode. */
  template <typename Fn>
  void ForEachSoundedVoice(Fn&& fn)
  {
    for (auto& voice : voices)
    {
      if (voice->hasSounded)
        fn(*voice);
    }
  }
  void RestartClickFades();
  /** Restarts the 4 ms crossfade of every voice's output from its last sample now. */
  void RestartOutputFades();

  // Dispatch helpers (Orvo_Dispatch.cpp).
  double Normalised(int paramIdx) const;
  void SetEnable(int which, int paramIdx);
  void MarkPlot(std::atomic<int>& dirty, int bit);
  void OnOscParamChange(int rack, int offset);
  void OnEnvParamChange(int env, int offset);
  void OnLFOParamChange(int lfo, int offset);
  void OnDriftParamChange(int drift, int offset);
  /** Stages the whole filter for the audio thread, which takes it over at once. */
  void TakeOverFilter(int f);

  // Settings file (Orvo_State.cpp).
  void CreateSettingsFileIfMissing();
  void ReadSettingsFile(double values[kNumSettings]) const;

  // Editor snapshot (Orvo_Snapshot.cpp): 'OrvE' draws the editor into a host buffer.
  VstIntPtr VSTVendorSpecific(VstInt32 idx, VstIntPtr value, void* ptr, float opt) override;
  /** Host main thread: answers an SOrvoSnapshot request (OrvoSnapshot.h). */
  VstIntPtr RenderSnapshot(void* ptr);

public:
  /** Work flags of RequestVoiceWork. */
  enum EVoiceWork : uint32_t
  {
    kWorkClickPrevention = 1u << 0,
    kWorkFilterAmountRefresh = 1u << 1, // every voice's filters at least every 32 samples
    kWorkFilterTakeover1 = 1u << 2,
    kWorkFilterTakeover2 = 1u << 3,
    kWorkReset = 1u << 4,               // the internal rate changed
    kWorkOutputCrossfade = 1u << 5,     // a switch changed the sound: crossfade each voice's output
  };

private:
  std::string mSettingsPath;
  /** What GetSettings answers instead of the file while a snapshot is drawn; NaN: the
   *  file's value. Editor thread. */
  double mSettingsOverride[kNumSettings] = {NAN, NAN, NAN};
  std::unique_ptr<CPresetManager> mPresetManager;
  std::unique_ptr<CControlManager> mControlManager;

  std::unique_ptr<COscRack> mOscRacks[kNumRacks];
  std::unique_ptr<CEnv> mEnvs[2];
  std::unique_ptr<CLFO> mLFOs[2];
  std::unique_ptr<CDrift> mDrifts[2];
  CFilterPlotter mFilterPlotters[kNumFilters];

  // Plots: when the last voice has gone, the next idle sample puts the plots back to
  // the plain settings; bit k of a dirty set asks for module k's plot.
  bool mPlotRestorePending = true;
  std::atomic<bool> mPlotUpdatePending{false};
  std::atomic<int> mOscPlotDirty{0};
  std::atomic<int> mEnvPlotDirty{0};
  std::atomic<int> mLFOPlotDirty{0};
  std::atomic<int> mFilterPlotDirty{0};
  std::atomic<bool> mPlotsWanted{false};
  std::atomic<uint32_t> mPlotGeneration[kNumPlots] = {};

  // Control and MIDI sources.
  iplug::Relaxed<double> mCtrlValue[8];
  double mLiveCtrlValue[8] = {};          // audio thread: the values the smoothers follow
  double mLiveEnable[kNumEnables] = {};   // audio thread: the targets the enable fades follow
  double mMidiSourceValue[7] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  CSmoothMixer mCtrlSmoother[8];
  CSmoothMixer mMidiSmoother[7];
  // Audio thread: the control smoothers (bits 0-7), MIDI smoothers (from bit 8) and
  // enable fades (from bit 15) that may still be fading. A finished one keeps passing
  // its constant input on, so it is only stepped again once it is restarted.
  static constexpr int kFadingMidiBit = 8;
  static constexpr int kFadingEnableBit = 15;
  uint32_t mFadingSources = (1u << (kFadingEnableBit + kNumEnables)) - 1u;
  /** Steps the smoothers and fades marked fading; unmarks those that have finished. */
  void StepSourceFades();

  // Internal rate and the conversion to the host rate.
  iplug::Relaxed<int> mRateChoice[2] = {2, 2}; // real time, offline
  double mLastSamplesPerBeat = 0.0; // user-interface thread
  std::atomic<bool> mSpeedChanged{false};
  int mOctaves = 0; // internal rate = host rate x 2^mOctaves
  double mHalfBandCoefs[hiir::PolyphaseIir2Designer::kMaxNbrCoefs] = {};
  static constexpr int kMaxOctaves = 7;
  hiir::Upsampler2x mUpStages[2 * kMaxOctaves];     // left 0..6, right 7..13
  hiir::Downsampler2x mDownStages[2 * kMaxOctaves];
  std::vector<float> mBufL, mBufR, mAuxL, mAuxR;
  // Audio thread: a change of "InternalSampleRate" while something sounds first fades
  // the output out over a few ms; the engine restarts at the new rate once it is 0.
  double mRateSwitchGain = 1.0;
  bool mRateSwitchFading = false;
  /** Applies the fade-out of a rate switch to the block just written. */
  void FadeOutForRateSwitch(double** outputs, int nFrames);
  int mSurplus = 0;        // converted samples kept at the front of mBufL/R for the next block
  int64_t mHostPos = 0;    // host samples delivered since the reset
  int64_t mRenderPos = 0;  // internal samples rendered since the reset
  // Per drift and sample of the run, the value the first voice gave (a drift in "Mono"
  // runs in the first voice for all).
  double mFirstVoiceDrift[2][kMaxControlStep] = {};
  // The buses of a voice's held rest, one per sample.
  SOscBus mRestBuses[kMaxControlStep];
  // Filters that refresh periodically do so at the internal samples whose bits under
  // this mask are 0.
  int64_t mFilterRefreshMask = 31;

  iplug::IMidiQueue mMidiQueue;

  // Voice handling.
  CVoicePool mVoicePool;
  iplug::Relaxed<int> mPolyMode = 0;
  iplug::Relaxed<int> mPolyphony = 16;
  iplug::Relaxed<bool> mSlideOn = false;
  iplug::Relaxed<double> mSlideTimeNorm = 0.01;
  iplug::Relaxed<double> mSlideCurveNorm = 0.0;
  iplug::Relaxed<int> mSlideMode = 0;
  // Note lists never hold more than this; reserved up front so that the audio thread
  // does not allocate for them.
  static constexpr size_t kMaxListedNotes = 256;
  std::vector<int> mHeldNotes;      // most recent first; capacity reserved
  bool mSustainPedal = false;
  std::vector<int> mSustainedNotes; // capacity reserved

  // Master section.
  iplug::Relaxed<double> mMasterVolNorm = 0.5;
  iplug::Relaxed<double> mMasterPanNorm = 0.5;
  iplug::Relaxed<double> mMasterPitchNorm = 0.5;
  iplug::Relaxed<double> mMasterDetuneNorm = 0.5;
  iplug::Relaxed<double> mTuneOffset = 0.0;
  // Counts the moments at which a source other than the voice's own envelopes, LFOs
  // and drifts may have moved: block starts (new slots), MIDI messages and samples
  // with fading control or MIDI sources. Audio thread.
  uint64_t mModEpoch = 1;
  // No envelope, LFO or drift modulates the master pitch (with the detune), volume, pan.
  bool mMasterPitchSteady = false;
  uint32_t mMasterPitchSignals = 0; // the voice's own signals among the master pitch's sources
  bool mMasterVolSteady = false;
  bool mMasterPanSteady = false;
  double mDCOut[2] = {};
  double mDCIn[2] = {};
  iplug::Relaxed<bool> mDCEnabled = false;
  bool mDCIdle = true;

  // Requests from other threads (see the class comment).
  std::atomic<uint64_t> mPendingRestarts{0}; // EVoiceMixer bits
  std::atomic<uint32_t> mPendingWork{0};     // EVoiceWork bits
  std::atomic<uint32_t> mPendingEnableFades{0}; // EEnable bits: restart the 4 ms fade
  std::atomic<uint32_t> mPendingCtrlFades{0};   // bit k: restart control k's smoother
  iplug::ISeqLock<SFilterSettings> mStagedFilter[kNumFilters];
};
