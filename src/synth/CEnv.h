#pragma once

#include "CModManager.h"
#include "CSmoother.h"
#include "IPlugRelaxed.h"
#include "OrvoParams.h"
#include "SVoiceState.h"

/** One attack-decay-sustain-release envelope, shared by all voices: it keeps the
 *  settings, each voice keeps its running state in its SEnvState pair. Its output is
 *  a modulation source in 0..1, and it computes the contour the editor plots.
 *
 *  Settings are normalised parameter values (times and curves) or levels (sustain,
 *  depth), written by the parameter dispatch on any thread and read by the audio
 *  thread at its next sample. */
class CEnv
{
public:
  CEnv(SEngineContext& owner, int index);

  /** Any thread. Attack, decay and release take the normalised time parameter, the
   *  fast release a time in ms; other stages are ignored. */
  void SetStageTime(EEnvStage stage, double value);
  /** Any thread. The normalised curve of the attack, decay or release; other stages
   *  are ignored. */
  void SetCurve(EEnvStage stage, double value);
  /** Any thread. Also becomes the sustain drawn by the plot. */
  void SetSustainLevel(double level);

  /** Audio thread: enters a stage for this envelope in a voice's pair of states,
   *  fading from the level the envelope gives now. */
  void SetStart(SEnvState* voiceEnvStates, EEnvStage stage);
  /** Audio thread: one sample of this envelope for the voice, advancing its stage; now
   *  is the engine sample (SEngineContext::renderSerial) it is for. */
  double Process(SVoiceState* voice, uint64_t now)
  {
    SEnvState& s = voice->env[index];
    if (s.ramp.end != 0)
    {
      if (now < s.ramp.end)
      {
        s.holding = false;
        return s.ramp.At(now);
      }
      FinishRamp(s, now - 1);
    }
    s.holding = Holds(voice);
    return s.holding ? s.held.output : Advance(voice, now);
  }
  double Process(SVoiceState* voice) { return Process(voice, owner.renderSerial); }
  /** Audio thread: whether the voice's envelope is held in a settled sustain, where
   *  Process gives the held output without a change, now and to the end of the run:
   *  while nothing it comes from moves, the lanes and the depth mixer would only pass
   *  the same values through again. */
  bool Holds(SVoiceState* voice)
  {
    const SEnvState& s = voice->env[index];
    return s.held.serial == HeldSerial() && s.stage == kEnvSustain && Settled(voice);
  }

  /** Shapes a plot abscissa x in [0, 1] the way a crossfade with this exponent moves
   *  from its start value to its target. */
  static void ProcessPlotSegmentCurve(double& x, double exponent);
  /** Audio thread: fills plotData, attackEnd and decayWidth from the modulated
   *  settings. */
  void ProcessPlotData();

  SEngineContext& owner;
  const int index; // 0 for Env1, 1 for Env2
  iplug::Relaxed<double> depth = 1.0;
  iplug::Relaxed<double> attackTime;
  iplug::Relaxed<double> decayTime;
  iplug::Relaxed<double> sustain;
  iplug::Relaxed<double> releaseTime;
  iplug::Relaxed<double> fastReleaseTime; // ms
  iplug::Relaxed<double> attackCurve;
  iplug::Relaxed<double> decayCurve;
  iplug::Relaxed<double> releaseCurve;
  // 0-127: the main lane's contour; 128, 129, 130: the attack, decay and release
  // times in ms it was drawn with. Written on the audio thread, read by the editor
  // value by value (a frame may show a curve half rewritten; the next one is whole).
  iplug::Relaxed<double> plotData[131];
  iplug::Relaxed<float> attackEnd; // share of the plot width taken by the attack
  iplug::Relaxed<float> decayWidth; // share of the plot width taken by the decay
  // The sustain level drawn: the setting, or the modulated sustain of the last voice
  // processed while the sustain is modulated.
  iplug::Relaxed<double> plotSustain;

private:
  /** What a held sustain comes from besides the voice's own state. */
  struct SHeldInputs
  {
    double sustain = 0.0;
    double depth = 0.0;
    double enable = 0.0;
    bool modulated = false; // the sustain or the depth: then nothing is held
  };

  /** Process, beyond a held sustain and a ramp. */
  double Advance(SVoiceState* voice, uint64_t now);
  /** After the lanes gave this sample's contour (first) and the depth d made the
   *  output of it: when the lanes still fade at the step's last sample and the
   *  straight line to their contour then stays near the curve, the output ramps
   *  there (SEnvState::ramp). */
  void RunAhead(SEnvState& s, uint64_t now, double laneTarget, double d, double first) const;
  /** The contour of the stage's lanes samples after the last Process, towards target. */
  static double ContourAfter(const SEnvState& s, int samples, double target);
  /** Ends a ramp with the lanes at the sample last, as Process would have left them. */
  static void FinishRamp(SEnvState& s, uint64_t last);
  /** Whether the voice's lanes and depth mixer of this envelope are idle. */
  bool Settled(const SVoiceState* voice) const
  {
    const SEnvState& s = voice->env[index];
    return s.mainLane.IsIdle() && s.fineLane.IsIdle() && voice->envDepth[index].IsIdle();
  }
  /** Audio thread: the count of the held inputs, which are compared with the current
   *  ones once per run of the engine (at every call without an engine). */
  uint64_t HeldSerial()
  {
    const uint64_t run = owner.runSerial;
    if (run == 0 || run != mHeldCheckedAt)
      CheckHeldInputs(run);
    return mHeldSerial;
  }
  void CheckHeldInputs(uint64_t run);
  SHeldInputs ReadHeldInputs() const;

  /** This envelope's counterpart of an Env1 parameter. */
  int ParamIndex(int env1Param) const { return env1Param + index * kEnvStride; }
  /** The modulated normalised value converted to the parameter's own units, rounded
   *  to its step and clamped to its range. */
  double ModulatedValue(int env1Param, double normalized) const;
  /** A stage time in ms; never 0, so a crossfade always has a finite step. */
  double StageTimeMs(int env1Param, double normalized) const;

  // Audio thread: the held inputs as last compared, their count (NewSettingsSerial)
  // and the run they were compared in.
  SHeldInputs mHeldInputs;
  uint64_t mHeldSerial = NewSettingsSerial();
  uint64_t mHeldCheckedAt = 0;
};
