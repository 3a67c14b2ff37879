// The engine state chunk: layout, round trip, preset name, and what a reader makes of
// chunks that are cut short or hold values the writer never writes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "OrvoPlayer.h"
#include "StateChunkHelpers.h"
#include "TempDataHome.h"

namespace {

class StateChunk : public ::testing::Test
{
protected:
  // Members are built in declaration order, so the temporary home exists before the player builds
  // the plug-in.
  TempDataHome home; // first: the plug-in fixes its settings path when it is built
  OrvoPlayer player{44100.0, 16};
  Orvo& plug = *player.plug;

  void SetUp() override { player.RemoveStartPreset(); }

  /** One short block: the audio thread's housekeeping frees what was marked deleted. */
  void Block() { player.Render(16); }

  // EXPECT_TRUE is used because gtest allows ASSERT macros only in functions returning void.
  iplug::IByteChunk Save()
  {
    iplug::IByteChunk chunk;
    EXPECT_TRUE(plug.SerializeState(chunk));
    return chunk;
  }

  // The result is the position UnserializeState reports: the chunk size when the whole chunk is
  // read, and -1 on failure in the tests below. The Block afterwards lets the audio thread free
  // slots flagged as deleted before LiveGroups walks the list.
  int Load(const iplug::IByteChunk& chunk)
  {
    const int pos = plug.UnserializeState(chunk, 0);
    Block();
    return pos;
  }
};

// A slot with every stored field away from the defaults of a new slot.
SlotFields Slot(int source, bool enabled, int scaleMode, int curveType, int value, double amountL,
                double amountR, double curve)
{
  // key stays 0 because Record writes no key, so keys after a reload come from the manager.
  SlotFields s;
  s.source = source;
  s.enabled = enabled;
  s.scaleMode = scaleMode;
  s.curveType = curveType;
  s.value = value;
  s.amountL = amountL;
  s.amountR = amountR;
  s.curve = curve;
  return s;
}

TEST_F(StateChunk, StateWithoutAssignmentsIsNameHeaderAndParameterBlock)
{
  const iplug::IByteChunk chunk = Save();
  // With no groups the state is the 267-byte name and header followed by 8 bytes per parameter.
  ASSERT_EQ(chunk.Size(), kHeaderBytes + kParamBlockBytes);
  for (int i = 0; i < kNameBytes; ++i)
    ASSERT_EQ(chunk.GetData()[i], 0) << "no preset: empty name, zero-filled field; byte " << i;
  // Version, reserved word and group count sit at byte offsets 255, 259 and 263.
  EXPECT_EQ(At<int32_t>(chunk, kNameBytes), 20004);
  EXPECT_EQ(At<int32_t>(chunk, kNameBytes + 4), 0);
  EXPECT_EQ(At<int32_t>(chunk, kNameBytes + 8), 0);
  for (int i = 0; i < kNumParams; ++i)
    ASSERT_EQ(At<double>(chunk, kHeaderBytes + 8 * i), plug.GetParam(i)->Value()) << "parameter " << i;
}

TEST_F(StateChunk, ThreeSlotsOnMasterVolAreOneGroupOfThreeRecords)
{
  const SlotFields slots[3] = {Slot(kModSrcLFO1, true, 1, 0, 17, 0.25, 0.75, 0.5),
                               Slot(kModSrcVelocity, false, 0, 1, 127, 0.0, 1.0, 0.1),
                               Slot(kModSrcCtrl8, true, 0, 0, 0, 0.9, 0.6, 0.95)};
  for (const SlotFields& s : slots)
    Assign(plug, kMasterVol, s);

  const iplug::IByteChunk chunk = Save();
  // The size is 267 for the header, 9 for the one group header and 3 × 41 for the records, then
  // the parameter block.
  ASSERT_EQ(chunk.Size(), kHeaderBytes + kGroupHeaderBytes + 3 * kRecordBytes + kParamBlockBytes);
  EXPECT_EQ(At<int32_t>(chunk, kNameBytes + 8), 1);
  int pos = kHeaderBytes;
  // The group header holds the parameter index at +0, the active byte at +4 and the record count
  // at +5.
  EXPECT_EQ(At<int32_t>(chunk, pos), 8);
  EXPECT_EQ(At<uint8_t>(chunk, pos + 4), 1);
  EXPECT_EQ(At<int32_t>(chunk, pos + 5), 3);
  pos += kGroupHeaderBytes;
  for (const SlotFields& s : slots)
  {
    // Records appear in assignment order, and each is 41 bytes: source +0, enabled byte +4, scale
    // mode +5, value +9, amountL +13, amountR +21, curve +29, curve type +37.
    EXPECT_EQ(At<int32_t>(chunk, pos), s.source);
    EXPECT_EQ(At<uint8_t>(chunk, pos + 4), s.enabled ? 1 : 0);
    EXPECT_EQ(At<int32_t>(chunk, pos + 5), s.scaleMode);
    EXPECT_EQ(At<int32_t>(chunk, pos + 9), s.value);
    EXPECT_EQ(At<double>(chunk, pos + 13), s.amountL);
    EXPECT_EQ(At<double>(chunk, pos + 21), s.amountR);
    EXPECT_EQ(At<double>(chunk, pos + 29), s.curve);
    EXPECT_EQ(At<int32_t>(chunk, pos + 37), s.curveType);
    pos += kRecordBytes;
  }
  // The parameter block starts right after the last record.
  EXPECT_EQ(At<double>(chunk, pos + 8 * kMasterVol), plug.GetParam(kMasterVol)->Value());
}

TEST_F(StateChunk, SlotsMarkedForDeletionAreNotWritten)
{
  // Three slots on one parameter, one slot on another; before the next block the
  // middle slot and the other parameter's only slot are removed in the editor.
  for (int source : {kModSrcEnv1, kModSrcEnv2, kModSrcNote})
    Assign(plug, kMasterPan, Slot(source, true, 0, 0, source, 0.5, 0.7, 0.5));
  Assign(plug, kFilter1Base + kFilterFreq, Slot(kModSrcLFO2, true, 0, 0, 0, 0.5, 1.0, 0.5));
  // The slots are only flagged, and no Block runs before Save, so serialization itself must skip
  // flagged slots.
  plug.modManager->UnnassignMod(kMasterPan, 1);
  plug.modManager->UnnassignMod(kFilter1Base + kFilterFreq, 0);

  const iplug::IByteChunk chunk = Save();
  // The filter parameter lost its only slot, so it gets no group header at all, leaving one group
  // of two records.
  ASSERT_EQ(chunk.Size(), kHeaderBytes + kGroupHeaderBytes + 2 * kRecordBytes + kParamBlockBytes);
  EXPECT_EQ(At<int32_t>(chunk, kNameBytes + 8), 1);
  EXPECT_EQ(At<int32_t>(chunk, kHeaderBytes), kMasterPan);
  EXPECT_EQ(At<int32_t>(chunk, kHeaderBytes + 5), 2);
  EXPECT_EQ(At<int32_t>(chunk, kHeaderBytes + kGroupHeaderBytes), kModSrcEnv1);
  // With Env2 gone, the Note record follows Env1 directly.
  EXPECT_EQ(At<int32_t>(chunk, kHeaderBytes + kGroupHeaderBytes + kRecordBytes), kModSrcNote);
}

TEST_F(StateChunk, NameFieldHoldsTheGivenOrCurrentPresetName)
{
  plug.AddPreset();
  plug.AddPreset();
  plug.MakePresetFromChunk("!initial", {});
  plug.MakePresetFromChunk("Bass/Bass1", {});
  // Index 1 is the preset named "Bass/Bass1".
  plug.SetCurrentPresetIdx(1);

  struct Case
  {
    const char* given;
    std::string stored;
  };
  const std::string longName(300, 'x');
  // A null or empty name falls back to the current preset's name. A 300-character name is cut to
  // 254 so that the 255-byte field keeps a terminating zero.
  for (const Case& c : {Case{nullptr, "Bass/Bass1"}, Case{"", "Bass/Bass1"}, Case{"Pad/Warm", "Pad/Warm"},
                        Case{longName.c_str(), std::string(254, 'x')}})
  {
    iplug::IByteChunk chunk;
    plug.SerializeStateWithoutRegularParams(chunk, c.given);
    // This call writes only the name and header, with no parameter block.
    ASSERT_EQ(chunk.Size(), kHeaderBytes);
    const char* field = reinterpret_cast<const char*>(chunk.GetData());
    EXPECT_EQ(std::string(field), c.stored);
    for (int i = static_cast<int>(c.stored.size()); i < kNameBytes; ++i)
      ASSERT_EQ(field[i], 0) << "byte " << i << " after the name";
  }
}

TEST_F(StateChunk, RoundTripRestoresParametersAndSlotsExactly)
{
  // A fixed seed gives the same parameter values on every run.
  std::mt19937 rng(20004);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < kNumParams; ++i)
  {
    plug.GetParam(i)->SetNormalized(unit(rng));
    // Each change is reported as if from the host, so the plug-in applies the new value.
    plug.OnParamChange(i, iplug::kHost, -1);
  }
  Assign(plug, kMasterVol, Slot(kModSrcLFO1, true, 1, 1, 3, 0.123456789, 0.987654321, 0.0));
  Assign(plug, kMasterVol, Slot(kModSrcModWheel, false, 0, 0, 64, 1.0, 0.0, 1.0));
  // The last argument stores the group as inactive.
  Assign(plug, kOsc2Base + kOscPitch, Slot(kModSrcPitchBend, true, 0, 1, 127, 0.3, 0.31, 0.7), false);
  Assign(plug, kEnv2Base + kEnvAttackTime, Slot(kModSrcVelocity, true, 1, 0, 0, 0.0, 0.5, 0.25));
  Assign(plug, kLFO1Base + kLFOSpeed, Slot(kModSrcCtrl3, true, 0, 0, 9, 0.5, 0.5, 0.5));
  // Four slots on one parameter, with fields worked out from the source number. For example, only
  // the Note slot is disabled.
  for (int source : {kModSrcDrift2, kModSrcNote, kModSrcMPEPress, kModSrcCutoff})
    Assign(plug, kFilter2Base + kFilterFreq, Slot(source, source != kModSrcNote, source % 2, 1 - source % 2,
                                                  source, 0.1 * (source % 7), 0.77, 0.05 * (source % 19)));
  Block();
  const auto groups = LiveGroups(plug);
  // The five groups are master volume, oscillator 2 pitch, envelope 2 attack, LFO 1 speed and
  // filter 2 frequency.
  ASSERT_EQ(groups.size(), 5u);
  const iplug::IByteChunk chunk = Save();

