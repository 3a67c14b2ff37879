/*
 * Checks the preset text path end to end: ExpandFactoryBody turns compact factory bodies into text
 * with one value per line, PresetTextToChunk reads that text into a state chunk that DecodeChunk
 * takes apart, GetPresetText writes a plug-in's state as text, and UnserializeState restores a
 * plug-in from the chunk. The text holds a version line, a reserved line and a group count. Then
 * come, for each group, its parameter, active flag and slot count, each followed by eight lines
 * per slot, and last one line per parameter value. The PresetText fixture gives each test a fresh
 * plug-in with its start assignments removed, so the only groups counted are the ones a test
 * makes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "CPresetManager.h"
#include "FactoryPresets.h"
#include "Orvo.h"
#include "PresetChunk.h"

namespace {

std::string Expand(std::string_view body)
{
  // The expected texts below all begin with "20004", so that is the version line this expansion
  // writes.
  return CPresetManager::ExpandFactoryBody(body, kPresetTextVersion);
}

SDecodedChunk Read(std::string_view text, std::string_view name = "Test")
{
  // Text goes through the same reader a restore uses, and the chunk is decoded back into fields,
  // so the tests compare numbers rather than bytes.
  iplug::IByteChunk chunk;
  CPresetManager::PresetTextToChunk(text, name, chunk);
  return DecodeChunk(chunk);
}

/** What a real survives as after a trip through "%.15f". */
double Reparsed(double v)
{
  // Values with more than 15 decimals lose the rest; for example 1/3 comes back as
  // 0.333333333333333, and 1e-17 comes back as 0.
  return std::strtod(Fixed15(v).c_str(), nullptr);
}

SChunkSlot Slot(int32_t source, uint8_t enabled, int32_t scaleMode, int32_t value, double amountL,
                double amountR, double curve, int32_t curveType)
{
  // The argument order is the order of a slot's eight lines in the text and of its fields in the
  // chunk.
  return {source, enabled, scaleMode, value, amountL, amountR, curve, curveType};
}

class PresetText : public ::testing::Test
{
protected:
  // Members are built in declaration order: presets and mods both refer to plug, so plug must stay
  // first.
  Orvo plug{iplug::InstanceInfo{}};
  CPresetManager presets{plug};
  CModManager& mods = *plug.modManager;

  // Without the start preset's assignments: the tests count the groups they make.
  void SetUp() override
  {
    // Deleting takes two steps: DelFlagModAll only marks the slots, and ProcessModDelete removes
    // them, as a block start would. Without the second call the start groups would still be
    // listed.
    mods.DelFlagModAll();
    mods.ProcessModDelete();
  }

  /** The assignments of a plug-in as the state stores them, after the next block
   *  start has removed what was marked for deletion. */
  static std::vector<SChunkGroup> Assignments(Orvo& target)
  {
    CModManager& m = *target.modManager;
    // Removes marked slots first, so the list matches what a restored or saved state holds and not
    // what the editor has only flagged.
    m.ProcessModDelete();
    std::vector<SChunkGroup> groups;
    m.ForEachGroup([&](SModAssigned& g) {
      // The slot count comes from the manager's list size, just as the chunk stores it, so a
      // result can be compared directly with DecodeChunk(...).groups.
      SChunkGroup group{g.paramIndex, uint8_t(g.active ? 1 : 0), g.GetSizeModList(), {}};
      m.ForEachMod(g.paramIndex, [&](SMod& s) {
        // source, scaleMode and curveType are read with load(); the other fields are read
        // directly.
        group.slots.push_back(Slot(s.source.load(), s.enabled ? 1 : 0, s.scaleMode.load(), s.value,
                                   s.amountL, s.amountR, s.curve, s.curveType.load()));
      });
      groups.push_back(group);
    });
    return groups;
  }

  static int Restore(Orvo& target, std::string_view text)
  {
    iplug::IByteChunk chunk;
    CPresetManager::PresetTextToChunk(text, "Test", chunk);
    // UnserializeState's return value goes back unchanged: the tests expect -1 when values are
    // missing and a positive byte count otherwise.
    return target.UnserializeState(chunk, 0);
  }
};

