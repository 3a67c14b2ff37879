// The redraw cycle: only what is dirty is repainted, and what is drawn lands where it
// should in the window's pixels, at scale 1 and 2.

#include <cstdio>
#include <filesystem>

#include "GraphicsFixture.h"

using namespace graphics_test;

namespace {

// A match needs each of the four channels, alpha included, to lie within tolerance of the expected
// value, 2 by default.
bool IsColor(const IColor& pixel, const IColor& expected, int tolerance = 2)
{
  return std::abs(pixel.A - expected.A) <= tolerance && std::abs(pixel.R - expected.R) <= tolerance &&
         std::abs(pixel.G - expected.G) <= tolerance && std::abs(pixel.B - expected.B) <= tolerance;
}

/** The pixel at a point in units. */
IColor PixelAtUnits(IGraphicsHeadless& ui, float x, float y)
{
  // Units become surface pixels by multiplying by the backing scale and truncating. At scale 2,
  // the point (300.2, 200) reads pixel (600, 400).
  const float scale = ui.GetBackingPixelScale();
  return ui.PixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

} // namespace

using RedrawTest = EditorFixture;

TEST_F(RedrawTest, WithNothingDirtyATickPaintsNothing)
{
  // The count is taken before the ticks, so a draw by either tick would raise it.
  const int draws = editor.upper->draws;
  // Tick returns whether anything was repainted. Two clean ticks in a row show that a clean frame
  // leaves nothing pending for the next one.
  EXPECT_FALSE(UI().Tick());
  EXPECT_FALSE(UI().Tick());
  EXPECT_EQ(UI().LastRepaintedArea(), 0.f);
  EXPECT_EQ(editor.upper->draws, draws);
}

TEST_F(RedrawTest, OneDirtyControlRepaintsItsRectangleOnly)
{
  const int lowerDraws = editor.lower->draws, backgroundDraws = editor.background->draws;
  editor.knob->SetDirty(false);
  ASSERT_TRUE(UI().Tick());
  // The knob's rectangle grown by 0.75 and aligned to whole pixels: 2 units wider and higher.
  const IRECT knob = editor.knob->GetRECT();
  // For example, a 40 by 80 knob would give 42 × 82 = 3444 square units.
  EXPECT_FLOAT_EQ(UI().LastRepaintedArea(), (knob.W() + 2.f) * (knob.H() + 2.f));
  EXPECT_EQ(editor.lower->draws, lowerDraws) << "a control outside the rectangle is not drawn";
  EXPECT_EQ(editor.background->draws, backgroundDraws + 1) << "the background under it is";
  // The paint clears the knob's dirty state, so the next tick has nothing left to do.
  EXPECT_FALSE(UI().Tick());
}

TEST_F(RedrawTest, OverlappingDirtyControlsArePaintedOnceEach)
{
  editor.lower->SetDirty(false);
  editor.upper->SetDirty(false);
  ASSERT_TRUE(UI().Tick());
  float area = 0.f;
  // The repainted rectangles must be pairwise disjoint. Their summed area must equal the area of
  // the union of the two padded control rectangles.
  const auto& rects = UI().LastRepaintedRects();
  for (size_t i = 0; i < rects.size(); i++)
    for (size_t j = i + 1; j < rects.size(); j++)
      EXPECT_FALSE(rects[i].Intersects(rects[j])) << "no pixel is painted twice in a frame";
  for (const IRECT& r : rects)
    area += r.Area();
  // Each control is padded by 1 on every side, matching the 2-unit growth above. The union comes
  // by inclusion–exclusion: two 10 by 10 rectangles overlapping in 2 by 10 give 100 + 100 − 20 =
  // 180.
  const IRECT a = editor.lower->GetRECT().GetPadded(1.f), b = editor.upper->GetRECT().GetPadded(1.f);
  EXPECT_FLOAT_EQ(area, a.Area() + b.Area() - a.Intersect(b).Area());
}

TEST_F(RedrawTest, AnAnimationKeepsTheControlDirtyUntilItEnds)
{
  // The click at (210, 105) must land on the button and fire its action exactly once.
  UI().Click(210.f, 105.f);
  EXPECT_EQ(editor.buttonPresses, 1);
  EXPECT_TRUE(UI().Tick());
  EXPECT_TRUE(UI().Tick()) << "still animating";
  EXPECT_DOUBLE_EQ(editor.button->GetValue(), 1.0);
  // While it animates the button holds value 1. Ending the animation by hand sets it to 0, which
  // needs one more repaint before ticks go idle.
  editor.button->OnEndAnimation();
  EXPECT_DOUBLE_EQ(editor.button->GetValue(), 0.0);
  EXPECT_TRUE(UI().Tick());
  EXPECT_FALSE(UI().Tick());
}

// The parameter is the backing scale, instantiated below for 1 and 2.
class RedrawAtScale : public ::testing::TestWithParam<int>
{
};

TEST_P(RedrawAtScale, ShapesAndTextLandWhereTheyShould)
{
  TestEditor editor;
  // Each run builds its own editor and plug-in at the parameter's scale instead of using the
  // shared fixture, so the surface follows that scale.
  TestPlugin plugin(GetParam(), [&](IGraphics* g) { editor.Build(g); });
  IGraphicsHeadless& ui = plugin.Open();
  // The surface is measured in pixels: the editor's size in units times the scale.
  EXPECT_EQ(ui.SurfaceWidth(), kEditorW * GetParam());
  EXPECT_EQ(ui.SurfaceHeight(), kEditorH * GetParam());

  // Filled rectangles, just inside and just outside their edges.
  EXPECT_TRUE(IsColor(PixelAtUnits(ui, 5.f, 5.f), COLOR_LIGHT_GRAY));
  EXPECT_TRUE(IsColor(PixelAtUnits(ui, 320.f, 180.f), COLOR_RED));
  EXPECT_TRUE(IsColor(PixelAtUnits(ui, 290.f, 140.f), COLOR_GREEN));
  // The points 300.2 and 299.6 probe either side of the red/green edge at unit 300. At scale 2
  // they read pixels 600 and 599.
  EXPECT_TRUE(IsColor(PixelAtUnits(ui, 300.2f, 200.f), COLOR_RED));
  EXPECT_TRUE(IsColor(PixelAtUnits(ui, 299.6f, 150.f), COLOR_GREEN));

  // The knob at 0.5 shows its bar up to its middle line.
  const float mid = 0.5f * (TestEditor::kKnobT + TestEditor::kKnobB);
  // Orange bar fill lies just below the middle line and dark gray just above it.
  EXPECT_TRUE(IsColor(PixelAtUnits(ui, 50.f, mid + 0.6f), COLOR_ORANGE));
  EXPECT_TRUE(IsColor(PixelAtUnits(ui, 50.f, mid - 0.6f), COLOR_DARK_GRAY));

  // The label's text: dark pixels inside its measured box, none outside it.
  IRECT textBox = editor.label->GetRECT();
  // MeasureText replaces textBox with the box the label's text occupies inside the label's
  // rectangle.
  ui.MeasureText(editor.label->GetText(), editor.label->GetStr(), textBox);
  ASSERT_GT(textBox.W(), 20.f);
  EXPECT_TRUE(editor.label->GetRECT().Contains(textBox));
  const float scale = ui.GetBackingPixelScale();
  int inside = 0, outside = 0;
  const IRECT area = editor.label->GetRECT();
  // Every pixel of the label's rectangle is scanned. Pixels with red above 100 count as
  // background, and the rest count as ink.
  for (int py = static_cast<int>(area.T * scale); py < static_cast<int>(area.B * scale); py++)
    for (int px = static_cast<int>(area.L * scale); px < static_cast<int>(area.R * scale); px++)
    {
      if (ui.PixelAt(px, py).R > 100)
        continue;
      // Each ink pixel's centre is mapped back to units and tested against the measured box padded
      // by 1.
      const float x = (px + 0.5f) / scale, y = (py + 0.5f) / scale;
      (textBox.GetPadded(1.f).Contains(x, y) ? inside : outside)++;
    }
  // Ink grows with area, hence the scale squared: more than 40 pixels at scale 1 and more than 160
  // at scale 2.
  EXPECT_GT(inside, 40 * GetParam() * GetParam());
  EXPECT_EQ(outside, 0);

  // The PNG is written to the temporary directory under a per-scale name. It must exceed 1000
  // bytes and is removed afterwards.
  const auto png = std::filesystem::temp_directory_path() / ("orvo-test-editor-" + std::to_string(GetParam()) + ".png");
  EXPECT_TRUE(ui.WritePNG(png.c_str()));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  std::filesystem::remove(png);
}

INSTANTIATE_TEST_SUITE_P(Scales, RedrawAtScale, ::testing::Values(1, 2));
