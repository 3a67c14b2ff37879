/*
 * Tests one voice's envelope through EnvFixture: Start enters a stage, Step advances one sample
 * and returns the output, and RunStage runs to the end of the current stage and returns its
 * samples. Each test drives the stages in note order, attack, decay, sustain and release, then
 * checks lengths, shapes, levels and the stage reached. Tests that set no times or sustain expect
 * 10 ms stages at 44100 Hz and a sustain of 0.5 from the fixture. The last test writes settings
 * from a second thread while the first one plays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <thread>
#include <vector>

#include "EnvFixture.h"

namespace {

constexpr double kWeightTolerance = 1e-6; // the crossfade weight has float resolution

/** Lengths in samples of every stage of one note match the set times. */
class EnvStageLengths : public ::testing::TestWithParam<double>
{
};

// Each stage's sample count must be within one sample of its time at the rate, which absorbs
// rounding: 5 ms at 44100 Hz is 220.5 samples, so 220 or 221 both pass.
TEST_P(EnvStageLengths, MatchTheSetTimes)
{
  EnvFixture f(0, GetParam());
  f.SetTimes(10.0, 20.0, 5.0);
  f.Start(kEnvAttack);
  EXPECT_NEAR(f.RunStage().size(), f.SamplesOf(10.0), 1.0);
  ASSERT_EQ(f.Stage(), kEnvDecay);
  EXPECT_NEAR(f.RunStage().size(), f.SamplesOf(20.0), 1.0);
  ASSERT_EQ(f.Stage(), kEnvSustain);
  EXPECT_DOUBLE_EQ(f.Step(), 0.5);
  f.Start(kEnvRelease);
  const std::vector<double> release = f.RunStage();
  EXPECT_NEAR(release.size(), f.SamplesOf(5.0), 1.0);
  EXPECT_EQ(f.Stage(), kEnvIdle);
  // The release must land exactly on 0.0 and stay there once idle, not merely come close.
  EXPECT_EQ(release.back(), 0.0);
  EXPECT_EQ(f.Step(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, EnvStageLengths, ::testing::Values(44100.0, 96000.0));

TEST(Env, CurveZeroGivesStraightSegments)
{
  EnvFixture f;
  f.env.SetSustainLevel(0.25);
  // Passed on unrounded to SamplesOf, so x below is the exact fraction of the stage and not one
  // rounded to whole samples.
  const double n = f.SamplesOf(10.0); // 441 samples per stage
  f.Start(kEnvAttack);
  const std::vector<double> attack = f.RunStage();
  const std::vector<double> decay = f.RunStage();
  f.Start(kEnvRelease);
  const std::vector<double> release = f.RunStage();
  ASSERT_GE(attack.size(), 441u);
  ASSERT_GE(decay.size(), 441u);
  ASSERT_GE(release.size(), 441u);
  // Sample k-1 already holds k/n of the way, so the first sample has moved one step: attack[0] is
  // 1/441, about 0.00227. The decay spans 1 to 0.25, a height of 0.75. The loop stops at 440 and
  // leaves unchecked the last sample, where rounding ends the stage.
  for (int k = 1; k < 441; ++k)
  {
    const double x = k / n;
    EXPECT_NEAR(attack[k - 1], x, kWeightTolerance) << k;
    EXPECT_NEAR(decay[k - 1], 1.0 - 0.75 * x, kWeightTolerance) << k;
    EXPECT_NEAR(release[k - 1], 0.25 * (1.0 - x), kWeightTolerance) << k;
  }
}

struct CurveCase
{
  EEnvStage stage;
  double curve;
  bool bentUp; // the middle of the segment lies near the upper of its two levels
};

void PrintTo(const CurveCase& c, std::ostream* os)
{
  *os << "stage " << c.stage << ", curve " << c.curve;
}

class EnvCurveExtremes : public ::testing::TestWithParam<CurveCase>
{
};

// Runs up to the chosen stage and checks four things: the length, an exact end level, no step
// against the direction of travel, and how high the middle sample sits within the span. For a
// decay from 1 to 0.5 a middle of 0.97 gives (0.97 - 0.5) / 0.5 = 0.94, bent up.
TEST_P(EnvCurveExtremes, BendTheRightWayMonotonicallyToTheTarget)
{
  const CurveCase c = GetParam();
  EnvFixture f;
  f.SetCurves(c.curve, c.curve, c.curve);
  f.Start(kEnvAttack);
  std::vector<double> segment = f.RunStage();
  double from = 0.0;
  double to = 1.0;
  if (c.stage != kEnvAttack)
  {
    segment = f.RunStage();
    from = 1.0;
    to = 0.5;
  }
  // A release case has already run the decay in the branch above, so the envelope sits at the 0.5
  // sustain when the note goes off.
  if (c.stage == kEnvRelease)
  {
    f.Start(kEnvRelease);
    segment = f.RunStage();
    from = 0.5;
    to = 0.0;
  }
  ASSERT_NEAR(segment.size(), f.SamplesOf(10.0), 1.0);
  EXPECT_NEAR(segment.back(), to, 1e-12);
  const double dir = to > from ? 1.0 : -1.0;
  double last = from;
  for (double y : segment)
  {
    // A backward step of up to 1e-12 per sample is allowed for rounding.
    EXPECT_GE(dir * (y - last), -1e-12);
    last = y;
  }
  const double mid = segment[segment.size() / 2];
  const double height = (mid - std::min(from, to)) / std::fabs(to - from);
  if (c.bentUp)
    EXPECT_GT(height, 0.9);
  else
    EXPECT_LT(height, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Stages, EnvCurveExtremes,
                         ::testing::Values(CurveCase{kEnvAttack, 1.0, true},
                                           CurveCase{kEnvAttack, -1.0, false},
                                           CurveCase{kEnvDecay, 1.0, true},
                                           CurveCase{kEnvDecay, -1.0, false},
                                           CurveCase{kEnvRelease, 1.0, true},
                                           CurveCase{kEnvRelease, -1.0, false}));

// A new sustain level held during sustain shows on the very next sample and in plotSustain, and
// the release then starts from it.
TEST(Env, SustainChangeWhileHeldStepsAndTheReleaseFollowsWithoutAJump)
{
  EnvFixture f;
  f.Start(kEnvAttack);
  f.RunStage();
  f.RunStage();
  ASSERT_EQ(f.Stage(), kEnvSustain);
  EXPECT_DOUBLE_EQ(f.Step(), 0.5);
  f.env.SetSustainLevel(0.3);
  EXPECT_DOUBLE_EQ(f.Step(), 0.3);
  EXPECT_DOUBLE_EQ(f.env.plotSustain, 0.3);
  f.Start(kEnvRelease);
  // Both lanes fade from 0.3: the first release sample is one linear step below it.
  EXPECT_NEAR(f.Step(), 0.3 * (1.0 - 1.0 / f.SamplesOf(10.0)), kWeightTolerance);
}

/** Entering a stage while the envelope moves continues from the level it gives. */
struct RestartCase
{
  EEnvStage from;
  double afterMs; // time run in the first stage (and those it led to)
  EEnvStage to;
};

void PrintTo(const RestartCase& c, std::ostream* os)
{
  *os << "stage " << c.from << " after " << c.afterMs << " ms to stage " << c.to;
}

class EnvRestart : public ::testing::TestWithParam<RestartCase>
{
};

// With 100 ms linear stages, the envelope is stopped mid-stage at a level between 0.1 and 0.9 and
// entered into another stage. The next sample must stay close to that level, and the new stage
// must still reach its own target.
TEST_P(EnvRestart, ContinuesFromTheCurrentLevel)
{
  const RestartCase c = GetParam();
  EnvFixture f;
  f.SetTimes(100.0, 100.0, 100.0);
  f.Start(kEnvAttack);
  if (c.from == kEnvRelease)
  {
    f.RunStage();
    f.RunStage();
    f.Start(kEnvRelease);
  }
  double level = 0.0;
  // The time counts from the note's start, so for a decay case 150 ms is 100 ms of attack followed
  // by 50 ms of decay.
  for (int i = 0; i < f.SamplesOf(c.afterMs); ++i)
    level = f.Step();
  ASSERT_EQ(f.Stage(), c.from);
  ASSERT_GT(level, 0.1);
  ASSERT_LT(level, 0.9);
  f.Start(c.to);
  // Linear 100 ms segments move by at most 1/4410 per sample; the fast release by
  // at most 1/1058.
  EXPECT_NEAR(f.Step(), level, 1.0 / 1000.0);
  const std::vector<double> rest = f.RunStage();
  EXPECT_NEAR(rest.back(), c.to == kEnvAttack ? 1.0 : 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvRestart,
                         ::testing::Values(RestartCase{kEnvAttack, 50.0, kEnvRelease},
                                           RestartCase{kEnvAttack, 50.0, kEnvFastRelease},
                                           RestartCase{kEnvRelease, 50.0, kEnvAttack},
                                           RestartCase{kEnvDecay, 150.0, kEnvAttack}));

// The attack finishes at exactly 1.0 on its first sample, and the decay's first sample is then one
// linear step towards 0.5: 1 - 0.5/441 at 44100 Hz.
TEST(Env, ShortestAttackEndsOnItsFirstSample)
{
  for (double rate : {44100.0, 48000.0, 96000.0})
  {
    EnvFixture f(0, rate);
    f.env.SetStageTime(kEnvAttack, 0.0); // 0.01 ms
    f.Start(kEnvAttack);
    EXPECT_EQ(f.Step(), 1.0) << rate;
    EXPECT_EQ(f.Stage(), kEnvDecay) << rate;
    EXPECT_NEAR(f.Step(), 1.0 - 0.5 / f.SamplesOf(10.0), kWeightTolerance) << rate;
  }
}

// From the 0.5 sustain, the middle sample of a 24 ms fall is expected near 0.25, halfway down.
TEST(Env, FastReleaseFallsToIdleIn24Ms)
{
  EnvFixture f;
  f.Start(kEnvAttack);
  f.RunStage();
  f.RunStage();
  f.Start(kEnvFastRelease);
  const std::vector<double> fall = f.RunStage();
  EXPECT_NEAR(fall.size(), f.SamplesOf(24.0), 1.0);
  EXPECT_EQ(f.Stage(), kEnvIdle);
  EXPECT_NEAR(fall[fall.size() / 2], 0.25, 0.01);
  EXPECT_EQ(fall.back(), 0.0);
}

TEST(Env, FastReleaseTimesWithoutLengthEndAtOnce)
{
  // A zero, negative or NaN time gives the fast release no length, so its first sample is 0.0 and
  // the stage is already idle.
  for (double ms : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
  {
    EnvFixture f;
    f.env.SetStageTime(kEnvFastRelease, ms);
    f.Start(kEnvAttack);
    f.Step();
    f.Start(kEnvFastRelease);
    EXPECT_EQ(f.Step(), 0.0) << ms;
    EXPECT_EQ(f.Stage(), kEnvIdle) << ms;
  }
}

// The enable fade is driven to 0 over 4 ms; one extra iteration is run so that it is surely idle.
// From then on every stage, including idle, must output exactly 0.5, while the stages themselves
// keep advancing.
TEST(Env, DisabledGivesHalfAfterItsFadeWhateverTheStage)
{
  EnvFixture f;
  CSmoothMixer& fade = f.ctx.enableFade[kEnableEnv1];
  fade.SetStart(4.0, f.ctx.internalSampleRate, 0.0);
  f.Start(kEnvAttack);
  for (int i = 0; i <= f.SamplesOf(4.0); ++i)
  {
    fade.Process(0.0);
    f.Step();
  }
  ASSERT_TRUE(fade.IsIdle());
  ASSERT_EQ(f.Stage(), kEnvAttack);

  std::vector<double> out = f.RunStage();
  auto append = [&](const std::vector<double>& more) {
    out.insert(out.end(), more.begin(), more.end());
  };
  append(f.RunStage()); // decay
  for (int i = 0; i < 100; ++i)
    out.push_back(f.Step()); // sustain
  f.Start(kEnvRelease);
  append(f.RunStage());
  for (int i = 0; i < 100; ++i)
    out.push_back(f.Step()); // idle
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](double y) { return y != 0.5; }), 0);
}

// The output is depth * level + (1 - depth) * 0.5. At depth 0.5 a 0.8 sustain gives 0.65, and
// after the release 0.25.
TEST(Env, DepthScalesTheContourTowardsHalf)
{
  for (double depth : {1.0, 0.5, 0.0})
  {
    EnvFixture f;
    f.env.SetSustainLevel(0.8);
    f.env.depth = depth;
    f.Start(kEnvAttack);
    f.RunStage();
    f.RunStage();
    EXPECT_NEAR(f.Step(), depth * 0.8 + (1.0 - depth) * 0.5, 1e-12) << depth;
    f.Start(kEnvRelease);
    f.RunStage();
    EXPECT_NEAR(f.Step(), (1.0 - depth) * 0.5, 1e-12) << depth;
  }
}

// The fixture's 1 selects the second envelope: it must write env[1] only and follow the
// kEnableEnv2 fade, so zeroing that fade's last output gives 0.5 at once.
TEST(Env, SecondEnvelopeUsesItsOwnStateAndSwitch)
{
  EnvFixture f(1);
  f.Start(kEnvAttack);
  EXPECT_EQ(f.voice->env[1].stage, kEnvAttack);
  EXPECT_EQ(f.voice->env[0].stage, kEnvIdle);
  EXPECT_GT(f.Step(), 0.0);
  f.ctx.enableFade[kEnableEnv2].lastOutput = 0.0;
  EXPECT_EQ(f.Step(), 0.5);
}

// The parameter dispatch writes settings on its own thread while the audio thread
// plays; under ThreadSanitizer this must stay quiet.
TEST(Env, SettingsChangeWhilePlayingOnAnotherThread)
{
  EnvFixture f;
  // The attack alternates between this setting and 0.0, so the audio loop crosses between a short
  // attack and the shortest one.
  const double shortAttack = f.EnvParam(kEnv1AttackTime).ToNormalized(0.1);
  std::thread dispatch([&] {
    for (int i = 0; i < 2000; ++i)
    {
      const double v = (i % 10) / 10.0;
      f.env.SetStageTime(kEnvAttack, i % 2 ? shortAttack : 0.0);
      f.env.SetStageTime(kEnvDecay, v);
      f.env.SetStageTime(kEnvRelease, v);
      f.env.SetCurve(kEnvAttack, v);
      f.env.SetCurve(kEnvDecay, v);
      f.env.SetCurve(kEnvRelease, v);
      f.env.SetSustainLevel(v);
      f.env.depth = v;
    }
  });
  // The note restarts every 500 samples, alternating attack and release, and plot data is read
  // every 1000 samples, so the plot path runs alongside the writes as well.
  for (int i = 0; i < 20000; ++i)
  {
    if (i % 500 == 0)
      f.Start(i % 1000 ? kEnvRelease : kEnvAttack);
    const double y = f.Step();
    ASSERT_TRUE(y >= 0.0 && y <= 1.0) << i;
    if (i % 1000 == 999)
      f.env.ProcessPlotData();
  }
  dispatch.join();
}

} // namespace