  // Into another instance that has assignments of its own, which must go.
  OrvoPlayer other{44100.0, 16};
  other.RemoveStartPreset();
  Assign(*other.plug, kMasterPitch, Slot(kModSrcEnv1, true, 0, 0, 0, 0.5, 1.0, 0.5));
  // The restore must consume the whole chunk and replace the other instance's master pitch slot.
  ASSERT_EQ(other.plug->UnserializeState(chunk, 0), chunk.Size());
  other.Render(16);

  for (int i = 0; i < kNumParams; ++i)
    ASSERT_EQ(std::bit_cast<uint64_t>(other.plug->GetParam(i)->Value()),
              std::bit_cast<uint64_t>(plug.GetParam(i)->Value())) << "parameter " << i;
  EXPECT_EQ(LiveGroups(*other.plug), groups);

  iplug::IByteChunk again;
  other.plug->SerializeState(again);
  // Saving again gives a byte-identical chunk, so nothing is lost or reordered in the round trip.
  EXPECT_TRUE(again.IsEqual(chunk));
}

TEST_F(StateChunk, RestoreReadsFromTheGivenStartPosition)
{
  Assign(plug, kMasterVol, Slot(kModSrcNote, true, 0, 0, 0, 0.5, 1.0, 0.5));
  iplug::IByteChunk chunk;
  // Two 32-bit words in front of the state. Starting at 8 skips them, and the returned position
  // counts from the start of the whole chunk.
  const int32_t header[2] = {iplug::kHostChunkMagic, iplug::kHostChunkVersion};
  chunk.PutBytes(header, sizeof(header));
  plug.SerializeState(chunk);
  const auto groups = LiveGroups(plug);

  // With every slot flagged, only the restore can bring the groups back.
  plug.modManager->DelFlagModAll();
  EXPECT_EQ(plug.UnserializeState(chunk, 8), chunk.Size());
  Block();
  EXPECT_EQ(LiveGroups(plug), groups);
}