TEST(FactoryPresets, TableHoldsTheNamesInFolderOrder)
{
  const std::set<std::string> categories = {"Bass", "Drum", "FX", "Key", "Pad", "String", "Synth", "Wind"};
  std::set<std::string> names;
  std::vector<std::string> categoryOrder;
  for (const SFactoryPreset& preset : kFactoryPresets)
  {
    const std::string name = preset.name;
    ASSERT_NE(preset.body, nullptr) << name;
    EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    // The initial patch has no category and is only checked for a unique name.
    if (name == "!initial")
      continue;
    const std::string category = name.substr(0, name.find('/'));
    EXPECT_TRUE(categories.count(category)) << name;
    // Runs of one category collapse into a single entry. A category split into two runs would show
    // up twice, so the comparison below also proves that each category is contiguous.
    if (categoryOrder.empty() || categoryOrder.back() != category)
      categoryOrder.push_back(category);
  }
  EXPECT_STREQ(kFactoryPresets[0].name, "!initial");
  EXPECT_EQ(categoryOrder,
            (std::vector<std::string>{"Bass", "Drum", "FX", "Key", "Pad", "String", "Synth", "Wind"}));
  EXPECT_TRUE(names.count("Drum/Rim(designed for 48k)"));
  EXPECT_TRUE(names.count("Synth/PingPong"));
}

TEST_F(PresetText, InitialExpandsToTheDefaultsAndFourGroups)
{
  const std::string text =
    CPresetManager::ExpandFactoryBody(kFactoryPresets[0].body, plug.GetPluginVersion(true));
  const std::vector<std::string> lines = Lines(text);
  // 3 header lines, 4 groups of 11 lines each (parameter, active and slot count, then one slot of
  // 8 lines), and 146 values: 193 lines.
  ASSERT_EQ(lines.size(), 3u + 4u * 11u + 146u);
  EXPECT_EQ(text.back(), '\n');

  // The header, all of group one (parameter 8, one slot from source 7), and the first four lines
  // of group two: parameter 10, active, one slot, source 18. Reals are written with 15 decimals
  // even when the body holds fewer.
  const std::vector<std::string> start = {
    "20004", "0", "4", "8", "1", "1", "7", "1", "0", "0", "0.000000000000000",
    "0.500000000000000", "0.500000000000000", "0", "10", "1", "1", "18"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 18), start);

  // The values are the parameter table's defaults, so a change of a default shows here.
  const size_t firstValue = lines.size() - 146;
  for (int i = 0; i < 146; ++i)
    EXPECT_EQ(lines[firstValue + i], Fixed15(plug.GetParam(i)->GetDefault())) << plug.GetParam(i)->GetName();
  // Two fixed defaults are checked as written text as well, so a change in formatting shows up
  // even if the defaults and the writer change together.
  EXPECT_EQ(lines[firstValue + 3], "16.000000000000000");
  EXPECT_EQ(lines[firstValue + 5], "100.000000000000000");
}

