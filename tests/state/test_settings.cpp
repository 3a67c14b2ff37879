// The settings file: created once, read line by line with defaults for what is
// missing or unreadable, rewritten whole on every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <iterator>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "Orvo.h"
#include "TempDataHome.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own TempDataHome, and Path() and every file below sit under its data folder.
class Settings : public ::testing::Test
{
protected:
  TempDataHome home;

  // The product folder holds this file next to the Presets folder, as ProductFolderEntries
  // expects.
  std::string Path() const { return home.DataFolder() + "/Glimmerwerk/Orvo/.settings"; }

  // Building an instance reads the settings file at Path(), or creates it if it is missing.
  std::unique_ptr<Orvo> Make() { return std::make_unique<Orvo>(iplug::InstanceInfo{}); }

  /** The names in the product folder (the settings file beside the preset folder), sorted. */
  std::vector<std::string> ProductFolderEntries() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(Path()).parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string ReadFile() const
  {
    // Binary mode returns line ends byte for byte. A missing file reads as an empty string.
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void WriteFile(const std::string& text) const
  {
    fs::create_directories(fs::path(Path()).parent_path());
    std::ofstream(Path(), std::ios::binary) << text;
  }

  // Exact comparison works because the stored text has two decimals, and parsing "0.83" gives the
  // same double as the literal 0.83.
  static void ExpectSettings(const Orvo& plug, double scale, double crop, double light)
  {
    EXPECT_EQ(plug.GetSettings(kSettingWindowScale), scale);
    EXPECT_EQ(plug.GetSettings(kSettingCropWindow), crop);
    EXPECT_EQ(plug.GetSettings(kSettingLightTheme), light);
  }
};

TEST_F(Settings, FirstConstructionWritesTheDefaults)
{
  const auto plug = Make();
  EXPECT_EQ(plug->GetSettingsPath(), Path());
  // There is one line per setting, in the order window scale, crop window, light theme, each with
  // two decimals.
  EXPECT_EQ(ReadFile(), "1.00\n0.00\n1.00\n");
  ExpectSettings(*plug, 1.0, 0.0, 1.0);
}

TEST_F(Settings, ExistingFileIsNeverReplaced)
{
  // The file is written before the first construction, so the constructor finds it already in
  // place.
  WriteFile("1.50\n1.00\n0.00\n");
  const auto plug = Make();
  const auto second = Make();
  EXPECT_EQ(ReadFile(), "1.50\n1.00\n0.00\n");
  ExpectSettings(*plug, 1.5, 1.0, 0.0);
  // An index past the last setting reads the last line, which holds the light theme's 0.0 here.
  EXPECT_EQ(plug->GetSettings(static_cast<ESettings>(7)), 0.0) << "beyond the last setting: the last line";
}

TEST_F(Settings, SetSettingsRewritesAllThreeLinesRounded)
{
  const auto plug = Make();
  // The file is changed after construction. The 1.25 kept by the next write shows that SetSettings
  // takes the other lines from the file, not from a copy held in memory.
  WriteFile("1.25\n0.00\n1.00\n");
  plug->SetSettings(kSettingCropWindow, 1.0);
  EXPECT_EQ(ReadFile(), "1.25\n1.00\n1.00\n");
  plug->SetSettings(kSettingWindowScale, 0.8333);
  EXPECT_EQ(ReadFile(), "0.83\n1.00\n1.00\n");
  // Negative zero keeps its sign in the text, yet it reads back equal to 0.0.
  plug->SetSettings(kSettingLightTheme, -0.0);
  EXPECT_EQ(ReadFile(), "0.83\n1.00\n-0.00\n");
  ExpectSettings(*plug, 0.83, 1.0, 0.0);

  // Every line is rounded on each write, and no temporary file stays behind.
  WriteFile("1.23456\n0.5\n1\n");
  // Old lines are rounded: 1.23456 becomes 1.23 and 0.5 becomes 0.50, while the set value replaces
  // the third line.
  plug->SetSettings(kSettingLightTheme, 0.0);
  EXPECT_EQ(ReadFile(), "1.23\n0.50\n0.00\n");
  EXPECT_EQ(ProductFolderEntries(), (std::vector<std::string>{".settings", "Presets"}));
}

TEST_F(Settings, NonFiniteValuesStoreTheDefault)
{
  const auto plug = Make();
  // NaN, infinity and 1e300 each store that setting's default, so the file matches the one a first
  // construction writes.
  plug->SetSettings(kSettingWindowScale, std::numeric_limits<double>::quiet_NaN());
  plug->SetSettings(kSettingCropWindow, std::numeric_limits<double>::infinity());
  plug->SetSettings(kSettingLightTheme, 1e300); // would not fit in a line
  EXPECT_EQ(ReadFile(), "1.00\n0.00\n1.00\n");
}

TEST_F(Settings, MissingShortOrGarbledLinesReadAsDefaultsAndAreRewritten)
{
  const auto plug = Make();
  struct Case
  {
    const char* what;
    std::string text;
    double scale, crop, light;
    std::string afterSet; // after SetSettings(kSettingCropWindow, 1)
  };
  // "missing file" and "empty file" share the same text, and the loop tells them apart by name. A
  // 99-character line reads as the default, while 1.5 padded to 98 characters still parses.
  // Leading space, a plus sign, trailing text, a carriage return and exponent form are all
  // accepted.
  const Case cases[] = {
    {"missing file", "", 1.0, 0.0, 1.0, "1.00\n1.00\n1.00\n"},
    {"empty file", "", 1.0, 0.0, 1.0, "1.00\n1.00\n1.00\n"},
    {"one line", "1.5\n", 1.5, 0.0, 1.0, "1.50\n1.00\n1.00\n"},
    {"no last line feed", "1.5\n1\n0", 1.5, 1.0, 0.0, "1.50\n1.00\n0.00\n"},
    {"garbled lines", "abc\n\n0.5\n", 1.0, 0.0, 0.5, "1.00\n1.00\n0.50\n"},
    {"line too long", std::string(99, '1') + "\n0.5\n0\n", 1.0, 0.5, 0.0, "1.00\n1.00\n0.00\n"},
    {"longest line", "1.5" + std::string(95, ' ') + "\n0\n0\n", 1.5, 0.0, 0.0, "1.50\n1.00\n0.00\n"},
    {"not finite", "nan\ninf\n-inf\n", 1.0, 0.0, 1.0, "1.00\n1.00\n1.00\n"},
    {"text after the number", " +1.75x\n2 apples\r\n-1e0\n", 1.75, 2.0, -1.0, "1.75\n1.00\n-1.00\n"},
    {"binary", std::string("\0\xff\n\x01\x02", 5), 1.0, 0.0, 1.0, "1.00\n1.00\n1.00\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "missing file")
      fs::remove(Path());
    else
      WriteFile(c.text);
    ExpectSettings(*plug, c.scale, c.crop, c.light);
    // Setting one value rewrites all three lines, with the read values in place of garbled ones.
    plug->SetSettings(kSettingCropWindow, 1.0);
    EXPECT_EQ(ReadFile(), c.afterSet);
  }
}

TEST_F(Settings, NumbersUseAFullStopWhateverTheLocale)
{
  // The old name is copied because a later setlocale call may overwrite the text its pointer
  // refers to.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if ((comma = std::setlocale(LC_NUMERIC, name)))
      break;
  if (!comma)
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  const auto plug = Make();
  plug->SetSettings(kSettingWindowScale, 1.5);
  const std::string text = ReadFile();
  // The value is read while the comma locale is still active, so both the writing and the parsing
  // are checked under it.
  const double scale = plug->GetSettings(kSettingWindowScale);
  // The locale is restored before the checks, so a failure cannot leave it set for later tests.
  std::setlocale(LC_NUMERIC, old.c_str());
  EXPECT_EQ(text, "1.50\n0.00\n1.00\n");
  EXPECT_EQ(scale, 1.5);
}

TEST_F(Settings, UnusableFolderGivesDefaultsAndNoCrash)
{
  // A file where the product folder should be: nothing can be created or written.
  fs::create_directories(home.DataFolder() + "/Glimmerwerk");
  // A regular file named Orvo blocks the product folder, so the settings file can never exist.
  std::ofstream(home.DataFolder() + "/Glimmerwerk/Orvo") << "in the way";
  const auto plug = Make();
  plug->SetSettings(kSettingWindowScale, 2.0);
  // The 2.0 is not kept. The failed write is silent, and reads keep giving the defaults.
  ExpectSettings(*plug, 1.0, 0.0, 1.0);
}

TEST_F(Settings, PipeOrFolderAtThePathReadsAsDefaults)
{
  const auto plug = Make();
  fs::remove(Path());
  // If opening this FIFO for reading waited for a writer, the read below would hang the test.
  ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
  ExpectSettings(*plug, 1.0, 0.0, 1.0); // must not wait for a writer
  plug->SetSettings(kSettingCropWindow, 1.0);
  EXPECT_EQ(ReadFile(), "1.00\n1.00\n1.00\n") << "the pipe is replaced by a file";

  fs::remove(Path());
  // A folder cannot be replaced by the write, so the write fails and the defaults stay.
  fs::create_directory(Path());
  ExpectSettings(*plug, 1.0, 0.0, 1.0);
  plug->SetSettings(kSettingCropWindow, 1.0);
  EXPECT_TRUE(fs::is_directory(Path()));
  EXPECT_EQ(ProductFolderEntries(), (std::vector<std::string>{".settings", "Presets"}))
    << "the failed write leaves no temporary file";
}

} // namespace