TEST_F(StateChunk, StoredPresetNameSelectsTheCurrentPreset)
{
  for (const char* name : {"!initial", "Bass/Bass1", "Pad/Warm"})
  {
    plug.AddPreset();
    plug.MakePresetFromChunk(name, {});
  }
  const auto stateNamed = [&](const char* name) {
    iplug::IByteChunk chunk;
    plug.SerializeStateWithoutRegularParams(chunk, name);
    plug.SerializeParams(chunk);
    return chunk;
  };
  plug.SetCurrentPresetIdx(0);
  // There are no groups, so the position is the header plus the parameter block.
  EXPECT_EQ(Load(stateNamed("Pad/Warm")), kHeaderBytes + kParamBlockBytes);
  // "Pad/Warm" is the third preset made, at index 2.
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 2);

  // A name that no preset has selects the first, and the values still come from the chunk.
  const iplug::IByteChunk unknown = ChunkWriter().Name("Gone/Missing").Header(0).Params([&](int i) {
    return i == kMasterVol ? plug.GetParam(i)->GetMin() : plug.GetParam(i)->Value();
  }).chunk;
  EXPECT_EQ(Load(unknown), unknown.Size());
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
  EXPECT_EQ(plug.GetParam(kMasterVol)->Value(), plug.GetParam(kMasterVol)->GetMin());
}

