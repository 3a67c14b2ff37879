// The whole engine at 48 kHz: N held notes rendered in 512-sample blocks, for a plain
// patch and a heavy one, at the internal rates x1 and x2. "RTF" is the real-time
// factor (seconds of audio per second of processing); "s/voice-s" the processing time
// per voice per second of audio.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Orvo.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocksPerIteration = 24; // 0.256 s of audio

void Set(Orvo& plug, int paramIdx, double value)
{
  plug.GetParam(paramIdx)->Set(value);
  plug.OnParamChange(paramIdx, iplug::kHost, -1);
}

/** Both racks with their subs, both filters in series at five stages, four slots on
 *  the first cutoff, both LFOs and both drifts at work. */
void MakeHeavy(Orvo& plug)
{
  for (const int base : {kOsc1Base, kOsc2Base})
  {
    Set(plug, base + kOscEnable, 1);
    Set(plug, base + kOscType, 2);
    Set(plug, base + kOscSubEnable, 1);
    Set(plug, base + kOscShape1Amount, 0.3);
    Set(plug, base + kOscWideStereo, 0.5);
    Set(plug, base + kOscFilterAmount, 1.0);
    Set(plug, base + kOscFilterRoute, 2);
  }
  for (const int base : {kFilter1Base, kFilter1Base + kFilterStride})
    Set(plug, base + kFilterCascade, 4);
  Set(plug, kLFO1Base + kLFOTempoSync, 0);
  Set(plug, kLFO2Base + kLFOTempoSync, 0);
  CModManager& mods = *plug.modManager;
  for (const EModSource source : {kModSrcLFO1, kModSrcLFO2, kModSrcDrift1, kModSrcEnv2})
    mods.AssignMod(kFilter1Base + kFilterFreq, true, source, true, kModScaleRelative, 0, 0.3, 0.7, 0.5,
                   kModCurvePower, false);
  mods.AssignMod(kOsc2Base + kOscPitch, true, kModSrcDrift2, true, kModScaleRelative, 0, 0.49, 0.51, 0.5,
                 kModCurvePower, false);
}

void BM_Engine(benchmark::State& state)
{
  const int voices = static_cast<int>(state.range(0));
  const bool heavy = state.range(1) != 0;
  const int rateChoice = static_cast<int>(state.range(2));

  auto plug = std::make_unique<Orvo>(iplug::InstanceInfo{});
  plug->SetSampleRate(kRate);
  plug->SetBlockSize(kBlock);
  plug->OnReset();
  Set(*plug, kPolyphony, 128);
  Set(*plug, kInternalSampleRate, rateChoice);
  if (heavy)
    MakeHeavy(*plug);

  std::vector<double> left(kBlock), right(kBlock);
  double* outputs[2] = {left.data(), right.data()};
  plug->ProcessBlock(nullptr, outputs, kBlock); // takes the rate change
  for (int i = 0; i < voices; ++i)
    plug->ProcessMidiMsg(iplug::IMidiMsg(0, 0x90, static_cast<uint8_t>((36 + 5 * i) % 128), 100));
  for (int b = 0; b < 10; ++b) // past the attack
    plug->ProcessBlock(nullptr, outputs, kBlock);
  if (static_cast<int>(plug->voices.size()) != voices)
    state.SkipWithError("not every note sounds");

  for (auto _ : state)
  {
    for (int b = 0; b < kBlocksPerIteration; ++b)
      plug->ProcessBlock(nullptr, outputs, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  const double audioSeconds = kBlocksPerIteration * kBlock / kRate;
  state.counters["RTF"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["s/voice-s"] = benchmark::Counter(
    audioSeconds * voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// Arguments: voices, heavy patch, internal rate choice (2 is x1, 3 is x2).
BENCHMARK(BM_Engine)
  ->ArgNames({"voices", "heavy", "rate"})
  ->ArgsProduct({{1, 8, 32, 128}, {0, 1}, {2, 3}})
  ->Unit(benchmark::kMillisecond);
