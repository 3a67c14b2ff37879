// Editor snapshots: the editor drawn through the delegate's own factory and layout in a
// headless context that the delegate never holds.

#include <cstring>

#include "GraphicsFixture.h"
#include "IGraphicsSnapshot.h"

using namespace graphics_test;

namespace {

// Holds a copy of a snapshot surface: width × height pixels, 4 bytes each, stored row by row.
struct Picture
{
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  /** The colour at a pixel (opaque pictures: premultiplying changes nothing). */
  IColor At(int x, int y) const
  {
    // Pixel (x, y) starts at byte (y·width + x)·4. For example, (2, 1) in a 10-wide picture starts
    // at byte 48.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    uint32_t argb = 0;
    // The 4 bytes are read as one native-order 32-bit word. It is split with alpha in the top
    // byte, then red, green and blue.
    std::memcpy(&argb, p, 4);
    return IColor(argb >> 24, (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff);
  }
};

// Renders the plug-in's editor at the scale through RenderEditorSnapshot, handing it a factory for
// new contexts. The callback sizes the picture to the surface and returns the result of
// CopyPixels.
bool Snapshot(TestPlugin& plugin, int scale, Picture& picture)
{
  // The test plug-in's factory makes headless contexts.
  return RenderEditorSnapshot(plugin, [&plugin] { return plugin.CreateGraphics(); }, scale,
                              [&picture](IGraphicsHeadless& g) {
    picture.width = g.SurfaceWidth();
    picture.height = g.SurfaceHeight();
    picture.pixels.resize(static_cast<size_t>(picture.width * picture.height * 4));
    return g.CopyPixels(picture.pixels.data(), picture.pixels.size());
  });
}

// Each test gets a fresh editor and a scale-1 plug-in whose layout builds that editor. The lambda
// reaches the editor through this, and the editor is declared first.
struct SnapshotTest : ::testing::Test
{
  TestEditor editor;
  TestPlugin plugin{1, [this](IGraphics* g) { editor.Build(g); }};
};

} // namespace

TEST_F(SnapshotTest, DrawsTheLaidOutEditorWithTheParameterValuesAtEitherScale)
{
  plugin.GetParam(kGain)->Set(25.0); // the bar knob fills its lowest quarter
  for (int scale : {1, 2})
  {
    SCOPED_TRACE(scale);
    Picture picture;
    ASSERT_TRUE(Snapshot(plugin, scale, picture));
    EXPECT_EQ(picture.width, kEditorW * scale);
    EXPECT_EQ(picture.height, kEditorH * scale);
    // This is the knob's centre column. Five units above its bottom must be inside the filled
    // quarter, and forty units above must be outside it.
    const int x = static_cast<int>((TestEditor::kKnobL + TestEditor::kKnobR) / 2) * scale;
    EXPECT_EQ(picture.At(x, static_cast<int>(TestEditor::kKnobB - 5) * scale), COLOR_ORANGE);
    EXPECT_EQ(picture.At(x, static_cast<int>(TestEditor::kKnobB - 40) * scale), COLOR_DARK_GRAY);
    // Two pixels in from the top-right corner, at either scale, the background must show.
    EXPECT_EQ(picture.At(kEditorW * scale - 2, 2), COLOR_LIGHT_GRAY);
    EXPECT_EQ(plugin.GetUI(), nullptr) << "the delegate must not hold the snapshot's context";
  }
}

TEST_F(SnapshotTest, LeavesAnOpenEditorAsItWas)
{
  // The editor is opened first, so the snapshot runs while a live scale-1 context exists.
  IGraphicsHeadless& ui = plugin.Open();
  const int controls = ui.NControls();
  const IColor knobPixel = ui.PixelAt(50, 110);
  Picture picture;
  ASSERT_TRUE(Snapshot(plugin, 2, picture));
  // A scale-2 snapshot must leave the open context's delegate link, control count, size, pixels
  // and dirty state as they were.
  EXPECT_EQ(plugin.GetUI(), &ui);
  EXPECT_EQ(ui.NControls(), controls);
  EXPECT_EQ(ui.SurfaceWidth(), kEditorW);
  EXPECT_EQ(ui.PixelAt(50, 110), knobPixel);
  EXPECT_FALSE(ui.Tick()) << "nothing of the open editor was marked dirty";
}

TEST(Snapshot, IsInPlainUnitsWhateverScaleTheLayoutChooses)
{
  TestPlugin plugin(1, [](IGraphics* g) {
    g->AttachControl(new RecorderControl(g->GetBounds(), COLOR_BLUE));
    // The layout resizes itself at scale 1.5. The scale-1 snapshot must still have the editor's
    // size in units and be covered down to its last pixel.
    g->Resize(kEditorW, kEditorH, 1.5f);
  });
  Picture picture;
  ASSERT_TRUE(Snapshot(plugin, 1, picture));
  EXPECT_EQ(picture.width, kEditorW);
  EXPECT_EQ(picture.height, kEditorH);
  EXPECT_EQ(picture.At(kEditorW - 1, kEditorH - 1), COLOR_BLUE);
}

TEST(Snapshot, FailsWithoutAContextOrAtAnUnknownScale)
{
  TestPlugin plugin(1, [](IGraphics* g) { g->AttachControl(new RecorderControl(g->GetBounds(), COLOR_BLUE)); });
  Picture picture;
  // Scales 0 and 3 must both fail and produce no picture.
  EXPECT_FALSE(Snapshot(plugin, 0, picture));
  EXPECT_FALSE(Snapshot(plugin, 3, picture));

  struct NoEditor : TestPlugin
  {
    // With mMakeGraphicsFunc cleared the plug-in has no editor to build, so the snapshot must
    // fail.
    NoEditor() { mMakeGraphicsFunc = nullptr; }
  } noEditor;
  EXPECT_FALSE(Snapshot(noEditor, 1, picture));
}
