#pragma once

#include <vector>

#include "CEnv.h"
#include "EngineFixture.h"

/** Envelope 1 (or 2) of a test engine, switched on and settled, with helpers that set
 *  its times and curves in real units and run a voice through it. */
struct EnvFixture : EngineFixture
{
  explicit EnvFixture(int index = 0, double sampleRate = 44100.0)
  : env(ctx, index)
  {
    ctx.internalSampleRate = sampleRate;
    ctx.enableFade[kEnableEnv1 + index].lastOutput = 1.0;
    SetTimes(10.0, 10.0, 10.0);
    SetCurves(0.0, 0.0, 0.0);
    env.SetSustainLevel(0.5);
  }

  /** This envelope's counterpart of an Env1 parameter. */
  iplug::IParam& EnvParam(int env1Param) { return Param(env1Param + env.index * kEnvStride); }

  void SetTimes(double attackMs, double decayMs, double releaseMs)
  {
    env.SetStageTime(kEnvAttack, EnvParam(kEnv1AttackTime).ToNormalized(attackMs));
    env.SetStageTime(kEnvDecay, EnvParam(kEnv1DecayTime).ToNormalized(decayMs));
    env.SetStageTime(kEnvRelease, EnvParam(kEnv1ReleaseTime).ToNormalized(releaseMs));
  }

  void SetCurves(double attack, double decay, double release)
  {
    env.SetCurve(kEnvAttack, EnvParam(kEnv1AttackCurve).ToNormalized(attack));
    env.SetCurve(kEnvDecay, EnvParam(kEnv1DecayCurve).ToNormalized(decay));
    env.SetCurve(kEnvRelease, EnvParam(kEnv1ReleaseCurve).ToNormalized(release));
  }

  SEnvState& State() { return voice->env[env.index]; }
  EEnvStage Stage() { return State().stage; }
  void Start(EEnvStage stage) { env.SetStart(voice->env, stage); }
  double Step() { return env.Process(voice.get()); }

  /** The outputs of the samples that begin in the current stage, the one that leaves
   *  it included. */
  std::vector<double> RunStage()
  {
    const EEnvStage stage = Stage();
    std::vector<double> out;
    while (Stage() == stage && out.size() < 10'000'000)
      out.push_back(Step());
    return out;
  }

  double SamplesOf(double ms) const { return ms * 0.001 * ctx.internalSampleRate; }

  CEnv env;
};
