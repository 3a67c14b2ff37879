/*
 * Checks the biquad in CFilter against the prototype responses of FilterReference.h. The
 * coefficients are evaluated exactly at probe frequencies, and a settled sine is rendered and
 * measured by projection onto the sine. Further tests show that the output gain scales only the
 * first four types, that a cascade of n stages is n times one stage in dB and stays within the
 * buffers passed to it, and that the span forms of ProcessCascade match sample-by-sample
 * processing bit for bit. The last tests cover how CalcCoef holds frequency and Q within their
 * ranges and leaves its coefficients alone for an unknown type or an unusable rate.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "FilterReference.h"
#include "SVoiceState.h"

// Ties the plot's stage count to the voices' cascade maximum, so the plot tests and the cascade
// tests here cover the same number of stages.
static_assert(kFilterPlotMaxStages == kMaxCascade, "the plot and the voices run the same stages");

namespace {

/** Level in dB of a sine at f after `stages` stages, measured once the filter has
 *  settled. The window holds a whole number of periods (f is a multiple of
 *  rate / window), so the projection onto the sine is exact. */
double RenderedDb(const CFilter& filter, double f, double rate, int stages)
{
  // A window of a tenth of a second holds a whole number of periods only when f is a multiple of
  // 10 Hz, which every probe frequency is: 50 Hz at 44100 Hz gives 4410 samples and 5 periods.
  // Half a second is spent settling before any measurement.
  const int window = static_cast<int>(rate / 10.0);
  const int settle = static_cast<int>(rate / 2.0);
  const double w = 2.0 * std::numbers::pi * f / rate;
  SFilterBuffer buffers[kMaxCascade];
  Complex sum;
  for (int n = 0; n < settle + window; ++n)
  {
    double x = std::sin(w * n);
    // How many stages ProcessCascade runs comes from the filter's cascade field, not from stages,
    // so callers keep stages equal to cascade + 1.
    const double y = stages == 1 ? filter.Process(x, &buffers[0]) : filter.ProcessCascade(x, buffers);
    if (n >= settle)
      sum += y * std::polar(1.0, -w * n);
  }
  // A unit sine projects to window/2, so 2 |sum| / window is the output amplitude, and unity gain
  // reads 0 dB.
  return 20.0 * std::log10(2.0 * std::abs(sum) / window);
}

// The fixed seed makes every run see the same noise.
std::vector<double> Noise(int length, unsigned seed)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> noise(length);
  for (double& x : noise)
    x = dist(gen);
  return noise;
}

struct SResponseCase
{
  int type;
  double f0;
  double q;
  double gainDb;
  double rate;
};

// At least one case for each type, at four rates, with the low shelf both boosting and cutting.
const SResponseCase kResponseCases[] = {
  {kFilterLowpass, 1000.0, 0.7071, 0.0, 44100.0},
  {kFilterLowpass, 5000.0, 8.0, 6.0, 48000.0},
  {kFilterHighpass, 300.0, 2.0, -6.0, 44100.0},
  {kFilterBandpass, 2000.0, 4.0, 3.0, 48000.0},
  {kFilterNotch, 1000.0, 1.0, 0.0, 44100.0},
  {kFilterLowshelf, 500.0, 0.75, 12.0, 44100.0},
  {kFilterLowshelf, 500.0, 0.75, -12.0, 96000.0},
  {kFilterHighshelf, 4000.0, 1.5, -9.0, 48000.0},
  {kFilterPeaking, 1500.0, 3.0, 10.0, 44100.0},
  {kFilterPeaking, 1500.0, 0.5, -24.0, 22050.0},
};
// Every frequency is a multiple of 10 Hz, as RenderedDb requires, and stays below half of the
// lowest rate used, 22050 Hz.
const double kProbeFreqs[] = {50.0, 400.0, 1000.0, 2500.0, 8000.0};

TEST(FilterResponse, CoefficientsMatchTheCookbookPrototypes)
{
  for (const SResponseCase& c : kResponseCases)
  {
    CFilter filter = MakeFilter(c.type, c.q, c.gainDb);
    filter.CalcCoef(c.f0, c.rate);
    const double outputGainDb = c.type <= kFilterNotch ? c.gainDb : 0.0;
    for (double f : kProbeFreqs)
    {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " F0 " << c.f0 << " rate " << c.rate
                                      << " at " << f << " Hz");
      const double expected = ReferenceDb(c.type, f, c.f0, c.rate, c.q, c.gainDb);
      const double actual = CoefficientDb(filter, f, c.rate) + outputGainDb;
      // Near a zero, such as the notch's centre at 1000 Hz, the reference falls towards minus
      // infinity, so only a deep cut is required there.
      if (expected < -120.0)
        EXPECT_LT(actual, -100.0);
      else
        EXPECT_NEAR(actual, expected, 1e-6);
    }
  }
}

