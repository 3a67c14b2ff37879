/*
 * Checks the plug-in's parameter table through one instance shared by the whole suite. Covered are
 * the names at each index, five parameters sharing the name PolyMode, representative rows,
 * table-wide flag and text rules, enumeration texts, enable defaults, default displays, and the
 * curve and clip bounds. Only CurvesAndBounds changes a value, and it restores the master tune to
 * its default itself, so later tests see default values. kExpectedNames follows index order and
 * must change whenever the parameter list does.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvo.h"

using iplug::IParam;

namespace {

// Display types GetShape reports: 0 for the linear shape and 1 for the exponential shape set by
// InitFrequency, as the IParam tests show.
constexpr int kLinear = 0;
constexpr int kExp = 1;

/** One plug-in for the whole suite: the table is read, never changed, except
 *  where a test sets a value and restores the default itself. */
class ParamTable : public ::testing::Test
{
protected:
  // Built once per suite from a default InstanceInfo, so the parameter table is built a single
  // time for all tests.
  static void SetUpTestSuite() { sPlugin = std::make_unique<Orvo>(iplug::InstanceInfo{}); }
  static void TearDownTestSuite() { sPlugin.reset(); }

  // Dereferences without a check, so idx must lie in 0..kNumParams-1.
  static IParam& Param(int idx) { return *sPlugin->GetParam(idx); }

  // Shows the default in plain form with display texts applied, so an enumeration shows its text
  // rather than a number.
  static std::string DefaultShown(int idx)
  {
    std::string out;
    Param(idx).GetDisplayForHost(Param(idx).GetDefault(), false, out);
    return out;
  }

  static std::unique_ptr<Orvo> sPlugin;
};

std::unique_ptr<Orvo> ParamTable::sPlugin;

// Sized by kNumParams, so a longer list fails to compile; a shorter one leaves null entries that
// make the name check fail.
const char* const kExpectedNames[kNumParams] = {
  "InternalSampleRate", "RenderingSampleRate", "PolyMode", "Polyphony", "Slide", "SlideTime",
  "SlideCurve", "SlideMode", "MasterVol", "MasterPan", "MasterPitch", "MasterDetune", "MasterTune",
  "DCFilter",
  "Ctrl1", "Ctrl2", "Ctrl3", "Ctrl4", "Ctrl5", "Ctrl6", "Ctrl7", "Ctrl8",
  "Osc1Enable", "Osc1Vol.", "Osc1Type", "Osc1VoiceMode", "Osc1Pan", "Osc1PhaseShift", "Osc1Free",
  "Osc1Noise", "Osc1Symmetry", "Osc1Offset", "Osc1Shape1Amount", "Osc1Shape1Type",
  "Osc1Shape2Amount", "Osc1Shape2Type", "Osc1Pitch", "Osc1Detune", "Osc1WideStereo",
  "Osc1WideDetune", "Osc1SubEnable", "Osc1SubType", "Osc1SubVoiceMode", "Osc1SubDirect",
  "Osc1SubVol.", "Osc1SubOffset", "Osc1SubPitch", "Osc1SubDetune", "Osc1FilterAmount",
  "Osc1FilterRoute",
  "Osc2Enable", "Osc2Vol.", "Osc2Type", "Osc2VoiceMode", "Osc2Pan", "Osc2PhaseShift", "Osc2Free",
  "Osc2Noise", "Osc2Symmetry", "Osc2Offset", "Osc2Shape1Amount", "Osc2Shape1Type",
  "Osc2Shape2Amount", "Osc2Shape2Type", "Osc2Pitch", "Osc2Detune", "Osc2WideStereo",
  "Osc2WideDetune", "Osc2SubEnable", "Osc2SubType", "Osc2SubVoiceMode", "Osc2SubDirect",
  "Osc2SubVol.", "Osc2SubOffset", "Osc2SubPitch", "Osc2SubDetune", "Osc2FilterAmount",
  "Osc2FilterRoute",
  "Env1Enable", "Env1Vol.", "Env1AttackTime", "Env1AttackCurve", "Env1DecayTime",
  "Env1DecayCurve", "Env1Sustain", "Env1ReleaseTime", "Env1ReleaseCurve",
  "Env2Enable", "Env2Vol.", "Env2AttackTime", "Env2AttackCurve", "Env2DecayTime",
  "Env2DecayCurve", "Env2Sustain", "Env2ReleaseTime", "Env2ReleaseCurve",
  "LFO1Enable", "LFO1Vol.", "LFO1Type", "PolyMode", "LFO1PhaseShift", "LFO1Free", "LFO1Noise",
  "LFO1Symmetry", "LFO1Offset", "LFO1Shape1Amount", "LFO1Shape1Type", "LFO1Shape2Amount",
  "LFO1Shape2Type", "LFO1Speed", "LFO1TempoSync",
  "LFO2Enable", "LFO2Vol.", "LFO2Type", "PolyMode", "LFO2PhaseShift", "LFO2Free", "LFO2Noise",
  "LFO2Symmetry", "LFO2Offset", "LFO2Shape1Amount", "LFO2Shape1Type", "LFO2Shape2Amount",
  "LFO2Shape2Type", "LFO2Speed", "LFO2TempoSync",
  "Drift1Enable", "Drift1Vol.", "PolyMode", "Drift1Interval",
  "Drift2Enable", "Drift2Vol.", "PolyMode", "Drift2Interval",
  "Filter1Enable", "Filter1Type", "Filter1Cascade", "Filter1Freq", "Filter1Q", "Filter1Gain",
  "Filter2Enable", "Filter2Type", "Filter2Cascade", "Filter2Freq", "Filter2Q", "Filter2Gain",
};

} // namespace

