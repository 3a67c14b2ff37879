// What the control step saves: 16 held notes at 48 kHz on a patch whose shaping, pitch
// and master volume slow sources move (an LFO on both shape amounts, the drifts on the
// detunes, the LFO on the master volume), rendered once as it is and once with an
// envelope slot that changes nothing added to each modulated parameter (and to the
// envelopes' sustains, so that they never hold), which makes the engine derive them
// at every sample as it did before the control step.
// "s/voice-sample" is the processing time per voice and internal sample.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Orvo.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kVoices = 16;
constexpr int kBlocksPerIteration = 24;

void Set(Orvo& plug, int paramIdx, double value)
{
  plug.GetParam(paramIdx)->Set(value);
  plug.OnParamChange(paramIdx, iplug::kHost, -1);
}

void Assign(Orvo& plug, int paramIdx, EModSource source, double amountL, double amountR)
{
  plug.modManager->AssignMod(paramIdx, true, source, true, kModScaleRelative, 0, amountL, amountR, 0.5,
                             kModCurvePower, false);
}

void MakeSlowlyModulated(Orvo& plug, bool everySample)
{
  Set(plug, kOsc2Base + kOscEnable, 1);
  Set(plug, kLFO1Enable, 1);
  Set(plug, kLFO1Base + kLFOTempoSync, 0);
  Set(plug, kLFO1Base + kLFOSpeed, 2.0);
  Set(plug, kDrift1Base + kDriftEnable, 1);
  Set(plug, kDrift2Base + kDriftEnable, 1);
  std::vector<int> modulated;
  for (const int base : {kOsc1Base, kOsc2Base})
  {
    Assign(plug, base + kOscShape1Amount, kModSrcLFO1, 0.4, 0.6);
    Assign(plug, base + kOscDetune, base == kOsc1Base ? kModSrcDrift1 : kModSrcDrift2, 0.45, 0.55);
    modulated.insert(modulated.end(), {base + kOscShape1Amount, base + kOscDetune});
  }
  Assign(plug, kMasterVol, kModSrcLFO1, 0.4, 0.5);
  modulated.push_back(kMasterVol);
  if (everySample)
  {
    modulated.insert(modulated.end(), {kLFO1Base + kLFOVol, kDrift1Base + kDriftVol, kDrift2Base + kDriftVol});
    for (const int param : modulated)
      Assign(plug, param, kModSrcEnv2, 0.5, 0.5);
    // A modulated sustain keeps an envelope from holding, which would let the
    // controls it modulates hold.
    for (const int sustain : {kEnv1Sustain, kEnv2Sustain})
      Assign(plug, sustain, kModSrcVelocity, 0.5, 0.5);
  }
}

void BM_ControlStep(benchmark::State& state)
{
  const bool everySample = state.range(0) != 0;
  auto plug = std::make_unique<Orvo>(iplug::InstanceInfo{});
  plug->SetSampleRate(kRate);
  plug->SetBlockSize(kBlock);
  plug->OnReset();
  MakeSlowlyModulated(*plug, everySample);

  std::vector<double> left(kBlock), right(kBlock);
  double* outputs[2] = {left.data(), right.data()};
  plug->ProcessBlock(nullptr, outputs, kBlock);
  for (int i = 0; i < kVoices; ++i)
    plug->ProcessMidiMsg(iplug::IMidiMsg(0, 0x90, static_cast<uint8_t>(40 + 3 * i), 100));
  for (int b = 0; b < 10; ++b)
    plug->ProcessBlock(nullptr, outputs, kBlock);

  for (auto _ : state)
  {
    for (int b = 0; b < kBlocksPerIteration; ++b)
      plug->ProcessBlock(nullptr, outputs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  const double voiceSamples = static_cast<double>(kBlocksPerIteration) * kBlock * kVoices;
  state.counters["s/voice-sample"] = benchmark::Counter(
    voiceSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// Argument: 0 derives the slow controls per control step, 1 at every sample.
BENCHMARK(BM_ControlStep)->ArgName("everySample")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
