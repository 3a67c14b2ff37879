// Costs of the half-band rate conversion: one 2x stage of the engine's design per
// output sample, a stereo pair of them, and the coefficient design that runs once at
// plug-in construction.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "HalfBandDesign.h"
#include "PolyphaseIir2Designer.h"
#include "Resampler2x.h"

namespace {

constexpr long kBlock = 512; // output samples per call

template <class Stage>
void PrepareStage(Stage& stage)
{
  double coefs[hiir::PolyphaseIir2Designer::kMaxNbrCoefs];
  stage.set_coefs(coefs, halfband::Design(coefs));
}

std::vector<float> Noise(long n)
{
  std::vector<float> v(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] = static_cast<float>(std::sin(i * 0.37) * 0.5);
  return v;
}

} // namespace

static void BM_Upsampler2x(benchmark::State& state)
{
  hiir::Upsampler2x stage;
  PrepareStage(stage);
  const std::vector<float> in = Noise(kBlock / 2);
  std::vector<float> out(kBlock);
  for (auto _ : state)
  {
    stage.process_block(out.data(), in.data(), kBlock / 2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Upsampler2x);

static void BM_Downsampler2x(benchmark::State& state)
{
  hiir::Downsampler2x stage;
  PrepareStage(stage);
  const std::vector<float> in = Noise(kBlock * 2);
  std::vector<float> out(kBlock);
  for (auto _ : state)
  {
    stage.process_block(out.data(), in.data(), kBlock);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Downsampler2x);

// Both channels of a stereo signal per output sample: one stage per channel after the
// other (arg 0), as the engine ran them, or both at once in SIMD lanes (arg 1).
static void BM_Downsampler2xStereo(benchmark::State& state)
{
  hiir::Downsampler2x left, right;
  PrepareStage(left);
  PrepareStage(right);
  const std::vector<float> inL = Noise(kBlock * 2);
  const std::vector<float> inR = Noise(kBlock * 2 + 1);
  std::vector<float> outL(kBlock), outR(kBlock);
  const bool together = state.range(0) != 0;
  for (auto _ : state)
  {
    if (together)
      hiir::Downsampler2x::process_block_stereo(left, right, outL.data(), inL.data(), outR.data(),
                                                inR.data() + 1, kBlock);
    else
    {
      left.process_block(outL.data(), inL.data(), kBlock);
      right.process_block(outR.data(), inR.data() + 1, kBlock);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Downsampler2xStereo)->Arg(0)->Arg(1);

static void BM_DesignEngineStages(benchmark::State& state)
{
  double coefs[hiir::PolyphaseIir2Designer::kMaxNbrCoefs];
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(halfband::Design(coefs));
    benchmark::DoNotOptimize(coefs);
  }
}
BENCHMARK(BM_DesignEngineStages);