TEST_F(ParamTable, EveryIndexHasItsName)
{
  // The literal 146 is checked separately from kNumParams, so a change to the count alone also
  // fails here.
  ASSERT_EQ(sPlugin->NParams(), 146);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_STREQ(Param(i).GetNameForHost(), kExpectedNames[i]) << "index " << i;
}

TEST_F(ParamTable, FivePolyModesToldApartOnlyByIndex)
{
  std::vector<int> polyModes;
  for (int i = 0; i < kNumParams; ++i)
  {
    if (std::string(Param(i).GetName()) == "PolyMode")
      polyModes.push_back(i);
  }
  // The indices are pinned both as literals and as enum constants, so the two cannot drift apart.
  EXPECT_EQ(polyModes, (std::vector<int>{2, 99, 114, 128, 132}));
  EXPECT_EQ(polyModes, (std::vector<int>{kPolyMode, kLFO1PolyMode, kLFO2PolyMode, kDrift1PolyMode,
                                         kDrift2PolyMode}));
}

TEST_F(ParamTable, RepresentativeRows)
{
  const struct
  {
    int idx;
    IParam::EParamKind kind;
    double def, min, max, step;
    const char* label;
    int shape;
    IParam::EParamUnit unit;
  } rows[] = {
    {0, IParam::kTypeEnum, 2, 0, 4, 1, "", kLinear, IParam::kUnitCustom},
    {3, IParam::kTypeInt, 16, 1, 128, 1, "", kLinear, IParam::kUnitCustom},
    {4, IParam::kTypeBool, 0, 0, 1, 1, "", kLinear, IParam::kUnitCustom},
    {5, IParam::kTypeDouble, 100, 0.01, 32000, 0.01, "ms", kExp, IParam::kUnitMilliseconds},
    {6, IParam::kTypeDouble, 0, -1, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {7, IParam::kTypeEnum, 0, 0, 1, 1, "", kLinear, IParam::kUnitCustom},
    {8, IParam::kTypeDouble, 0.5, 0, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {10, IParam::kTypeDouble, 0, -127, 127, 0.01, "st.", kLinear, IParam::kUnitCustom},
    {11, IParam::kTypeDouble, 0, -100, 100, 0.01, "cent", kLinear, IParam::kUnitCustom},
    {12, IParam::kTypeDouble, 440, 415.3046975799451, 466.1637615180899, 0.01, "Hz", kLinear,
     IParam::kUnitCustom},
    {21, IParam::kTypeDouble, 0, -1, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {24, IParam::kTypeEnum, 0, 0, 3, 1, "", kLinear, IParam::kUnitCustom},
    {33, IParam::kTypeEnum, 0, 0, 7, 1, "", kLinear, IParam::kUnitCustom},
    {46, IParam::kTypeDouble, 0, -127, 127, 0.01, "st.", kLinear, IParam::kUnitCustom},
    {72, IParam::kTypeDouble, 0.5, 0, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {77, IParam::kTypeEnum, 0, 0, 4, 1, "", kLinear, IParam::kUnitCustom},
    {79, IParam::kTypeDouble, 1, 0, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {80, IParam::kTypeDouble, 4, 0.01, 32000, 0.01, "ms", kExp, IParam::kUnitMilliseconds},
    {82, IParam::kTypeDouble, 8, 0.01, 32000, 0.01, "ms", kExp, IParam::kUnitMilliseconds},
    {84, IParam::kTypeDouble, 0.5, 0, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {94, IParam::kTypeDouble, 4, 0.01, 32000, 0.01, "ms", kExp, IParam::kUnitMilliseconds},
    {95, IParam::kTypeDouble, 0, -1, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {99, IParam::kTypeEnum, 0, 0, 2, 1, "", kLinear, IParam::kUnitCustom},
    // The speed label follows TempoSync, which is on by default.
    {109, IParam::kTypeDouble, 4, 0, 20000, 0.01, "beat", kLinear, IParam::kUnitCustom},
    {110, IParam::kTypeBool, 1, 0, 1, 1, "", kLinear, IParam::kUnitCustom},
    {132, IParam::kTypeEnum, 0, 0, 1, 1, "", kLinear, IParam::kUnitCustom},
    {133, IParam::kTypeDouble, 0, -1, 1, 0.01, "", kLinear, IParam::kUnitCustom},
    {136, IParam::kTypeEnum, 0, 0, 4, 1, "", kLinear, IParam::kUnitCustom},
    {137, IParam::kTypeDouble, 1000, 10, 20000, 1, "Hz", kExp, IParam::kUnitFrequency},
    {138, IParam::kTypeDouble, 0.75, 0.10000000149011612, 32, 0.01, "", kExp, IParam::kUnitCustom},
    {145, IParam::kTypeDouble, 0, -24, 24, 0.01, "dB", kLinear, IParam::kUnitDB},
  };
  for (const auto& r : rows)
  {
    const IParam& p = Param(r.idx);
    SCOPED_TRACE(std::to_string(r.idx) + " " + p.GetName());
    EXPECT_EQ(p.Type(), r.kind);
    // Compared exactly, so defaults and bounds must match the stored doubles bit for bit.
    EXPECT_EQ(p.GetDefault(), r.def);
    EXPECT_EQ(p.GetMin(), r.min);
    EXPECT_EQ(p.GetMax(), r.max);
    EXPECT_EQ(p.GetStep(), r.step);
    EXPECT_STREQ(p.GetLabel(), r.label);
    EXPECT_EQ(p.GetShape().GetDisplayType(), r.shape);
    EXPECT_EQ(p.Unit(), r.unit);
  }
}

TEST_F(ParamTable, EveryParameterFollowsTheTableRules)
{
  // Every group is empty; non-doubles carry exactly kFlagStepped and doubles carry no flags. Bools
  // have exactly "off" and "on", enums one text per value, and all others none.
  for (int i = 0; i < kNumParams; ++i)
  {
    const IParam& p = Param(i);
    SCOPED_TRACE(std::to_string(i) + " " + p.GetName());
    EXPECT_STREQ(p.GetGroup(), "");
    const bool isDouble = p.Type() == IParam::kTypeDouble;
    EXPECT_EQ(p.GetFlags(), isDouble ? 0 : IParam::kFlagStepped);
    if (p.Type() == IParam::kTypeBool)
    {
      ASSERT_EQ(p.NDisplayTexts(), 2);
      EXPECT_STREQ(p.GetDisplayText(0.0), "off");
      EXPECT_STREQ(p.GetDisplayText(1.0), "on");
    }
    else if (p.Type() == IParam::kTypeEnum)
      EXPECT_EQ(p.NDisplayTexts(), p.GetMax() + 1); // one text per value, no more
    else
      EXPECT_EQ(p.NDisplayTexts(), 0);
  }
}

TEST_F(ParamTable, EnumerationTexts)
{
  using Texts = std::vector<std::string>;
  const Texts rates{"1/4", "1/2", "x1", "x2", "x4"};
  const Texts waves{"Sine", "Triangle", "Square", "Saw"};
  const Texts modes{"Voice", "FM1", "FM2", "RM1", "RM2"};
  const Texts shapes{"PWM", "Sync", "Asym.", "Bend", "Rev.", "Bit", "Satu-A.", "Satu-B."};
  const Texts routes{"Filter 1", "Filter 2", "1 > 2", "2 > 1", "Parallel"};
  const Texts poly{"Poly", "Mono", "Legato"};
  const struct
  {
    int idx;
    Texts texts;
  } cases[] = {
    {kInternalSampleRate, rates},
    {kRenderingSampleRate, rates},
    {kPolyMode, poly},
    {kSlideMode, {"Normal", "Always"}},
    {kOsc1Type, waves},
    {kOsc2VoiceMode, modes},
    {kOsc1Shape2Type, shapes},
    {kOsc2SubType, waves},
    {kOsc1SubVoiceMode, modes},
    {kOsc2FilterRoute, routes},
    {kLFO2Type, waves},
    {kLFO1PolyMode, poly},
    {kLFO2Shape1Type, shapes},
    {kDrift2PolyMode, {"Poly", "Mono"}},
    {kFilter2Type,
     {"Lowpass", "Highpass", "Bandpass", "Notch", "Lowshelf", "Highshelf", "Peaking"}},
    {kFilter1Cascade, {"x1", "x2", "x3", "x4", "x5"}},
  };
  for (const auto& c : cases)
  {
    const IParam& p = Param(c.idx);
    Texts actual;
    for (int t = 0; t < p.NDisplayTexts(); ++t)
    {
      double value = -1.0;
      // The value reported for index t must equal t, so texts were added in value order starting
      // at 0.
      actual.emplace_back(p.GetDisplayTextAtIdx(t, &value));
      EXPECT_EQ(value, t) << p.GetName(); // in value order, from 0
    }
    EXPECT_EQ(actual, c.texts) << "index " << c.idx;
  }
}

TEST_F(ParamTable, EnableDefaults)
{
  const struct
  {
    int idx;
    bool on;
  } cases[] = {
    {kOsc1Enable, true},     {kOsc2Enable, false},    {kOsc1SubEnable, false},
    {kOsc2SubEnable, false}, {kEnv1Enable, true},     {kEnv2Enable, true},
    {kLFO1Enable, true},     {kLFO2Enable, true},     {kDrift1Enable, true},
    {kDrift2Enable, true},   {kFilter1Enable, true},  {kFilter2Enable, true},
  };
  // Only Osc2 and the two sub-oscillators default to off.
  for (const auto& c : cases)
    EXPECT_EQ(Param(c.idx).GetDefault(), c.on ? 1.0 : 0.0) << Param(c.idx).GetName();
}

TEST_F(ParamTable, DisplaysAndLabels)
{
  // A default of 0.5 with step 0.01 shows "0.50"; the int 16 shows "16"; rate default 2 shows the
  // third rate text, "x1".
  EXPECT_EQ(DefaultShown(kOsc1Vol), "0.50");
  EXPECT_EQ(DefaultShown(kPolyphony), "16");
  EXPECT_EQ(DefaultShown(kInternalSampleRate), "x1");

  // The initialisers supply these labels; the table passes none.
  EXPECT_STREQ(Param(kFilter1Freq).GetLabelForHost(), "Hz");
  EXPECT_STREQ(Param(kFilter1Gain).GetLabelForHost(), "dB");
}

TEST_F(ParamTable, CurvesAndBounds)
{
  // Exponential: the middle is the geometric mean of the bounds.
  EXPECT_NEAR(Param(kSlideTime).FromNormalized(0.5), 17.888543819998318, 1e-9);
  // Normalised 0 must give the stored minimum exactly, not a rounded value.
  EXPECT_EQ(Param(kFilter1Q).FromNormalized(0.0), 0.10000000149011612);

  IParam& tune = Param(kMasterTune);
  // Set clips 400 up to the minimum and 500 down to the maximum.
  tune.Set(400.0);
  EXPECT_EQ(tune.Value(), 415.3046975799451);
  tune.Set(500.0);
  EXPECT_EQ(tune.Value(), 466.1637615180899);
  // Restores the default so the shared instance is unchanged for other tests.
  tune.SetToDefault();
  EXPECT_EQ(tune.Value(), 440.0);
}
