// Fonts and text: the metrics read from each font file the editor loads, the size rule
// and the alignment rules, text drawn inside what it measures, and the font cache that
// every editor of the process shares.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CanvasFixture.h"
#include "IGraphicsCairoFonts.h"
#include "IGraphicsFontFile.h"
#include "IGraphicsResources.h"

using namespace graphics_test;

namespace {

/** A face's tables as a font tool shows them: units per em ('head'), ascender,
 *  descender and line gap ('hhea'). */
struct FaceTables
{
  const char* file;
  int unitsPerEm;
  int ascender;
  int descender;
  int lineGap;
};

// These are the faces the editor loads, with their table values. Each row drives one instance of
// the EditorFace tests.
const FaceTables kEditorFaces[] = {
  {"Roboto-Regular.ttf", 2048, 1900, -500, 0},
  {"forkawesome-webfont.ttf", 1792, 1554, -410, 161},
  {"Ubuntu-R.ttf", 1000, 932, -189, 28},
  {"Ubuntu-M.ttf", 1000, 932, -189, 28},
  {"Ubuntu-B.ttf", 1000, 932, -189, 28},
  {"Ubuntu-RI.ttf", 1000, 932, -189, 28},
  {"Ubuntu-MI.ttf", 1000, 932, -189, 28},
};

// The id is the file name up to its first dot, so a file named A-B.ttf gives the id A-B.
std::string FontID(const FaceTables& face)
{
  std::string id = face.file;
  return id.substr(0, id.find('.'));
}

// Copies the embedded resource into an owned vector, so the copy can be edited.
std::vector<uint8_t> EmbeddedBytes(const char* file)
{
  const auto bytes = FindEmbeddedResource(file);
  return {bytes.begin(), bytes.end()};
}

} // namespace

class EditorFace : public ::testing::TestWithParam<FaceTables>
{
};

