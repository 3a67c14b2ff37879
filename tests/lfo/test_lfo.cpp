/*
 * Tests the LFO: cycle length from free or tempo-synced speed at several host and internal rates,
 * standing still at speed 0, falling back to 120 beats per minute when the host tempo is unusable,
 * level and offset around 0.5, fading to 0.5 when disabled, phase wrapping, the shaped wave
 * matching its plot, modulation of speed and volume, and tempo updates from a second thread. Each
 * test sets fields of an LFOFixture's CLFO and runs it through Step, which outputs a value and
 * then advances the voice's phase.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "LFOFixtures.h"

namespace {

// NaN and infinity are used below as host tempos that are not usable.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/** A sine LFO at Vol. 1 and Offset 0 stays within 0..1 (up to the table's rounding). */
bool InUnitRange(double v)
{
  return v >= -1e-9 && v <= 1.0 + 1e-9;
}

struct CycleCase
{
  bool sync;
  double speed; // beats-based with sync, Hz without
  double hostRate;
  double rateRatio;
  double seconds; // expected cycle length
  int index;
};

class LFOCycle : public ::testing::TestWithParam<CycleCase>
{
};

TEST_P(LFOCycle, LastsWhatTheSpeedSays)
{
  const CycleCase c = GetParam();
  LFOFixture f(c.index, c.hostRate, c.rateRatio);
  f.SetSpeed(c.speed, c.sync);
  // The expected period is in internal samples: seconds × host rate × rate ratio. For example, 0.5
  // s at 44.1 kHz and ratio 2 is 44100. Period searches three cycles and must match within half a
  // sample.
  const double expected = c.seconds * c.hostRate * c.rateRatio;
  EXPECT_NEAR(f.Period(static_cast<int>(3 * expected)), expected, 0.5);
}

// At 120 beats per minute, sync speed 4 is one cycle per beat and 1 one per bar.
INSTANTIATE_TEST_SUITE_P(
  Speeds, LFOCycle,
  ::testing::Values(CycleCase{true, 4.0, 44100.0, 1.0, 0.5, 0}, CycleCase{true, 4.0, 44100.0, 2.0, 0.5, 0},
                    CycleCase{true, 1.0, 48000.0, 0.25, 2.0, 1}, CycleCase{false, 2.0, 44100.0, 1.0, 0.5, 0},
                    CycleCase{false, 5.0, 48000.0, 4.0, 0.2, 1}));

TEST(LFOSpeed, ZeroStandsStillAtItsPhase)
{
  // Speed 0 must fix both phase and output at any tempo, including 0 and NaN samples per beat.
  for (const bool sync : {false, true})
    for (const double samplesPerBeat : {22050.0, 0.0, kNaN})
    {
      SCOPED_TRACE(testing::Message() << "sync " << sync << ", samples per beat " << samplesPerBeat);
      LFOFixture f;
      f.SetSpeed(0.0, sync);
      f.ctx.samplesPerBeat = samplesPerBeat;
      f.Phase() = 0.3;
      const std::vector<double> out = f.Run(1000);
      EXPECT_EQ(f.Phase(), 0.3);
      EXPECT_EQ(f.lfo.phaseIncrement, 0.0);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](double v) { return v == out.front(); }));
      EXPECT_NE(out.front(), 0.5);
    }
}

