/*
 * Tests three parts: CSmoothMixer, which fades from a held start value to its live input with
 * linear or curved float weights; CSmoother, a one-pole follower that must land exactly on its
 * target; and CurveToExponent, which maps a control from -1 to 1 onto the mixer's exponents. The
 * tests read the classes' public fields directly.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CSmoother.h"

TEST(SmoothMixer, IdlePassesItsInputThroughAndRemembersIt)
{
  CSmoothMixer mixer;
  EXPECT_EQ(mixer.Process(0.3), 0.3);
  EXPECT_EQ(mixer.lastOutput, 0.3);
  EXPECT_TRUE(mixer.IsIdle());
}

TEST(SmoothMixer, LinearFadeReachesTheLiveInputAfterItsTime)
{
  CSmoothMixer mixer;
  mixer.Process(1.0);
  mixer.SetStart(4.0, 48000.0, 0.0);
  // 4 ms at 48000 Hz is 192 samples, so each sample advances the progress by 1/192.
  EXPECT_DOUBLE_EQ(mixer.step, 1.0 / 192.0);

  // After one sample the start value keeps 191/192 of the mix, rounded to float as the mixer
  // rounds it; the live input is 0, so only that part remains.
  const double w = static_cast<float>(191.0 / 192.0);
  EXPECT_DOUBLE_EQ(mixer.Process(0.0), w * 1.0);

  int samples = 1;
  double previous = mixer.lastOutput;
  while (!mixer.IsIdle())
  {
    const double out = mixer.Process(0.0);
    EXPECT_LE(out, previous);
    previous = out;
    ++samples;
  }
  // Allows one sample either way for the rounding of the progress.
  EXPECT_NEAR(samples, 192, 1);
  EXPECT_EQ(mixer.lastOutput, 0.0);
}

TEST(SmoothMixer, FollowsAMovingInputAndRestartsFromItsCurrentOutput)
{
  CSmoothMixer mixer;
  // 1 ms at 1000 Hz is one sample, so a single Process reaches 5.
  mixer.SetStart(1.0, 1000.0, 0.0); // one-sample fade from 0
  mixer.Process(5.0);
  mixer.SetStart(10.0, 1000.0, 0.0); // ten samples from 5
  const double first = mixer.Process(1.0);
  const double w = static_cast<float>(0.9);
  // Progress 0.1 leaves the start value 5 a float weight of 0.9, with 0.1 going to the live 1.
  EXPECT_DOUBLE_EQ(first, (1.0 - w) * 1.0 + w * 5.0);
  mixer.Process(2.0);
  mixer.SetStart(10.0, 1000.0, 0.0);
  EXPECT_EQ(mixer.startValue, mixer.lastOutput) << "a restart fades from where it is";
}

TEST(SmoothMixer, ATimeShorterThanASampleEndsAtOnce)
{
  CSmoothMixer mixer;
  mixer.Process(1.0);
  // 0.01 ms at 44100 Hz is 0.441 samples, under one, so the first call already gives the live
  // input.
  mixer.SetStart(0.01, 44100.0, 0.0);
  EXPECT_EQ(mixer.Process(0.25), 0.25);
  EXPECT_TRUE(mixer.IsIdle());
}

TEST(SmoothMixer, CurveExponentsBendTheFade)
{
  auto halfway = [](double exponent) {
    CSmoothMixer mixer;
    mixer.Process(1.0);
    // 100 ms at 100 Hz is ten samples, so five calls reach halfway.
    mixer.SetStart(100.0, 100.0, exponent); // a ten-sample fade
    double out = 0.0;
    for (int i = 0; i < 5; ++i)
      out = mixer.Process(0.0);
    return out;
  };
  EXPECT_DOUBLE_EQ(halfway(0.0), halfway(1.0)) << "exponents 0 and 1 are both linear";
  EXPECT_NEAR(halfway(0.0), 0.5, 1e-6);
  EXPECT_LT(halfway(4.0), 0.1) << "above 1 the start value is left quickly";
  EXPECT_GT(halfway(-4.0), 0.9) << "-1 and below hold it longer";
}

// The weight of a curved fade against the power it stands for, rounded to float as the
// mixer rounds it: over a dense grid of progress values, down to the underflow of the
// steepest curves and up to exactly 1, at most one float step apart and almost always
// equal.
TEST(SmoothMixer, CurvedWeightsMatchThePowerAtFloatResolution)
{
  // Values close to 1 on both sides, up to the steepest exponents of ±128.
  const double exponents[] = {1.0000001, 1.5, 2.0, 2.5, 3.3, 7.77, 16.0, 40.0, 99.9, 127.99, 128.0,
                              -1.0000001, -1.5, -3.3, -16.0, -64.5, -128.0};
  std::vector<double> progress;
  for (int i = 0; i <= 100000; ++i)
    progress.push_back(i / 100000.0);
  // Shrinks by 3 % each step to below 1e-320, deep into the subnormals, where steep powers
  // underflow.
  for (double p = 1e-3; p > 1e-320; p *= 0.97)
    progress.push_back(p);
  // The last 1999 doubles just below 1, in steps of 2^-53.
  for (int i = 1; i < 2000; ++i)
    progress.push_back(1.0 - i * 0x1p-53);

  long compared = 0, differing = 0;
  for (double e : exponents)
  {
    for (double p : progress)
    {
      const double w = CSmoothMixer::Weight(p, e);
      const double exact = e > 0.0 ? std::pow(p, e) : 1.0 - std::pow(1.0 - p, -e);
      ASSERT_TRUE(w >= 0.0 && w <= 1.0) << "p " << p << " e " << e << ": " << w;
      // For non-negative floats the difference of their bit patterns counts the float steps
      // between them.
      const int32_t steps = std::bit_cast<int32_t>(static_cast<float>(w)) -
                            std::bit_cast<int32_t>(static_cast<float>(exact));
      ASSERT_LE(std::abs(steps), 1) << "p " << p << " e " << e;
      ++compared;
      differing += steps != 0;
    }
    EXPECT_EQ(CSmoothMixer::Weight(1.0, e), 1.0) << e;
    EXPECT_EQ(CSmoothMixer::Weight(0.0, e), 0.0) << e;
  }
  // Fewer than one comparison in 100000 may differ at all.
  EXPECT_LT(differing, compared / 100000) << differing << " of " << compared;
}

TEST(SmoothMixer, StraightAndSquareCurvesKeepTheirExactWeights)
{
  for (double p : {1.0, 0.7, 0.1, 1e-9, 3e-300})
  {
    const double rest = 1.0 - p;
    EXPECT_EQ(CSmoothMixer::Weight(p, 0.0), static_cast<float>(p));
    EXPECT_EQ(CSmoothMixer::Weight(p, 1.0), static_cast<float>(p));
    // A negative exponent e gives 1 - (1 - p)^(-e), so -1 is linear again and -2 is 1 - rest².
    EXPECT_EQ(CSmoothMixer::Weight(p, -1.0), static_cast<float>(1.0 - rest));
    EXPECT_EQ(CSmoothMixer::Weight(p, -2.0), static_cast<float>(1.0 - rest * rest));
  }
}

TEST(Smoother, SettlesExactlyOnItsTargetAndFlushesDenormals)
{
  CSmoother smoother;
  smoother.SetUp(3.125, 48000.0, 1000.0);
  // 3.125 ms gives 1000 / 3.125 = 320 Hz, and the feedback is exp(-2π × 320 / 48000).
  EXPECT_NEAR(smoother.feedback, std::exp(-2.0 * M_PI * 320.0 / 48000.0), 1e-15);
  for (int i = 0; i < 100000 && smoother.value != 2000.0; ++i)
    smoother.Step(2000.0);
  EXPECT_EQ(smoother.value, 2000.0);

  // Falling from 1e-300 towards 0 passes through the subnormal range, and each step must flush it
  // to zero.
  smoother.SetUp(3.125, 48000.0, 1e-300);
  smoother.Step(0.0);
  for (int i = 0; i < 1000; ++i)
  {
    smoother.Step(0.0);
    ASSERT_NE(std::fpclassify(smoother.value), FP_SUBNORMAL);
  }
  EXPECT_EQ(smoother.value, 0.0);
}

TEST(CurveToExponent, MapsTheControlRangeOntoItsExponents)
{
  struct Case
  {
    double c, k, scale, expected;
  };
  const Case cases[] = {
    {0.0, 11.0, 127.0, 1.0},
    {1.0, 11.0, 127.0, 128.0},
    {-1.0, 11.0, 127.0, -128.0},
    {1.0, 3.3, 15.0, 16.0},
    {-1.0, 3.3, 15.0, -16.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(CurveToExponent(c.c, c.k, c.scale), c.expected) << c.c << " " << c.k;

  double previous = 1.0;
  // Exponents must rise with the control and be odd-symmetric about 0.
  for (double c = 0.05; c <= 1.0; c += 0.05)
  {
    const double e = CurveToExponent(c, 11.0, 127.0);
    EXPECT_GT(e, previous);
    EXPECT_DOUBLE_EQ(CurveToExponent(-c, 11.0, 127.0), -e) << "symmetric";
    previous = e;
  }
}