// A reference state: two groups (one of two slots), then the parameter block.
struct ReferenceState
{
  // With the header at 267, the second group starts at 267 + 9 + 82 = 358 and the parameter block
  // at 358 + 9 + 41 = 408.
  static constexpr int kGroup1 = kHeaderBytes;
  static constexpr int kGroup2 = kGroup1 + kGroupHeaderBytes + 2 * kRecordBytes;
  static constexpr int kParams = kGroup2 + kGroupHeaderBytes + kRecordBytes;

  static iplug::IByteChunk Make(Orvo& plug)
  {
    return ChunkWriter()
      .Name("Bass/Bass1")
      .Header(2)
      .Group(kMasterVol, 1, 2)
      .Record(Slot(kModSrcLFO1, true, 0, 0, 5, 0.5, 0.9, 0.5))
      .Record(Slot(kModSrcEnv2, true, 1, 1, 6, 0.2, 0.6, 0.3))
      .Group(kOsc1Base + kOscPitch, 0, 1)
      .Record(Slot(kModSrcNote, false, 0, 0, 7, 0.4, 0.8, 0.5))
      .Params([&](int i) { return plug.GetParam(i)->GetMax(); })
      .chunk;
  }
};

TEST_F(StateChunk, ChunkCutShortKeepsOnlyWholeGroupsAndFails)
{
  const iplug::IByteChunk full = ReferenceState::Make(plug);
  ASSERT_EQ(Load(full), full.Size());
  const auto bothGroups = LiveGroups(plug);
  ASSERT_EQ(bothGroups.size(), 2u);
  const std::vector<GroupFields> firstGroup(bothGroups.begin(), bothGroups.begin() + 1);

  struct Case
  {
    const char* where;
    int size;
    size_t groupsLeft;
  };
  // Only whole groups are kept. A cut at 357 falls in the first group's second record, leaving
  // none, while 408 − 40 = 368 falls inside the second group's record, leaving one. Every case
  // returns -1.
  const Case cases[] = {
    {"inside the name", 100, 0},
    {"inside the version", kNameBytes + 2, 0},
    {"inside the group count", kHeaderBytes - 1, 0},
    {"before the first group", kHeaderBytes, 0},
    {"inside a group header", ReferenceState::kGroup1 + 5, 0},
    {"inside the first record", ReferenceState::kGroup1 + kGroupHeaderBytes + 20, 0},
    {"inside the second record", ReferenceState::kGroup2 - 1, 0},
    {"between the groups", ReferenceState::kGroup2, 1},
    {"inside the last record", ReferenceState::kParams - 40, 1},
    {"before the parameter block", ReferenceState::kParams, 2},
    {"inside the parameter block", ReferenceState::kParams + 8 * kMasterPan + 3, 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.where);
    // Start from other assignments and parameter values each time.
    Assign(plug, kMasterDetune, Slot(kModSrcEnv1, true, 0, 0, 0, 0.5, 1.0, 0.5));
    for (int i = 0; i < kNumParams; ++i)
      plug.GetParam(i)->SetToDefault();
    iplug::IByteChunk cut = full;
    cut.Resize(c.size);

    EXPECT_EQ(Load(cut), -1);
    const auto groups = LiveGroups(plug);
    const std::vector<GroupFields> expected(bothGroups.begin(), bothGroups.begin() + static_cast<long>(c.groupsLeft));
    EXPECT_EQ(groups, expected);

    // Values before the cut are applied; where the block is missing nothing is read.
    const bool inBlock = c.size > ReferenceState::kParams;
    EXPECT_EQ(plug.GetParam(kMasterVol)->Value(), inBlock ? plug.GetParam(kMasterVol)->GetMax()
                                                          : plug.GetParam(kMasterVol)->GetDefault());
    if (inBlock)
    {
      EXPECT_EQ(plug.GetParam(kMasterDetune)->Value(), plug.GetParam(kMasterDetune)->GetDefault());
    }
  }
}

