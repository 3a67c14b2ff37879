/*
 * Checks CEnv's plot data: ProcessPlotData fills points 0 to 127 with the shape and points 128 to
 * 130 with the attack, decay and release times in ms, and sets attackEnd and decayWidth as
 * fractions of the plot width. The tests cover how those widths follow the times, the segment
 * curve function alone, a sample-by-sample match between the plot and the voice's main lane, and
 * extreme settings that must stay finite and within 0..1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EnvFixture.h"

namespace {

TEST(EnvPlot, StageWidthsFollowTheTimes)
{
  EnvFixture f;
  f.SetTimes(1.0, 1.0, 2.0);
  f.env.ProcessPlotData();
  // Times of 1, 1 and 2 ms total 4 ms, so the attack ends at 1/4 and the decay spans another 1/4.
  EXPECT_EQ(f.env.attackEnd, 0.25f);
  EXPECT_EQ(f.env.decayWidth, 0.25f);
  EXPECT_EQ(f.env.plotData[128], 1.0);
  EXPECT_EQ(f.env.plotData[129], 1.0);
  EXPECT_EQ(f.env.plotData[130], 2.0);
  EXPECT_EQ(f.env.plotData[0], 0.0);   // attack from 0
  EXPECT_EQ(f.env.plotData[32], 1.0);  // decay from the top
  EXPECT_EQ(f.env.plotData[64], 0.5);  // release from the sustain
  EXPECT_GT(f.env.plotData[31], 0.95); // the attack's last point is just below the top
}

TEST(EnvPlot, SegmentCurveShapes)
{
  struct Case
  {
    double exponent;
    double x;
    double y;
  };
  // Exponents 0 and ±1 leave x as it is; 2 and -2 bend 0.5 to 0.75 and 0.25; the extreme exponents
  // keep the endpoints 0 and 1.
  for (const Case& c : {Case{0.0, 0.3, 0.3}, Case{1.0, 0.3, 0.3}, Case{2.0, 0.5, 0.75},
                        Case{-2.0, 0.5, 0.25}, Case{-1.0, 0.3, 0.3}, Case{128.0, 0.0, 0.0},
                        Case{-128.0, 1.0, 1.0}})
  {
    double x = c.x;
    CEnv::ProcessPlotSegmentCurve(x, c.exponent);
    EXPECT_DOUBLE_EQ(x, c.y) << c.exponent << " " << c.x;
  }
}

/** Each plotted segment is the main lane's crossfade: at 32 kHz times of 1, 1 and 2 ms
 *  last exactly 32, 32 and 64 samples, the point counts of the plot. */
class EnvPlotShape : public ::testing::TestWithParam<double>
{
};

TEST_P(EnvPlotShape, MatchesTheMainLane)
{
  EnvFixture f(0, 32000.0);
  const double curve = GetParam();
  f.SetTimes(1.0, 1.0, 2.0);
  // Opposite signs for attack and decay and half the curve for release give each segment a
  // different shape.
  f.SetCurves(curve, -curve, curve / 2.0);
  f.env.SetSustainLevel(0.4);
  f.env.ProcessPlotData();

  std::vector<double> lane;
  f.Start(kEnvAttack);
  for (int i = 0; i < 64; ++i)
  {
    // The output is read before each step so that lane entry i lines up with plot point i.
    lane.push_back(f.State().mainLane.lastOutput);
    f.Step();
  }
  ASSERT_EQ(f.Stage(), kEnvSustain);
  // Release starts straight from sustain, as the plot has no sustain points between decay and
  // release.
  f.Start(kEnvRelease);
  for (int i = 0; i < 64; ++i)
  {
    lane.push_back(f.State().mainLane.lastOutput);
    f.Step();
  }
  EXPECT_EQ(f.Stage(), kEnvIdle);
  for (int i = 0; i < 128; ++i)
    EXPECT_NEAR(f.env.plotData[i], lane[i], 1e-7) << i;
}

INSTANTIATE_TEST_SUITE_P(Curves, EnvPlotShape, ::testing::Values(0.0, 0.35, -0.6, 1.0, -1.0));

struct ExtremeCase
{
  double attackMs, decayMs, releaseMs, curve, sustain;
};

TEST(EnvPlot, ExtremesStayFiniteAndInRange)
{
  // Minimum and maximum times mixed with both curve extremes and sustain at 0 and 1.
  for (const ExtremeCase& c : {ExtremeCase{0.01, 0.01, 0.01, 1.0, 0.0},
                               ExtremeCase{0.01, 0.01, 0.01, -1.0, 1.0},
                               ExtremeCase{32000.0, 32000.0, 32000.0, 1.0, 0.5},
                               ExtremeCase{0.01, 32000.0, 32000.0, -1.0, 0.0},
                               ExtremeCase{32000.0, 0.01, 0.01, 1.0, 1.0}})
  {
    EnvFixture f;
    f.SetTimes(c.attackMs, c.decayMs, c.releaseMs);
    f.SetCurves(c.curve, c.curve, c.curve);
    f.env.SetSustainLevel(c.sustain);
    f.env.ProcessPlotData();
    for (int i = 0; i < 128; ++i)
    {
      ASSERT_TRUE(f.env.plotData[i] >= 0.0 && f.env.plotData[i] <= 1.0)
        << c.attackMs << " " << c.decayMs << " " << c.curve << " @" << i;
    }
    EXPECT_NEAR(f.env.plotData[128], c.attackMs, 1e-9);
    EXPECT_NEAR(f.env.plotData[130], c.releaseMs, 1e-9);
    EXPECT_GE(f.env.attackEnd, 0.0f);
    EXPECT_GE(f.env.decayWidth, 0.0f);
    // The attack and decay fractions together never exceed the plot's width.
    EXPECT_LE(f.env.attackEnd + f.env.decayWidth, 1.0f);
  }
}

} // namespace