TEST(FilterResponse, RenderedSineMatchesThePrototypes)
{
  for (const SResponseCase& c : kResponseCases)
  {
    CFilter filter = MakeFilter(c.type, c.q, c.gainDb);
    filter.CalcCoef(c.f0, c.rate);
    for (double f : kProbeFreqs)
    {
      const double expected = ReferenceDb(c.type, f, c.f0, c.rate, c.q, c.gainDb);
      // Levels below -60 dB are left to the coefficient test above.
      if (expected < -60.0)
        continue;
      SCOPED_TRACE(testing::Message() << "type " << c.type << " F0 " << c.f0 << " rate " << c.rate
                                      << " at " << f << " Hz");
      EXPECT_NEAR(RenderedDb(filter, f, c.rate, 1), expected, 0.01);
    }
  }
}

// The first four types scale their output by the gain and keep the unscaled output
// in their memories; the shelves and the peaking filter return what they store.
TEST(FilterResponse, OutputGainOnlyScalesTheFirstFourTypes)
{
  // For every type the returned sample equals factor times the stored y1: the factor is
  // 10^(gain/20), so -6 dB gives about 0.501, or 1 for the shelves and the peaking filter. For the
  // first four types the gained output must also be the plain output scaled, with exactly equal
  // memories.
  const std::vector<double> noise = Noise(2000, 7);
  for (int type = 0; type < kNumFilterTypes; ++type)
  {
    for (double gainDb : {-24.0, -6.0, 6.0, 24.0})
    {
      SCOPED_TRACE(testing::Message() << "type " << type << " gain " << gainDb);
      CFilter plain = MakeFilter(type, 2.0, 0.0);
      CFilter gained = MakeFilter(type, 2.0, gainDb);
      plain.CalcCoef(1200.0, 44100.0);
      gained.CalcCoef(1200.0, 44100.0);
      const bool outputGain = type <= kFilterNotch;
      EXPECT_EQ(gained.HasOutputGain(), outputGain);
      const double factor = outputGain ? std::pow(10.0, gainDb / 20.0) : 1.0;
      SFilterBuffer plainBuf;
      SFilterBuffer gainedBuf;
      for (double x : noise)
      {
        const double y = gained.Process(x, &gainedBuf);
        ASSERT_NEAR(y, factor * gainedBuf.y1, 1e-12);
        if (outputGain)
        {
          ASSERT_NEAR(y, factor * plain.Process(x, &plainBuf), 1e-12);
          ASSERT_EQ(gainedBuf.y1, plainBuf.y1);
        }
      }
    }
  }
}

struct SCascadeCase
{
  int type;
  double f0;
  double q;
  double gainDb;
  double probe;
};

// In dB a cascade of n stages is n times one stage, output gain included.
TEST(FilterCascade, StagesMultiplyTheResponse)
{
  const double rate = 48000.0;
  const SCascadeCase cases[] = {
    {kFilterLowpass, 2000.0, 0.7071, 6.0, 1000.0},
    {kFilterLowpass, 2000.0, 0.7071, 6.0, 3000.0},
    {kFilterHighpass, 800.0, 3.0, -3.0, 700.0},
    {kFilterPeaking, 1000.0, 1.0, 6.0, 1000.0},
    {kFilterHighshelf, 3000.0, 0.7, -5.0, 6000.0},
  };
  for (const SCascadeCase& c : cases)
  {
    const double single = ReferenceDb(c.type, c.probe, c.f0, rate, c.q, c.gainDb);
    // The tolerance grows with the stage count. A peaking stage of 6 dB probed at its centre
    // should give 30 dB over five stages.
    for (int stages = 1; stages <= kMaxCascade; ++stages)
    {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.probe << " Hz, " << stages
                                      << " stages");
      CFilter filter = MakeFilter(c.type, c.q, c.gainDb, stages - 1);
      filter.CalcCoef(c.f0, rate);
      EXPECT_NEAR(RenderedDb(filter, c.probe, rate, stages), stages * single, 0.01 * stages);
    }
  }
}

TEST(FilterCascade, SixDbOnThreeLowpassStagesIsEighteenDb)
{
  const std::vector<double> noise = Noise(2000, 3);
  CFilter plain = MakeFilter(kFilterLowpass, 0.75, 0.0, 2);
  CFilter gained = MakeFilter(kFilterLowpass, 0.75, 6.0, 2);
  plain.CalcCoef(1000.0, 44100.0);
  gained.CalcCoef(1000.0, 44100.0);
  SFilterBuffer plainBuf[kMaxCascade];
  SFilterBuffer gainedBuf[kMaxCascade];
  const double factor = std::pow(10.0, 18.0 / 20.0);
  // The later stages see scaled inputs and round differently: compare against the
  // signal's scale, not each sample's.
  for (double x : noise)
    ASSERT_NEAR(gained.ProcessCascade(x, gainedBuf), factor * plain.ProcessCascade(x, plainBuf), 1e-12);
}

