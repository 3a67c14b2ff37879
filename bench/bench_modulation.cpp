#include <benchmark/benchmark.h>

#include "CModManager.h"
#include "Orvo.h"
#include "SVoiceState.h"

namespace {

// ApplyMod is called for every modulated value of every voice at every sample; the
// unmodulated call must cost next to nothing, a full one a few curve evaluations.
// Arguments: the number of slots on the parameter, and whether their curves are bent
// (a straight curve needs no power).
void BM_ApplyMod(benchmark::State& state)
{
  Orvo plug{iplug::InstanceInfo{}};
  SEngineContext ctx{static_cast<iplug::IEditorDelegate&>(plug)};
  CModManager& mm = *ctx.modManager;
  const int slots = static_cast<int>(state.range(0));
  const double curve = state.range(1) ? 0.8 : 0.5;
  const EModSource sources[] = {kModSrcEnv1, kModSrcLFO1, kModSrcModWheel, kModSrcVelocity};
  for (int i = 0; i < slots; ++i)
    mm.AssignMod(kFilter1Freq, true, sources[i], true, i % 2 ? kModScaleAbsolute : kModScaleRelative, 0,
                 0.3, 0.7, curve, i < 2 ? kModCurvePower : kModCurveSigmoid);
  plug.GetParam(kEnv1Enable)->Set(1.0);
  plug.GetParam(kLFO1Enable)->Set(1.0);
  mm.ProcessModDelete();
  mm.ProcessUpdateUsingFlag();
  mm.ProcessCalcModAmountLRAll();
  for (double& s : mm.sourceValue)
    s = 0.37;

  double input = 0.5;
  for (auto _ : state)
  {
    double v = input;
    benchmark::DoNotOptimize(mm.ApplyMod(kFilter1Freq, v));
    benchmark::DoNotOptimize(v);
    input = input < 0.9 ? input + 1e-6 : 0.1;
  }
}
BENCHMARK(BM_ApplyMod)->ArgNames({"slots", "bent"})->Args({0, 0})->Args({4, 0})->Args({4, 1});

} // namespace
