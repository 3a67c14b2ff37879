// Cost of one envelope sample for one voice: the envelopes run for every voice on
// every sample, whether or not anything uses them.
#include <benchmark/benchmark.h>

#include <memory>

#include "CEnv.h"
#include "CSmoother.h"
#include "Orvo.h"
#include "SVoiceState.h"

namespace {

struct EnvBench
{
  EnvBench()
  {
    ctx.enableFade[kEnableEnv1].lastOutput = 1.0;
    env.SetStageTime(kEnvAttack, plug.GetParam(kEnv1AttackTime)->ToNormalized(50.0));
    env.SetStageTime(kEnvDecay, plug.GetParam(kEnv1DecayTime)->ToNormalized(200.0));
    env.SetStageTime(kEnvRelease, plug.GetParam(kEnv1ReleaseTime)->ToNormalized(300.0));
    env.SetCurve(kEnvAttack, plug.GetParam(kEnv1AttackCurve)->ToNormalized(0.4));
    env.SetCurve(kEnvDecay, plug.GetParam(kEnv1DecayCurve)->ToNormalized(-0.4));
    env.SetSustainLevel(0.6);
    env.SetStart(voice->env, kEnvAttack);
  }

  Orvo plug{iplug::InstanceInfo{}};
  SEngineContext ctx{static_cast<iplug::IEditorDelegate&>(plug)};
  std::unique_ptr<SVoiceState> voice = std::make_unique<SVoiceState>();
  CEnv env{ctx, 0};
};

// Curved attack and decay: both lanes and their power curves run. The note restarts
// whenever it reaches the sustain.
void BM_EnvAttackDecay(benchmark::State& state)
{
  EnvBench b;
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(b.env.Process(b.voice.get()));
    if (b.voice->env[0].stage == kEnvSustain)
      b.env.SetStart(b.voice->env, kEnvAttack);
  }
}
BENCHMARK(BM_EnvAttackDecay);

void BM_EnvSustain(benchmark::State& state)
{
  EnvBench b;
  while (b.voice->env[0].stage != kEnvSustain)
    b.env.Process(b.voice.get());
  for (auto _ : state)
    benchmark::DoNotOptimize(b.env.Process(b.voice.get()));
}
BENCHMARK(BM_EnvSustain);

// One lane of a long curved fade on its own, one sample per iteration, for the
// exponent given (0: the straight line, for comparison; negative: a falling stage).
void BM_MixerCurvedFade(benchmark::State& state)
{
  const double exponent = static_cast<double>(state.range(0));
  CSmoothMixer mixer;
  mixer.Process(1.0);
  mixer.SetStart(2000.0, 48000.0, exponent);
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(mixer.Process(0.25));
    if (mixer.IsIdle())
      mixer.SetStart(2000.0, 48000.0, exponent);
  }
}
BENCHMARK(BM_MixerCurvedFade)->Arg(0)->Arg(3)->Arg(40)->Arg(-40);

} // namespace
