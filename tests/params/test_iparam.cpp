/*
 * Unit tests that pin the behaviour of IParam as seen from outside: range widening, stepped
 * rounding, display precision and signs, display texts and their lookups, text parsing, normalised
 * shapes, NaN and infinity handling, the convenience initialisers, text truncation, label changes
 * across threads, custom display functions and locale-independent numbers. Each test builds its
 * own IParam, so no state passes between tests except the process numeric locale, which the last
 * test sets and puts back before asserting. Two helpers turn the out-parameter display calls into
 * returned strings, and FixedShape feeds chosen normalised answers straight into a parameter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "IPlugParameter.h"

using iplug::IParam;

namespace {

// Quiet NaN and positive infinity serve as hostile inputs; tests negate kInf for minus infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns the text GetDisplayForHost writes; normalized marks the value as 0..1 form, and
// withTexts=false forces the number even where a display text exists, as the bool case shows with
// "1".
std::string Display(const IParam& p, double value, bool normalized = false, bool withTexts = true)
{
  std::string out;
  p.GetDisplayForHost(value, normalized, out, withTexts);
  return out;
}

// Returns the current value's display, a blank, then the host label, e.g. "100.00 ms"; the bool
// case shows the blank is kept when the label is empty.
std::string DisplayWithLabel(const IParam& p)
{
  std::string out;
  p.GetDisplayForHostWithLabel(out);
  return out;
}

/** A shape whose formulas answer whatever the test asks for, in or out of 0..1. */
struct FixedShape : IParam::Shape
{
  // Stores the one normalised answer ValueToNormalized reports for any input; NormalizedToValue
  // always answers 0.0, so only the value-to-normalised direction is exercised.
  explicit FixedShape(double normalized) : mNormalized(normalized) {}
  // Clone returns a copy that carries the same stored answer.
  std::unique_ptr<Shape> Clone() const override { return std::make_unique<FixedShape>(*this); }
  int GetDisplayType() const override { return 0; }
  double NormalizedToValue(double, const IParam&) const override { return 0.0; }
  double ValueToNormalized(double, const IParam&) const override { return mNormalized; }
  double mNormalized;
};

} // namespace

// Span 0.5 is smaller than the step 1, so the max is expected to become min + step = 1; an enum
// with a single entry likewise gets max 1, not 0.
TEST(IParam, RangeNarrowerThanOneStepIsWidened)
{
  IParam p;
  p.InitDouble("d", 0.0, 0.0, 0.5, 1.0);
  EXPECT_EQ(p.GetMax(), 1.0);

  IParam single;
  single.InitEnum("e", 0, 1);
  EXPECT_EQ(single.GetMax(), 1.0); // two positions
}

TEST(IParam, SteppedValuesRoundHalfAwayFromZeroThenClip)
{
  IParam p;
  p.InitDouble("d", 0.0, -1.0, 1.0, 0.5, "", IParam::kFlagStepped);
  const struct
  {
    double in, expected;
  } cases[] = {{0.74, 0.5}, {0.75, 1.0}, {-0.25, -0.5}, {-0.24, 0.0}, {1.3, 1.0}, {-7.0, -1.0}};
  for (const auto& c : cases)
  {
    // Set applies the rounding and the clipping; Value reads the stored result.
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.expected) << "in " << c.in;
  }

  // Without the flag the step only sets the display precision.
  IParam free;
  free.InitDouble("d", 0.0, -1.0, 1.0, 0.5);
  free.Set(0.74);
  EXPECT_EQ(free.Value(), 0.74);
}

