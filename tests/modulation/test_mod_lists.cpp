#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ModFixture.h"

namespace {

class ModLists : public ModFixture
{
protected:
  static constexpr int kP = kFilter1Freq;

  void AssignSources(std::initializer_list<EModSource> sources)
  {
    for (EModSource s : sources)
      Assign(kP, s, kModScaleRelative, 0.5, 0.5);
  }
};

TEST_F(ModLists, KeysAfterDeletions)
{
  AssignSources({kModSrcEnv1, kModSrcEnv2, kModSrcLFO1});
  EXPECT_EQ(Keys(kP), (std::vector<int>{0, 1, 2}));

  mm.UnnassignMod(kP, 1);
  mm.UnnassignMod(kP, 2);
  // The last slot, though marked deleted, still gives the next key.
  AssignSources({kModSrcNote});
  EXPECT_EQ(Keys(kP), (std::vector<int>{0, 3}));
  BlockStart();
  EXPECT_EQ(Keys(kP), (std::vector<int>{0, 3}));
  AssignSources({kModSrcVelocity});
  EXPECT_EQ(Keys(kP), (std::vector<int>{0, 3, 4}));
  EXPECT_EQ(Sources(kP), (std::vector<EModSource>{kModSrcEnv1, kModSrcNote, kModSrcVelocity}));

  mm.UnnassignMod(kP, 9); // unknown key: nothing
  mm.UnnassignMod(kP, 3);
  mm.UnnassignMod(kP, 3); // twice: counted once
  EXPECT_EQ(mm.GetModAssigned(kP)->GetSizeModList(), 2);
}

TEST_F(ModLists, LiftUpMovesOneSlotEarlier)
{
  AssignSources({kModSrcEnv1, kModSrcEnv2, kModSrcLFO1});
  mm.LiftUpMod(kP, 1);
  // Until the next block the list holds the copy and the marked original.
  EXPECT_EQ(mm.GetModAssigned(kP)->GetSizeModListAll(), 4);
  EXPECT_EQ(Keys(kP), (std::vector<int>{0, 1, 3}));
  BlockStart();
  EXPECT_EQ(Keys(kP), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(Sources(kP), (std::vector<EModSource>{kModSrcEnv2, kModSrcEnv1, kModSrcLFO1}));
  EXPECT_EQ(mm.GetModAssigned(kP)->GetSizeModListAll(), 3);

  // The first slot, and keys that are not there, stay put.
  mm.LiftUpMod(kP, 0);
  mm.LiftUpMod(kP, 2);
  BlockStart();
  EXPECT_EQ(Sources(kP), (std::vector<EModSource>{kModSrcEnv2, kModSrcEnv1, kModSrcLFO1}));

  // Lifting past a slot marked deleted moves the slot among the visible ones.
  mm.UnnassignMod(kP, 1);
  mm.LiftUpMod(kP, 3);
  BlockStart();
  EXPECT_EQ(Sources(kP), (std::vector<EModSource>{kModSrcLFO1, kModSrcEnv2}));
}

TEST_F(ModLists, CopyKeepsTheSettingsAndAmounts)
{
  SetNormalized(kP, 0.25);
  AssignSources({kModSrcEnv1});
  mm.AssignMod(kP, true, kModSrcCutoff, true, kModScaleAbsolute, 77, 0.1, 0.9, 0.3, kModCurveSigmoid);
  mm.LiftUpMod(kP, 1);
  SMod* first = nullptr;
  mm.ForEachMod(kP, [&](SMod& m) {
    if (!first)
      first = &m;
  });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->source, kModSrcCutoff);
  EXPECT_EQ(first->scaleMode, kModScaleAbsolute);
  EXPECT_EQ(first->value, 77);
  EXPECT_DOUBLE_EQ(first->range, 0.8);
  EXPECT_DOUBLE_EQ(first->rangeMin, 0.1);
  EXPECT_EQ(first->curveType, kModCurveSigmoid);
  EXPECT_EQ(first->exponent, SMod(0, kModSrcNote, true, kModScaleRelative, 0, 0, 0, 0.3, kModCurvePower).exponent);
  EXPECT_TRUE(first->enabled);
}

TEST_F(ModLists, SizesCountMarkedSlotsUntilTheNextBlock)
{
  AssignSources({kModSrcEnv1, kModSrcEnv2, kModSrcLFO1, kModSrcLFO2});
  Assign(kOsc1Pan, kModSrcNote, kModScaleRelative, 0.5, 0.5);
  SModAssigned* group = mm.GetModAssigned(kP);
  EXPECT_EQ(mm.GetSizeModAssigned(), 2);

  mm.UnnassignMod(kP, 2);
  EXPECT_EQ(group->GetSizeModList(), 3);    // what the state stores
  EXPECT_EQ(group->GetSizeModListAll(), 4); // what the editor's limit of four counts
  BlockStart();
  EXPECT_EQ(group->GetSizeModListAll(), 3);

  // Removing every slot removes the group from the count at once, from the list at
  // the next block.
  mm.UnnassignMod(kOsc1Pan, 0);
  EXPECT_EQ(mm.GetSizeModAssigned(), 1);
  EXPECT_NE(mm.GetModAssigned(kOsc1Pan), nullptr);
  BlockStart();
  EXPECT_EQ(mm.GetModAssigned(kOsc1Pan), nullptr);
}

// The audio thread never waits for a writer: while one holds the edit lock, unlinking
// is postponed to a later block.
TEST_F(ModLists, DeletionWaitsForTheWriter)
{
  AssignSources({kModSrcEnv1, kModSrcEnv2});
  BlockStart();
  mm.UnnassignMod(kP, 0);
  mm.ProcessUpdateUsingFlag();
  {
    auto lock = mm.LockEdits();
    std::thread audio([&] { mm.ProcessModDelete(); });
    audio.join();
    EXPECT_EQ(mm.GetModAssigned(kP)->GetSizeModListAll(), 2);
  }
  EXPECT_FALSE(mm.usingFlagDirty);
  mm.ProcessModDelete();
  EXPECT_EQ(mm.GetModAssigned(kP)->GetSizeModListAll(), 1);
  EXPECT_TRUE(mm.usingFlagDirty); // raised by the removal, for the usage update
}

// The state restore: mark everything, then rebuild; the walk sees only the new groups,
// in the order they were added, while the old ones wait for the next block.
TEST_F(ModLists, RebuildAfterDelFlagModAll)
{
  Assign(kMasterPan, kModSrcNote, kModScaleRelative, 0.5, 0.5);
  Assign(kP, kModSrcEnv1, kModScaleRelative, 0.5, 0.5);
  mm.DelFlagModAll();
  EXPECT_EQ(mm.GetSizeModAssigned(), 0);
  EXPECT_EQ(mm.GetModAssigned(kP), nullptr);

  mm.AssignMod(kP, false, kModSrcLFO2, true, kModScaleAbsolute, 5, 0.5, 1.0, 0.5, kModCurvePower, false);
  mm.AssignMod(kP, true, kModSrcLFO1, true, kModScaleAbsolute, 6, 0.5, 1.0, 0.5, kModCurvePower, false);
  mm.AssignMod(kMasterPan, true, kModSrcCtrl2, true, kModScaleAbsolute, 7, 0.5, 1.0, 0.5, kModCurvePower, false);
  BlockStart();

  std::vector<std::string> seen;
  mm.ForEachGroup([&](SModAssigned& g) {
    std::string line = std::to_string(g.paramIndex) + (g.active ? " on:" : " off:");
    mm.ForEachMod(g.paramIndex, [&](SMod& m) {
      line += ' ';
      line += std::to_string(m.key);
      line += '/';
      line += GetModSourceLabel(m.source);
    });
    seen.push_back(line);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(kP) + " off: 0/LFO2 1/LFO1",
                                            std::to_string(kMasterPan) + " on: 0/Ctrl2"}));
  EXPECT_EQ(mm.GetSizeModAssigned(), 2);
}

