#include <benchmark/benchmark.h>

#include <memory>

#include "COscRack.h"
#include "Orvo.h"
#include "SVoiceState.h"

namespace {

/** Oscillator rack 1 at the parameters' defaults with a saw, one voice at note 60. */
struct RackBench
{
  Orvo plug{iplug::InstanceInfo{}};
  SEngineContext ctx{static_cast<iplug::IEditorDelegate&>(plug)};
  COscRack rack{ctx, 0};
  std::unique_ptr<SVoiceState> voice = std::make_unique<SVoiceState>();

  RackBench()
  {
    rack.level = 0.5;
    rack.pan = 0.5;
    rack.pitch = 0.5;
    rack.detune = 0.5;
    rack.wideStereo = 0.5;
    rack.wideDetune = 0.5;
    rack.phaseShift = 0.5;
    rack.shapeAmount[0] = rack.shapeAmount[1] = 0.5;
    rack.subOffset = 0.5;
    rack.subPitch = 0.5;
    rack.subDetune = 0.5;
    rack.waveSet = kWaveSaw;
    ctx.enableFade[kEnableOsc1].lastOutput = 1.0;
    voice->note = 60;
  }

  void Run(benchmark::State& state)
  {
    double sum = 0.0;
    for (auto _ : state)
    {
      SOscBus bus;
      rack.Process(voice.get(), 0.0, bus);
      sum += bus.output[0];
    }
    benchmark::DoNotOptimize(sum);
  }
};

void BM_RackVoice(benchmark::State& state)
{
  RackBench b;
  b.Run(state);
}
BENCHMARK(BM_RackVoice);

void BM_RackVoiceWithSub(benchmark::State& state)
{
  RackBench b;
  b.ctx.enableFade[kEnableSub1].lastOutput = 1.0;
  b.rack.subLevel = 0.5;
  b.rack.subWaveSet = kWaveSquare;
  b.rack.subPitch = (127.0 - 12.0) / 254.0; // an octave down
  b.Run(state);
}
BENCHMARK(BM_RackVoiceWithSub);

void BM_RackVoiceShapesNoise(benchmark::State& state)
{
  RackBench b;
  b.rack.shapeType[0] = kShapeBend;
  b.rack.shapeAmount[0] = 0.7;
  b.rack.shapeType[1] = kShapeSatuB;
  b.rack.shapeAmount[1] = 0.8;
  b.rack.noise = 0.2;
  b.Run(state);
}
BENCHMARK(BM_RackVoiceShapesNoise);

void BM_RackVoiceWithSubShapesNoise(benchmark::State& state)
{
  RackBench b;
  b.ctx.enableFade[kEnableSub1].lastOutput = 1.0;
  b.rack.subLevel = 0.5;
  b.rack.shapeType[0] = kShapeBend;
  b.rack.shapeAmount[0] = 0.7;
  b.rack.shapeType[1] = kShapeSatuB;
  b.rack.shapeAmount[1] = 0.8;
  b.rack.noise = 0.2;
  b.Run(state);
}
BENCHMARK(BM_RackVoiceWithSubShapesNoise);

// Channels that differ (a stereo spread) cost the right channel's own lookup and shaping.
void BM_RackVoiceSpread(benchmark::State& state)
{
  RackBench b;
  b.rack.wideStereo = 0.8;
  b.rack.wideDetune = 0.7;
  b.Run(state);
}
BENCHMARK(BM_RackVoiceSpread);

} // namespace
