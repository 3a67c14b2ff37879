#include <gtest/gtest.h>

#include <cmath>

#include "ModFixture.h"

namespace {

class ModApply : public ModFixture
{
protected:
  // MasterVol: linear 0..1, so the normalised value is the value itself.
  static constexpr int kP = kMasterVol;
  static constexpr EModSource kSrc = kModSrcModWheel; // applies without a module switch

  double At(double source, double v)
  {
    mm.sourceValue[kSrc] = source;
    return Apply(kP, v);
  }
};

TEST_F(ModApply, SingleSlotCases)
{
  struct Case
  {
    const char* what;
    EModScaleMode mode;
    double l, r, curve;
    EModCurveType type;
    double param, source, expected;
  };
  const Case cases[] = {
    {"new relative slot changes nothing", kModScaleRelative, 0.5, 0.5, 0.5, kModCurvePower, 0.25, 0.9, 0.25},
    {"new absolute slot changes nothing", kModScaleAbsolute, 0.5, 0.5, 0.8, kModCurveSigmoid, 0.25, 0.3, 0.25},
    {"relative full amount reaches the maximum", kModScaleRelative, 0.5, 1.0, 0.5, kModCurvePower, 0.25, 1.0, 1.0},
    {"relative half way", kModScaleRelative, 0.5, 1.0, 0.5, kModCurvePower, 0.25, 0.5, 0.625},
    {"relative at source 0 keeps L", kModScaleRelative, 0.5, 1.0, 0.5, kModCurvePower, 0.25, 0.0, 0.25},
    {"relative on a subnormal value stays finite", kModScaleRelative, 0.5, 1.0, 0.5, kModCurvePower, 8e-320, 1.0, 0.0},
    {"relative negative halves", kModScaleRelative, 0.25, 0.5, 0.5, kModCurvePower, 0.6, 0.0, 0.3},
    {"absolute clamps at 1", kModScaleAbsolute, 0.5, 1.0, 0.5, kModCurvePower, 0.8, 1.0, 1.0},
    {"absolute clamps at 0", kModScaleAbsolute, 0.0, 1.0, 0.5, kModCurvePower, 0.8, 0.0, 0.0},
    {"absolute inside the range", kModScaleAbsolute, 0.0, 1.0, 0.5, kModCurvePower, 0.5, 0.6, 0.7},
    {"inverted absolute at source 0", kModScaleAbsolute, 0.75, 0.25, 0.5, kModCurvePower, 0.5, 0.0, 1.0},
    {"inverted absolute at source 1", kModScaleAbsolute, 0.75, 0.25, 0.5, kModCurvePower, 0.5, 1.0, 0.0},
    {"straight power curve", kModScaleAbsolute, 0.25, 0.75, 0.5, kModCurvePower, 0.5, 0.3, 0.3},
    {"straight sigmoid curve", kModScaleAbsolute, 0.25, 0.75, 0.5, kModCurveSigmoid, 0.5, 0.3, 0.3},
    {"straight sigmoid above the middle", kModScaleAbsolute, 0.25, 0.75, 0.5, kModCurveSigmoid, 0.5, 0.7, 0.7},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    SetNormalized(kP, c.param);
    Assign(kP, kSrc, c.mode, c.l, c.r, c.curve, c.type);
    BlockStart();
    EXPECT_NEAR(At(c.source, c.param), c.expected, 1e-12);
    mm.DelFlagModAll();
    BlockStart();
    EXPECT_EQ(mm.GetModAssigned(kP), nullptr);
  }
}

// An inverted slot runs its curve over the inverted source: amounts (a, b) at source s
// give what (b, a) gives at 1 - s, for any curve.
TEST_F(ModApply, InvertedSlotMirrorsTheCurvedSlot)
{
  SetNormalized(kP, 0.5);
  for (EModCurveType type : {kModCurvePower, kModCurveSigmoid})
  {
    for (EModScaleMode mode : {kModScaleAbsolute, kModScaleRelative})
    {
      Assign(kP, kSrc, mode, 0.9, 0.2, 0.8, type);
      BlockStart();
      const double inverted[] = {At(0.1, 0.5), At(0.35, 0.5), At(0.8, 0.5)};
      mm.DelFlagModAll();
      Assign(kP, kSrc, mode, 0.2, 0.9, 0.8, type);
      BlockStart();
      EXPECT_NEAR(inverted[0], At(0.9, 0.5), 1e-12);
      EXPECT_NEAR(inverted[1], At(0.65, 0.5), 1e-12);
      EXPECT_NEAR(inverted[2], At(0.2, 0.5), 1e-12);
      EXPECT_GT(inverted[0], inverted[2]); // falls as the source rises
      mm.DelFlagModAll();
      BlockStart();
    }
  }
}

TEST_F(ModApply, SlotsApplyInListOrder)
{
  SetNormalized(kP, 0.25);
  mm.sourceValue[kModSrcBreath] = 1.0;
  mm.sourceValue[kModSrcFoot] = 1.0;
  // Relative R 0.75 at 0.25 scales by 2.5 at source 1; absolute R 0.6 adds 0.2.
  Assign(kP, kModSrcBreath, kModScaleRelative, 0.5, 0.75);
  Assign(kP, kModSrcFoot, kModScaleAbsolute, 0.5, 0.6);
  BlockStart();
  EXPECT_NEAR(Apply(kP, 0.25), 0.25 * 2.5 + 0.2, 1e-12);

  mm.LiftUpMod(kP, 1);
  BlockStart();
  EXPECT_EQ(Sources(kP), (std::vector<EModSource>{kModSrcFoot, kModSrcBreath}));
  EXPECT_NEAR(Apply(kP, 0.25), (0.25 + 0.2) * 2.5, 1e-12);
}

TEST_F(ModApply, InactiveGroupsAndDisabledSlotsAreSkipped)
{
  SetNormalized(kP, 0.5);
  mm.sourceValue[kModSrcBreath] = 1.0;
  mm.sourceValue[kModSrcFoot] = 1.0;
  mm.AssignMod(kP, false, kModSrcBreath, true, kModScaleAbsolute, 0, 0.5, 0.6, 0.5, kModCurvePower);
  BlockStart();
  EXPECT_FALSE(mm.paramsInfo[kP].inUse);
  EXPECT_TRUE(std::isnan(Apply(kP, 0.5)));

  SModAssigned* group = mm.GetModAssigned(kP);
  ASSERT_NE(group, nullptr);
  group->active = true;
  mm.usingFlagDirty = true;
  BlockStart();
  EXPECT_NEAR(Apply(kP, 0.5), 0.7, 1e-12);

  // A disabled slot is skipped; the group is still in use through its other slot.
  mm.AssignMod(kP, true, kModSrcFoot, false, kModScaleAbsolute, 0, 0.5, 1.0, 0.5, kModCurvePower);
  BlockStart();
  EXPECT_NEAR(Apply(kP, 0.5), 0.7, 1e-12);
  mm.ForEachMod(kP, [](SMod& m) { m.UpdateParam(kModParamEnabled, m.key == 1 ? 1.0 : 0.0, 0.5); });
  mm.usingFlagDirty = true;
  BlockStart();
  EXPECT_TRUE(mm.paramsInfo[kP].inUse);
  EXPECT_NEAR(Apply(kP, 0.5), 1.0, 1e-12);

  // Switching the group off takes effect before the next block.
  group->active = false;
  EXPECT_TRUE(std::isnan(Apply(kP, 0.5)));
}

TEST_F(ModApply, SourcesOfSwitchedOffModulesAreSkipped)
{
  SetNormalized(kP, 0.5);
  mm.sourceValue[kModSrcEnv1] = 1.0;
  mm.sourceValue[kModSrcBreath] = 1.0;
  Assign(kP, kModSrcEnv1, kModScaleAbsolute, 0.5, 0.6);   // +0.2 at 1
  Assign(kP, kModSrcBreath, kModScaleAbsolute, 0.5, 0.55); // +0.1 at 1
  BlockStart();
  EXPECT_TRUE(mm.GetModUsedFlag(kModSrcEnv1));
  EXPECT_EQ(mm.envUsed, 1);
  EXPECT_NEAR(Apply(kP, 0.5), 0.8, 1e-12);

  Param(kEnv1Enable).Set(0.0);
  mm.usingFlagDirty = true; // what the change dispatch does for an Enable switch
  BlockStart();
  EXPECT_FALSE(mm.GetModUsedFlag(kModSrcEnv1));
  EXPECT_EQ(mm.envUsed, 0);
  EXPECT_TRUE(mm.paramsInfo[kP].inUse);
  EXPECT_NEAR(Apply(kP, 0.5), 0.6, 1e-12);

  Param(kEnv1Enable).Set(1.0);
  mm.usingFlagDirty = true;
  BlockStart();
  EXPECT_NEAR(Apply(kP, 0.5), 0.8, 1e-12);
}

TEST_F(ModApply, UsageFlagsFollowTheSlots)
{
  EXPECT_TRUE(mm.GetModUsedFlag(kModSrcNote)); // no switch of its own
  EXPECT_TRUE(mm.GetModUsedFlag(kModSrcMPEGlide));
  EXPECT_FALSE(mm.GetModUsedFlag(kModSrcCtrl3));
  EXPECT_FALSE(mm.GetModUsedFlag(kModSrcLFO2));
  EXPECT_FALSE(mm.GetModUsedFlag(kNumModSources));

  Param(kLFO2Enable).Set(1.0);
  Param(kDrift1Enable).Set(1.0);
  Assign(kOsc2Offset, kModSrcCtrl3, kModScaleAbsolute, 0.5, 1.0);
  Assign(kEnv1Sustain, kModSrcLFO2, kModScaleAbsolute, 0.5, 1.0);
  Assign(kLFO2Noise, kModSrcDrift1, kModScaleAbsolute, 0.5, 1.0);
  Assign(kFilter2Q, kModSrcNote, kModScaleAbsolute, 0.5, 1.0);
  Assign(kLFO1Offset, kModSrcNote, kModScaleAbsolute, 0.5, 1.0); // not assignable: never in use
  Assign(kCtrl1, kModSrcNote, kModScaleAbsolute, 0.5, 1.0);      // assignable only: never in use
  BlockStart();
  EXPECT_TRUE(mm.ctrlUsed[2]);
  EXPECT_TRUE(mm.GetModUsedFlag(kModSrcCtrl3));
  EXPECT_EQ(mm.lfoUsed, 2);
  EXPECT_EQ(mm.driftUsed, 1);
  EXPECT_EQ(mm.oscPlotMod, 2);
  EXPECT_EQ(mm.envPlotMod, 1);
  EXPECT_EQ(mm.lfoPlotMod, 2);
  EXPECT_EQ(mm.filterPlotMod, 2);
  EXPECT_FALSE(mm.paramsInfo[kLFO1Offset].inUse);
  EXPECT_FALSE(mm.paramsInfo[kCtrl1].inUse);
  EXPECT_TRUE(std::isnan(Apply(kCtrl1, 0.5)));

  // The source flags follow the removal; the plot flags are only ever set.
  mm.DelFlagModAll();
  BlockStart();
  EXPECT_FALSE(mm.GetModUsedFlag(kModSrcCtrl3));
  EXPECT_EQ(mm.lfoUsed, 0);
  EXPECT_FALSE(mm.paramsInfo[kOsc2Offset].inUse);
  EXPECT_EQ(mm.oscPlotMod, 2);
  EXPECT_EQ(mm.filterPlotMod, 2);
}

// Relative amounts depend on the parameter's value: a change marks them dirty and the
// next block recomputes them.
TEST_F(ModApply, RelativeAmountsFollowTheParameter)
{
  SetNormalized(kP, 0.25);
  Assign(kP, kSrc, kModScaleRelative, 0.5, 1.0);
  BlockStart();
  EXPECT_NEAR(At(1.0, 0.25), 1.0, 1e-12);

  SetNormalized(kP, 0.5);
  EXPECT_NEAR(At(1.0, 0.5), 2.0, 1e-12); // still scaled for 0.25
  mm.amountDirty = true;
  BlockStart();
  EXPECT_NEAR(At(1.0, 0.5), 1.0, 1e-12);

  mm.CalcModAmountLR(kP); // what the editor calls: same result without a block
  EXPECT_NEAR(At(1.0, 0.5), 1.0, 1e-12);
}

// A slot added to a group already in use is applied before any recomputation: it must
// arrive with its effective amounts, not with zeros (which would silence the value).
TEST_F(ModApply, NewSlotInAGroupInUseArrivesComplete)
{
  SetNormalized(kP, 0.5);
  Assign(kP, kSrc, kModScaleRelative, 0.5, 0.5);
  BlockStart();
  Assign(kP, kModSrcBreath, kModScaleRelative, 0.5, 0.5);
  EXPECT_NEAR(At(0.3, 0.5), 0.5, 1e-12);
}

TEST_F(ModApply, IndicesAndSourcesOutOfRangeAreHarmless)
{
  for (int idx : {-1, static_cast<int>(kNumParams), 1 << 20, std::numeric_limits<int>::min()})
  {
    double v = 0.4;
    EXPECT_FALSE(mm.ApplyMod(idx, v));
    EXPECT_EQ(v, 0.4);
    mm.AssignMod(idx, true, kModSrcNote, true, kModScaleAbsolute, 0, 0.5, 1.0, 0.5, kModCurvePower);
    mm.UnnassignMod(idx, 0);
    mm.LiftUpMod(idx, 0);
    mm.CalcModAmountLR(idx);
    EXPECT_EQ(mm.GetModAssigned(idx), nullptr);
  }
  EXPECT_EQ(mm.GetSizeModAssigned(), 0);

  // A slot with a source out of range (a damaged preset) is skipped, not read.
  SetNormalized(kP, 0.5);
  mm.sourceValue[kModSrcBreath] = 1.0;
  Assign(kP, static_cast<EModSource>(40), kModScaleAbsolute, 0.5, 1.0);
  Assign(kP, static_cast<EModSource>(-7), kModScaleAbsolute, 0.5, 1.0);
  Assign(kP, kModSrcBreath, kModScaleAbsolute, 0.5, 0.6);
  BlockStart();
  EXPECT_NEAR(Apply(kP, 0.5), 0.7, 1e-12);
}

// The slots a block start takes are what the block applies; a group that replaces
// them before the next block start (a state load) applies at once all the same, and
// so does a group with more slots than the block start takes.
TEST_F(ModApply, GroupsReplacedOrLongerThanTheBlockStartTakesStillApply)
{
  SetNormalized(kP, 0.5);
  Assign(kP, kSrc, kModScaleAbsolute, 0.5, 0.6);
  BlockStart();
  EXPECT_NEAR(At(1.0, 0.5), 0.7, 1e-12);

  mm.DelFlagModAll();
  Assign(kP, kSrc, kModScaleAbsolute, 0.5, 0.7);
  EXPECT_NEAR(At(1.0, 0.5), 0.9, 1e-12);

  mm.DelFlagModAll();
  BlockStart();
  for (int k = 0; k < 12; ++k)
    Assign(kP, kSrc, kModScaleAbsolute, 0.5, 0.52);
  BlockStart();
  EXPECT_NEAR(At(1.0, 0.3), 0.78, 1e-12);
}

} // namespace
