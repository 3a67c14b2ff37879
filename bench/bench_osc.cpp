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

  /** Times one voice-sample per iteration. inRuns drives the context's counters as
   *  the engine does, in runs of a control step: controls that hold do so for the
   *  rest of the run, and the rack reads its tables ahead. */
  void Run(benchmark::State& state, bool inRuns = false)
  {
    double sum = 0.0;
    uint64_t sample = 0;
    for (auto _ : state)
    {
      if (inRuns)
      {
        const int inStep = static_cast<int>(sample % kControlStep);
        if (inStep == 0)
        {
          ++ctx.runSerial;
          ctx.runEnd = sample + 1 + kControlStep;
        }
        ctx.renderSerial = ++sample;
        ctx.controlSamplesLeft = kControlStep - inStep;
      }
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

// The same rack rendered in runs: 0, the saw alone (the loop for equal, unshaped
// channels); 1, with a stereo spread (the general loop).
void BM_RackVoiceInRuns(benchmark::State& state)
{
  RackBench b;
  if (state.range(0) == 1)
    b.rack.wideStereo = 0.8;
  b.Run(state, true);
}
BENCHMARK(BM_RackVoiceInRuns)->ArgName("spread")->Arg(0)->Arg(1);

} // namespace
