// What the backend gets from outside: damaged font, picture and SVG data, and numbers
// that cairo would refuse (NaN, infinities, zero scales). Loading fails cleanly, drawing
// draws nothing, and the drawing context keeps working afterwards.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CanvasFixture.h"
#include "IGraphicsCairoFonts.h"
#include "IGraphicsFontFile.h"
#include "IGraphicsResources.h"

using namespace graphics_test;
namespace fs = std::filesystem;

namespace {

// Used to build the arguments in the cases that cairo itself would reject.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A copy is returned so that each case can damage its own bytes while the embedded font is left
// untouched.
std::vector<uint8_t> Roboto()
{
  const auto bytes = FindEmbeddedResource("Roboto-Regular.ttf");
  return {bytes.begin(), bytes.end()};
}

// Big-endian, as font files store their integers.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    b[at + i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

/** The byte position of a table's record in the table directory. */
size_t RecordOf(const std::vector<uint8_t>& font, const char* tag)
{
  // The table count is the big-endian 16-bit value at bytes 4..5. Directory records are 16 bytes
  // each, starting at byte 12, with the tag first, the offset at +8 and the length at +12.
  const int numTables = (font[4] << 8) | font[5];
  for (int i = 0; i < numTables; i++)
  {
    if (std::memcmp(&font[12 + 16 * i], tag, 4) == 0)
      return 12 + 16 * i;
  }
  // The function must return a value, so this records a failure instead of aborting. The 0 it
  // returns makes later writes land in the font's header.
  ADD_FAILURE() << "no table " << tag;
  return 0;
}

/** A file in a temporary folder, removed afterwards. */
struct TempFile
{
  // The counter and the process id together keep the names of concurrent files apart.
  inline static int count = 0;
  fs::path path;

  TempFile(const std::string& name, const std::string& bytes)
  : path(fs::temp_directory_path() / ("orvo-bad-" + std::to_string(::getpid()) + "-" + std::to_string(++count) +
                                      "-" + name))
  {
    // The temporary stream is flushed and closed at the end of the statement, so the whole file
    // exists before anyone reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~TempFile() { fs::remove(path); }
};

} // namespace

TEST(BadInput, DamagedFontsAreRefused)
{
  const std::vector<uint8_t> good = Roboto();
  ASSERT_FALSE(good.empty());
  // Each table's offset is read from +8 of its directory record so that the damage below can reach
  // fields inside the head and hhea tables.
  const size_t head = RecordOf(good, "head"), hhea = RecordOf(good, "hhea"), name = RecordOf(good, "name");
  const uint32_t headOffset = Get32(good, head + 8), hheaOffset = Get32(good, hhea + 8);

  struct Case
  {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Every lambda damages its own copy of the good font. Several write past offsets read from the
  // directory, so they depend on this being a well-formed font.
  const Case cases[] = {
    {"empty", [](auto& b) { b.clear(); }},
    {"four bytes", [](auto& b) { b.resize(4); }},
    {"the header alone", [](auto& b) { b.resize(12); }},
    {"cut inside the table directory", [](auto& b) { b.resize(100); }},
    {"cut before the hhea table ends", [&](auto& b) { b.resize(hheaOffset + 10); }},
    {"not a font version", [](auto& b) { std::memcpy(b.data(), "abcd", 4); }},
    {"65535 tables", [](auto& b) { Put16(b, 4, 0xFFFF); }},
    {"head beyond the end", [&](auto& b) { Put32(b, head + 8, 0xFFFFFFF0u); }},
    {"head length beyond the end", [&](auto& b) { Put32(b, head + 12, 0x7FFFFFFFu); }},
    {"head too short", [&](auto& b) { Put32(b, head + 12, 20); }},
    {"no name table", [&](auto& b) { std::memcpy(&b[name], "nam_", 4); }},
    {"no hhea table", [&](auto& b) { std::memcpy(&b[hhea], "hhe_", 4); }},
    {"zero units per em", [&](auto& b) { Put16(b, headOffset + 18, 0); }},
    {"ascender equal to descender", [&](auto& b) { Put16(b, hheaOffset + 4, 0xFE0C); }}, // -500
    {"a collection of 0 fonts", [](auto& b) { b = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0}; }},
    {"a collection of 2^32-1 fonts", [](auto& b) { b = {'t', 't', 'c', 'f', 0, 1, 0, 0, 255, 255, 255, 255}; }},
    {"a collection pointing outside", [](auto& b) {
       b = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF};
     }},
  };

