/*
 * Checks the modulation model's free functions and slot type without a manager: source names and
 * availability, which parameters may be modulated, the two curve shapes, a slot's construction and
 * effective amounts, and how UpdateParam maps normalised edits onto each setting. Only the
 * assignability test builds a full plugin, so its kinds table is compared with the real parameter
 * types rather than with a copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "ModFixture.h"

using iplug::IParam;

TEST(ModSources, MenuTextsLabelsAndAvailability)
{
  struct Case
  {
    EModSource source;
    const char* menu;
    const char* label;
    bool implemented;
  };
  // Each source is checked for menu text, short label and availability; the two out-of-range
  // entries must give empty strings and false instead of reading past the tables.
  const Case cases[] = {
    {kModSrcEnv1, "Env1", "Env1", true},
    {kModSrcDrift2, "Drift2", "Drift2", true},
    {kModSrcVelocity, "Velocity", "Velocity", true},
    {kModSrcReleaseVelocity, "ReleaseVelocity(not yet)", "ReleaseVel.", false},
    {kModSrcPolyAfterTouch, "PolyAfterTouch(not yet)", "PolyAfterT.", false},
    {kModSrcCtrl1, "Ctrl1", "Ctrl1", true},
    {kModSrcCtrl8, "Ctrl8", "Ctrl8", true},
    {kModSrcPitchBend, "PitchBend", "PitchBend", true},
    {kModSrcModWheel, "ModWheel(CC01)", "ModWheel", true},
    {kModSrcCutoff, "Cutoff(CC74)", "Cutoff", true},
    {kModSrcMPEGlide, "MPE-Glide(PitchBend)(not yet)", "MPE-Glide", false},
    {kModSrcMPEPress, "MPE-Press(AfterTouch)(not yet)", "MPE-Press", false},
    {static_cast<EModSource>(-1), "", "", false},
    {kNumModSources, "", "", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.source);
    EXPECT_STREQ(GetModSourceMenuText(c.source), c.menu);
    EXPECT_STREQ(GetModSourceLabel(c.source), c.label);
    EXPECT_EQ(IsModSourceImplemented(c.source), c.implemented);
  }
  // These positions are pinned because UpdateParam maps a normalised source through the count: 0.5
  // × 28 gives 14 below.
  EXPECT_EQ(kNumModSources, 28);
  EXPECT_EQ(kModSrcCtrl1, 10);
  EXPECT_EQ(kModSrcPitchBend, 18);
}

// The kinds table is written by index; checking it against the real parameters
// catches an index that slipped: only continuous parameters may be modulated.
TEST(ModAssignable, KindsAgreeWithTheParameterTable)
{
  Orvo plug{iplug::InstanceInfo{}};
  // Indexed by kind, so each of the three kinds must convert to 0, 1 or 2.
  int counts[3] = {};
  for (int i = 0; i < kNumParams; ++i)
  {
    SCOPED_TRACE(plug.GetParam(i)->GetName());
    const EModAssignable kind = GetModAssignable(i);
    ++counts[kind];
    if (kind == kModModulatable)
    {
      EXPECT_EQ(plug.GetParam(i)->Type(), IParam::kTypeDouble);
    }
    else if (plug.GetParam(i)->Type() == IParam::kTypeDouble)
    {
      // The only continuous parameters left out of modulation are the eight controller values and
      // the two LFO offsets.
      EXPECT_TRUE((i >= kCtrl1 && i <= kCtrl8) || i == kLFO1Offset || i == kLFO2Offset);
    }
  }
  for (int i : {kInternalSampleRate, kRenderingSampleRate, kDCFilter, kOsc1SubEnable, kOsc2SubEnable,
                kLFO1Offset, kLFO2Offset, kFilter1Enable, kFilter2Enable})
    EXPECT_EQ(GetModAssignable(i), kModNotAssignable) << i;
  for (int i : {kPolyphony, kCtrl1, kCtrl8, kOsc1Enable, kOsc2FilterRoute, kEnv2Enable, kLFO1TempoSync,
                kDrift2PolyMode, kFilter2Cascade})
    EXPECT_EQ(GetModAssignable(i), kModAssignableOnly) << i;
  EXPECT_EQ(counts[kModNotAssignable], 9);
  // 7 global, 16 per oscillator, 8 per envelope, 6 per LFO, 2 per drift, 3 per filter.
  EXPECT_EQ(counts[kModModulatable], 7 + 2 * (16 + 8 + 6 + 2 + 3));
  EXPECT_EQ(GetModAssignable(-1), kModNotAssignable);
  EXPECT_EQ(GetModAssignable(kNumParams), kModNotAssignable);
}

TEST(ModCurve, PowerAndSigmoidShapes)
{
  struct Case
  {
    EModCurveType type;
    double k;
    double x;
    double expected;
  };
  // For power, k 2 at x 0.5 gives 1 − 0.5² = 0.75 and k −2 gives 0.5² = 0.25; the sigmoid pairs
  // mirror each other around 0.5, and k ±1 leaves x unchanged for both shapes.
  const Case cases[] = {
    {kModCurvePower, 1.0, 0.3, 0.3},
    {kModCurveSigmoid, 1.0, 0.3, 0.3},
    {kModCurveSigmoid, 1.0, 0.8, 0.8},
    {kModCurvePower, 2.0, 0.5, 0.75},   // 1 - (1 - x)^k: fast start
    {kModCurvePower, -2.0, 0.5, 0.25},  // x^-k: slow start
    {kModCurveSigmoid, 2.0, 0.25, 0.375},
    {kModCurveSigmoid, 2.0, 0.75, 0.625},
    {kModCurveSigmoid, -2.0, 0.25, 0.125},
    {kModCurveSigmoid, -2.0, 0.75, 0.875},
    {kModCurveSigmoid, 3.0, 0.5, 0.5},
    {kModCurveSigmoid, -3.0, 0.5, 0.5},
    {kModCurvePower, 128.0, 0.0, 0.0},
    {kModCurvePower, -128.0, 1.0, 1.0},
    {kModCurvePower, 3.0, -0.5, 0.0}, // outside 0..1: clipped, never a NaN from pow
    {kModCurveSigmoid, -3.0, 1.5, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SMod::Curve(c.x, c.k, c.type), c.expected, 1e-12)
      << "type " << c.type << " k " << c.k << " x " << c.x;
}

TEST(ModSlot, ConstructionKeepsSettingsAndTheStraightCurveIsExponentOne)
{
  // Curve 0.5 gives exponent 1 whatever the curve type, and the effective amounts stay zero until
  // CalcAmountLR runs.
  const SMod straight(3, kModSrcLFO2, true, kModScaleAbsolute, 64, 0.2, 0.9, 0.5, kModCurveSigmoid);
  EXPECT_EQ(straight.key, 3);
  EXPECT_EQ(straight.source, kModSrcLFO2);
  EXPECT_EQ(straight.value, 64);
  EXPECT_EQ(straight.exponent, 1.0);
  EXPECT_EQ(straight.range, 0.0);
  EXPECT_EQ(straight.rangeMin, 0.0);
  EXPECT_FALSE(straight.deleted);

  // Curve 0 gives the −128 bound that the extreme power cases above use.
  EXPECT_NEAR(SMod(0, kModSrcEnv1, true, kModScaleRelative, 0, 0.5, 0.5, 0.75, kModCurvePower).exponent,
              4.908893032, 1e-6);
  EXPECT_NEAR(SMod(0, kModSrcEnv1, true, kModScaleRelative, 0, 0.5, 0.5, 0.0, kModCurvePower).exponent,
              -128.0, 1e-9);
}

TEST(ModSlot, EffectiveAmounts)
{
  struct Case
  {
    EModScaleMode mode;
    double l, r, e;
    double range, rangeMin, rawRange, rawMin;
  };
  // First row worked: relative L 0.5 and R 1.0 at e 0.25 give raw range 0.5 and minimum 0.5; the
  // factor (1 − 0.25) / 0.25 = 3 makes the range 1.5. Absolute rows keep raw and effective amounts
  // equal.
  const Case cases[] = {
    // Relative: a positive offset is scaled by (1 - e) / e, a negative one kept.
    {kModScaleRelative, 0.5, 1.0, 0.25, 1.5, 0.5, 0.5, 0.5},
    {kModScaleRelative, 0.0, 1.0, 0.5, 1.0, 0.0, 1.0, 0.0},
    {kModScaleRelative, 1.0, 0.25, 0.8, -0.375, 0.25, -0.75, 0.25},
    {kModScaleRelative, 0.5, 1.0, 0.0, 0.0, 0.5, 0.5, 0.5}, // e 0 counts as 1
    {kModScaleAbsolute, 0.5, 1.0, 0.25, 0.5, 0.5, 0.5, 0.5},
    {kModScaleAbsolute, 0.9, 0.1, 0.25, -0.8, 0.1, -0.8, 0.1},
  };
  for (const Case& c : cases)
  {
    // The trace names the row, since several rows share the same mode.
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " L " << c.l << " R " << c.r << " e " << c.e);
    SMod m(0, kModSrcNote, true, c.mode, 0, c.l, c.r, 0.5, kModCurvePower);
    m.CalcAmountLR(c.e);
    EXPECT_NEAR(m.range, c.range, 1e-12);
    EXPECT_NEAR(m.rangeMin, c.rangeMin, 1e-12);
    EXPECT_NEAR(m.rawRange, c.rawRange, 1e-12);
    EXPECT_NEAR(m.rawMin, c.rawMin, 1e-12);
  }
}

TEST(ModSlot, UpdateParamAppliesEachSetting)
{
  SMod m(0, kModSrcEnv1, true, kModScaleRelative, 0, 0.5, 0.5, 0.5, kModCurvePower);
  // Enabled switches on at 0.5 and above, so 0.4 turns the slot off.
  m.UpdateParam(kModParamEnabled, 0.4, 0.25);
  EXPECT_FALSE(m.enabled);
  m.UpdateParam(kModParamEnabled, 0.5, 0.25);
  EXPECT_TRUE(m.enabled);
  m.UpdateParam(kModParamSource, 0.5, 0.25);
  EXPECT_EQ(m.source, 14);
  // 28 v would name a 29th source at v = 1; it stays on the last one.
  m.UpdateParam(kModParamSource, 1.0, 0.25);
  EXPECT_EQ(m.source, kModSrcMPEPress);
  m.UpdateParam(kModParamValue, 0.5, 0.25);
  EXPECT_EQ(m.value, 63);
  m.UpdateParam(kModParamCurve, 0.0, 0.25);
  EXPECT_EQ(m.curve, 0.0);
  EXPECT_NEAR(m.exponent, -128.0, 1e-9);
  // A curve type value of 0.7 selects the sigmoid, the second of the two types.
  m.UpdateParam(kModParamCurveType, 0.7, 0.25);
  EXPECT_EQ(m.curveType, kModCurveSigmoid);

  // Amount edits take effect at once, for the parameter value given.
  m.UpdateParam(kModParamAmountR, 1.0, 0.25);
  // With e 0.25, L 0.5 and R 1.0 give the same 1.5 as the first row of the effective-amounts
  // table.
  EXPECT_DOUBLE_EQ(m.range, 1.5);
  m.UpdateParam(kModParamAmountL, 0.0, 0.25);
  EXPECT_DOUBLE_EQ(m.range, 2.0);
  EXPECT_DOUBLE_EQ(m.rangeMin, 0.0);
  // So do scale mode edits: the relative scaling of R must not outlive the switch.
  m.UpdateParam(kModParamScaleMode, 1.0, 0.25);
  EXPECT_EQ(m.scaleMode, kModScaleAbsolute);
  // In absolute mode L 0 and R 1 give an unscaled range of 1.0; switching back to relative
  // restores 2.0 for the same parameter value.
  EXPECT_DOUBLE_EQ(m.range, 1.0);
  m.UpdateParam(kModParamScaleMode, 0.0, 0.25);
  EXPECT_DOUBLE_EQ(m.range, 2.0);

  // Out-of-range edits are clipped to the normalised range.
  m.UpdateParam(kModParamAmountR, 7.0, 1.0);
  // 7.0 is clipped to 1.0 and −3.0 to 0, which selects the first source.
  EXPECT_EQ(m.amountR, 1.0);
  m.UpdateParam(kModParamSource, -3.0, 1.0);
  EXPECT_EQ(m.source, kModSrcEnv1);
}