TEST_F(StateChunk, GroupCountOfZeroOrLessReadsTheParametersAfterIt)
{
  // A group count of zero or below, down to the smallest int32, reads no groups. The reader goes
  // on to the parameter block and still clears the old slot.
  for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()})
  {
    Assign(plug, kMasterVol, Slot(kModSrcEnv1, true, 0, 0, 0, 0.5, 1.0, 0.5));
    const iplug::IByteChunk chunk =
      ChunkWriter().Name("").Header(count).Params([&](int i) { return plug.GetParam(i)->GetMin(); }).chunk;
    EXPECT_EQ(Load(chunk), chunk.Size()) << count;
    EXPECT_TRUE(LiveGroups(plug).empty());
    EXPECT_EQ(plug.GetParam(kMasterPan)->Value(), plug.GetParam(kMasterPan)->GetMin());
  }
}

// A preset may hold a group whose slots were all removed: it is passed over.
TEST_F(StateChunk, GroupWithoutRecordsIsSkipped)
{
  const SlotFields good = Slot(kModSrcNote, true, 0, 0, 0, 0.5, 0.9, 0.5);
  ChunkWriter w;
  // The empty group on master pan is passed over, and the next group is still read.
  w.Name("").Header(2).Group(kMasterPan, 1, 0).Group(kMasterVol, 1, 1).Record(good).Params([](int) { return 0.0; });
  EXPECT_EQ(Load(w.chunk), w.chunk.Size());
  const auto groups = LiveGroups(plug);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].paramIndex, kMasterVol);
}

TEST_F(StateChunk, BadRecordCountEndsTheRead)
{
  const SlotFields good = Slot(kModSrcNote, true, 0, 0, 0, 0.5, 0.9, 0.5);
  // A negative count, or one longer than the bytes left, stops the read with -1, keeping only the
  // group before it.
  for (int32_t count : {-5, 1000, std::numeric_limits<int32_t>::max()})
  {
    SCOPED_TRACE(count);
    ChunkWriter w;
    w.Name("").Header(3).Group(kMasterVol, 1, 1).Record(good).Group(kMasterPan, 1, count);
    // Room for a few records after the bad count, still far fewer than 1000.
    w.Record(good).Record(good).Group(kMasterPitch, 1, 1).Record(good).Params([](int) { return 0.0; });
    EXPECT_EQ(Load(w.chunk), -1);
    const auto groups = LiveGroups(plug);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].paramIndex, kMasterVol);
  }
}

