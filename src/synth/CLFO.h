#pragma once

#include "COsc.h"
#include "IPlugRelaxed.h"

class CSmoothMixer;
struct SEngineContext;
struct SVoiceState;

/** A low-frequency oscillator: the shaping of COsc run at a rate in Hz or in cycles
 *  per four beats of the host's tempo. Its value, around 0.5, is a modulation
 *  source. The object keeps the settings; each voice keeps its phase and mixers.
 *
 *  Threads: the settings are written by the parameter dispatch (any thread);
 *  SetPhaseIncr runs on the user-interface thread (idle routine) or at reset, while
 *  the audio thread may be running Process and ProcessPhaseIncr. */
class CLFO : public COsc
{
public:
  /** index: 0 for LFO1, 1 for LFO2. */
  CLFO(SEngineContext& owner, int index);

  /** Any thread: stores the unmodulated increment for normalisedSpeed, or for
   *  `speed` when null, in phaseIncrement. Called at reset and whenever the host's
   *  tempo changes. */
  void SetPhaseIncr(const double* normalisedSpeed = nullptr);

  /** Audio thread: the LFO's value for the voice, its mixers moved on by samples
   *  (at least 1) since the last value. Does not advance the phase; call
   *  ProcessPhaseIncr afterwards. */
  double Process(SVoiceState* voice, int samples = 1);

  /** Audio thread: advances a voice's phase by the increment of the modulated speed,
   *  which also becomes phaseIncrement. */
  void ProcessPhaseIncr(double* phase) { Advance(phase, Increment(), 1); }

  /** Audio thread: the phase increment per sample of the modulated speed, which also
   *  becomes phaseIncrement. */
  double Increment();

  /** Audio thread: whether the curve is smooth enough for a control step's straight
   *  line to follow it: a sine or a triangle without noise, and only shapes that keep
   *  it continuous. The edges of squares, saws, pulses and steps would be rounded off. */
  bool IsSmooth() const;
  /** Advances a phase by samples times increment, kept within one cycle. */
  static void Advance(double* phase, double increment, int samples)
  {
    // Kept within one cycle so that a long-running voice loses no phase precision.
    *phase = WrapPhase(*phase + (samples == 1 ? increment : samples * increment));
  }

  /** Any thread: the phase increment per internal sample for a normalised speed.
   *  Always finite and at least 0: speed 0 stands still, and while the host reports
   *  no usable tempo (samples per beat below one, or not finite) a synced LFO runs
   *  at 120 beats per minute, the tempo the framework also assumes then. */
  double PhaseIncrement(double normalisedSpeed) const;

  iplug::Relaxed<int> polyMode = 0; // how a voice's phase starts: 0 Poly, 1 Mono, 2 Legato
  iplug::Relaxed<double> speed = 0.0; // `Speed`, normalised
  iplug::Relaxed<bool> tempoSync = false;
  iplug::Relaxed<double> phaseIncrement = 0.0; // the last increment computed, per sample

private:
  /** PhaseIncrement for the real value v of `Speed`. */
  double IncrementFor(double v) const;

  /** Derives the voice's controls (SLFOControls), stepping the mixers by samples;
   *  false when the depth is 0 and the LFO gives its middle value. */
  bool DeriveControls(SVoiceState* voice, int samples);

  const int levelIdx;
  const int speedIdx;

  // Audio thread: the increment of the unmodulated speed and the run it holds for
  // (0: none), the same for every voice.
  double mIncrement = 0.0;
  uint64_t mIncrementRun = 0;
};

/** A slow random walk: it glides to a new random target over a random time, again
 *  and again. Its value in 0..1 is a modulation source. The object keeps the
 *  settings; each voice keeps its target and mixers.
 *
 *  Threads: the settings are written by the parameter dispatch (any thread) and read
 *  on the audio thread. */
class CDrift
{
public:
  /** index: 0 for Drift1, 1 for Drift2. */
  CDrift(SEngineContext& owner, int index);

  CDrift(const CDrift&) = delete;
  CDrift& operator=(const CDrift&) = delete;

  /** Audio thread: the drift for a voice, samples (at least 1) on from its last
   *  value, given the voice's target (0.5 for a new voice), segment mixer and depth
   *  mixer. Starts the next segment, drawing from the engine's generator, once the
   *  mixer has reached its target. */
  double Process(double& driftValue, CSmoothMixer* driftMixer, CSmoothMixer* driftDepth, int samples = 1);

  SEngineContext& owner;
  const int index;
  iplug::Relaxed<double> depth = 1.0; // `Vol.` (its value, 0..1)
  iplug::Relaxed<int> polyMode = 0; // 0 Poly, 1 Mono (the engine runs the first voice's walk for all)
  iplug::Relaxed<double> interval = 0.5; // `Interval`, normalised

private:
  /** Draws the next segment's time and target and restarts the segment mixer. */
  void StartSegment(double& target, CSmoothMixer& segment);

  const int depthIdx;
  const int intervalIdx;
};