TEST(LFOSpeed, WithoutAUsableHostTempoSyncFollows120Bpm)
{
  // Ratio 2 makes the internal rate 88200. At 120 beats per minute, sync speed 4 is one cycle per
  // beat: 0.5 s, or 44100 samples.
  LFOFixture f(0, 44100.0, 2.0);
  f.SetSpeed(4.0, true);
  f.lfo.SetPhaseIncr();
  const double at120 = f.lfo.phaseIncrement;

  // Each tempo here must give the 120 bpm increment: zero, negative, non-finite, vanishingly
  // small, or under one sample per beat.
  for (const double samplesPerBeat : {0.0, -22050.0, kNaN, kInf, -kInf, 1e-300, 0.5})
  {
    SCOPED_TRACE(samplesPerBeat);
    f.ctx.samplesPerBeat = samplesPerBeat;
    f.lfo.SetPhaseIncr();
    EXPECT_DOUBLE_EQ(f.lfo.phaseIncrement, at120);
    f.Phase() = 0.0;
    EXPECT_NEAR(f.Period(200'000), 0.5 * 88200.0, 0.5);
  }
}

TEST(LFOSpeed, FastestSettingsKeepThePhaseInOneCycle)
{
  for (const bool sync : {false, true})
  {
    // Ratio 0.25 lowers the internal rate to 11025, so speed 20000 is far more than one cycle per
    // sample. The phase must still stay within 0..1.
    LFOFixture f(0, 44100.0, 0.25);
    f.SetSpeed(20000.0, sync);
    f.ctx.samplesPerBeat = 1.0; // a beat per sample
    for (int i = 0; i < 1000; ++i)
    {
      const double out = f.Step();
      ASSERT_TRUE(std::isfinite(f.lfo.phaseIncrement));
      ASSERT_TRUE(f.Phase() >= 0.0 && f.Phase() <= 1.0) << f.Phase();
      ASSERT_TRUE(InUnitRange(out)) << out;
    }
  }
}

TEST(LFOSpeed, TempoChangeTakesEffect)
{
  LFOFixture f;
  f.SetSpeed(4.0, true);
  f.lfo.SetPhaseIncr();
  // 1 / 22050 is one cycle per beat at 22050 samples per beat, the fixture's 120 bpm at 44.1 kHz.
  EXPECT_DOUBLE_EQ(f.lfo.phaseIncrement, 1.0 / 22050.0);

  f.ctx.samplesPerBeat = 44100.0; // 60 beats per minute
  f.lfo.SetPhaseIncr();
  EXPECT_DOUBLE_EQ(f.lfo.phaseIncrement, 1.0 / 44100.0);
  EXPECT_NEAR(f.Period(150'000), 44100.0, 0.5);

  const double eight = f.SpeedNorm(8.0);
  // Given a normalised speed, SetPhaseIncr uses it in place of the stored one, so speed 8 doubles
  // the increment.
  f.lfo.SetPhaseIncr(&eight);
  EXPECT_DOUBLE_EQ(f.lfo.phaseIncrement, 2.0 / 44100.0);

  f.lfo.tempoSync = false; // now 4 Hz
  f.lfo.SetPhaseIncr();
  // Without sync, speed 4 is read as 4 Hz, which is 4 / 44100 per sample.
  EXPECT_DOUBLE_EQ(f.lfo.phaseIncrement, 4.0 / 44100.0);
}

struct LevelCase
{
  double level;
  double offset; // real value, -1..1
  double low;
  double high;
};

class LFOLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(LFOLevel, SineSwingsAroundTheMiddle)
{
  const LevelCase c = GetParam();
  LFOFixture f;
  f.lfo.level = c.level;
  f.lfo.offset = f.LFOParam(kLFO1Offset).ToNormalized(c.offset);
  f.SetSpeed(10.0, false);
  // 4410 samples at 10 Hz is ten full cycles, so both extremes are reached.
  const std::vector<double> out = f.Run(4410);
  const auto [low, high] = std::minmax_element(out.begin(), out.end());
  EXPECT_NEAR(*low, c.low, 1e-3);
  EXPECT_NEAR(*high, c.high, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(VolAndOffset, LFOLevel,
                         ::testing::Values(LevelCase{1.0, 0.0, 0.0, 1.0}, LevelCase{0.5, 0.0, 0.25, 0.75},
                                           LevelCase{0.0, 0.0, 0.5, 0.5}, LevelCase{0.0, 1.0, 0.5, 0.5},
                                           LevelCase{1.0, 0.5, 0.25, 1.25},
                                           LevelCase{0.5, -0.5, 0.125, 0.625}));

TEST(LFO, PhaseRunsOnWhileSilent)
{
  LFOFixture f;
  f.lfo.level = 0.0;
  f.SetSpeed(1.0, false);
  // 441 samples at 1 Hz and 44.1 kHz advance the phase by 0.01 while the output holds 0.5.
  for (int i = 0; i < 441; ++i)
    EXPECT_EQ(f.Step(), 0.5);
  EXPECT_NEAR(f.Phase(), 0.01, 1e-12);
}

TEST(LFO, DisabledGivesTheMiddleAfterItsFade)
{
  LFOFixture f;
  f.SetSpeed(0.0, false);
  f.Phase() = 0.25; // held at the top
  CSmoothMixer& fade = f.ctx.enableFade[kEnableLFO1];
  fade.lastOutput = 1.0;
  // This is a 4 ms fade from 1 towards 0. At 44.1 kHz it takes ceil(176.4) = 177 samples, after
  // which the output must be exactly 0.5.
  fade.SetStart(4.0, f.ctx.internalSampleRate, 0.0);

  const int fadeSamples = static_cast<int>(std::ceil(0.004 * f.ctx.internalSampleRate));
  double previous = 1.0;
  for (int i = 0; i < fadeSamples + 1; ++i)
  {
    // The fade is advanced before each Step, and the output may only fall from the sine's top.
    fade.Process(0.0);
    const double out = f.Step();
    EXPECT_LE(out, previous);
    previous = out;
  }
  for (int i = 0; i < 100; ++i)
  {
    fade.Process(0.0);
    ASSERT_EQ(f.Step(), 0.5);
  }
}

TEST(LFO, WrapsAPhaseGivenOutOfRange)
{
  LFOFixture f;
  f.SetSpeed(0.0, false);
  // Process wraps phase 3.25 in place to 0.25, where the sine is at its top, 1.0.
  f.Phase() = 3.25;
  EXPECT_NEAR(f.lfo.Process(f.voice.get()), 1.0, 1e-6);
  EXPECT_EQ(f.Phase(), 0.25);
}

struct ShapingCase
{
  const char* name;
  double phaseShift; // real values
  bool symmetry;
  int shape1Type;
  double shape1Amount;
  int shape2Type;
  double shape2Amount;
};

class LFOShaping : public ::testing::TestWithParam<ShapingCase>
{
};

// The LFO shapes its wave by the same steps as the plot the editor draws of it.
TEST_P(LFOShaping, MatchesItsPlot)
{
  const ShapingCase c = GetParam();
  LFOFixture f(1);
  f.lfo.phaseShift = f.LFOParam(kLFO1PhaseShift).ToNormalized(c.phaseShift);
  f.lfo.symmetry = c.symmetry;
  f.lfo.shapeType[0] = c.shape1Type;
  f.lfo.shapeAmount[0] = f.LFOParam(kLFO1Shape1Amount).ToNormalized(c.shape1Amount);
  f.lfo.shapeType[1] = c.shape2Type;
  f.lfo.shapeAmount[1] = f.LFOParam(kLFO1Shape2Amount).ToNormalized(c.shape2Amount);
  f.lfo.offset = f.LFOParam(kLFO1Offset).ToNormalized(0.25);
  // ProcessPlotData fills kPlotPoints values. Each is compared below with Process at phase j /
  // (kPlotPoints − 1), the first and last points at phases 0 and 1.
  f.lfo.ProcessPlotData();

  for (int j = 0; j < kPlotPoints; ++j)
  {
    f.Phase() = j / double(kPlotPoints - 1);
    // A plot value v corresponds to an output of 0.5 + v / 2, so −1 maps to 0 and 1 maps to 1.
    EXPECT_NEAR(f.lfo.Process(f.voice.get()), 0.5 + f.lfo.plotData[j] / 2.0, 1e-9) << "point " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Settings, LFOShaping,
  ::testing::Values(ShapingCase{"PhaseShift", 0.3, false, kShapePWM, 0.0, kShapePWM, 0.0},
                    ShapingCase{"Symmetry", -0.3, true, kShapePWM, 0.0, kShapePWM, 0.0},
                    ShapingCase{"PwmSilence", 0.0, false, kShapePWM, 0.6, kShapePWM, 0.0},
                    ShapingCase{"BendThenSaturation", 0.0, false, kShapeBend, -0.5, kShapeSatuA, 0.7},
                    ShapingCase{"SaturationThenSync", 0.1, false, kShapeSatuB, 0.5, kShapeSync, 0.4}),
  [](const testing::TestParamInfo<ShapingCase>& info) { return info.param.name; });

TEST(LFOModulation, SpeedAndVolFollowTheirSlots)
{
  LFOFixture f(1);
  f.SetSpeed(4.0, false);
  // The amount adds 6 / 20000 to the normalised speed, which this test expects to mean +6 Hz. The
  // resulting 10 Hz gives cycles of 4410 samples.
  ModulateBy(f.ctx, kLFO2Speed, 0.5 + 6.0 / 20000.0 / 2.0); // +6 Hz
  EXPECT_NEAR(f.Period(20'000), 4410.0, 0.5);
  f.lfo.SetPhaseIncr();
  // A plain SetPhaseIncr recomputes from the stored speed, leaving 4 / 44100.
  EXPECT_DOUBLE_EQ(f.lfo.phaseIncrement, 4.0 / 44100.0);

  ModulateBy(f.ctx, kLFO2Vol, 0.0); // down to 0
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(f.Step(), 0.5);
}

// The user-interface thread recomputes the increment as the host's tempo moves while
// the audio thread runs the LFO.
TEST(LFOThreads, TempoUpdatesWhileTheAudioThreadRuns)
{
  LFOFixture f;
  f.SetSpeed(4.0, true);
  std::atomic<bool> done{false};
  // The second thread cycles through tempos, including 0 and NaN, and switches sync off on every
  // seventh pass while this thread steps the LFO. Every output must stay in range with a finite
  // phase.
  std::thread ui([&] {
    const double tempi[] = {22050.0, 0.0, 11025.0, kNaN, 44100.0};
    for (int i = 0; !done.load(); ++i)
    {
      f.ctx.samplesPerBeat = tempi[i % 5];
      f.lfo.tempoSync = i % 7 != 0;
      f.lfo.SetPhaseIncr();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 100'000; ++i)
  {
    const double out = f.Step();
    if (!InUnitRange(out) || !std::isfinite(f.Phase()))
    {
      ADD_FAILURE() << "sample " << i << ": " << out << ", phase " << f.Phase();
      break;
    }
  }
  done = true;
  ui.join();
  EXPECT_GT(f.lfo.phaseIncrement, 0.0);
}

} // namespace

// Held for the rest of a run, the LFO's shape amounts go on being applied with the
// type they were made for when the type changes meanwhile (as another thread may
// change it): a Bend of amount 1 applied as a Satu-B. would divide by zero.
TEST(LFO, HeldShapeAmountsKeepTheirTypeWithinARun)
{
  LFOFixture f;
  f.SetSpeed(5.0, false);
  f.lfo.shapeType[0] = kShapeBend;
  f.lfo.shapeAmount[0] = (1e-6 + 1.0) / 2.0; // a Bend of amount 1 exactly
  // The run serial stays 1 while the render serial steps on from 1, and the type switches to
  // Satu-B at sample 2.
  f.ctx.runSerial = 1;
  for (int j = 0; j < kControlStep; ++j)
  {
    f.ctx.renderSerial = 1 + j;
    if (j == 2)
      f.lfo.shapeType[0] = kShapeSatuB;
    ASSERT_TRUE(std::isfinite(f.Step())) << "sample " << j;
  }
}