// Test names are the font ids with '-' replaced by '_', because gtest parameter names may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fonts, EditorFace, ::testing::ValuesIn(kEditorFaces),
                         [](const auto& info) {
                           std::string name = FontID(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_P(EditorFace, MetricsComeFromTheFontsOwnTables)
{
  const FaceTables& face = GetParam();
  const auto bytes = FindEmbeddedResource(face.file);
  ASSERT_FALSE(bytes.empty()) << "compiled into the program";
  // Looking the file up under a folder prefix must return the very same bytes, at the same
  // address.
  EXPECT_EQ(FindEmbeddedResource(std::string("fonts/") + face.file).data(), bytes.data()) << "folders are ignored";

  const auto metrics = ReadFontMetrics(bytes);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->unitsPerEm, face.unitsPerEm);
  EXPECT_EQ(metrics->ascender, face.ascender);
  EXPECT_EQ(metrics->descender, face.descender);
  // SizeRatio is units per em over the ascender-to-descender span. For the first row that is 2048
  // / (1900 + 500) ≈ 0.853.
  EXPECT_DOUBLE_EQ(metrics->SizeRatio(), static_cast<double>(face.unitsPerEm) / (face.ascender - face.descender));
}

TEST_P(EditorFace, TextIsSizedAscenderToDescenderAndAligned)
{
  const FaceTables& face = GetParam();
  Canvas canvas;
  const std::string id = FontID(face);
  ASSERT_TRUE(canvas.UI().LoadFont(id.c_str(), face.file));

  // A style of size 14 makes the ascender-to-descender box 14 units tall; the measured
  // height is the font's line height, which adds the line gap.
  const float size = 14.f;
  // unit is text units per font unit. For a face with ascender 932, descender −189 and line gap
  // 28: unit = 14 / 1121 ≈ 0.01249, and height = 1149 × unit ≈ 14.35.
  const float unit = size / static_cast<float>(face.ascender - face.descender);
  const float height = unit * static_cast<float>(face.ascender - face.descender + face.lineGap);
  const IRECT box(0.f, 0.f, 100.f, 20.f);

  IText text(size, COLOR_BLACK, id.c_str(), EAlign::Center, EVAlign::Middle);
  IRECT r = box;
  // MeasureText returns the width and replaces r with the text's box, placed inside the given box
  // by the style's alignment.
  const float width = canvas.UI().MeasureText(text, "Hxg", r);
  EXPECT_GT(width, 0.f);
  EXPECT_NEAR(r.W(), width, 1e-3f);
  EXPECT_NEAR(r.H(), height, 0.01f);
  EXPECT_NEAR(r.MW(), box.MW(), 0.01f) << "centred";
  // Middle: the baseline at the middle minus the descent plus half the height, so the
  // ascender-to-descender box is centred up to half the line gap.
  EXPECT_NEAR(r.T + 0.5f * size, box.MH() + 0.5f * (height - size), 0.01f);

  r = box;
  canvas.UI().MeasureText(text.WithAlign(EAlign::Near).WithVAlign(EVAlign::Top), "Hxg", r);
  EXPECT_NEAR(r.L, box.L, 1e-3f);
  EXPECT_NEAR(r.T, box.T, 1e-3f);
  r = box;
  canvas.UI().MeasureText(text.WithAlign(EAlign::Far).WithVAlign(EVAlign::Bottom), "Hxg", r);
  EXPECT_NEAR(r.R, box.R, 1e-3f);
  // Bottom: the baseline a descent above the bottom.
  EXPECT_NEAR(r.T + unit * static_cast<float>(face.ascender - face.descender), box.B, 0.01f);
}

TEST(Text, ASize14InRobotoSelectsTheFontAtAbout11_95UnitsPerEm)
{
  const auto metrics = ReadFontMetrics(FindEmbeddedResource("Roboto-Regular.ttf"));
  ASSERT_TRUE(metrics);
  // The span from ascender to descender is 1900 + 500 = 2400 font units, so a size of 14 selects
  // the font at 14 × 2048 / 2400 ≈ 11.947.
  EXPECT_NEAR(14.0 * metrics->SizeRatio(), 14.0 * 2048.0 / 2400.0, 1e-9);
  EXPECT_NEAR(14.0 * metrics->SizeRatio(), 11.95, 0.005);
}

class TextAtScale : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P(Scales, TextAtScale, ::testing::Values(1, 2));

TEST_P(TextAtScale, DrawnTextStaysInsideWhatItMeasures)
{
  // The canvas is made at the parameter's scale. Pixels map back to units by dividing by that
  // scale.
  Canvas canvas(GetParam());
  ASSERT_TRUE(canvas.UI().LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  canvas.Clear();
  const IText text(30.f, COLOR_BLACK, "Roboto-Regular", EAlign::Center, EVAlign::Middle);
  const IRECT box(50.f, 50.f, 250.f, 110.f);
  const char* str = "Hxgj";
  IRECT measured = box;
  canvas.UI().MeasureText(text, str, measured);
  canvas.UI().DrawText(text, str, box);

  // Every inked pixel lies in the measured rectangle (a pixel of anti-aliasing aside).
  const float scale = canvas.UI().GetBackingPixelScale();
  const IRECT allowed = measured.GetPadded(1.f);
  int inked = 0, outside = 0;
  for (int y = 0; y < canvas.UI().SurfaceHeight(); y++)
  {
    for (int x = 0; x < canvas.UI().SurfaceWidth(); x++)
    {
      // A pixel not within 10 of white counts as ink.
      if (NearColor(canvas.UI().PixelAt(x, y), COLOR_WHITE, 10))
        continue;
      inked++;
      const float ux = (static_cast<float>(x) + 0.5f) / scale, uy = (static_cast<float>(y) + 0.5f) / scale;
      outside += !allowed.Contains(ux, uy);
    }
  }
  // At least 200 ink pixels are needed at scale 1, and 800 at scale 2.
  EXPECT_GT(inked, static_cast<int>(200 * scale * scale)) << "the text was drawn";
  EXPECT_EQ(outside, 0);
}

TEST(Text, TextThatCannotBeShapedDrawsNothingAndLeavesDrawingWorking)
{
  Canvas canvas;
  ASSERT_TRUE(canvas.UI().LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  canvas.Clear();
  const IRECT box(0.f, 0.f, 200.f, 50.f);
  struct Case
  {
    const char* what;
    IText text;
    const char* str;
  };
  // Each case must measure 0, leave the probe point white and keep the context healthy. The final
  // red fill shows that drawing still works after all of them.
  const Case cases[] = {
    {"invalid UTF-8", IText(20.f, COLOR_BLACK, "Roboto-Regular"), "ab\xff\xfe"},
    {"a font never loaded", IText(20.f, COLOR_BLACK, "NoSuchFont"), "abc"},
    {"size 0", IText(0.f, COLOR_BLACK, "Roboto-Regular"), "abc"},
    {"negative size", IText(-5.f, COLOR_BLACK, "Roboto-Regular"), "abc"},
    {"NaN size", IText(std::nanf(""), COLOR_BLACK, "Roboto-Regular"), "abc"},
    {"huge size", IText(1e9f, COLOR_BLACK, "Roboto-Regular"), "abc"},
    {"empty", IText(20.f, COLOR_BLACK, "Roboto-Regular"), ""},
    {"null", IText(20.f, COLOR_BLACK, "Roboto-Regular"), nullptr},
  };
  for (const Case& c : cases)
  {
    IRECT r = box;
    EXPECT_EQ(canvas.UI().MeasureText(c.text, c.str, r), 0.f) << c.what;
    canvas.UI().DrawText(c.text, c.str, box);
    EXPECT_TRUE(canvas.IsWhite(10.f, 25.f)) << c.what;
    EXPECT_TRUE(canvas.ContextHealthy()) << c.what;
  }
  canvas.UI().FillRect(COLOR_RED, IRECT(0.f, 0.f, 10.f, 10.f));
  EXPECT_TRUE(PixelIs(canvas.At(5.f, 5.f), COLOR_RED));
}

TEST(Text, EditorsShareTheFontCacheUntilTheLastCloses)
{
  // Get returns the one cache for the process, so a font loaded through one canvas is found
  // through another.
  CairoFontCache& cache = CairoFontCache::Get();
  auto first = std::make_unique<Canvas>();
  auto second = std::make_unique<Canvas>();
  ASSERT_TRUE(first->UI().LoadFont("Ubuntu-B", "Ubuntu-B.ttf"));
  EXPECT_TRUE(cache.Contains("Ubuntu-B"));
  const cairo_font_face_t* face = cache.Find("Ubuntu-B").face;
  EXPECT_TRUE(second->UI().LoadFont("Ubuntu-B", "Ubuntu-B.ttf"));
  // Loading the same id again succeeds but keeps the first face pointer.
  EXPECT_EQ(cache.Find("Ubuntu-B").face, face) << "loaded once for both";

  // Destroying the first canvas must leave the font usable from the second. Destroying the last
  // canvas empties the cache.
  first.reset();
  EXPECT_TRUE(cache.Contains("Ubuntu-B"));
  IRECT r(0.f, 0.f, 100.f, 20.f);
  EXPECT_GT(second->UI().MeasureText(IText(14.f, COLOR_BLACK, "Ubuntu-B"), "still here", r), 0.f);
  second.reset();
  EXPECT_EQ(cache.NumFonts(), 0) << "emptied with the last editor";
}

TEST(Text, TheFirstFaceOfACollectionIsRead)
{
  // A collection holding Roboto: the 'ttcf' header, then the font with its table
  // offsets moved by the header's size.
  const std::vector<uint8_t> font = EmbeddedBytes("Roboto-Regular.ttf");
  // 16 is the size of the collection header, so the font starts at byte 16. Each table offset,
  // counted from the file's start, must therefore grow by 16.
  const uint32_t shift = 16;
  std::vector<uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  ttc.insert(ttc.end(), font.begin(), font.end());
  // numTables is the big-endian 16-bit value at bytes 4–5 of the font's offset table. Each 16-byte
  // table record starts at byte 12, with its offset at bytes 8–11.
  const int numTables = (ttc[shift + 4] << 8) | ttc[shift + 5];
  for (int i = 0; i < numTables; i++)
  {
    uint8_t* offset = &ttc[shift + 12 + 16 * i + 8];
    // Each offset is read as a big-endian 32-bit value, increased by 16 and written back. For
    // example, 0x0000012C becomes 0x0000013C.
    uint32_t value = (uint32_t(offset[0]) << 24) | (offset[1] << 16) | (offset[2] << 8) | offset[3];
    value += shift;
    offset[0] = uint8_t(value >> 24), offset[1] = uint8_t(value >> 16), offset[2] = uint8_t(value >> 8);
    offset[3] = uint8_t(value);
  }

  const auto metrics = ReadFontMetrics(ttc);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->unitsPerEm, 2048);
  EXPECT_EQ(metrics->ascender, 1900);
  // The second argument picks a face. Index 1 is past the only face and −1 is out of range, so
  // both give no metrics.
  EXPECT_FALSE(ReadFontMetrics(ttc, 1)) << "there is one face";
  EXPECT_FALSE(ReadFontMetrics(ttc, -1));

  Canvas canvas;
  // The collection bytes go straight into the shared cache under a new id. Text in that id must
  // then measure a positive width.
  EXPECT_TRUE(CairoFontCache::Get().Load("RobotoCollection", ttc, false));
  IRECT r(0.f, 0.f, 100.f, 20.f);
  EXPECT_GT(canvas.UI().MeasureText(IText(14.f, COLOR_BLACK, "RobotoCollection"), "ttc", r), 0.f);
}
