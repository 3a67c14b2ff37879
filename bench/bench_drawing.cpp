// The cairo backend's drawing primitives, one call each, into the headless host's
// surface at scale 1 and 2: what a control's Draw costs per shape, text and picture.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "IGraphicsHeadless.h"
#include "IPlugAPIBase.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;

// The canvas size in units; every shape drawn below lies inside its top-left 150 x 110 corner, so
// each benchmark draws the same area at scale 1 and 2.
constexpr int kW = 400;
constexpr int kH = 300;

/** An editor without controls, open, drawn into directly. */
struct Canvas : IPlugAPIBase
{
  // Static because it runs in the member initializer, before the IPlugAPIBase part exists, to
  // build the config that base is constructed from.
  static Config MakeConfig()
  {
    Config config;
    config.plugHasUI = true;
    config.plugWidth = kW;
    config.plugHeight = kH;
    return config;
  }

  explicit Canvas(int scale) : IPlugAPIBase(MakeConfig())
  {
    // Set before OpenWindow below; the lambda captures scale by value, so it stays valid after the
    // constructor returns.
    mMakeGraphicsFunc = [this, scale] {
      auto* g = new IGraphicsHeadless(*this, kW, kH, 60, 1.f);
      g->SetDisplayScale(scale);
      return g;
    };
    // A static int gives a parent handle whose address outlives every Canvas and is shared by all
    // of them.
    static int parent = 0;
    OpenWindow(&parent);
    UI().Tick();
    // The font named by BM_DrawText and BM_MeasureText is loaded here, and the whole bounds are
    // prepared as the region, so the timed loops do no setup.
    UI().LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    UI().PrepareRegion(UI().GetBounds());
  }
  // Pairs with the OpenWindow in the constructor.
  ~Canvas() override { CloseWindow(); }

  // Valid only between construction and destruction, while the window is open.
  IGraphicsHeadless& UI() { return *static_cast<IGraphicsHeadless*>(GetUI()); }
};

/** A 100 x 100 picture in a temporary file, removed afterwards. */
struct PictureFile
{
  // The process id in the name keeps two benchmark processes running at once from writing the same
  // file.
  std::string path = "/tmp/orvo-bench-" + std::to_string(::getpid()) + ".png";

  PictureFile()
  {
    // One 100 x 100 surface filled with a single translucent colour and written as PNG; the
    // context and surface are destroyed before the constructor returns.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.9);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
  ~PictureFile() { std::remove(path.c_str()); }
};

// Each benchmark gets a fresh canvas at the scale given by its argument; only the draw calls
// inside the loop are timed.
void Run(benchmark::State& state, const std::function<void(IGraphics&)>& draw)
{
  Canvas canvas(static_cast<int>(state.range(0)));
  for (auto _ : state)
    draw(canvas.UI());
  state.SetLabel("scale " + std::to_string(state.range(0)));
}

void BM_FillRect(benchmark::State& state)
{
  Run(state, [](IGraphics& g) { g.FillRect(COLOR_ORANGE, IRECT(10.f, 10.f, 110.f, 110.f)); });
}

void BM_DrawLine(benchmark::State& state)
{
  Run(state, [](IGraphics& g) { g.DrawLine(COLOR_BLACK, 10.f, 10.f, 110.f, 60.f, nullptr, 1.5f); });
}

void BM_DrawArc(benchmark::State& state)
{
  Run(state, [](IGraphics& g) { g.DrawArc(COLOR_ORANGE, 50.f, 50.f, 20.f, -135.f, 90.f, nullptr, 2.f); });
}

void BM_FillCircle(benchmark::State& state)
{
  Run(state, [](IGraphics& g) { g.FillCircle(COLOR_DARK_GRAY, 50.f, 50.f, 16.f); });
}

void BM_FillRoundRectGradient(benchmark::State& state)
{
  // Built once, outside the timed loop, and captured by reference below.
  const IPattern gradient =
    IPattern::CreateLinearGradient(0.f, 10.f, 0.f, 40.f, {{COLOR_LIGHT_GRAY, 0.f}, {COLOR_DARK_GRAY, 1.f}});
  // Each iteration builds the rounded path and then fills it, so the time covers both steps.
  Run(state, [&](IGraphics& g) {
    g.PathRoundRect(IRECT(10.f, 10.f, 110.f, 40.f), 4.f);
    g.PathFill(gradient);
  });
}

void BM_DrawText(benchmark::State& state)
{
  const IText text(14.f, COLOR_BLACK, "Roboto-Regular");
  Run(state, [&](IGraphics& g) { g.DrawText(text, "Cutoff 1.25 kHz", IRECT(10.f, 10.f, 150.f, 30.f)); });
}

void BM_MeasureText(benchmark::State& state)
{
  const IText text(14.f, COLOR_BLACK, "Roboto-Regular");
  Run(state, [&](IGraphics& g) {
    IRECT r(10.f, 10.f, 150.f, 30.f);
    benchmark::DoNotOptimize(g.MeasureText(text, "Cutoff 1.25 kHz", r));
  });
}

void BM_DrawBitmap(benchmark::State& state)
{
  // Declared before the canvas, so it is destroyed after it and the file is removed only once the
  // canvas is gone.
  PictureFile file;
  Canvas canvas(static_cast<int>(state.range(0)));
  // The bitmap is loaded once, untimed; the loop times DrawBitmap alone.
  const IBitmap bitmap = canvas.UI().LoadBitmap(file.path.c_str());
  for (auto _ : state)
    canvas.UI().DrawBitmap(bitmap, IRECT(10.f, 10.f, 110.f, 110.f), 1);
  state.SetLabel("scale " + std::to_string(state.range(0)) + ", 100 x 100 units");
}

// The argument is the display scale that Run and BM_DrawBitmap pass to Canvas.
BENCHMARK(BM_FillRect)->Arg(1)->Arg(2);
BENCHMARK(BM_DrawLine)->Arg(1)->Arg(2);
BENCHMARK(BM_DrawArc)->Arg(1)->Arg(2);
BENCHMARK(BM_FillCircle)->Arg(1)->Arg(2);
BENCHMARK(BM_FillRoundRectGradient)->Arg(1)->Arg(2);
BENCHMARK(BM_DrawText)->Arg(1)->Arg(2);
BENCHMARK(BM_MeasureText)->Arg(1)->Arg(2);
BENCHMARK(BM_DrawBitmap)->Arg(1)->Arg(2);

} // namespace
