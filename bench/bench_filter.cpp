// Costs of the filter on the audio thread: the per-sample stage arithmetic every
// filtered voice pays, and the coefficient refresh a moving voice pays per call.
#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <vector>

#include "CFilter.h"

namespace {

std::vector<double> Noise(int length)
{
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> noise(length);
  for (double& x : noise)
    x = dist(gen);
  return noise;
}

CFilter MakeFilter(int type, int cascade)
{
  CFilter filter;
  filter.type = type;
  filter.cascade = cascade;
  filter.q = 2.0;
  filter.gain = 6.0;
  filter.CalcCoef(1000.0, 44100.0);
  return filter;
}

// One stage, one sample; argument: the type (lowpass with its output gain, peaking
// without).
void BM_FilterProcess(benchmark::State& state)
{
  const CFilter filter = MakeFilter(static_cast<int>(state.range(0)), 0);
  const std::vector<double> noise = Noise(1024);
  SFilterBuffer buffer;
  size_t n = 0;
  for (auto _ : state)
  {
    double x = noise[n++ & 1023];
    benchmark::DoNotOptimize(filter.Process(x, &buffer));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterProcess)->Arg(kFilterLowpass)->Arg(kFilterPeaking);

// The whole five-stage cascade, one sample.
void BM_FilterProcessCascadeX5(benchmark::State& state)
{
  const CFilter filter = MakeFilter(kFilterLowpass, 4);
  const std::vector<double> noise = Noise(1024);
  SFilterBuffer buffers[5];
  size_t n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(filter.ProcessCascade(noise[n++ & 1023], buffers));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterProcessCascadeX5);

// The five-stage cascade of a stereo voice whose channels differ, per sample of a run of
// 16: argument 0 takes each sample through both cascades in turn, 1 the whole run
// stage by stage.
void BM_FilterStereoCascadeX5(benchmark::State& state)
{
  const bool inRuns = state.range(0) != 0;
  const CFilter filter = MakeFilter(kFilterLowpass, 4);
  const std::vector<double> noise = Noise(1024);
  SFilterBuffer left[5], right[5];
  constexpr int kRun = 16;
  double run[kRun][2];
  size_t n = 0;
  for (auto _ : state)
  {
    for (auto& pair : run)
    {
      pair[0] = noise[n++ & 1023];
      pair[1] = noise[n++ & 1023];
    }
    if (inRuns)
      filter.ProcessCascade(std::span(run), std::span(left), std::span(right));
    else
      for (auto& pair : run)
        filter.ProcessCascade(pair, std::span(left), std::span(right));
    benchmark::DoNotOptimize(run);
  }
  state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_FilterStereoCascadeX5)->ArgName("inRuns")->Arg(0)->Arg(1);

// One coefficient refresh with a moving frequency; argument: the type.
void BM_FilterCalcCoef(benchmark::State& state)
{
  CFilter filter = MakeFilter(static_cast<int>(state.range(0)), 0);
  double freq = 100.0;
  for (auto _ : state)
  {
    filter.CalcCoef(freq, 44100.0);
    benchmark::DoNotOptimize(filter.b0);
    freq = freq < 15000.0 ? freq * 1.01 : 100.0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterCalcCoef)->DenseRange(kFilterLowpass, kFilterPeaking);

// The 128-point response curve, computed at the end of a block when the plot is dirty.
void BM_FilterPlot(benchmark::State& state)
{
  CFilterPlotter plotter;
  plotter.SetSettings(kFilterLowpass, 2, 1000.0, 0.75, 6.0);
  plotter.Refresh();
  for (auto _ : state)
  {
    plotter.ProcessPlotData();
    benchmark::DoNotOptimize(plotter.plotData[0].load());
  }
}
BENCHMARK(BM_FilterPlot);

} // namespace
