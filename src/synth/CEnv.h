#pragma once

#include "CSmoother.h"
#include "IPlugRelaxed.h"

enum EEnvStage
{
  kEnvIdle = 0,
  kEnvAttack = 1,
  kEnvDecay = 2,
  kEnvSustain = 3,
  kEnvRelease = 4,
  kEnvFastRelease = 5
};

/** The running state of one envelope in one voice. */
struct SEnvState
{
  EEnvStage stage = kEnvIdle;
  CSmoothMixer mainLane; // the contour, weighted 0.99
  CSmoothMixer fineLane; // a gentler copy of it, weighted 0.01
};

struct SEngineContext;
struct SVoiceState;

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
  /** Audio thread: one sample of this envelope for the voice, advancing its stage. */
  double Process(SVoiceState* voice);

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
  // times in ms it was drawn with. Written on the audio thread, read by the editor.
  double plotData[131] = {};
  float attackEnd = 0.0f; // share of the plot width taken by the attack
  float decayWidth = 0.0f; // share of the plot width taken by the decay
  // The sustain level drawn: the setting, or the modulated sustain of the last voice
  // processed while the sustain is modulated.
  iplug::Relaxed<double> plotSustain;

private:
  /** This envelope's counterpart of an Env1 parameter. */
  int ParamIndex(int env1Param) const;
  /** The modulated normalised value converted to the parameter's own units, rounded
   *  to its step and clamped to its range. */
  double ModulatedValue(int env1Param, double normalized) const;
  /** A stage time in ms; never 0, so a crossfade always has a finite step. */
  double StageTimeMs(int env1Param, double normalized) const;
  /** The sustain level, modulated and clamped to 0..1. */
  double ModulatedSustain();
};