// Precision is the count of decimals in the step (1 → 0, 0.5 → 1, 0.01 → 2, 0.001 → 3), and the
// 0.0000001 row shows it stops at 6. Halves round away from zero in the display: 2.5 shows "3" and
// -2.5 shows "-3".
TEST(IParam, StepSetsTheDisplayPrecision)
{
  const struct
  {
    double step;
    int precision;
    double value;
    const char* shown;
  } cases[] = {{1.0, 0, 3.0, "3"},      {1.0, 0, 2.5, "3"},      {1.0, 0, -2.5, "-3"},
               {0.01, 2, 0.5, "0.50"},  {0.5, 1, 0.5, "0.5"},    {0.0000001, 6, 0.25, "0.250000"},
               {0.001, 3, 1.0, "1.000"}};
  for (const auto& c : cases)
  {
    IParam p;
    // The range -10..10 holds every value in the table, so no case is clipped.
    p.InitDouble("d", 0.0, -10.0, 10.0, c.step);
    EXPECT_EQ(p.GetDisplayPrecision(), c.precision) << "step " << c.step;
    EXPECT_EQ(Display(p, c.value), c.shown) << "step " << c.step;
  }
}

// kFlagNegateDisplay flips the sign of the shown number, and StringToValue flips typed text back.
// Zero is expected without a minus at any precision. kFlagSignDisplay puts a plus only on positive
// values, leaving zero unsigned.
TEST(IParam, NegatedAndSignedDisplays)
{
  IParam negated;
  negated.InitDouble("n", 0.0, -10.0, 10.0, 1.0, "", IParam::kFlagNegateDisplay);
  EXPECT_EQ(Display(negated, 3.0), "-3");
  EXPECT_EQ(Display(negated, 0.0), "0");
  EXPECT_EQ(negated.StringToValue("-3"), 3.0); // typed text is negated back

  IParam negatedFine;
  negatedFine.InitDouble("n", 0.0, -10.0, 10.0, 0.01, "", IParam::kFlagNegateDisplay);
  EXPECT_EQ(Display(negatedFine, 0.0), "0.00"); // never "-0.00"

  IParam signed_;
  signed_.InitDouble("s", 0.0, -1.0, 1.0, 0.01, "", IParam::kFlagSignDisplay);
  EXPECT_EQ(Display(signed_, 0.5), "+0.50");
  EXPECT_EQ(Display(signed_, -0.5), "-0.50");
  EXPECT_EQ(Display(signed_, 0.0), "0.00");
}

// InitBool supplies the texts "off" and "on". GetLabelForHost is empty even though "unit" was
// passed, because the current value has a display text and a text hides the label.
TEST(IParam, DisplayTextsReplaceTheNumberAndTheLabel)
{
  IParam b;
  b.InitBool("b", false, "unit");
  EXPECT_EQ(b.Type(), IParam::kTypeBool);
  EXPECT_EQ(Display(b, 0.0), "off");
  EXPECT_EQ(Display(b, 1.0), "on");
  EXPECT_EQ(Display(b, 1.0, false, false), "1");
  EXPECT_STREQ(b.GetLabelForHost(), "");
  EXPECT_EQ(DisplayWithLabel(b), "off "); // the blank stays even without a label

  IParam ms;
  ms.InitDouble("t", 100.0, 0.0, 1000.0, 0.01, "ms");
  // The default 100 is shown with the two decimals of step 0.01, then a blank and "ms".
  EXPECT_EQ(DisplayWithLabel(ms), "100.00 ms");

  // The label test truncates the value: 1.5 finds the text of 1.
  IParam partly;
  // Texts exist only at 1 and 2; at the default 0 none applies, so the label "x" is reported.
  partly.InitDouble("p", 0.0, 0.0, 3.0, 0.1, "x");
  partly.SetDisplayText(1.0, "one");
  partly.SetDisplayText(2.0, ""); // an empty text falls through to the number
  EXPECT_STREQ(partly.GetLabelForHost(), "x");
  // The label lookup truncates 1.5 to 1, which has "one", so the label goes empty. The display
  // needs an exact match, though, so it shows 1.5 with the one decimal of step 0.1.
  partly.Set(1.5);
  EXPECT_STREQ(partly.GetLabelForHost(), "");
  EXPECT_EQ(Display(partly, 1.5), "1.5");
  EXPECT_EQ(Display(partly, 1.0), "one");
  // The empty text at 2 falls through, so the number and the label both appear.
  partly.Set(2.0);
  EXPECT_EQ(DisplayWithLabel(partly), "2.0 x");
}