// With cascade 0, passing one voice's buffers for rack 1, filter 0, channel 1 must write only
// stage 0 of that set. Every other buffer must still read zero in all four memories.
TEST(FilterCascade, X1TouchesOnlyTheFirstBufferOfTheVoice)
{
  auto voice = std::make_unique<SVoiceState>();
  CFilter filter = MakeFilter(kFilterLowpass, 0.75, 0.0, 0);
  filter.CalcCoef(1000.0, 44100.0);
  for (double x : Noise(64, 5))
    filter.ProcessCascade(x, voice->filterBuf[1][0][1]);

  for (int rack = 0; rack < kNumRacks; ++rack)
    for (int f = 0; f < kNumFilters; ++f)
      for (int ch = 0; ch < 2; ++ch)
        for (int stage = 0; stage < kMaxCascade; ++stage)
        {
          const SFilterBuffer& b = voice->filterBuf[rack][f][ch][stage];
          const bool touched = b.x1 != 0.0 || b.x2 != 0.0 || b.y1 != 0.0 || b.y2 != 0.0;
          const bool first = rack == 1 && f == 0 && ch == 1 && stage == 0;
          EXPECT_EQ(touched, first) << rack << f << ch << stage;
        }
}

// A cascade index out of its range never runs past the buffers it is given, and
// a negative one still runs one stage.
TEST(FilterCascade, StageCountStaysWithinTheBuffers)
{
  // A cascade above the range runs like the largest, 4, and a negative one runs like 0, with
  // identical outputs.
  const std::vector<double> noise = Noise(256, 11);
  const struct
  {
    int cascade;
    int sameAs;
  } cases[] = {{9, 4}, {-3, 0}};
  for (const auto& c : cases)
  {
    CFilter odd = MakeFilter(kFilterBandpass, 2.0, 3.0, c.cascade);
    CFilter valid = MakeFilter(kFilterBandpass, 2.0, 3.0, c.sameAs);
    odd.CalcCoef(500.0, 44100.0);
    valid.CalcCoef(500.0, 44100.0);
    SFilterBuffer oddBuf[kMaxCascade];
    SFilterBuffer validBuf[kMaxCascade];
    for (double x : noise)
      ASSERT_EQ(odd.ProcessCascade(x, oddBuf), valid.ProcessCascade(x, validBuf)) << c.cascade;
  }

  // Three buffers hold at most three stages.
  CFilter filter = MakeFilter(kFilterLowpass, 0.75, 0.0, 4);
  filter.CalcCoef(1000.0, 44100.0);
  // A cascade of 4 given only three buffers must run three stages, exactly like a cascade of 2.
  std::vector<SFilterBuffer> three(3);
  CFilter threeStages = filter;
  threeStages.cascade = 2;
  SFilterBuffer reference[kMaxCascade];
  for (double x : noise)
    ASSERT_EQ(filter.ProcessCascade(x, three), threeStages.ProcessCascade(x, reference));
}

// The run forms of the cascade (equal channels, and channels apart taken stage by
// stage) give exactly what the sample-by-sample cascade of each channel gives, and
// leave the same memories, with and without an output gain.
TEST(FilterCascade, RunsGiveWhatSampleBySampleGives)
{
  // Interleaved noise: even indices feed the left channel and odd ones the right, 20 samples per
  // run. The left values also feed the mono run form, so all three forms can be compared with one
  // reference per channel.
  const std::vector<double> noise = Noise(2 * 40, 13);
  for (const int type : {kFilterLowpass, kFilterPeaking})
    for (const int cascade : {0, 2, 4})
    {
      SCOPED_TRACE(testing::Message() << "type " << type << " cascade " << cascade);
      CFilter filter = MakeFilter(type, 3.0, 6.0, cascade);
      filter.CalcCoef(700.0, 44100.0);
      SFilterBuffer left[kMaxCascade], right[kMaxCascade], sameLeft[kMaxCascade];
      SFilterBuffer refLeft[kMaxCascade], refRight[kMaxCascade];
      // Two runs, so that the second starts from the memories the first left.
      for (int run = 0; run < 2; ++run)
      {
        double pairs[20][2];
        double equal[20];
        for (int j = 0; j < 20; ++j)
        {
          pairs[j][0] = equal[j] = noise[2 * (20 * run + j)];
          pairs[j][1] = noise[2 * (20 * run + j) + 1];
        }
        // The stereo form writes each output back over its input pair, and the mono form does the
        // same to equal, so the arrays hold results when checked below.
        filter.ProcessCascade(std::span(pairs), std::span(left), std::span(right));
        filter.ProcessCascade(std::span(equal), std::span(sameLeft));
        for (int j = 0; j < 20; ++j)
        {
          const double l = noise[2 * (20 * run + j)];
          const double r = noise[2 * (20 * run + j) + 1];
          const double expectedLeft = filter.ProcessCascade(l, refLeft);
          ASSERT_EQ(pairs[j][0], expectedLeft) << j;
          ASSERT_EQ(equal[j], expectedLeft) << j;
          ASSERT_EQ(pairs[j][1], filter.ProcessCascade(r, refRight)) << j;
        }
      }
      // Sampled memories of each stage must match the references too, so that a following run
      // continues identically.
      for (int k = 0; k < kMaxCascade; ++k)
      {
        EXPECT_EQ(left[k].y1, refLeft[k].y1);
        EXPECT_EQ(left[k].x2, refLeft[k].x2);
        EXPECT_EQ(right[k].y2, refRight[k].y2);
        EXPECT_EQ(sameLeft[k].x1, refLeft[k].x1);
      }
    }
}

