// Pictures of Orvo's editor: `orvo-render shot` on the built Orvo.so, and the
// vendor-specific snapshot request behind it, given bad input as a host might.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "OrvoSnapshot.h"
#include "PluginHost.h"
#include "RenderHarness.h"
#include "TempDataHome.h"

using namespace render_test;

namespace
{


// The size of a picture and the lightness of one chosen pixel, filled in by ReadPng.
struct Png
{
  int width = 0, height = 0;
  /** The red, green and blue of a pixel, summed: how light it is. */
  int lightness = 0;
};

/** The size of a PNG and the lightness of one pixel (-1, -1: none); fails without one. */
Png ReadPng(const std::string& path, int x = -1, int y = -1)
{
  Png png;
  // On failure cairo returns a surface in an error state, so the status is checked and the surface
  // is still destroyed below.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
  {
    png.width = cairo_image_surface_get_width(surface);
    png.height = cairo_image_surface_get_height(surface);
    // A point outside the picture, or none at all, leaves lightness at 0.
    if (x >= 0 && y >= 0 && x < png.width && y < png.height)
    {
      // Flush before the pixel data is read directly.
      cairo_surface_flush(surface);
      uint32_t argb = 0;
      // An ARGB32 pixel is a native-endian 32-bit word at y × stride + x × 4, so red sits in bits
      // 16 to 23 and blue in the low byte. The sum runs from 0 to 765; cairo premultiplies by
      // alpha, which changes nothing on opaque pixels.
      std::memcpy(&argb, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4,
                  4);
      png.lightness = static_cast<int>(((argb >> 16) & 0xff) + ((argb >> 8) & 0xff) + (argb & 0xff));
    }
  }
  cairo_surface_destroy(surface);
  // Fails the test but still returns, so the caller's checks add their own context.
  EXPECT_GT(png.width, 0) << "no picture in " << path;
  return png;
}

// A missing file reads as an empty string.
std::string ReadWhole(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

using Shot = ToolFixture;

} // namespace

TEST_F(Shot, PicturesHaveTheEditorsSizeAtEachScaleAndCrop)
{
  struct Case
  {
    std::vector<std::string> options;
    int width, height;
  };
  const Case cases[] = {
    {{"--theme", "light"}, 874, 631},
    {{"--theme", "dark", "--scale", "2"}, 1748, 1262},
    {{"--crop"}, 728, 531},
    {{"--crop", "--scale", "2", "--theme", "dark"}, 1456, 1062},
  };
  for (const Case& c : cases)
  {
    std::vector<std::string> args = {"shot", kOrvo, "-o", File("shot.png")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult result = Tool(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Png png = ReadPng(File("shot.png"));
    EXPECT_EQ(png.width, c.width) << testing::PrintToString(c.options);
    EXPECT_EQ(png.height, c.height) << testing::PrintToString(c.options);
  }
}

TEST_F(Shot, ThemesDifferAndTheSettingsFileStaysAsItWas)
{
  ASSERT_EQ(Tool({"info", kOrvo}).exitCode, 0); // Orvo writes its settings file
  const std::string settingsPath = home.DataFolder() + "/Glimmerwerk/Orvo/.settings";
  const std::string settings = ReadWhole(settingsPath);
  // A non-empty file makes the equality at the end a real check.
  ASSERT_FALSE(settings.empty());

  // A point of the panel between the module boxes, where only the background shows.
  ASSERT_EQ(Tool({"shot", kOrvo, "--theme", "light", "-o", File("light.png")}).exitCode, 0);
  ASSERT_EQ(Tool({"shot", kOrvo, "--theme", "dark", "--crop", "-o", File("dark.png")}).exitCode, 0);
  const int light = ReadPng(File("light.png"), 378, 280).lightness;
  // The same panel point in the cropped picture, moved by the 73 left and 50 top margins that
  // --crop removes.
  const int dark = ReadPng(File("dark.png"), 378 - 73, 280 - 50).lightness;
  // The light panel must exceed the dark by more than 40 a channel on average.
  EXPECT_GT(light, dark + 3 * 40) << "the light panel is a mid-tone, the dark one deep";
  // The theme options must not be written back into the plug-in's settings.
  EXPECT_EQ(ReadWhole(settingsPath), settings);
}

TEST_F(Shot, HeldNotesAndAPresetGoThroughThePlugIn)
{
  const RunResult result =
    Tool({"shot", kOrvo, "--preset", "Pad/Pad1", "--notes", "48,55,60,64", "-o", File("pad.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Notes and a preset leave the picture at the editor's width at scale 1.
  EXPECT_EQ(ReadPng(File("pad.png")).width, 874);
}

TEST_F(Shot, AssignShowsTheModulationPanelWithTheSlotsAdded)
{
  // Osc1Pitch's panel covers (257, 243) to (521, 506); its lower cells stay empty with
  // two slots, dark where the bare editor shows the LFO2 box.
  ASSERT_EQ(Tool({"shot", kOrvo, "--theme", "light", "-o", File("bare.png")}).exitCode, 0);
  const RunResult result = Tool({"shot", kOrvo, "--theme", "light", "--assign", "Osc1Pitch=LFO1,Velocity", "-o",
                                 File("panel.png")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // On the bare editor the point is light, above 60 a channel; with the panel open it must be
  // dark, below 20.
  EXPECT_GT(ReadPng(File("bare.png"), 300, 470).lightness, 3 * 60);
  EXPECT_LT(ReadPng(File("panel.png"), 300, 470).lightness, 3 * 20);
  // Both slots' cells are drawn: the line under each source name (half a unit high).
  for (const int cellLeft : {257, 389})
    EXPECT_GT(ReadPng(File("panel.png"), cellLeft + 40, 322 + 25).lightness, 3 * 100) << cellLeft;

  for (const char* bad : {"DCFilter", "Ctrl1=LFO1"})
  {
    const RunResult refused = Tool({"shot", kOrvo, "--assign", bad, "-o", File("refused.png")});
    // Assignments the plug-in refuses exit with 1, while the malformed options below exit with 2.
    EXPECT_EQ(refused.exitCode, 1) << bad;
    EXPECT_NE(refused.err.find("--assign"), std::string::npos) << refused.err;
  }
}

TEST_F(Shot, OtherPlugInsAndBadOptionsGiveAClearError)
{
  const RunResult other = Tool({"shot", kFakeDir + "/fake_other_synth.so", "-o", File("other.png")});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("does not draw its editor"), std::string::npos) << other.err;
  EXPECT_FALSE(std::filesystem::exists(File("other.png")));

  // A scale other than 1 or 2, an unknown theme, a note above 127, an empty note, an unknown
  // source, an empty target and five sources all fail.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
         {"--scale", "3"}, {"--theme", "blue"}, {"--notes", "60,128"}, {"--notes", "60,"},
         {"--assign", "MasterPitch=Sun"}, {"--assign", "=LFO1"},
         {"--assign", "MasterPitch=LFO1,LFO2,Note,Velocity,ModWheel"}})
  {
    std::vector<std::string> args = {"shot", kOrvo, "-o", File("bad.png")};
    args.insert(args.end(), bad.begin(), bad.end());
    const RunResult result = Tool(args);
    EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(bad);
    EXPECT_EQ(result.ErrLines().size(), 1u) << result.err;
  }
}

// The request straight through the dispatcher, in this process, as a host would send it.
class SnapshotRequest : public Shot
{
protected:
  // When the fixture skips, no host or plug-in is made, so the optionals stay empty.
  void SetUp() override
  {
    Shot::SetUp();
    if (IsSkipped())
      return;
    host.emplace(48000, 512, false);
    plugin.emplace(kOrvo);
    plugin->Open();
  }

  // The request goes through the dispatcher's vendor-specific call; 1 means done and 0 means
  // refused.
  VstIntPtr Send(void* ptr) { return plugin->VendorSpecific(kOrvoSnapshotOpcode, 0, ptr); }

  // Members are destroyed in reverse order, so the plug-in goes before the host.
  std::optional<render::Host> host;
  std::optional<render::Plugin> plugin;
};

TEST_F(SnapshotRequest, AnswersTheSizeThenDrawsIntoAnExactBuffer)
{
  // A request with no pixel buffer only asks for the size; the stride is four bytes a pixel, 874 ×
  // 4 = 3496.
  SOrvoSnapshot size;
  ASSERT_EQ(Send(&size), 1);
  EXPECT_EQ(size.width, 874);
  EXPECT_EQ(size.height, 631);
  EXPECT_EQ(size.stride, 874 * 4);

  // Exactly stride × height = 3496 × 631 = 2205976 bytes, which the draw must accept.
  std::vector<uint8_t> pixels(static_cast<size_t>(size.stride * size.height), 0);
  SOrvoSnapshot picture;
  picture.pixels = pixels.data();
  picture.capacity = pixels.size();
  ASSERT_EQ(Send(&picture), 1);
  EXPECT_EQ(picture.width, 874);
  // The buffer starts zeroed, so 0xff in its last byte shows the draw reached the end.
  EXPECT_EQ(pixels[pixels.size() - 1], 0xff) << "the last pixel is opaque background";
}

TEST_F(SnapshotRequest, RefusesBadRequestsWithoutWritingAnything)
{
  EXPECT_EQ(Send(nullptr), 0);

  SOrvoSnapshot size;
  ASSERT_EQ(Send(&size), 1);
  const size_t needed = static_cast<size_t>(size.stride * size.height);
  // Filled with 0xab so that any write shows up in the count at the end.
  std::vector<uint8_t> buffer(needed, 0xab);

  struct Case
  {
    const char* what;
    void (*spoil)(SOrvoSnapshot&);
  };
  // The panel is a parameter's index plus 1 (DCFilter 13 + 1); 147 is one past the last of 146
  // parameters.
  const Case cases[] = {
    {"size field 0", [](SOrvoSnapshot& r) { r.size = 0; }},
    {"size field of a larger record", [](SOrvoSnapshot& r) { r.size = sizeof(SOrvoSnapshot) + 8; }},
    {"unknown version", [](SOrvoSnapshot& r) { r.version = 2; }},
    {"scale 0", [](SOrvoSnapshot& r) { r.scale = 0; }},
    {"scale 3", [](SOrvoSnapshot& r) { r.scale = 3; }},
    {"theme 2", [](SOrvoSnapshot& r) { r.light = 2; }},
    {"crop -2", [](SOrvoSnapshot& r) { r.crop = -2; }},
    {"panel of no parameter", [](SOrvoSnapshot& r) { r.panel = 147; }},
    {"panel -1", [](SOrvoSnapshot& r) { r.panel = -1; }},
    {"panel of DCFilter, which opens none", [](SOrvoSnapshot& r) { r.panel = 13 + 1; }},
    {"panel of Polyphony, which no control shows", [](SOrvoSnapshot& r) { r.panel = 3 + 1; }},
    {"buffer one byte short", [](SOrvoSnapshot& r) { r.capacity -= 1; }},
    {"buffer of no bytes", [](SOrvoSnapshot& r) { r.capacity = 0; }},
  };
  for (const Case& c : cases)
  {
    // Each case starts from a fresh, valid request, and -7 in width, height and stride is a
    // marker: any write to the record changes the memcmp below.
    SOrvoSnapshot request;
    request.pixels = buffer.data();
    request.capacity = needed;
    request.width = request.height = request.stride = -7;
    c.spoil(request);
    SOrvoSnapshot before = request;
    EXPECT_EQ(Send(&request), 0) << c.what;
    EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0) << c.what << ": the record was written";
    // Every byte must still be 0xab.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xab), static_cast<long>(needed))
      << c.what << ": the buffer was written";
  }
}
