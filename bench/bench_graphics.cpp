// The editor's redraw cycle in the headless window host: a full redraw of an
// editor-sized window (874 x 631 units, a background and 320 controls drawing shapes
// and text) at scale 1 and 2, one knob's repaint, and a timer tick with nothing dirty.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "IControls.h"
#include "IGraphicsHeadless.h"
#include "IPlugAPIBase.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;

// 20 x 16 cells give 320 knobs, each cell 874 / 20 = 43.7 by 631 / 16 = 39.4375 units.
constexpr int kW = 874;
constexpr int kH = 631;
constexpr int kColumns = 20;
constexpr int kRows = 16;

/** A knob that draws like an editor's: a track arc, a value arc, a pointer and a read-out. */
class BenchKnob : public IKnobControlBase
{
public:
  BenchKnob(const IRECT& bounds, int paramIdx) : IKnobControlBase(bounds, paramIdx) {}

  void Draw(IGraphics& g) override
  {
    const float cx = mRECT.MW(), cy = mRECT.MH() - 4.f, r = 0.35f * mRECT.W();
    // Maps the value 0 to 1 onto -135 to 135 degrees: 0.5 gives 0, pointing straight up.
    const float angle = -135.f + 270.f * static_cast<float>(GetValue());
    g.DrawArc(COLOR_MID_GRAY, cx, cy, r, -135.f, 135.f, nullptr, 2.f);
    g.DrawArc(COLOR_ORANGE, cx, cy, r, -135.f, angle, nullptr, 2.f);
    g.FillCircle(COLOR_DARK_GRAY, cx, cy, r - 4.f);
    // The read-out is always the fixed text "0.50", whatever the value.
    g.DrawText(IText(10.f, COLOR_BLACK), "0.50", mRECT.GetFromBottom(12.f));
  }
};

struct Plugin : IPlugAPIBase
{
  static Config MakeConfig()
  {
    Config config;
    // One parameter per cell, so each knob gets its own parameter.
    config.nParams = kColumns * kRows;
    config.plugHasUI = true;
    config.plugWidth = kW;
    config.plugHeight = kH;
    return config;
  }

  explicit Plugin(int scale) : IPlugAPIBase(MakeConfig())
  {
    for (int i = 0; i < NParams(); i++)
      GetParam(i)->InitDouble(std::to_string(i).c_str(), 0.5, 0.0, 1.0, 0.01);
    mMakeGraphicsFunc = [this, scale] {
      auto* g = new IGraphicsHeadless(*this, kW, kH, 60, 1.f);
      g->SetDisplayScale(scale);
      return g;
    };
    mLayoutFunc = [this](IGraphics* g) {
      g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
      // The background text control is attached first, so it takes index 0 and the knob for
      // parameter i takes index i + 1.
      g->AttachControl(new ITextControl(g->GetBounds(), "", DEFAULT_TEXT, COLOR_LIGHT_GRAY));
      const float cellW = static_cast<float>(kW) / kColumns, cellH = static_cast<float>(kH) / kRows;
      for (int i = 0; i < NParams(); i++)
      {
        // i = 42 is column 2, row 2: x = 87.4 and y = 78.875, with the knob inset by 2 units on
        // each side.
        const float x = (i % kColumns) * cellW, y = static_cast<float>(i / kColumns) * cellH;
        g->AttachControl(new BenchKnob(IRECT(x + 2.f, y + 2.f, x + cellW - 2.f, y + cellH - 2.f), i));
      }
    };
    static int parent = 0;
    OpenWindow(&parent);
  }
  ~Plugin() override { CloseWindow(); }

  IGraphicsHeadless& UI() { return *static_cast<IGraphicsHeadless*>(GetUI()); }
};

void BM_FullRedraw(benchmark::State& state)
{
  Plugin plugin(static_cast<int>(state.range(0)));
  for (auto _ : state)
    plugin.UI().RedrawAll();
  // The label reads 321 controls: the 320 knobs plus the background.
  state.SetLabel(std::to_string(plugin.UI().NControls()) + " controls");
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_OneKnobRepaint(benchmark::State& state)
{
  Plugin plugin(static_cast<int>(state.range(0)));
  plugin.UI().Tick();
  // Index 42 is the knob for parameter 41, because the background holds index 0.
  IControl* knob = plugin.UI().GetControl(42);
  for (auto _ : state)
  {
    // Marking only this knob dirty means each timed Tick repaints just one control.
    knob->SetDirty(false);
    plugin.UI().Tick();
  }
}
BENCHMARK(BM_OneKnobRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_IdleTick(benchmark::State& state)
{
  Plugin plugin(1);
  // Runs once before the loop; no control is marked dirty afterwards, so the timed ticks find
  // nothing to repaint.
  plugin.UI().Tick();
  for (auto _ : state)
    benchmark::DoNotOptimize(plugin.UI().Tick());
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
