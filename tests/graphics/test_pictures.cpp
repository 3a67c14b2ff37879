// Pictures by resource name: the search over scales, the cache every editor of the
// process shares, and pictures that cannot be had.

#include <cairo.h>

#include <filesystem>
#include <fstream>

#include "GraphicsFixture.h"

using namespace graphics_test;
namespace fs = std::filesystem;

namespace {

/** A folder of pictures for one test, removed afterwards. */
struct PictureFolder
{
  // The test's name keeps tests apart and the process id keeps parallel processes apart.
  fs::path dir = fs::temp_directory_path() / ("orvo-pictures-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Created before any WritePNG writes into it.
  PictureFolder() { fs::create_directories(dir); }
  // Removes the folder together with every picture written into it.
  ~PictureFolder() { fs::remove_all(dir); }

  /** A w x h picture in one colour. */
  std::string WritePNG(const std::string& name, int w, int h, const IColor& color)
  {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, color.R / 255.0, color.G / 255.0, color.B / 255.0, color.A / 255.0);
    // Paints the whole surface in the one colour.
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::string path = (dir / name).string();
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    // The full path is returned so tests can load the picture by absolute path.
    return path;
  }
};

struct Editor
{
  std::unique_ptr<TestPlugin> plugin;
  // Each Editor owns its plugin, opened at construction at the given display scale; destroying the
  // Editor closes that editor.
  explicit Editor(int displayScale = 1) : plugin(std::make_unique<TestPlugin>(displayScale)) { plugin->Open(); }
  IGraphicsHeadless& UI() { return plugin->UI(); }
};

} // namespace

TEST(Pictures, APictureOnlyAtScaleOneIsConvertedForScaleTwoAndCached)
{
  // Names that nothing compiled into the program uses: an embedded picture of the
  // same name would be found first.
  PictureFolder folder;
  const std::string bg = folder.WritePNG("panel.png", 40, 30, COLOR_BLUE);
  Editor editor(2);
  // Only a scale-1 panel.png exists; at display scale 2 it is converted to twice the pixels, 40 to
  // 80, while staying 40 units wide.
  IBitmap bitmap = editor.UI().LoadBitmap(bg.c_str());
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.GetScale(), 2);
  EXPECT_FLOAT_EQ(bitmap.W(), 40.f) << "the same size in units";
  EXPECT_EQ(bitmap.GetAPIBitmap()->GetWidth(), 80) << "twice the pixels";
  int sourceScale = 0;
  // The converted picture is cached under scale 2, and sourceScale reports 2.
  EXPECT_EQ(editor.UI().SearchBitmapInCache(bg.c_str(), 2, sourceScale), bitmap.GetAPIBitmap());
  EXPECT_EQ(sourceScale, 2);

  // A picture made for scale 2 is preferred to converting the scale-1 one.
  const std::string logo = folder.WritePNG("badge.png", 10, 10, COLOR_RED);
  // Beside badge.png sits a @2x picture: the search finds it by absolute path at scale 2, and
  // loading gives its 20 pixels rather than a converted 10.
  folder.WritePNG("badge@2x.png", 20, 20, COLOR_GREEN);
  std::string found;
  EXPECT_EQ(editor.UI().SearchImageResource(logo.c_str(), "png", found, 2, sourceScale),
            EResourceLocation::AbsolutePath);
  EXPECT_EQ(sourceScale, 2);
  EXPECT_EQ(fs::path(found).filename(), "badge@2x.png");
  EXPECT_EQ(editor.UI().LoadBitmap(logo.c_str()).GetAPIBitmap()->GetWidth(), 20);
}

TEST(Pictures, EditorsShareOneDecodedPictureUntilTheLastCloses)
{
  PictureFolder folder;
  const std::string bg = folder.WritePNG("panel.png", 16, 16, COLOR_GREEN);
  auto first = std::make_unique<Editor>();
  auto second = std::make_unique<Editor>();
  const IBitmap a = first->UI().LoadBitmap(bg.c_str());
  const IBitmap b = second->UI().LoadBitmap(bg.c_str());
  ASSERT_TRUE(a.IsValid());
  // Both editors get the same decoded picture.
  EXPECT_EQ(a.GetAPIBitmap(), b.GetAPIBitmap());

  // Closing one editor keeps the cache entry; closing the last empties it, so a third editor finds
  // nothing.
  first.reset();
  int sourceScale = 0;
  EXPECT_EQ(second->UI().SearchBitmapInCache(bg.c_str(), 1, sourceScale), b.GetAPIBitmap()) << "one editor still open";
  second.reset();

  Editor third;
  EXPECT_EQ(third.UI().SearchBitmapInCache(bg.c_str(), 1, sourceScale), nullptr) << "emptied with the last editor";
}

TEST(Pictures, MissingOrDamagedPicturesGiveAnEmptyBitmap)
{
  PictureFolder folder;
  const std::string good = folder.WritePNG("good.png", 8, 8, COLOR_RED);
  const auto writeBytes = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.dir / name, std::ios::binary) << bytes;
    return (folder.dir / name).string();
  };
  // The good file's bytes serve to build the broken copies.
  std::ifstream in(good, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  Editor editor;
  // A missing file, empty, half and header-only copies, plain text, PNG bytes with a .jpg name and
  // an empty path: each loads as invalid, and each invalid bitmap is also drawn.
  const std::vector<std::string> bad = {
    (folder.dir / "missing.png").string(),
    writeBytes("empty.png", ""),
    writeBytes("truncated.png", png.substr(0, png.size() / 2)),
    writeBytes("header-only.png", png.substr(0, 8)),
    writeBytes("text.png", "not a picture at all"),
    writeBytes("picture.jpg", png),
    "",
  };
  for (const std::string& name : bad)
  {
    const IBitmap bitmap = editor.UI().LoadBitmap(name.c_str());
    EXPECT_FALSE(bitmap.IsValid()) << name;
    editor.UI().DrawBitmap(bitmap, IRECT(0, 0, 10, 10), 1, nullptr);
  }
  EXPECT_FALSE(editor.UI().LoadSVG((folder.dir / "none.svg").c_str()).IsValid());
  EXPECT_FALSE(editor.UI().LoadSVG(writeBytes("bad.svg", "<svg").c_str()).IsValid());
  // PNG bytes under a font name are refused, as is a font file that does not exist.
  EXPECT_FALSE(editor.UI().LoadFont("Broken", writeBytes("broken.ttf", png).c_str()));
  EXPECT_FALSE(editor.UI().LoadFont("Missing", "no-such-font.ttf"));
}

TEST(Pictures, AFiveFramePictureShowsTheFrameOfItsValue)
{
  PictureFolder folder;
  const std::string strip = folder.WritePNG("strip.png", 10, 50, COLOR_RED);
  Editor editor;
  // Loaded as 5 frames.
  IBitmap bitmap = editor.UI().LoadBitmap(strip.c_str(), 5);
  auto* control = new IBitmapControl(IRECT(0, 0, 10, 10), bitmap);
  editor.UI().AttachControl(control);
  // Frames count from 1, and each pair matches rounding value x 4 and adding 1: 0.1 x 4 = 0.4
  // gives frame 1, 0.9 x 4 = 3.6 gives frame 5.
  for (auto [value, frame] : std::vector<std::pair<double, int>>{{0.0, 1}, {0.5, 3}, {1.0, 5}, {0.1, 1}, {0.9, 5}})
  {
    control->SetValue(value);
    EXPECT_EQ(control->FrameForValue(), frame) << value;
  }
}