TEST(PresetExpander, CopiesNumberTextsAndSurvivesGarbledBodies)
{
  struct Case
  {
    const char* what;
    const char* body;
    std::string text;
  };
  // The body is "reserved!count@groups~values". The expected texts show what the expander does:
  // the reserved line is always 0, a group or slot count is clamped to the number of '#' or '%'
  // pieces (the empty piece after the last separator counts too), a negative count becomes 0,
  // fields that are missing become empty lines, fields beyond 3 or 8 are dropped, and values are
  // copied as text.
  const std::vector<Case> cases = {
    {"no assignments", "0!0@~1.5,-2.250000000000000,0", "20004\n0\n0\n1.5\n-2.250000000000000\n0\n"},
    {"reserved part ignored", "5!0@~1", "20004\n0\n0\n1\n"},
    {"texts copied as they stand", "0!1@ 08,1,+1$7,1,0,0,5e-1,0.50,.5,0%#~1e2,-0",
     "20004\n0\n1\n 08\n1\n+1\n7\n1\n0\n0\n5e-1\n0.50\n.5\n0\n1e2\n-0\n"},
    {"empty body", "", "20004\n0\n0\n"},
    {"no separators at all", "garbage", "20004\n0\n0\n"},
    {"no reserved part", "1@8,1,0$#~1", "20004\n0\n0\n1\n"},
    {"negative group count", "0!-1@8,1,0$#~1", "20004\n0\n0\n1\n"},
    {"group count beyond the pieces", "0!3@8,1,1$7,1,0,0,0.1,0.2,0.3,0%#~1",
     "20004\n0\n2\n8\n1\n1\n7\n1\n0\n0\n0.1\n0.2\n0.3\n0\n\n\n\n1\n"},
    {"slot count beyond the pieces, short slot", "0!1@8,1,5$7,1%#~",
     "20004\n0\n1\n8\n1\n2\n7\n1\n" + std::string(6 + 8, '\n')},
    {"negative slot count", "0!1@8,1,-4$7,1,0,0,0.1,0.2,0.3,0%#~", "20004\n0\n1\n8\n1\n0\n"},
    {"extra fields ignored", "0!1@8,1,1,9$7,1,0,0,0.1,0.2,0.3,0,5%#~",
     "20004\n0\n1\n8\n1\n1\n7\n1\n0\n0\n0.1\n0.2\n0.3\n0\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Expand(c.body), c.text) << c.what;
}

TEST_F(PresetText, ExpandedInitialReadsIntoTheStateLayout)
{
  iplug::IByteChunk chunk;
  CPresetManager::PresetTextToChunk(Expand(kFactoryPresets[0].body), "!initial", chunk);
  // 255 name bytes, 3 four-byte header ints, then 4 groups each made of a 4-byte parameter, a
  // 1-byte active flag, a 4-byte slot count and one 41-byte slot (4+1+4+4+8+8+8+4), then 146
  // eight-byte values: 1735 bytes.
  EXPECT_EQ(chunk.Size(), 255 + 3 * 4 + 4 * (4 + 1 + 4 + 41) + 146 * 8);

  const SDecodedChunk state = DecodeChunk(chunk);
  EXPECT_EQ(state.name, "!initial");
  EXPECT_EQ(state.version, 20004);
  EXPECT_EQ(state.reserved, 0);
  EXPECT_EQ(state.groupCount, 4);
  const std::vector<SChunkGroup> groups = {
    {8, 1, 1, {Slot(7, 1, 0, 0, 0.0, 0.5, 0.5, 0)}},
    {10, 1, 1, {Slot(18, 1, 1, 0, 0.496062992125984, 0.503937007874016, 0.5, 0)}},
    {23, 1, 1, {Slot(0, 1, 0, 0, 0.0, 0.5, 0.5, 0)}},
    {51, 1, 1, {Slot(0, 1, 0, 0, 0.0, 0.5, 0.5, 0)}},
  };
  EXPECT_EQ(state.groups, groups);
  ASSERT_EQ(state.values.size(), 146u);
  for (int i = 0; i < 146; ++i)
    EXPECT_EQ(state.values[i], plug.GetParam(i)->GetDefault()) << i;
  // Nothing is left undecoded, so the layout above accounts for every byte.
  EXPECT_EQ(state.leftover, 0);
}

TEST_F(PresetText, InitialRestoresItsGroupsAndValues)
{
  // Puts a non-default assignment and non-default values in place first, so the restore has to
  // replace them rather than merely find defaults already there.
  mods.AssignMod(kOsc1Pan, true, kModSrcLFO2, true, kModScaleAbsolute, 0, 0.2, 0.8, 0.5, kModCurvePower);
  plug.GetParam(kMasterVol)->Set(0.9);
  plug.GetParam(kFilter2Q)->Set(3.0);

  iplug::IByteChunk chunk;
  CPresetManager::PresetTextToChunk(Expand(kFactoryPresets[0].body), "!initial", chunk);
  // On success the restore consumes the whole chunk and returns its size.
  EXPECT_EQ(plug.UnserializeState(chunk, 0), chunk.Size());

  // The LFO2 assignment on kOsc1Pan is gone: the restore replaces the assignment list instead of
  // adding to it.
  EXPECT_EQ(Assignments(plug), DecodeChunk(chunk).groups);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetDefault()) << plug.GetParam(i)->GetName();
}

TEST_F(PresetText, TooFewValuesRestoreWhatIsThereAndFail)
{
  const std::string full = Expand(kFactoryPresets[0].body);
  const std::vector<std::string> lines = Lines(full);
  // Keep the groups and the first 100 values.
  std::string text;
  // 146 − 46 leaves the header, the four groups and the first 100 values.
  for (size_t i = 0; i < lines.size() - 46; ++i)
    text += lines[i] + "\n";
  // Setting every parameter to its maximum makes it possible to see which ones the restore
  // touched.
  for (int i = 0; i < kNumParams; ++i)
    plug.GetParam(i)->Set(plug.GetParam(i)->GetMax());

  EXPECT_EQ(Restore(plug, text), -1);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetDefault()) << i;
  // The first missing value is applied as 0, limited to the parameter's range; the parameters
  // after it keep their maximum, so the restore goes no further.
  EXPECT_EQ(plug.GetParam(100)->Value(), plug.GetParam(100)->Constrain(0.0));
  for (int i = 101; i < kNumParams; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetMax()) << i;
  // The groups came before the values in the text and are restored even though the restore fails.
  EXPECT_EQ(Assignments(plug).size(), 4u);
}