TEST(IParam, DisplayTextLookups)
{
  IParam p;
  // With a count of 3, only the first three text arguments are taken; the fourth is dropped.
  p.InitEnum("e", 0, 3, "", 0, "", "Poly", "Mono", "Legato", "ignored beyond the count");
  p.SetDisplayText(1.0, "Second"); // never replaces the first entry of a value
  // The three texts from InitEnum plus the appended "Second" make four entries, while the lookup
  // by value 1 still returns its first match.
  ASSERT_EQ(p.NDisplayTexts(), 4);
  EXPECT_STREQ(p.GetDisplayText(1.0), "Mono");
  // Lookups by value are exact; 0.5 has no entry and yields an empty string.
  EXPECT_STREQ(p.GetDisplayText(0.5), "");

  double value = -1.0;
  // Index lookup walks entries in insertion order: index 3 is the appended "Second", and its value
  // 1 goes to the out-parameter. Indexes 4 and -1 are outside and yield "".
  EXPECT_STREQ(p.GetDisplayTextAtIdx(3, &value), "Second");
  EXPECT_EQ(value, 1.0);
  EXPECT_STREQ(p.GetDisplayTextAtIdx(4, &value), "");
  EXPECT_STREQ(p.GetDisplayTextAtIdx(-1), "");

  // MapDisplayText is the reverse lookup, from text to value; it needs an exact, case-sensitive
  // match and answers false for a null text.
  EXPECT_TRUE(p.MapDisplayText("Legato", &value));
  EXPECT_EQ(value, 2.0);
  EXPECT_FALSE(p.MapDisplayText("legato", &value)); // case matters
  EXPECT_FALSE(p.MapDisplayText(nullptr, &value));

  // A second initialiser keeps the texts and appends after them.
  p.InitBool("b", true);
  // Four existing entries plus InitBool's "off" and "on" make six.
  EXPECT_EQ(p.NDisplayTexts(), 6);
  EXPECT_EQ(p.Type(), IParam::kTypeEnum); // the first initialiser fixed the kind
  EXPECT_STREQ(p.GetDisplayText(0.0), "Poly");
}