/** A parameter set that records the host notifications. */
class RecordingPlug : public iplug::IEditorDelegate
{
public:
  RecordingPlug()
  : IEditorDelegate(kNumParams)
  {
    for (int i = 0; i < kNumParams; ++i)
      GetParam(i)->InitDouble("p", 0.5, 0.0, 1.0, 0.01);
  }
  void BeginInformHostOfParamChangeFromUI(int idx) override { calls.push_back("begin " + std::to_string(idx)); }
  void EndInformHostOfParamChangeFromUI(int idx) override { calls.push_back("end " + std::to_string(idx)); }

  std::vector<std::string> calls;
};

TEST(ModHostEdits, StructuralEditsAreBracketedForTheHost)
{
  RecordingPlug plug;
  SEngineContext ctx{static_cast<iplug::IEditorDelegate&>(plug)};
  CModManager& mm = *ctx.modManager;
  const std::vector<std::string> pair = {"begin 8", "end 8"};
  const auto take = [&] {
    std::vector<std::string> calls;
    calls.swap(plug.calls);
    return calls;
  };

  mm.LiftUpMod(8, 0); // no group: no edit
  EXPECT_TRUE(take().empty());
  mm.UnnassignMod(8, 0); // told in every case
  EXPECT_EQ(take(), pair);
  mm.AssignMod(8, true, kModSrcNote, true, kModScaleRelative, 0, 0.5, 0.5, 0.5, kModCurvePower);
  EXPECT_EQ(take(), pair);
  mm.AssignMod(8, true, kModSrcNote, true, kModScaleRelative, 0, 0.5, 0.5, 0.5, kModCurvePower, false);
  EXPECT_TRUE(take().empty());
  mm.LiftUpMod(8, 7); // a group but no such key
  EXPECT_EQ(take(), pair);
  mm.LiftUpMod(8, 1);
  EXPECT_EQ(take(), pair);
  mm.UnnassignMod(8, 1);
  EXPECT_EQ(take(), pair);
  // Indices the host does not know are never reported.
  mm.UnnassignMod(kNumParams, 0);
  mm.AssignMod(-2, true, kModSrcNote, true, kModScaleRelative, 0, 0.5, 0.5, 0.5, kModCurvePower);
  EXPECT_TRUE(take().empty());
}

} // namespace