TEST(PresetReader, ReadsEveryLineWithoutChecking)
{
  struct Case
  {
    const char* what;
    std::string text;
    int32_t version, reserved, groupCount;
    std::vector<SChunkGroup> groups;
    std::vector<double> values;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // In the second case "-3.9" gives reserved -3, "-1" gives active 1, "x" gives 0, "0x1p3" gives
  // 8.0, "1e999" gives infinity, and "" and "abc\r" give 0; trailing "\r" and junk are ignored,
  // and a last line without a newline is still read.
  const std::vector<Case> cases = {
    {"a group without slots", "20004\n0\n1\n8\n1\n0\n0.5\n", 20004, 0, 1, {{8, 1, 0, {}}}, {0.5}},
    {"atoi and atof rules",
     "  +7xyz\n-3.9\n1\n 12\n-1\n1\n2\n0\nx\n127 \n  -0.25e1junk\n0x1p3\n.5\n1\n1e999\n\nabc\r\n2.5\r\n-7", 7,
     -3, 1, {{12, 1, 1, {Slot(2, 0, 0, 127, -2.5, 8.0, 0.5, 1)}}}, {inf, 0.0, 0.0, 2.5, -7.0}},
    {"a negative group count takes no groups", "20004\n0\n-5\n1.5\n", 20004, 0, -5, {}, {1.5}},
    {"a negative slot count takes no slots", "20004\n0\n1\n8\n1\n-3\n1.5\n", 20004, 0, 1, {{8, 1, -3, {}}},
     {1.5}},
    {"missing lines inside the groups read as 0", "20004\n0\n1\n8\n1\n2\n7\n", 20004, 0, 1,
     {{8, 1, 2, {Slot(7, 0, 0, 0, 0.0, 0.0, 0.0, 0), Slot(0, 0, 0, 0, 0.0, 0.0, 0.0, 0)}}}, {}},
    {"empty text", "", 0, 0, 0, {}, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const SDecodedChunk state = Read(c.text);
    // All of these read as complete: missing lines within a count of at most four slots are filled
    // with zeros.
    EXPECT_TRUE(state.complete);
    EXPECT_EQ(state.version, c.version);
    EXPECT_EQ(state.reserved, c.reserved);
    EXPECT_EQ(state.groupCount, c.groupCount);
    EXPECT_EQ(state.groups, c.groups);
    EXPECT_EQ(state.values, c.values);
    EXPECT_EQ(state.leftover, 0);
  }
}

TEST(PresetReader, NameFieldIsZeroFilledAndTruncated)
{
  const std::string longName(300, 'n');
  for (const std::string& name : {std::string(), std::string("Bass/Bass1"), longName})
  {
    iplug::IByteChunk chunk;
    CPresetManager::PresetTextToChunk("", name, chunk);
    ASSERT_EQ(chunk.Size(), 255 + 12);
    // At most 254 characters are kept, so the 255-byte field always ends with at least one zero
    // byte.
    const size_t kept = std::min<size_t>(name.size(), 254);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.GetData()), kept), name.substr(0, kept));
    for (int i = static_cast<int>(kept); i < 255; ++i)
      ASSERT_EQ(chunk.GetData()[i], 0) << "byte " << i << " of " << name.size();
  }
}

TEST(PresetReader, AbsurdCountsAndSizesCostLittle)
{
  // The text ends right after the count: no more zero groups than a real state holds.
  iplug::IByteChunk chunk;
  // An empty text still yields three zero header ints; here the group count is huge and the text
  // ends, so 146 empty groups of 9 bytes (parameter, active, slot count) are written and no more.
  CPresetManager::PresetTextToChunk("20004\n0\n2000000000\n", "", chunk);
  EXPECT_EQ(chunk.Size(), 255 + 12 + 146 * 9);

  // A huge slot count: the slots past the text stop at four.
  const SDecodedChunk slots = Read("20004\n0\n1\n8\n1\n2000000000\n");
  // Past the end of the text only four zero slots are made, whatever the count says, and the
  // result is marked incomplete.
  EXPECT_FALSE(slots.complete);
  ASSERT_EQ(slots.groups.size(), 1u);
  EXPECT_EQ(slots.groups[0].slotCount, 2000000000);
  EXPECT_EQ(slots.groups[0].slots.size(), 4u);

  // While the text lasts it is read in full, whatever the counts say.
  std::string text = "20004\n0\n2000000000\n";
  for (int g = 0; g < 300; ++g)
    text += "8\n1\n0\n";
  const SDecodedChunk many = Read(text);
  EXPECT_EQ(many.groups.size(), 300u);

  // Values go on to the end of the text, up to a 16 MiB chunk.
  iplug::IByteChunk big;
  // 3 MiB of empty lines would be 24 MiB of 8-byte values; reading stops once the chunk reaches 16
  // MiB, overshooting by at most one value.
  CPresetManager::PresetTextToChunk(std::string(3 << 20, '\n'), "", big);
  EXPECT_GE(big.Size(), 16 << 20);
  EXPECT_LE(big.Size(), (16 << 20) + 8);
}