// Compares all six coefficients bit for bit, since equal coefficients mean the clamped input was
// treated exactly as its bound.
void ExpectSameCoefficients(const CFilter& a, const CFilter& b)
{
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.b2, b.b2);
  EXPECT_EQ(a.a0, b.a0);
  EXPECT_EQ(a.a1, b.a1);
  EXPECT_EQ(a.a2, b.a2);
}

// The frequency is held between 10 Hz and rate/2 - 90: at 22050 Hz this is 11025 - 90 = 10935, and
// at 11025 Hz it is 5422.5. An infinite request takes the upper bound, while a NaN, zero or
// negative one takes 10 Hz.
TEST(FilterCoefficients, FrequencyIsHeldWithinTenHzAndHalfTheRateLessNinety)
{
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct
  {
    double requested;
    double rate;
    double used;
  } cases[] = {
    {20000.0, 22050.0, 10935.0},
    {20000.0, 11025.0, 5422.5},
    {22050.0, 44100.0, 21960.0},
    {kInf, 48000.0, 23910.0},
    {1.0, 44100.0, 10.0},
    {-500.0, 44100.0, 10.0},
    {kNaN, 44100.0, 10.0},
  };
  for (const auto& c : cases)
  {
    for (int type = 0; type < kNumFilterTypes; ++type)
    {
      SCOPED_TRACE(testing::Message() << c.requested << " Hz at " << c.rate << ", type " << type);
      CFilter requested = MakeFilter(type, 4.0, 6.0);
      CFilter used = requested;
      requested.CalcCoef(c.requested, c.rate);
      used.CalcCoef(c.used, c.rate);
      ExpectSameCoefficients(requested, used);
    }
  }
}

// A record left at its defaults has Q 0; that, like any Q outside the control's
// range, is held within 0.1..32 rather than dividing by zero.
TEST(FilterCoefficients, QIsHeldWithinTheControlRange)
{
  // 0.1f widened to double lies slightly above 0.1, so it must be used unchanged rather than
  // clamped.
  const struct
  {
    double requested;
    double used;
  } cases[] = {{0.0, 0.1},   {-1.0, 0.1}, {std::numeric_limits<double>::quiet_NaN(), 0.1},
               {0.05, 0.1},  {1e9, 32.0}, {static_cast<double>(0.1f), static_cast<double>(0.1f)},
               {32.0, 32.0}};
  for (const auto& c : cases)
  {
    for (int type = 0; type < kNumFilterTypes; ++type)
    {
      SCOPED_TRACE(testing::Message() << "Q " << c.requested << ", type " << type);
      CFilter requested = MakeFilter(type, c.requested, -24.0);
      CFilter used = MakeFilter(type, c.used, -24.0);
      requested.CalcCoef(1000.0, 44100.0);
      used.CalcCoef(1000.0, 44100.0);
      ExpectSameCoefficients(requested, used);
    }
  }
}

TEST(FilterCoefficients, UnknownTypeOrUnusableRateLeavesThemUnchanged)
{
  CFilter filter = MakeFilter(kFilterPeaking, 1.0, 6.0);
  filter.CalcCoef(1000.0, 44100.0);
  const CFilter before = filter;

  // kNumFilterTypes is one past the last type, so all three values lie outside the known types.
  for (int type : {-1, static_cast<int>(kNumFilterTypes), 100})
  {
    filter.type = type;
    filter.CalcCoef(3000.0, 44100.0);
    ExpectSameCoefficients(filter, before);
  }
  filter.type = kFilterPeaking;
  // Each rate must leave the coefficients from the valid 1000 Hz call in place, even though the
  // frequency asked for is now 3000 Hz.
  for (double rate : {0.0, -44100.0, 150.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()})
  {
    filter.CalcCoef(3000.0, rate);
    ExpectSameCoefficients(filter, before);
  }
}

} // namespace
