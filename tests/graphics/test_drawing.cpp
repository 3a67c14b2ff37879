// The cairo backend's pixels: shapes, lines, arcs, pictures, clipping, blends and
// gradients land where they should at scale 1 and 2.

#include <filesystem>

#include "CanvasFixture.h"

using namespace graphics_test;
namespace fs = std::filesystem;

namespace {

/** A PNG in a temporary folder, removed afterwards: a horizontal strip of frames, each
 *  frame one colour. */
struct StripFile
{
  // Shared by every StripFile in the process; each construction increments it before use, so two
  // strips alive in one test get different file names.
  inline static int count = 0;
  // The process id keeps parallel test processes apart and the counter keeps successive strips
  // apart; member initializers run before the constructor body, so the path is set before anything
  // is written to it.
  fs::path path = fs::temp_directory_path() /
                  ("orvo-strip-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".png");

  // Frames go left to right, so the image is frameW times the number of colours wide and frameH
  // high; two 10-wide frames make a 20x10 picture.
  StripFile(int frameW, int frameH, std::initializer_list<IColor> frames)
  {
    cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frameW * static_cast<int>(frames.size()), frameH);
    cairo_t* cr = cairo_create(surface);
    int x = 0;
    for (const IColor& c : frames)
    {
      // Cairo takes channels in 0..1, so each 0..255 component is divided by 255; alpha is
      // converted the same way, so a translucent IColor is written translucent.
      cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
      // Each rectangle starts where the previous one ended: with 10-unit frames, the first colour
      // covers x 0..10 and the second x 10..20.
      cairo_rectangle(cr, x, 0, frameW, frameH);
      cairo_fill(cr);
      x += frameW;
    }
    // The context is released before writing; the surface keeps the pixels and is what gets saved.
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
  // Removes the file when the local goes out of scope, which also happens when a fatal assertion
  // returns early.
  ~StripFile() { fs::remove(path); }
};

} // namespace

// Each TEST_P below runs once for each value listed in INSTANTIATE_TEST_SUITE_P, and the value
// becomes the canvas's backing pixel scale.
class DrawingAtScale : public ::testing::TestWithParam<int>
{
protected:
  // Built with the scale before SetUp runs; the tests give coordinates in units, so at scale 2
  // each unit covers 2x2 pixels.
  Canvas canvas{GetParam()};
  // Clearing before each test means the IsWhite probes see only what that test drew.
  void SetUp() override { canvas.Clear(); }
  IGraphicsHeadless& UI() { return canvas.UI(); }
};

INSTANTIATE_TEST_SUITE_P(Scales, DrawingAtScale, ::testing::Values(1, 2));

TEST_P(DrawingAtScale, LinesCoverTheirPixelRowsAndColumns)
{
  // Guards the rest of the test: if the backing scale did not follow the parameter, both runs
  // would test the same scale.
  ASSERT_EQ(UI().GetBackingPixelScale(), static_cast<float>(GetParam()));
  UI().DrawLine(COLOR_BLACK, 10.f, 20.5f, 90.f, 20.5f);     // one unit thick: y 20 to 21
  UI().DrawLine(COLOR_BLUE, 30.f, 40.f, 30.f, 90.f, nullptr, 2.f); // x 29 to 31
  // Probes lie 0.1 inside each edge of the one-unit band, and the next loop probes 0.1 outside it.
  for (float y : {20.1f, 20.9f})
    EXPECT_TRUE(PixelIs(canvas.At(50.f, y), COLOR_BLACK)) << y;
  for (float y : {19.9f, 21.1f})
    EXPECT_TRUE(canvas.IsWhite(50.f, y)) << y;
  // One tenth of a unit before the start point must stay white, so the line does not reach back
  // past x 10.
  EXPECT_TRUE(canvas.IsWhite(9.9f, 20.5f));
  for (float x : {29.1f, 30.9f})
    EXPECT_TRUE(PixelIs(canvas.At(x, 60.f), COLOR_BLUE)) << x;
  for (float x : {28.9f, 31.1f})
    EXPECT_TRUE(canvas.IsWhite(x, 60.f)) << x;
}

TEST_P(DrawingAtScale, AnArcFromZeroToNinetyDegreesIsTheUpperRightQuarter)
{
  // The checks below treat angles as clockwise from 12 o'clock, so with radius 30 about (50, 50)
  // the arc runs from (50, 20) to (80, 50), stroked 3 units wide.
  UI().DrawArc(COLOR_BLACK, 50.f, 50.f, 30.f, 0.f, 90.f, nullptr, 3.f);
  EXPECT_TRUE(PixelIs(canvas.At(50.6f, 20.f), COLOR_BLACK)) << "starts at 12 o'clock";
  EXPECT_TRUE(canvas.IsWhite(49.4f, 20.f)) << "and not before";
  EXPECT_TRUE(PixelIs(canvas.At(80.f, 49.4f), COLOR_BLACK)) << "ends at 3 o'clock";
  EXPECT_TRUE(canvas.IsWhite(80.f, 50.6f)) << "and not after";
  // (71.2, 28.8) is the 45-degree point: 50 + 30 x 0.707 is about 71.2 and 50 - 30 x 0.707 is
  // about 28.8; the third argument loosens the match where the antialiased curve crosses the
  // probe.
  EXPECT_TRUE(PixelIs(canvas.At(71.2f, 28.8f), COLOR_BLACK, 40)) << "through the upper right";
  // The other three 45-degree points and the 9 and 6 o'clock points lie on the rest of the circle
  // and must stay unpainted.
  for (auto [x, y] : {std::pair{28.8f, 28.8f}, {28.8f, 71.2f}, {71.2f, 71.2f}, {20.f, 50.f}, {50.f, 80.f}})
    EXPECT_TRUE(canvas.IsWhite(x, y)) << x << ", " << y;
}

TEST_P(DrawingAtScale, ARoundRectOfRadiusZeroIsThePlainRectangle)
{
  // IRECT takes left, top, right, bottom, so this rectangle spans x 10..40 and y 10..30.
  const IRECT r(10.f, 10.f, 40.f, 30.f);
  UI().FillRoundRect(COLOR_BLUE, r, 0.f);
  for (auto [x, y] : {std::pair{10.1f, 10.1f}, {39.9f, 10.1f}, {10.1f, 29.9f}, {39.9f, 29.9f}})
    EXPECT_TRUE(PixelIs(canvas.At(x, y), COLOR_BLUE)) << "corner " << x << ", " << y;
  EXPECT_TRUE(canvas.IsWhite(9.9f, 20.f));
  EXPECT_TRUE(canvas.IsWhite(40.1f, 20.f));

  // Moved 50 right to x 60..90; with radius 5, the probe at (60.1, 10.1) falls in the rounded-off
  // corner while the centre (75, 20) is filled.
  UI().FillRoundRect(COLOR_RED, r.GetTranslated(50.f, 0.f), 5.f);
  EXPECT_TRUE(canvas.IsWhite(60.1f, 10.1f)) << "a real radius rounds the corner away";
  EXPECT_TRUE(PixelIs(canvas.At(75.f, 20.f), COLOR_RED));
}

TEST_P(DrawingAtScale, APointFillsExactlyOneUnitSquare)
{
  // A point at (30, 40) is expected to fill exactly the unit square 30..31 by 40..41; the probes
  // sit 0.1 inside and outside each edge.
  UI().DrawPoint(COLOR_BLACK, 30.f, 40.f);
  EXPECT_TRUE(PixelIs(canvas.At(30.1f, 40.1f), COLOR_BLACK));
  EXPECT_TRUE(PixelIs(canvas.At(30.9f, 40.9f), COLOR_BLACK));
  for (auto [x, y] : {std::pair{29.9f, 40.5f}, {31.1f, 40.5f}, {30.5f, 39.9f}, {30.5f, 41.1f}})
    EXPECT_TRUE(canvas.IsWhite(x, y)) << x << ", " << y;
}

TEST_P(DrawingAtScale, AFrameOfAStripShowsThatFrameOnly)
{
  // Two 10x10 frames side by side, red then green, written to a 20x10 file.
  StripFile strip(10, 10, {COLOR_RED, COLOR_GREEN});
  // Asks for 2 frames; the asserts below then check that each frame is 10 units wide and that the
  // bitmap carries the canvas's scale.
  const IBitmap bitmap = UI().LoadBitmap(strip.path.c_str(), 2, true);
  ASSERT_TRUE(bitmap.IsValid());
  ASSERT_EQ(bitmap.GetScale(), GetParam());
  ASSERT_FLOAT_EQ(bitmap.FW(), 10.f);

  // Frame numbers are clamped to the strip: 0 is the first, beyond the end the last.
  for (auto [frame, color] : {std::pair{2, COLOR_GREEN}, {1, COLOR_RED}, {0, COLOR_RED}, {7, COLOR_GREEN}})
  {
    canvas.Clear();
    // The 10x10 destination matches one frame in units, so its whole area should take that frame's
    // single colour.
    const IRECT dest(50.f, 50.f, 60.f, 60.f);
    UI().DrawBitmap(bitmap, dest, frame);
    for (auto [x, y] : {std::pair{50.1f, 50.1f}, {59.9f, 59.9f}, {55.f, 55.f}})
      EXPECT_TRUE(PixelIs(canvas.At(x, y), color)) << "frame " << frame << " at " << x << ", " << y;
    // (65, 55) lies where the neighbouring frame would land if the whole strip were drawn, so it
    // must stay white.
    for (auto [x, y] : {std::pair{49.9f, 55.f}, {60.1f, 55.f}, {55.f, 60.1f}, {65.f, 55.f}})
      EXPECT_TRUE(canvas.IsWhite(x, y)) << "frame " << frame << " outside at " << x << ", " << y;
  }
}

TEST_P(DrawingAtScale, AFittedPictureFillsItsRectangle)
{
  // A single 10x10 blue frame.
  StripFile picture(10, 10, {COLOR_BLUE});
  const IBitmap bitmap = UI().LoadBitmap(picture.path.c_str());
  ASSERT_TRUE(bitmap.IsValid());
  // The 10x10 picture goes into a 40x20 rectangle, so the probes near the far corner pass only if
  // it is stretched to fit rather than drawn at its own size.
  UI().DrawFittedBitmap(bitmap, IRECT(100.f, 100.f, 140.f, 120.f));
  EXPECT_TRUE(PixelIs(canvas.At(100.1f, 100.1f), COLOR_BLUE));
  EXPECT_TRUE(PixelIs(canvas.At(139.9f, 119.9f), COLOR_BLUE));
  EXPECT_TRUE(canvas.IsWhite(140.1f, 110.f));
  EXPECT_TRUE(canvas.IsWhite(120.f, 120.1f));
}

TEST_P(DrawingAtScale, ClipRegionsLimitDrawingAndAnEmptyOneRestoresTheRegion)
{
  // Clips to the square 20..40, then fills the whole bounds: only that square should turn red.
  UI().PathClipRegion(IRECT(20.f, 20.f, 40.f, 40.f));
  UI().FillRect(COLOR_RED, UI().GetBounds());
  EXPECT_TRUE(PixelIs(canvas.At(30.f, 30.f), COLOR_RED));
  EXPECT_TRUE(canvas.IsWhite(19.9f, 30.f));
  EXPECT_TRUE(canvas.IsWhite(40.1f, 30.f));

  // With no argument the clip is reset, so the next fill reaches any part of the region.
  UI().PathClipRegion();
  UI().FillRect(COLOR_BLUE, IRECT(100.f, 100.f, 110.f, 110.f));
  EXPECT_TRUE(PixelIs(canvas.At(105.f, 105.f), COLOR_BLUE)) << "the whole region again";

  // A clip that misses the region leaves nothing to draw in (not everything).
  UI().PathClipRegion(IRECT(1000.f, 1000.f, 1010.f, 1010.f));
  // Filling the whole bounds under a clip that lies entirely outside them must paint nothing.
  UI().FillRect(COLOR_GREEN, UI().GetBounds());
  EXPECT_TRUE(canvas.IsWhite(200.f, 200.f));
}

TEST_P(DrawingAtScale, TransformsApplyInLocalCoordinatesAndRestore)
{
  // Saves the current transform, so Restore undoes both the translate and the scale in one step.
  UI().PathTransformSave();
  UI().PathTransformTranslate(100.f, 50.f);
  // Applied after the translate, so it scales about (100, 50): the local 0..10 square maps to
  // 100..120 by 50..70.
  UI().PathTransformScale(2.f);
  UI().FillRect(COLOR_RED, IRECT(0.f, 0.f, 10.f, 10.f)); // 100..120, 50..70
  UI().PathTransformRestore();
  // The probe at 119 sits inside the doubled square; 99 and 121 sit just outside its left and
  // right edges.
  EXPECT_TRUE(PixelIs(canvas.At(119.f, 69.f), COLOR_RED));
  EXPECT_TRUE(canvas.IsWhite(121.f, 60.f));
  EXPECT_TRUE(canvas.IsWhite(99.f, 60.f));

  // After Restore the same rectangle lands at 0..10 again.
  UI().FillRect(COLOR_BLUE, IRECT(0.f, 0.f, 10.f, 10.f));
  EXPECT_TRUE(PixelIs(canvas.At(5.f, 5.f), COLOR_BLUE)) << "restored to the identity";

  // A quarter turn about the origin after moving: (0..20, 0..4) becomes (196..200, 100..120).
  UI().PathTransformTranslate(200.f, 100.f);
  // As the expected pixels show, local (x, y) goes to (200 - y, 100 + x): the 20x4 bar becomes a
  // 4x20 bar at x 196..200 and y 100..120.
  UI().PathTransformRotate(90.f);
  UI().FillRect(COLOR_GREEN, IRECT(0.f, 0.f, 20.f, 4.f));
  // Reset returns to the identity without a matching Save, unlike Restore above.
  UI().PathTransformReset();
  EXPECT_TRUE(PixelIs(canvas.At(198.f, 110.f), COLOR_GREEN));
  // (210, 102) is inside where the unrotated bar would lie, so white there shows the turn took
  // effect.
  EXPECT_TRUE(canvas.IsWhite(210.f, 102.f));
}

TEST_P(DrawingAtScale, DashesAlternateAlongADottedLine)
{
  // Dash 4 with thickness 1: on over 0..4, off over 4..8, on again over 8..12, which the probes at
  // 2, 6 and 10 sample.
  UI().DrawDottedLine(COLOR_BLACK, 0.f, 10.5f, 100.f, 10.5f, nullptr, 1.f, 4.f);
  EXPECT_TRUE(PixelIs(canvas.At(2.f, 10.5f), COLOR_BLACK));
  EXPECT_TRUE(canvas.IsWhite(6.f, 10.5f));
  EXPECT_TRUE(PixelIs(canvas.At(10.f, 10.5f), COLOR_BLACK));
  // The next line has no dashes: the dash setting does not linger.
  UI().DrawLine(COLOR_BLACK, 0.f, 20.5f, 100.f, 20.5f);
  EXPECT_TRUE(PixelIs(canvas.At(6.f, 20.5f), COLOR_BLACK));
}

// No scale parameter here: one canvas at its default scale serves every case.
TEST(Drawing, BlendsWeighAndComposite)
{
  Canvas canvas;
  struct Case
  {
    IColor under;
    IColor over;
    IBlend blend;
    IColor expected;
  };
  // Each case paints under, then over with the blend, on the same square. BLEND_50 puts black over
  // white at half weight, giving grey 128. Add sums green and red into yellow. XOR of two opaque
  // colours leaves nothing. DstOver keeps the red already there. The case with method 99, outside
  // the named methods, expects plain painting: blue over red.
  const Case cases[] = {
    {COLOR_WHITE, COLOR_BLACK, BLEND_50, IColor(255, 128, 128, 128)},
    {COLOR_GREEN, COLOR_RED, IBlend(EBlend::Add, 1.f), COLOR_YELLOW},
    {COLOR_RED, COLOR_BLUE, IBlend(EBlend::XOR, 1.f), COLOR_TRANSPARENT},
    {COLOR_RED, COLOR_BLUE, IBlend(EBlend::DstOver, 1.f), COLOR_RED},
    {COLOR_RED, COLOR_BLUE, IBlend(static_cast<EBlend>(99), 1.f), COLOR_BLUE},
  };
  for (const Case& c : cases)
  {
    canvas.Clear();
    canvas.UI().FillRect(c.under, IRECT(0.f, 0.f, 20.f, 20.f));
    canvas.UI().FillRect(c.over, IRECT(0.f, 0.f, 20.f, 20.f), &c.blend);
    // The method is printed as a number so a failing case can be told apart.
    EXPECT_TRUE(PixelIs(canvas.At(10.f, 10.f), c.expected)) << "blend " << static_cast<int>(c.blend.mMethod);
  }
}

TEST(Drawing, GradientsRunAlongTheirAxisWithTheirExtendMode)
{
  Canvas canvas;
  struct Case
  {
    EPatternExtend extend;
    float x;
    IColor expected;
  };
  // The gradient runs from red at x 100 to blue at x 200. Pad holds the end colours beyond the
  // ends; None paints nothing outside, so x 250 stays white; Repeat starts over at 200, so 200.5
  // is red again; Reflect runs back from blue at 200 to red at 300, so 299.5 is red.
  const Case cases[] = {
    {EPatternExtend::Pad, 100.5f, COLOR_RED},
    {EPatternExtend::Pad, 199.5f, COLOR_BLUE},
    {EPatternExtend::Pad, 250.f, COLOR_BLUE},
    {EPatternExtend::None, 250.f, COLOR_WHITE},
    {EPatternExtend::Repeat, 200.5f, COLOR_RED},
    {EPatternExtend::Reflect, 299.5f, COLOR_RED},
  };
  for (const Case& c : cases)
  {
    canvas.Clear();
    // Built fresh in every case, because mExtend is changed on it.
    IPattern pattern = IPattern::CreateLinearGradient(100.f, 0.f, 200.f, 0.f, {{COLOR_RED, 0.f}, {COLOR_BLUE, 1.f}});
    pattern.mExtend = c.extend;
    // The rectangle spans x 0..400, so each probe lies inside the filled path.
    canvas.UI().PathRect(IRECT(0.f, 0.f, 400.f, 10.f));
    canvas.UI().PathFill(pattern);
    // Tolerance 6, since each probe sits half a unit from a stop rather than on it.
    EXPECT_TRUE(PixelIs(canvas.At(c.x, 5.f), c.expected, 6)) << "extend " << static_cast<int>(c.extend) << " at " << c.x;
  }

  canvas.Clear();
  canvas.UI().PathCircle(50.f, 50.f, 40.f);
  // Green at the centre fades to black at radius 40; (50, 11) is 39 units out, close to the outer
  // stop, so its tolerance is looser.
  canvas.UI().PathFill(IPattern::CreateRadialGradient(50.f, 50.f, 40.f, {{COLOR_GREEN, 0.f}, {COLOR_BLACK, 1.f}}));
  EXPECT_TRUE(PixelIs(canvas.At(50.f, 50.f), COLOR_GREEN, 6));
  EXPECT_TRUE(PixelIs(canvas.At(50.f, 11.f), COLOR_BLACK, 12));
}