TEST_F(PresetText, WriterWithoutAssignments)
{
  plug.GetParam(kMasterVol)->Set(0.25);
  const std::vector<std::string> lines = Lines(presets.GetPresetText());
  // With no assignments the group count line is "0" and no group lines follow: 3 + 146 lines.
  ASSERT_EQ(lines.size(), 3u + 146u);
  EXPECT_EQ(lines[0], "20004");
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[3], "2.000000000000000");
  EXPECT_EQ(lines[3 + kMasterVol], "0.250000000000000");
  EXPECT_EQ(lines[3 + kMasterTune], "440.000000000000000");
}

TEST_F(PresetText, SavedTextReadsBackEveryValueAndSlot)
{
  // Awkward values all over the table: many decimals, negative values, and the
  // stepped parameters landing on their steps.
  for (int i = 0; i < kNumParams; ++i)
  {
    iplug::IParam* param = plug.GetParam(i);
    // The fractional parts of multiples of the golden ratio spread the settings across each range
    // without repeating. For example, i = 0 gives 0.618 of the way up; stepped parameters snap to
    // a step when set.
    const double frac = std::fmod(0.6180339887498949 * (i + 1), 1.0);
    param->Set(param->GetMin() + (param->GetMax() - param->GetMin()) * frac);
  }
  plug.GetParam(kMasterPan)->Set(-0.123456789012345678);

  const double third = 1.0 / 3.0;
  // AssignMod arguments as the expected slots show: parameter, group active, source, slot enabled,
  // scale mode, value, amountL, amountR, curve, curve type.
  mods.AssignMod(kMasterVol, true, kModSrcVelocity, true, kModScaleRelative, 0, 0.0, 0.5, 0.5, kModCurvePower);
  mods.AssignMod(kMasterVol, true, kModSrcLFO1, false, kModScaleAbsolute, 99, 0.123456789012345678,
                 0.987654321098765432, third, kModCurveSigmoid);
  // A curve of 1e-17 is written as zeros and reads back as exactly 0.0, as the expected slot
  // shows.
  mods.AssignMod(kMasterVol, true, kModSrcMPEPress, true, kModScaleRelative, 127, 1.0, 0.0, 1e-17,
                 kModCurvePower);
  mods.AssignMod(kFilter1Freq, false, kModSrcCtrl8, true, kModScaleAbsolute, 5, 0.25, 0.75, 0.9,
                 kModCurveSigmoid);
  mods.AssignMod(kOsc2Pitch, true, kModSrcPitchBend, true, kModScaleAbsolute, 1, 0.4, 0.6, 0.5, kModCurvePower);
  mods.AssignMod(kOsc2Pitch, true, kModSrcModWheel, true, kModScaleRelative, 2, 0.3, 0.7, 0.5, kModCurvePower);

  const std::string text = presets.GetPresetText();
  const SDecodedChunk state = Read(text, "Pad/Warm");
  ASSERT_TRUE(state.complete);
  EXPECT_EQ(state.name, "Pad/Warm");
  EXPECT_EQ(state.version, 20004);
  EXPECT_EQ(state.groupCount, 3);
  // The expected numbers show how enums are stored: relative scale as 0, absolute as 1, power
  // curve as 0, sigmoid as 1. kFilter1Freq was assigned with its group inactive, so its active
  // flag is 0.
  const std::vector<SChunkGroup> groups = {
    {kMasterVol, 1, 3,
     {Slot(kModSrcVelocity, 1, 0, 0, 0.0, 0.5, 0.5, 0),
      Slot(kModSrcLFO1, 0, 1, 99, Reparsed(0.123456789012345678), Reparsed(0.987654321098765432),
           Reparsed(third), 1),
      Slot(kModSrcMPEPress, 1, 0, 127, 1.0, 0.0, 0.0, 0)}},
    {kFilter1Freq, 0, 1, {Slot(kModSrcCtrl8, 1, 1, 5, 0.25, 0.75, 0.9, 1)}},
    {kOsc2Pitch, 1, 2,
     {Slot(kModSrcPitchBend, 1, 1, 1, 0.4, 0.6, 0.5, 0), Slot(kModSrcModWheel, 1, 0, 2, 0.3, 0.7, 0.5, 0)}},
  };
  EXPECT_EQ(state.groups, groups);

  ASSERT_EQ(state.values.size(), 146u);
  int negatives = 0;
  for (int i = 0; i < kNumParams; ++i)
  {
    const double v = plug.GetParam(i)->Value();
    // Compares both the 15-decimal text and the parsed double, so a value that prints the same but
    // parses differently would fail.
    EXPECT_EQ(Fixed15(state.values[i]), Fixed15(v)) << plug.GetParam(i)->GetName();
    EXPECT_EQ(state.values[i], Reparsed(v)) << plug.GetParam(i)->GetName();
    negatives += v < 0.0;
  }
  // Proves the golden-ratio settings reached negative ranges, so the writer's minus signs were
  // checked.
  EXPECT_GT(negatives, 10);

  // And the state restore of another instance takes it all.
  Orvo other{iplug::InstanceInfo{}};
  EXPECT_GT(Restore(other, text), 0);
  // A second instance restored from the text gets exactly the decoded groups, including the
  // inactive group and the disabled slot.
  EXPECT_EQ(Assignments(other), groups);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(Fixed15(other.GetParam(i)->Value()), Fixed15(plug.GetParam(i)->Value()))
      << plug.GetParam(i)->GetName();
}

