#include <benchmark/benchmark.h>

#include "CLFO.h"
#include "Orvo.h"
#include "SVoiceState.h"

namespace {

/** An engine context over the real parameters, with every module switch on. */
struct Engine
{
  Engine()
  {
    ctx.internalSampleRate = 44100.0;
    for (CSmoothMixer& fade : ctx.enableFade)
      fade.lastOutput = 1.0;
  }

  Orvo plug{iplug::InstanceInfo{}};
  SEngineContext ctx{static_cast<iplug::IEditorDelegate&>(plug)};
  SVoiceState voice;
};

// One voice's LFO sample as the engine runs it: a tempo-synced sine at Vol. 1, with
// no shape, offset or noise.
void BM_LFOPerSample(benchmark::State& state)
{
  Engine engine;
  CLFO lfo(engine.ctx, 0);
  lfo.level = 1.0;
  lfo.offset = 0.5;
  lfo.phaseShift = 0.5;
  lfo.shapeAmount[0] = 0.5;
  lfo.shapeAmount[1] = 0.5;
  lfo.speed = engine.plug.GetParam(kLFO1Speed)->ToNormalized(4.0);
  lfo.tempoSync = true;
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(lfo.Process(&engine.voice));
    lfo.ProcessPhaseIncr(&engine.voice.lfoPhase[0]);
  }
}
BENCHMARK(BM_LFOPerSample);

// One voice's drift sample at the shortest interval, so segments start often.
void BM_DriftPerSample(benchmark::State& state)
{
  Engine engine;
  CDrift drift(engine.ctx, 0);
  drift.interval = 1.0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
      drift.Process(engine.voice.driftValue[0], &engine.voice.driftMixer[0], &engine.voice.driftDepth[0]));
}
BENCHMARK(BM_DriftPerSample);

} // namespace
