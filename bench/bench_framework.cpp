// Costs of the framework pieces the audio thread touches on every block.
#include <benchmark/benchmark.h>

#include "IPlugMidi.h"
#include "IPlugParameter.h"
#include "IPlugQueue.h"

using namespace iplug;

// n sweeps 0 to 1 in steps of 0.001 and wraps to 0, so each call maps a different point through
// the frequency curve.
static void BM_ParamSetNormalizedExp(benchmark::State& state)
{
  IParam param;
  param.InitFrequency("Freq", 1000., 10., 20000., 1.);
  double n = 0.;
  for (auto _ : state)
  {
    param.SetNormalized(n);
    benchmark::DoNotOptimize(param.Value());
    n = n < 1. ? n + 0.001 : 0.;
  }
}
BENCHMARK(BM_ParamSetNormalizedExp);

static void BM_ParamValue(benchmark::State& state)
{
  IParam param;
  param.InitDouble("Level", 0.5, 0., 1., 0.01);
  for (auto _ : state)
    benchmark::DoNotOptimize(param.Value());
}
BENCHMARK(BM_ParamValue);

static void BM_PlugQueuePushPop(benchmark::State& state)
{
  // One Push and one Pop per iteration, so the queue never holds more than one message.
  IPlugQueue<IMidiMsg> queue(32);
  IMidiMsg msg;
  for (auto _ : state)
  {
    queue.Push(msg);
    queue.Pop(msg);
    benchmark::DoNotOptimize(msg);
  }
}
BENCHMARK(BM_PlugQueuePushPop);

// A block's worth of MIDI arriving out of order, then drained.
static void BM_MidiQueueBlock(benchmark::State& state)
{
  IMidiQueue queue;
  const int nMsgs = static_cast<int>(state.range(0));
  for (auto _ : state)
  {
    for (int i = 0; i < nMsgs; ++i)
    {
      IMidiMsg msg;
      // Offsets scatter over a 512-sample block out of order: i = 0 to 3 gives 0, 37, 74, 111, and
      // i = 14 gives 518 % 512 = 6.
      msg.offset = (i * 37) % 512;
      queue.Add(msg);
    }
    // Drained to empty, so each iteration starts with an empty queue.
    while (queue.Count())
    {
      benchmark::DoNotOptimize(queue.Peek());
      queue.Remove();
    }
  }
}
BENCHMARK(BM_MidiQueueBlock)->Arg(8)->Arg(64);