// The writer stores the modulation manager's whole list: a group whose slots are all
// marked for deletion, and slots marked for deletion that the audio thread has not yet
// removed, are written too (a deleted slot comes back disabled).
// A slot deleted in the editor but not yet removed by the audio thread stays deleted
// in the saved preset: written back, it would return as a live slot.
TEST_F(PresetText, WriterLeavesOutSlotsMarkedForDeletion)
{
  mods.AssignMod(kMasterVol, true, kModSrcEnv1, true, kModScaleRelative, 0, 0.0, 0.5, 0.5, kModCurvePower);
  mods.AssignMod(kMasterVol, true, kModSrcEnv2, true, kModScaleRelative, 0, 0.1, 0.5, 0.5, kModCurvePower);
  mods.AssignMod(kMasterPan, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.2, 0.8, 0.5, kModCurvePower);
  // Only marks slot 0 of each group; ProcessModDelete is not called before the text is written.
  mods.UnnassignMod(kMasterVol, 0);
  mods.UnnassignMod(kMasterPan, 0);

  const SDecodedChunk state = Read(presets.GetPresetText());
  // The Env1 slot is absent, and so is kMasterPan, whose only slot was marked; the remaining Env2
  // slot keeps its values.
  const std::vector<SChunkGroup> groups = {
    {kMasterVol, 1, 1, {Slot(kModSrcEnv2, 1, 0, 0, 0.1, 0.5, 0.5, 0)}},
  };
  EXPECT_EQ(state.groupCount, 1);
  EXPECT_EQ(state.groups, groups);
}

// Hosts may set a locale whose decimal separator is a comma; preset texts must not
// follow it.
TEST_F(PresetText, NumbersIgnoreTheProcessLocale)
{
  // Copied into a string because the next setlocale call may overwrite the buffer that the
  // returned pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* commaLocale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
  {
    if (std::setlocale(LC_ALL, name))
    {
      commaLocale = name;
      break;
    }
  }
  if (!commaLocale)
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Confirms the locale really switched the C library to a decimal comma; otherwise the test would
  // prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  plug.GetParam(kMasterVol)->Set(0.75);
  const std::string text = presets.GetPresetText();
  // The appended "2.5" line checks that the reader also parses a point while the comma locale is
  // active.
  const SDecodedChunk state = Read(text + "2.5\n");
  std::setlocale(LC_ALL, saved.c_str());

  // The value is written with a point, between line breaks, not as "0,75…".
  EXPECT_NE(text.find("\n0.750000000000000\n"), std::string::npos);
  // 146 written values plus the appended one.
  ASSERT_EQ(state.values.size(), 147u);
  EXPECT_EQ(state.values[kMasterVol], 0.75);
  EXPECT_EQ(state.values[146], 2.5);
}

} // namespace