// For an enumeration, a matching text gives its value; numbers, unknown text and null all give
// 0.0, not the default 2.
TEST(IParam, StringToValue)
{
  IParam e;
  e.InitEnum("e", 2, 4, "", 0, "", "a", "b", "c", "d");
  EXPECT_EQ(e.StringToValue("c"), 2.0);
  EXPECT_EQ(e.StringToValue("3"), 0.0); // an enumeration parses no numbers
  EXPECT_EQ(e.StringToValue("nothing"), 0.0);
  EXPECT_EQ(e.StringToValue(nullptr), 0.0);

  IParam d;
  // Numeric text is parsed and then constrained to 1..10: no number reads as 0 and clips to 1,
  // overflow clips to a bound, and only NaN falls back to the default 5.
  d.InitDouble("d", 5.0, 1.0, 10.0, 0.01);
  const struct
  {
    const char* text;
    double expected;
  } cases[] = {
    {"  2.5abc", 2.5}, // blanks skipped, trailing junk ignored
    {"+7", 7.0},
    {"abc", 1.0},      // no number reads as 0, constrained
    {"", 1.0},
    {"1e999", 10.0},   // overflows to infinity, clipped
    {"-1e999", 1.0},
    {"nan", 5.0},      // not a number: the default
    {"123", 10.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(d.StringToValue(c.text), c.expected) << '"' << c.text << '"';
  // A null text behaves like text with no number and gives the minimum 1.
  EXPECT_EQ(d.StringToValue(nullptr), 1.0);

  IParam stepped;
  stepped.InitInt("i", 0, -5, 5);
  // InitInt is stepped, so 2.6 rounds to 3.
  EXPECT_EQ(stepped.StringToValue("2.6"), 3.0);
}

// A linear enum with five entries spans 0..4, so normalised 0.5 is value 2 and maps back to 0.5.
// InitFrequency picks display type 1: normalised 0.5 gives the geometric mean sqrt(10 × 20000) ≈
// 447.2, and the two directions invert each other within rounding.
TEST(IParam, LinearAndExponentialShapes)
{
  IParam lin;
  lin.InitEnum("e", 0, 5);
  lin.SetNormalized(0.5);
  EXPECT_EQ(lin.Value(), 2.0);
  EXPECT_EQ(lin.GetNormalized(), 0.5);

  IParam freq;
  freq.InitFrequency("f", 1000.0, 10.0, 20000.0, 1.0);
  EXPECT_EQ(freq.GetShape().GetDisplayType(), 1);
  freq.SetNormalized(0.5);
  EXPECT_NEAR(freq.Value(), std::sqrt(10.0 * 20000.0), 1e-9); // not stepped: not rounded
  EXPECT_NEAR(freq.GetNormalized(), 0.5, 1e-12);
  EXPECT_NEAR(freq.FromNormalized(0.0), 10.0, 1e-12);
  EXPECT_NEAR(freq.FromNormalized(1.0), 20000.0, 1e-9);
  EXPECT_NEAR(freq.ToNormalized(freq.FromNormalized(0.3)), 0.3, 1e-12);

  // A curve cannot start at zero or below: it starts at 1e-8, min stays.
  IParam fromZero;
  fromZero.InitDouble("z", 0.5, 0.0, 1.0, 0.01, "", 0, "", IParam::ShapeExp());
  EXPECT_EQ(fromZero.GetMin(), 0.0);
  EXPECT_NEAR(fromZero.FromNormalized(0.0), 1e-8, 1e-20);
  // Running from 1e-8 to 1, the midpoint is sqrt(1e-8 × 1) = 1e-4.
  EXPECT_NEAR(fromZero.FromNormalized(0.5), 1e-4, 1e-16);
  EXPECT_EQ(fromZero.ToNormalized(0.0), 0.0); // below the curve's start
}

// Exponent 2 over 10..20: 0.5 squared is 0.25, and 10 + 0.25 × 10 = 12.5; ToNormalized takes the
// square root to get back to 0.5.
TEST(IParam, PowerCurve)
{
  IParam p;
  p.InitDouble("p", 0.0, 10.0, 20.0, 0.01, "", 0, "", IParam::ShapePowCurve(2.0));
  EXPECT_DOUBLE_EQ(p.FromNormalized(0.5), 12.5);
  EXPECT_DOUBLE_EQ(p.ToNormalized(12.5), 0.5);

  const struct
  {
    double exponent;
    int type;
  } cases[] = {{3.0, 6}, {2.0, 4}, {1.0, 0}, {0.5, 3}, {0.3, 5}, {0.7, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(IParam::ShapePowCurve(c.exponent).GetDisplayType(), c.type) << c.exponent;
}

TEST(IParam, TheValueIsNeverNaNNorOutOfRange)
{
  // A range whose default lies outside it: a fallback must still be constrained.
  IParam outside;
  // The default 5 lies outside 0..1, so the initial value clips to 1, and NaN falls back to that
  // clipped 1 rather than the raw 5.
  outside.InitDouble("o", 5.0, 0.0, 1.0, 0.01);
  EXPECT_EQ(outside.Value(), 1.0);
  EXPECT_EQ(outside.Constrain(kNaN), 1.0);

  IParam lin;
  lin.InitDouble("l", 0.25, -1.0, 1.0, 0.01);
  IParam exp;
  exp.InitFrequency("f", 1000.0, 10.0, 20000.0, 1.0);
  IParam stepped;
  stepped.InitEnum("e", 2, 5);

  // A linear, an exponential and a stepped parameter should each map NaN to the default and map
  // infinities or out-of-range normalised input to the nearer bound. This should hold through
  // FromNormalized, SetNormalized and Set alike.
  for (IParam* p : {&lin, &exp, &stepped})
  {
    const double lo = p->GetMin(), hi = p->GetMax(), def = p->GetDefault();
    SCOPED_TRACE(p->GetName());
    EXPECT_EQ(p->Constrain(kNaN), def);

    const struct
    {
      double in, expected;
    } normalizedCases[] = {{kNaN, def}, {kInf, hi}, {-kInf, lo}, {1.5, hi}, {-0.5, lo}};
    for (const auto& c : normalizedCases)
    {
      // The exponential curve meets its ends only to rounding.
      const double tolerance = 1e-12 * (1.0 + std::fabs(c.expected));
      EXPECT_NEAR(p->FromNormalized(c.in), c.expected, tolerance) << "normalised " << c.in;
      p->SetNormalized(c.in);
      EXPECT_NEAR(p->Value(), c.expected, tolerance) << "normalised " << c.in;
    }

    const struct
    {
      double in, expected;
    } plainCases[] = {{kNaN, def}, {kInf, hi}, {-kInf, lo}};
    for (const auto& c : plainCases)
    {
      p->Set(c.in);
      EXPECT_EQ(p->Value(), c.expected) << "plain " << c.in;
    }

    // Plus infinity normalises to 1, minus infinity to 0, and NaN to the normalised default.
    EXPECT_NEAR(p->ToNormalized(kInf), 1.0, 1e-12);
    EXPECT_EQ(p->ToNormalized(-kInf), 0.0);
    EXPECT_EQ(p->ToNormalized(kNaN), p->GetDefault(true));
  }

  // A NaN default or minimum is replaced, so the fallback itself is a number.
  IParam nanDefault;
  // The NaN minimum is expected to become 0, and the NaN default then falls to that minimum,
  // giving a range of 0..4 and a value of 0.
  nanDefault.InitDouble("n", kNaN, kNaN, 4.0, 1.0);
  EXPECT_EQ(nanDefault.GetMin(), 0.0);
  EXPECT_EQ(nanDefault.Value(), 0.0);
  EXPECT_EQ(nanDefault.Constrain(kNaN), 0.0);

  std::string out;
  // A NaN shows as the default 0.25 in both plain and normalised form; each call overwrites out.
  lin.GetDisplayForHost(kNaN, false, out);
  EXPECT_EQ(out, "0.25");
  lin.GetDisplayForHost(kNaN, true, out);
  EXPECT_EQ(out, "0.25");
}

// Whatever FixedShape answers, GetNormalized and the normalised default are expected inside 0..1,
// with NaN giving 0 and infinity giving 1.
TEST(IParam, NormalizedFormStaysInsideZeroToOneWhateverTheShapeSays)
{
  const struct
  {
    double shapeSays, expected;
  } cases[] = {{2.0, 1.0}, {-1.0, 0.0}, {kNaN, 0.0}, {kInf, 1.0}, {0.25, 0.25}};
  for (const auto& c : cases)
  {
    IParam p;
    p.InitDouble("p", 0.0, 0.0, 1.0, 0.01, "", 0, "", FixedShape(c.shapeSays));
    EXPECT_EQ(p.GetNormalized(), c.expected) << c.shapeSays;
    EXPECT_EQ(p.GetDefault(true), c.expected) << c.shapeSays;
  }
}

// Each initialiser receives kFlagCannotAutomate. Bool, enum, int and pitch are expected to add
// kFlagStepped while keeping the caller's flag. Milliseconds, percentage and degrees take no step
// argument and are expected to use step 1, and InitPitch builds an enumeration.
TEST(IParam, ConvenienceInitialisers)
{
  constexpr int kNoAuto = IParam::kFlagCannotAutomate;
  const struct
  {
    const char* what;
    // Captureless lambdas in the table convert to this plain function pointer.
    void (*init)(IParam&);
    IParam::EParamKind kind;
    IParam::EParamUnit unit;
    const char* label;
    double step;
    bool stepped;
    int shapeType;
  } cases[] = {
    {"bool", [](IParam& p) { p.InitBool("x", false, "", kNoAuto); },
     IParam::kTypeBool, IParam::kUnitCustom, "", 1.0, true, 0},
    {"enum", [](IParam& p) { p.InitEnum("x", 0, 3, "", kNoAuto); },
     IParam::kTypeEnum, IParam::kUnitCustom, "", 1.0, true, 0},
    {"int", [](IParam& p) { p.InitInt("x", 0, 1, 3, "", kNoAuto); },
     IParam::kTypeInt, IParam::kUnitCustom, "", 1.0, true, 0},
    {"frequency", [](IParam& p) { p.InitFrequency("x", 1.0, 1.0, 3.0, 0.5, kNoAuto); },
     IParam::kTypeDouble, IParam::kUnitFrequency, "Hz", 0.5, false, 1},
    {"gain", [](IParam& p) { p.InitGain("x", 1.0, 1.0, 3.0, 0.5, kNoAuto); },
     IParam::kTypeDouble, IParam::kUnitDB, "dB", 0.5, false, 0},
    {"seconds", [](IParam& p) { p.InitSeconds("x", 1.0, 1.0, 3.0, 0.5, kNoAuto); },
     IParam::kTypeDouble, IParam::kUnitSeconds, "Seconds", 0.5, false, 0},
    {"milliseconds", [](IParam& p) { p.InitMilliseconds("x", 1.0, 1.0, 3.0, kNoAuto); },
     IParam::kTypeDouble, IParam::kUnitMilliseconds, "ms", 1.0, false, 0},
    {"percentage", [](IParam& p) { p.InitPercentage("x", 1.0, 1.0, 3.0, kNoAuto); },
     IParam::kTypeDouble, IParam::kUnitPercentage, "%", 1.0, false, 0},
    {"degrees", [](IParam& p) { p.InitAngleDegrees("x", 1.0, 1.0, 3.0, kNoAuto); },
     IParam::kTypeDouble, IParam::kUnitDegrees, "degrees", 1.0, false, 0},
    {"pitch", [](IParam& p) { p.InitPitch("x", 0, 60, 62, kNoAuto); },
     IParam::kTypeEnum, IParam::kUnitCustom, "", 1.0, true, 0},
  };
  for (const auto& c : cases)
  {
    IParam p;
    c.init(p);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(p.Type(), c.kind);
    EXPECT_EQ(p.Unit(), c.unit);
    EXPECT_STREQ(p.GetLabel(), c.label);
    EXPECT_EQ(p.GetStep(), c.step);
    EXPECT_EQ(p.GetFlags(), kNoAuto | (c.stepped ? IParam::kFlagStepped : 0));
    EXPECT_EQ(p.GetShape().GetDisplayType(), c.shapeType);
  }
}

TEST(IParam, PitchNamesNotesWithOctaves)
{
  IParam p;
  // Notes 58 to 61 give four positions, 0..3, and the default 2 is an index into them. Each text
  // names the note with its octave, and a natural note is padded with a blank, as in "B 2".
  p.InitPitch("pitch", 2, 58, 61);
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 3.0);
  EXPECT_EQ(p.Value(), 2.0);
  ASSERT_EQ(p.NDisplayTexts(), 4);
  EXPECT_STREQ(p.GetDisplayText(0.0), "A#2");
  EXPECT_STREQ(p.GetDisplayText(1.0), "B 2");
  EXPECT_STREQ(p.GetDisplayText(2.0), "C 3");

  IParam c4;
  // With the trailing argument true, note 60 is named "C 4", whereas the case above names it "C
  // 3".
  c4.InitPitch("pitch", 0, 60, 60, 0, "", true);
  EXPECT_STREQ(c4.GetDisplayText(0.0), "C 4");
}

// The name, label, group and display text, each passed as 40 characters, come back as their first
// 31. A later SetLabel with a short text keeps it whole.
TEST(IParam, TextsAreTruncatedTo31Characters)
{
  const std::string longText(40, 'n');
  IParam p;
  p.InitDouble(longText.c_str(), 0.0, 0.0, 1.0, 0.01, longText.c_str(), 0, longText.c_str());
  p.SetDisplayText(0.0, longText.c_str());
  const std::string expected(31, 'n');
  EXPECT_EQ(p.GetNameForHost(), expected);
  EXPECT_EQ(p.GetLabel(), expected);
  EXPECT_EQ(p.GetGroupForHost(), expected);
  EXPECT_EQ(p.GetDisplayText(0.0), expected);

  p.SetLabel("beat");
  EXPECT_STREQ(p.GetLabel(), "beat");
}

TEST(IParam, ALabelOnceShownStaysReadableWhileTheLabelChanges)
{
  IParam p;
  p.InitDouble("Speed", 1.0, 0.0, 10.0, 0.01, "Hz");
  // This pointer is kept across the label changes below and must still read "Hz".
  const char* hz = p.GetLabel();
  ASSERT_TRUE(p.SetLabel("beat"));
  const char* beat = p.GetLabelForHost();
  EXPECT_STREQ(beat, "beat");
  EXPECT_STREQ(hz, "Hz") << "a reader's pointer keeps its text";

  // Switching back and forth reuses the texts shown before: it never runs out.
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(p.SetLabel(i % 2 ? "beat" : "Hz"));
  EXPECT_EQ(p.GetLabel(), beat);

  // New texts take the free slots; beyond them the label stays as it was.
  ASSERT_TRUE(p.SetLabel("s"));
  ASSERT_TRUE(p.SetLabel("ms"));
  EXPECT_FALSE(p.SetLabel("bars"));
  EXPECT_STREQ(p.GetLabel(), "ms");
  EXPECT_TRUE(p.SetLabel("Hz"));
  EXPECT_EQ(p.GetLabel(), hz);
  EXPECT_STREQ(hz, "Hz");
  EXPECT_STREQ(beat, "beat");

  // A new initialiser, during construction, starts the texts afresh.
  p.InitDouble("Speed", 1.0, 0.0, 10.0, 0.01, "dB");
  EXPECT_STREQ(p.GetLabel(), "dB");
  // The fresh initialiser freed the slots, so "bars" is now accepted.
  EXPECT_TRUE(p.SetLabel("bars"));
}

TEST(IParam, LabelChangesOnOneThreadAreSafeToReadOnAnother)
{
  IParam p;
  p.InitDouble("Speed", 1.0, 0.0, 10.0, 0.01, "Hz");
  std::atomic<bool> done{false};
  // The writer flips the label 20000 times while this thread reads; every read must be one of the
  // two whole texts.
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i)
      p.SetLabel(i % 2 ? "beat" : "Hz");
    done = true;
  });
  std::string text;
  int reads = 0;
  // The reads == 0 term forces at least one read even if the writer finishes first.
  while (!done || reads == 0)
  {
    const std::string label = p.GetLabelForHost();
    ASSERT_TRUE(label == "Hz" || label == "beat") << label;
    p.GetDisplayForHostWithLabel(text);
    ++reads;
  }
  writer.join();
}