TEST_F(StateChunk, ValuesOutOfRangeAreMadeSafe)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const SlotFields good = Slot(kModSrcNote, true, 0, 0, 10, 0.5, 0.9, 0.5);
  // The test expects these mappings: scale mode 7 and -1 both become relative, and curve types -3
  // and 2 both become power. Value 500 is clamped to 127 and -4 to 0. For the amounts, NaN becomes
  // 0.5, infinity 1.0, −infinity 0.0, -1e300 0.0 and 2.0 1.0, while a NaN curve becomes 0.5.
  SlotFields wild = Slot(kModSrcLFO2, true, 7, -3, 500, nan, inf, -inf);
  SlotFields alsoWild = Slot(kModSrcEnv1, true, -1, 2, -4, -1e300, 2.0, nan);

  const iplug::IByteChunk chunk = ChunkWriter()
                                    .Name(std::string(kNameBytes, 'n')) // no terminator
                                    .Header(6, /*version*/ 99999, /*reserved*/ 12345)
                                    .Group(-1, 1, 1).Record(good)            // no such parameter
                                    .Group(kNumParams, 1, 1).Record(good)    // no such parameter
                                    .Group(kMasterVol, 7, 3)                 // any non-zero byte is on
                                    .Record(Slot(kNumModSources, true, 0, 0, 0, 0.5, 1.0, 0.5))
                                    .Record(wild)
                                    .Record(Slot(-1, true, 0, 0, 0, 0.5, 1.0, 0.5))
                                    .Group(kMasterPan, 1, 1).Record(alsoWild)
                                    .Group(kMasterPitch, 1, 1).Record(Slot(99, true, 0, 0, 0, 0.5, 1.0, 0.5))
                                    .Group(kMasterTune, 1, 6).Record(good).Record(good).Record(good)
                                    .Record(good).Record(good).Record(good)
                                    .Params([nan](int) { return nan; })
                                    .chunk;
  EXPECT_EQ(Load(chunk), chunk.Size());
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);

  const auto groups = LiveGroups(plug);
  // Groups on -1 and kNumParams are dropped. The master pitch group vanishes because its only
  // source, 99, is unknown.
  ASSERT_EQ(groups.size(), 3u) << "groups of unknown parameters and groups left without a slot are dropped";

  EXPECT_EQ(groups[0].paramIndex, kMasterVol);
  EXPECT_TRUE(groups[0].active);
  // Sources kNumModSources and -1 are dropped, leaving only the wild slot.
  ASSERT_EQ(groups[0].slots.size(), 1u) << "slots of unknown sources are dropped";
  const SlotFields expectedWild = {0, kModSrcLFO2, true, kModScaleRelative, 127, 0.5, 1.0, 0.0, kModCurvePower};
  EXPECT_EQ(groups[0].slots[0], expectedWild);

  EXPECT_EQ(groups[1].paramIndex, kMasterPan);
  const SlotFields expectedAlsoWild = {0, kModSrcEnv1, true, kModScaleRelative, 0, 0.0, 1.0, 0.5, kModCurvePower};
  EXPECT_EQ(groups[1].slots[0], expectedAlsoWild);

  EXPECT_EQ(groups[2].paramIndex, kMasterTune);
  EXPECT_EQ(groups[2].slots.size(), 4u) << "a parameter holds at most four slots";

  // NaN parameter values fall back to the defaults, and the sound stays finite.
  EXPECT_EQ(plug.GetParam(kMasterVol)->Value(), plug.GetParam(kMasterVol)->GetDefault());
  // A note played through the sanitized state must give finite samples and a peak above zero.
  const auto audio = player.Render(4096, {{0, OrvoPlayer::NoteOn(60)}});
  for (size_t i = 0; i < audio.Size(); ++i)
    ASSERT_TRUE(std::isfinite(audio.left[i]) && std::isfinite(audio.right[i])) << "sample " << i;
  EXPECT_GT(OrvoPlayer::Peak(audio.left), 0.0);
}

TEST_F(StateChunk, RepeatedGroupsOfOneParameterShareItsFourSlots)
{
  // Both groups target master volume and merge into one.
  const iplug::IByteChunk chunk = ChunkWriter()
                                    .Name("")
                                    .Header(2)
                                    .Group(kMasterVol, 0, 3)
                                    .Record(Slot(kModSrcEnv1, true, 0, 0, 1, 0.5, 1.0, 0.5))
                                    .Record(Slot(kModSrcEnv2, true, 0, 0, 2, 0.5, 1.0, 0.5))
                                    .Record(Slot(kModSrcLFO1, true, 0, 0, 3, 0.5, 1.0, 0.5))
                                    .Group(kMasterVol, 1, 2)
                                    .Record(Slot(kModSrcLFO2, true, 0, 0, 4, 0.5, 1.0, 0.5))
                                    .Record(Slot(kModSrcNote, true, 0, 0, 5, 0.5, 1.0, 0.5))
                                    .Params([&](int i) { return plug.GetParam(i)->Value(); })
                                    .chunk;
  EXPECT_EQ(Load(chunk), chunk.Size());
  const auto groups = LiveGroups(plug);
  ASSERT_EQ(groups.size(), 1u);
  // The merged group keeps the first group's active byte, 0, even though the second group says 1.
  EXPECT_FALSE(groups[0].active) << "the first group's switch holds";
  // Three slots plus two meet the limit of four, so the Note slot is dropped. Keys run 0 to 3 in
  // read order, making slot 3 the LFO 2 slot.
  ASSERT_EQ(groups[0].slots.size(), 4u);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(groups[0].slots[static_cast<size_t>(k)].key, k);
  EXPECT_EQ(groups[0].slots[3].source, kModSrcLFO2);
}

} // namespace