  Canvas canvas; // the cache forgets everything when the last context goes
  for (const Case& c : cases)
  {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    // Both the metrics reader and the font cache must refuse every case, and c.what serves both as
    // the failure message and as the cache id.
    EXPECT_FALSE(ReadFontMetrics(bytes)) << c.what;
    EXPECT_FALSE(CairoFontCache::Get().Load(c.what, bytes, false)) << c.what;
  }

  // Through the context, from a file: false, and text in that font draws nothing.
  std::vector<uint8_t> zeroEm = good;
  // This is the same damage as the "zero units per em" case, but this time it goes through a file
  // and the context's LoadFont.
  Put16(zeroEm, headOffset + 18, 0);
  TempFile file("zero-em.ttf", std::string(zeroEm.begin(), zeroEm.end()));
  EXPECT_FALSE(canvas.UI().LoadFont("ZeroEm", file.path.c_str()));
  IRECT r(0.f, 0.f, 100.f, 20.f);
  // Text in a font that failed to load measures 0 wide.
  EXPECT_EQ(canvas.UI().MeasureText(IText(14.f, COLOR_BLACK, "ZeroEm"), "abc", r), 0.f);
}

TEST(BadInput, RandomlyCorruptedFontsNeverCrashTheLoaderOrTheTextDrawing)
{
  const std::vector<uint8_t> good = Roboto();
  Canvas canvas;
  canvas.Clear();
  // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
  std::mt19937 random(20261212);
  int loaded = 0;
  for (int round = 0; round < 120; round++)
  {
    std::vector<uint8_t> bytes = good;
    // Most damage where the directory and the small tables are; some anywhere.
    const size_t region = round % 3 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 4096);
    // Each round writes between 1 and 16 random bytes.
    const int hits = 1 + static_cast<int>(random() % 16);
    for (int i = 0; i < hits; i++)
      bytes[random() % region] = static_cast<uint8_t>(random());
    // Every fifth round also truncates the font to a random length shorter than the whole file.
    if (round % 5 == 0)
      bytes.resize(random() % bytes.size());

    // A new id each round keeps the cache from returning a font that an earlier round loaded.
    const std::string id = "Corrupt" + std::to_string(round);
    if (!CairoFontCache::Get().Load(id, bytes, false))
      continue;
    loaded++;
    const IText text(16.f, COLOR_BLACK, id.c_str());
    IRECT r(0.f, 0.f, 300.f, 40.f);
    canvas.UI().MeasureText(text, "The quick brown fox 0123", r);
    canvas.UI().DrawText(text, "The quick brown fox 0123", IRECT(0.f, 0.f, 300.f, 40.f));
  }
  // This check makes sure the measuring and drawing paths were reached at all, not only the
  // refusals.
  EXPECT_GT(loaded, 0) << "some damage leaves a usable font, and its text is drawn";
  EXPECT_TRUE(canvas.ContextHealthy());
}

