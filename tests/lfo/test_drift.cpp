/*
 * Tests the drift generator: its random segments last the range its interval sets, its output
 * stays within its depth around 0.5, it gives 0.5 when silent or disabled, and it follows
 * modulation of interval and volume. Each test steps a DriftFixture one sample at a time and
 * watches the voice's target and segment mixer. A segment start shows as a rise in the mixer's
 * progress.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "LFOFixtures.h"

namespace {

// One interval setting and the range of segment lengths, in milliseconds, that it must produce for
// the given drift.
struct IntervalCase
{
  double interval; // real value, -1..1
  double sampleRate;
  double shortestMs;
  double longestMs;
  int index;
};

class DriftSegments : public ::testing::TestWithParam<IntervalCase>
{
};

// Segment starts are where the segment mixer restarts its crossfade.
TEST_P(DriftSegments, LastTheIntervalsRangeAndEndOnTheirTarget)
{
  const IntervalCase c = GetParam();
  DriftFixture f(c.index, c.sampleRate);
  f.SetInterval(c.interval);

  std::vector<double> lengthsMs;
  long lastStart = -1;
  double previousOut = 0.5;
  double previousProgress = 0.0;
  // The loop runs until 150 lengths are collected. The first start has no predecessor, so 151
  // starts are needed.
  for (long i = 0; lengthsMs.size() < 150; ++i)
  {
    const double target = f.Target();
    const double out = f.Step();
    if (f.Segment().progress > previousProgress)
    {
      // The target is read before Step. At a new start, the previous sample's output must equal
      // the target of the segment that just ended.
      ASSERT_EQ(previousOut, target) << "a segment ended off its target at sample " << i;
      if (lastStart >= 0)
        lengthsMs.push_back((i - lastStart) * 1000.0 / c.sampleRate);
      lastStart = i;
    }
    previousOut = out;
    previousProgress = f.Segment().progress;
  }

  const auto [shortest, longest] = std::minmax_element(lengthsMs.begin(), lengthsMs.end());
  const double sampleMs = 1000.0 / c.sampleRate;
  // Lengths are counted in whole samples, which allows one sample of slack below and two above.
  EXPECT_GE(*shortest, c.shortestMs - sampleMs);
  EXPECT_LE(*longest, c.longestMs + 2 * sampleMs);
  // Spread over the whole range.
  const double tenth = (c.longestMs - c.shortestMs) / 10.0;
  EXPECT_LT(*shortest, c.shortestMs + tenth);
  EXPECT_GT(*longest, c.longestMs - tenth);
}

// Interval 0 sits halfway in log terms between the two ends: 150/√10 ≈ 47.4 to 450/√10 ≈ 142.3 ms,
// here at 96 kHz.
INSTANTIATE_TEST_SUITE_P(Intervals, DriftSegments,
                         ::testing::Values(IntervalCase{1.0, 44100.0, 15.0, 45.0, 0},
                                           IntervalCase{-1.0, 44100.0, 150.0, 450.0, 1},
                                           IntervalCase{0.0, 96000.0, 150.0 / std::sqrt(10.0),
                                                        450.0 / std::sqrt(10.0), 0}));

TEST(Drift, WandersWithinItsDepth)
{
  for (const double depth : {1.0, 0.5})
  {
    SCOPED_TRACE(depth);
    DriftFixture f(1);
    f.SetInterval(1.0);
    f.drift.depth = depth;
    double low = 1.0;
    double high = 0.0;
    // 1.5 million samples at 44.1 kHz is about 34 seconds of the shortest segments.
    for (int i = 0; i < 1'500'000; ++i)
    {
      const double out = f.Step();
      low = std::min(low, out);
      high = std::max(high, out);
      ASSERT_TRUE(f.Target() >= 0.0 && f.Target() <= 1.0) << f.Target();
    }
    // The output must stay within depth/2 of 0.5 and cover more than 60% of that span. Depth 0.5
    // allows 0.25 to 0.75 and needs a spread above 0.3.
    EXPECT_GE(low, (1.0 - depth) / 2.0);
    EXPECT_LE(high, (1.0 + depth) / 2.0);
    EXPECT_GT(high - low, 0.6 * depth);
  }
}

TEST(Drift, SilentGivesTheMiddle)
{
  // Vol. 0 keeps walking; a disabled drift starts no segment and draws nothing.
  for (const bool enabled : {true, false})
  {
    SCOPED_TRACE(enabled);
    DriftFixture f;
    f.SetInterval(1.0);
    if (enabled)
      f.drift.depth = 0.0;
    else
      f.ctx.enableFade[kEnableDrift1].lastOutput = 0.0;
    // The generator is copied so that comparing afterwards shows whether any number was drawn.
    const std::mt19937 before = f.ctx.mt;
    for (int i = 0; i < 10'000; ++i)
      ASSERT_EQ(f.Step(), 0.5);
    EXPECT_EQ(f.ctx.mt == before, !enabled);
  }
}

TEST(Drift, NewVoiceStartsInTheMiddleAndSetsOffAtOnce)
{
  DriftFixture f;
  // The first output is 0.5, and a segment is already under way towards a target off the middle,
  // within 0.185 of it.
  EXPECT_NEAR(f.Step(), 0.5, 1e-6);
  EXPECT_FALSE(f.Segment().IsIdle());
  EXPECT_NE(f.Target(), 0.5);
  EXPECT_LE(std::fabs(f.Target() - 0.5), 0.5 * 0.37);
}

TEST(DriftModulation, IntervalDownToZeroGivesOneSampleSegments)
{
  DriftFixture f(1);
  // Amount 0 adds −1 to the normalised interval, which is clamped to its lowest. Every sample then
  // lands on a new target with the mixer idle.
  ModulateBy(f.ctx, kDrift2Interval, 0.0);
  double previous = f.Target();
  for (int i = 0; i < 1000; ++i)
  {
    const double out = f.Step();
    ASSERT_TRUE(out >= 0.0 && out <= 1.0) << "sample " << i << ": " << out;
    ASSERT_EQ(out, f.Target());
    ASSERT_TRUE(f.Segment().IsIdle());
    ASSERT_NE(f.Target(), previous);
    previous = f.Target();
  }
}

TEST(DriftModulation, VolDownToZeroGivesTheMiddle)
{
  DriftFixture f;
  f.SetInterval(1.0);
  // Amount 0 brings the volume to its lowest, so the output holds 0.5 even with the shortest
  // interval.
  ModulateBy(f.ctx, kDrift1Vol, 0.0);
  for (int i = 0; i < 10'000; ++i)
    ASSERT_EQ(f.Step(), 0.5);
}

} // namespace