TEST(IParam, DisplayFunctionReplacesFormattingAndMayNotThrowOut)
{
  IParam p;
  // The display function takes precedence over formatting and over display texts: 0.5 shows
  // "custom" even though a text is set.
  p.InitDouble("f", 0.5, 0.0, 1.0, 0.01, "", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom,
               [](double v, std::string& out) {
                 if (v > 0.9)
                   throw std::runtime_error("formatter failed");
                 out = "custom";
               });
  p.SetDisplayText(0.5, "text");
  EXPECT_EQ(Display(p, 0.5), "custom");

  std::string out = "stale";
  // When the function throws for 1.0, GetDisplayForHost is expected to catch the exception and
  // leave out empty, replacing "stale".
  EXPECT_NO_THROW(p.GetDisplayForHost(1.0, false, out));
  EXPECT_EQ(out, "");
}

TEST(IParam, NumbersUseAFullStopWhateverTheProcessLocale)
{
  // Locales that use a decimal comma; the test skips when none of them is installed.
  const char* const candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  // The name is copied into a string because the pointer setlocale returns may be overwritten by
  // the next setlocale call.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* found = nullptr;
  for (const char* name : candidates)
  {
    if (std::setlocale(LC_NUMERIC, name))
    {
      found = name;
      break;
    }
  }
  if (!found)
    GTEST_SKIP() << "no locale with a decimal comma is installed";

  IParam p;
  p.InitDouble("d", 0.5, 0.0, 10.0, 0.01);
  const std::string shown = Display(p, 0.5);
  const double parsed = p.StringToValue("2.5");
  // The locale is restored before the assertions, so a failure still leaves the process locale as
  // it was found.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(shown, "0.50");
  EXPECT_EQ(parsed, 2.5);
}