TEST(BadInput, DamagedPicturesAndSVGsFailToLoad)
{
  Canvas canvas;
  // A PNG header that claims 100000 x 100000 pixels is refused before anything is decoded.
  std::string huge = "\x89PNG\r\n\x1a\n";
  huge += std::string("\0\0\0\x0dIHDR", 8) + std::string("\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 13) +
          std::string(4, '\0');
  TempFile hugePNG("huge.png", huge);
  // A refused picture comes back as a bitmap that is not valid, with no error raised.
  EXPECT_FALSE(canvas.UI().LoadBitmap(hugePNG.path.c_str()).IsValid());

  const std::string good =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#0000ff"/></svg>)";
  struct Case
  {
    const char* what;
    std::string svg;
    bool valid;
  };
  // Both valid cases describe a 20 x 10 picture, one through width and height and one through its
  // view box, and the size checks below rely on that.
  const Case cases[] = {
    {"a picture", good, true},
    {"a view box only", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"/>)", true},
    {"cut in half", good.substr(0, good.size() / 2), false},
    {"no size at all", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", false},
    {"size 0", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)", false},
    {"a billion units", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e9" height="10"/>)", false},
    {"not XML", std::string("\x00\x01\x02garbage\xff", 12), false},
    {"empty", "", false},
  };
  for (const Case& c : cases)
  {
    TempFile file("picture.svg", c.svg);
    const ISVG svg = canvas.UI().LoadSVG(file.path.c_str());
    EXPECT_EQ(svg.IsValid(), c.valid) << c.what;
    if (!svg.IsValid())
      continue;
    EXPECT_FLOAT_EQ(svg.W(), 20.f) << c.what;
    EXPECT_FLOAT_EQ(svg.H(), 10.f) << c.what;
  }

  // A valid one is drawn scaled to fit: 20 x 10 into 40 x 40 doubles it.
  TempFile file("blue.svg", good);
  const ISVG svg = canvas.UI().LoadSVG(file.path.c_str());
  ASSERT_TRUE(svg.IsValid());
  canvas.Clear();
  canvas.UI().DrawSVG(svg, IRECT(100.f, 100.f, 140.f, 140.f));
  // Scaled by 2, the picture fills 100..140 x 100..120. These two points lie just inside opposite
  // corners, (120, 120.5) lies just below the picture and (140.5, 110) just to its right.
  EXPECT_TRUE(PixelIs(canvas.At(100.5f, 100.5f), COLOR_BLUE));
  EXPECT_TRUE(PixelIs(canvas.At(139.5f, 119.5f), COLOR_BLUE));
  EXPECT_TRUE(canvas.IsWhite(120.f, 120.5f));
  EXPECT_TRUE(canvas.IsWhite(140.5f, 110.f));
}

TEST(BadInput, NumbersCairoWouldRefuseDrawNothingAndBreakNothing)
{
  Canvas canvas;
  IGraphicsHeadless& ui = canvas.UI();
  // Only the middle point is NaN, so that one bad coordinate is enough to spoil the polygon.
  const float xs[] = {10.f, kNaN, 50.f}, ys[] = {10.f, 20.f, 50.f};
  const float data[] = {0.5f};
  struct Case
  {
    const char* what;
    std::function<void()> draw;
  };
  // Each case would paint red over part of 0..100 x 0..100 if its bad number got through, and the
  // sample points below lie inside those areas.
  const Case cases[] = {
    {"a NaN rectangle", [&] { ui.FillRect(COLOR_RED, IRECT(kNaN, 0.f, 100.f, 100.f)); }},
    {"an infinite rectangle", [&] { ui.FillRect(COLOR_RED, IRECT(0.f, 0.f, kInf, 100.f)); }},
    {"a NaN thickness", [&] { ui.DrawLine(COLOR_RED, 0.f, 50.f, 200.f, 50.f, nullptr, kNaN); }},
    {"a zero thickness", [&] { ui.DrawRect(COLOR_RED, IRECT(0.f, 0.f, 100.f, 100.f), nullptr, 0.f); }},
    {"a negative thickness", [&] { ui.DrawRect(COLOR_RED, IRECT(0.f, 0.f, 100.f, 100.f), nullptr, -3.f); }},
    {"a NaN radius", [&] { ui.FillCircle(COLOR_RED, 50.f, 50.f, kNaN); }},
    {"a negative radius", [&] { ui.FillCircle(COLOR_RED, 50.f, 50.f, -40.f); }},
    {"NaN arc angles", [&] { ui.FillArc(COLOR_RED, 50.f, 50.f, 40.f, kNaN, 90.f); }},
    {"a NaN polygon point", [&] { ui.FillConvexPolygon(COLOR_RED, xs, ys, 3); }},
    {"no polygon points", [&] { ui.FillConvexPolygon(COLOR_RED, nullptr, nullptr, 5); }},
    {"one data point", [&] { ui.DrawData(COLOR_RED, IRECT(0.f, 0.f, 100.f, 100.f), data, 1); }},
    {"a grid over an infinite rectangle", [&] { ui.DrawGrid(COLOR_RED, IRECT(0.f, 0.f, kInf, kInf), 10.f, 10.f); }},
    {"a NaN ellipse", [&] { ui.FillEllipse(COLOR_RED, IRECT(0.f, kNaN, 100.f, 100.f)); }},
    {"a scale of 0", [&] {
       // The transform is reset inside the case so that it cannot leak into the cases after it.
       ui.PathTransformScale(0.f);
       ui.FillRect(COLOR_RED, IRECT(0.f, 0.f, 100.f, 100.f));
       ui.PathTransformReset();
     }},
    {"a NaN rotation", [&] {
       ui.PathTransformRotate(kNaN);
       ui.FillRect(COLOR_RED, IRECT(0.f, 0.f, 100.f, 100.f));
       ui.PathTransformReset();
     }},
    {"a gradient that cannot be inverted", [&] {
       IPattern pattern(EPatternType::Linear);
       // An all-zero matrix cannot be inverted.
       pattern.mTransform = IMatrix(0, 0, 0, 0, 0, 0);
       pattern.AddStop(COLOR_RED, 0.f);
       ui.PathRect(IRECT(0.f, 0.f, 100.f, 100.f));
       ui.PathFill(pattern);
     }},
    {"a NaN blend weight", [&] {
       const IBlend blend(EBlend::Default, kNaN);
       ui.FillRect(COLOR_RED, IRECT(0.f, 0.f, 100.f, 100.f), &blend);
     }},
  };
  for (const Case& c : cases)
  {
    // Clearing before each case keeps red left by one case from being blamed on the next.
    canvas.Clear();
    c.draw();
    EXPECT_TRUE(canvas.ContextHealthy()) << c.what;
    for (auto [x, y] : {std::pair{5.f, 5.f}, {20.f, 50.f}, {50.f, 50.f}, {60.f, 30.f}})
      EXPECT_TRUE(canvas.IsWhite(x, y)) << c.what << " at " << x << ", " << y;
    // A small blue square drawn afterwards proves that the context still paints after the refused
    // call.
    ui.FillRect(COLOR_BLUE, IRECT(0.f, 0.f, 10.f, 10.f));
    EXPECT_TRUE(PixelIs(canvas.At(5.f, 5.f), COLOR_BLUE)) << "drawing goes on after " << c.what;
  }
}

TEST(BadInput, OddButFiniteNumbersAreClampedNotPassedOn)
{
  Canvas canvas;
  IGraphicsHeadless& ui = canvas.UI();
  canvas.Clear();
  // Far outside cairo's fixed-point range: clamped, so the line still crosses the window.
  ui.DrawLine(COLOR_BLACK, -1e30f, 50.5f, 1e30f, 50.5f);
  // The row 50.5 is a half-pixel centre, so a 1-unit line covers that whole pixel and gives a
  // solid colour rather than a blend.
  EXPECT_TRUE(PixelIs(canvas.At(100.f, 50.5f), COLOR_BLACK));
  // An arc of a billion degrees is cut to ten turns rather than traced for ever.
  ui.DrawArc(COLOR_BLACK, 200.f, 150.f, 20.f, 0.f, 1e9f, nullptr, 2.f);
  // The point (200, 130) lies on the circle, 20 units above the centre, so the clamped arc must
  // still reach it.
  EXPECT_TRUE(PixelIs(canvas.At(200.f, 130.f), COLOR_BLACK));
  // Dash lengths cairo refuses stroke a solid line.
  for (float dash : {0.f, -2.f, kNaN})
  {
    canvas.Clear();
    // The last argument is the dash length being tested, so each value must still give a solid
    // stroke across x = 50.
    ui.DrawDottedLine(COLOR_BLACK, 0.f, 10.5f, 100.f, 10.5f, nullptr, 1.f, dash);
    EXPECT_TRUE(PixelIs(canvas.At(50.f, 10.5f), COLOR_BLACK)) << dash;
    EXPECT_TRUE(canvas.ContextHealthy()) << dash;
  }
  // A layer larger than any picture the backend makes is refused, and drawing goes on.
  ui.StartLayer(nullptr, IRECT(0.f, 0.f, 1e6f, 1e6f));
  // With no active layer, the fill that follows goes straight to the window's surface, which is
  // what the pixel check reads.
  EXPECT_FALSE(ui.HasActiveLayer());
  ui.FillRect(COLOR_BLUE, IRECT(0.f, 0.f, 10.f, 10.f));
  EXPECT_TRUE(PixelIs(canvas.At(5.f, 5.f), COLOR_BLUE));
}
