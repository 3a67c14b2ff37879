// Orvo's editor in the headless window host: a full redraw at scale 1 and 2, and the
// plot updates of a second of audio with 8 notes held (the audio blocks that rewrite the
// plots are timed apart from the frames that repaint them).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CControlManager.h"
#include "IGraphicsHeadless.h"
#include "Orvo.h"
#include "OrvoParams.h"

namespace {

using iplug::igraphics::IGraphicsHeadless;

constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

/** The plug-in's data folder (presets, settings) in a temporary folder, never the user's. */
const bool kDataHomeSet = [] {
  std::string folder = (std::filesystem::temp_directory_path() / "orvo-bench-XXXXXX").string();
  if (mkdtemp(folder.data()))
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  return true;
}();

struct Editor
{
  std::unique_ptr<Orvo> plugin = std::make_unique<Orvo>(iplug::InstanceInfo{});

  explicit Editor(int displayScale)
  {
    auto* pGraphics = static_cast<IGraphicsHeadless*>(plugin->CreateEditorGraphics(true));
    pGraphics->SetDisplayScale(displayScale);
    plugin->AttachGraphics(pGraphics);
    static int parent = 0;
    plugin->OpenWindow(&parent);
    plugin->SetSampleRate(kRate);
    plugin->SetBlockSize(kBlock);
    plugin->OnReset();
  }
  ~Editor() { plugin->CloseWindow(); }

  IGraphicsHeadless& UI() { return *static_cast<IGraphicsHeadless*>(plugin->GetUI()); }

  void Process()
  {
    std::vector<double> left(kBlock), right(kBlock);
    double* outputs[2] = {left.data(), right.data()};
    plugin->ProcessBlock(nullptr, outputs, kBlock);
  }
};

void BM_EditorFullRedraw(benchmark::State& state)
{
  Editor editor(static_cast<int>(state.range(0)));
  for (auto _ : state)
    editor.UI().RedrawAll();
}
BENCHMARK(BM_EditorFullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

/** One second of 60 frames, with the audio blocks of that second in between: 8 notes
 *  held, both LFOs modulating the oscillators' and the filter's settings. */
void BM_PlotUpdatesPerSecond(benchmark::State& state)
{
  Editor editor(static_cast<int>(state.range(0)));
  Orvo& plug = *editor.plugin;
  const auto set = [&](int param, double plain) {
    plug.GetParam(param)->Set(plain);
    plug.OnParamChange(param, iplug::kHost, -1);
  };
  set(kFilter1Base + kFilterEnable, 1);
  set(kLFO1Base + kLFOEnable, 1);
  plug.modManager->AssignMod(kFilter1Base + kFilterFreq, true, kModSrcLFO1, true, kModScaleRelative, 0, 0.2, 0.8, 0.5,
                             kModCurvePower);
  plug.modManager->AssignMod(kOsc1Base + kOscShape1Amount, true, kModSrcLFO1, true, kModScaleRelative, 0, 0.2, 0.8,
                             0.5, kModCurvePower);
  for (int note = 48; note < 56; note++)
    plug.ProcessMidiMsg(iplug::IMidiMsg::MakeNoteOn(note, 100, 0));
  const int blocksPerFrame = static_cast<int>(kRate / kBlock / 60.0 + 0.5);
  int repainted = 0;
  for (auto _ : state)
  {
    for (int frame = 0; frame < 60; frame++)
    {
      state.PauseTiming();
      for (int b = 0; b < blocksPerFrame; b++)
        editor.Process();
      state.ResumeTiming();
      repainted += editor.UI().Tick();
    }
  }
  state.counters["repainted frames/s"] =
    benchmark::Counter(static_cast<double>(repainted) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PlotUpdatesPerSecond)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
