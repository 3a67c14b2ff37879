#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "COsc.h"
#include "CSmoother.h"
#include "EngineFixture.h"

namespace {

/** Oscillator 1's shaping with plain settings: a real shape amount s in -1..1 is
 *  stored as its normalised value (s + 1) / 2. */
struct ShapeFixture : EngineFixture
{
  COsc osc{ctx, 0, false};

  double Amount(int type, double s)
  {
    osc.shapeType[0] = type;
    osc.shapeAmount[0] = (s + 1.0) / 2.0;
    return osc.ProcessShapeAmount(0, type, nullptr);
  }

  double Shape(int type, double s, double phase)
  {
    COsc::ProcessShape(type, Amount(type, s), phase);
    return phase;
  }

  double Saturate(int type, double s, double sample)
  {
    COsc::ProcessSaturation(type, sample, Amount(type, s));
    return sample;
  }
};

} // namespace

TEST(Shaping, AmountMappingAtTheExtremes)
{
  ShapeFixture f;
  struct Case
  {
    int type;
    double s;
    double amount;
  };
  const Case cases[] = {
    {kShapePWM, 1.0, 16.0},    {kShapePWM, -1.0, -16.0},  {kShapePWM, 1e-9, 1.0},
    {kShapeSync, 1.0, 16.0},   {kShapeAsym, -1.0, -16.0}, {kShapeBend, 1e-9, 1.0},
    {kShapeRev, -1.0, -1.0},   {kShapeRev, 0.25, 0.25},   {kShapeBit, 1.0, 2.0},
    {kShapeBit, -1.0, 2.0},    {kShapeBit, 1e-9, 16.0},   {kShapeSatuA, 1.0, 128.0},
    {kShapeSatuA, -1.0, -128.0}, {kShapeSatuB, 1.0, 0.99}, {kShapeSatuB, -0.5, -0.495},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(f.Amount(c.type, c.s), c.amount, 1e-6) << c.type << " at " << c.s;
  // Amount 0 skips every shape, whatever its type.
  for (int type = 0; type < kNumShapeTypes; ++type)
    EXPECT_EQ(f.Amount(type, 0.0), 0.0);
}

TEST(Shaping, PhaseShapesAtTheirExtremes)
{
  ShapeFixture f;
  struct Case
  {
    int type;
    double s;
    double phase;
    double expected;
  };
  const Case cases[] = {
    // PWM at +1 plays the cycle in the first sixteenth and is silent after it.
    {kShapePWM, 1.0, 1.0 / 32, 0.5},
    {kShapePWM, 1.0, 0.07, -1.0},
    // At -1 it is silent for fifteen sixteenths.
    {kShapePWM, -1.0, 0.9, -1.0},
    {kShapePWM, -1.0, 15.5 / 16, 0.5},
    // Sync: unchanged near 0, sixteen repeats at 1, the first 1/16 stretched at -1.
    {kShapeSync, 1e-9, 0.3, 0.3},
    {kShapeSync, 1.0, 0.1, 0.6},
    {kShapeSync, -1.0, 0.8, 0.05},
    // Asym and Bend at 1: a power 16 towards one end or around the middle.
    {kShapeAsym, 1.0, 0.5, 1.0 - std::pow(0.5, 16)},
    {kShapeAsym, -1.0, 0.5, std::pow(0.5, 16)},
    {kShapeBend, 1.0, 0.75, (std::pow(0.5, 16) + 1.0) / 2.0},
    {kShapeBend, -1.0, 0.25, (1.0 - (1.0 - std::pow(0.5, 16))) / 2.0},
    // Rev: the whole cycle backwards at +1 and -1, zero staying zero.
    {kShapeRev, 1.0, 0.2, 0.8},
    {kShapeRev, -1.0, 0.2, 0.8},
    {kShapeRev, 1.0, 0.0, 0.0},
    {kShapeRev, 0.5, 0.2, 0.8},
    {kShapeRev, 0.5, 0.7, 0.7},
    // Bit at 1: four steps.
    {kShapeBit, 1.0, 0.3, 0.25},
    {kShapeBit, -1.0, 0.99, 0.75},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(f.Shape(c.type, c.s, c.phase), c.expected, 1e-12)
      << c.type << " at " << c.s << ", phase " << c.phase;

  // Silent phases stay silent; saturation types leave the phase alone.
  EXPECT_EQ(f.Shape(kShapeSync, 1.0, -1.0), -1.0);
  EXPECT_EQ(f.Shape(kShapeSatuA, 1.0, 0.3), 0.3);
}

TEST(Shaping, Saturations)
{
  ShapeFixture f;
  for (const double v : {-1.0, -0.3, 0.0, 0.6, 1.0})
  {
    // Satu-A. at exponent 1 and Satu-B. at 0 change nothing.
    EXPECT_NEAR(f.Saturate(kShapeSatuA, 1e-12, v), v, 1e-9);
    EXPECT_EQ(f.Saturate(kShapeSatuB, 0.0, v), v);
  }
  // Both keep the peaks where they are.
  for (const double s : {-1.0, 1.0})
    for (const double v : {-1.0, 1.0})
    {
      EXPECT_NEAR(f.Saturate(kShapeSatuA, s, v), v, 1e-12);
      EXPECT_NEAR(f.Saturate(kShapeSatuB, s, v), v, 1e-12);
    }
  // Satu-A. bends towards +1 for positive amounts and towards -1 for negative ones.
  EXPECT_NEAR(f.Saturate(kShapeSatuA, 1.0, 0.0), 1.0 - 2.0 * std::pow(0.5, 128), 1e-12);
  EXPECT_NEAR(f.Saturate(kShapeSatuA, -1.0, 0.0), 2.0 * std::pow(0.5, 128) - 1.0, 1e-12);
  EXPECT_EQ(f.Saturate(kShapeSatuA, 1.0, -1.0), -1.0);
  // Satu-B.: k = 198 at the top saturates, k near -0.995 at the bottom expands.
  EXPECT_NEAR(f.Saturate(kShapeSatuB, 1.0, 0.5), 199.0 * 0.5 / (0.5 * 198.0 + 1.0), 1e-12);
  const double k = 2.0 * -0.99 / 1.99;
  EXPECT_NEAR(f.Saturate(kShapeSatuB, -1.0, 0.5), (k + 1.0) * 0.5 / (0.5 * k + 1.0), 1e-12);
  EXPECT_LT(f.Saturate(kShapeSatuB, -1.0, 0.5), 0.01);

  // Samples past full scale (noise with the gain of a higher internal rate) are held
  // at its ends: no root of a negative number, no division by zero.
  for (const int type : {kShapeSatuA, kShapeSatuB})
    for (const double s : {-1.0, -0.34, 0.5, 1.0})
      for (const double v : {-1.8, -1.005, 1.005, 1.8})
      {
        const double out = f.Saturate(type, s, v);
        EXPECT_TRUE(std::isfinite(out) && std::fabs(out) <= 1.0) << type << " at " << s << " of " << v;
      }
}

TEST(Shaping, SymmetryFoldsTheCycle)
{
  ShapeFixture f;
  double x = 0.25;
  f.osc.ProcessSymmetry(x);
  EXPECT_EQ(x, 0.25);
  f.osc.symmetry = true;
  for (const auto& [in, out] : {std::pair{0.25, 0.5}, {0.5, 1.0}, {0.75, 0.5}, {0.0, 0.0}})
  {
    x = in;
    f.osc.ProcessSymmetry(x);
    EXPECT_EQ(x, out);
  }
}

TEST(Shaping, NoiseBounds)
{
  ShapeFixture f;
  f.osc.noise = 1.0;
  auto range = [&](CSmoothMixer* mixer) {
    double low = 1e9;
    double high = -1e9;
    for (int i = 0; i < 20000; ++i)
    {
      double v = 0.0;
      f.osc.ProcessNoise(v, mixer, false);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    return std::pair{low, high};
  };
  // Full noise replaces a silent sample by uniform noise in [-0.9, 0.9].
  const auto [low, high] = range(nullptr);
  EXPECT_GE(low, -0.9);
  EXPECT_LE(high, 0.9);
  EXPECT_LT(low, -0.89);
  EXPECT_GT(high, 0.89);
  // Through a mixer the engine's noise gain applies.
  f.ctx.noiseGain = 2.0;
  CSmoothMixer mixer;
  const auto [lowGain, highGain] = range(&mixer);
  EXPECT_GE(lowGain, -1.8);
  EXPECT_LT(lowGain, -1.78);
  EXPECT_GT(highGain, 1.78);

  // At depth 0 nothing is drawn: the generator does not move.
  f.osc.noise = 0.0;
  const std::mt19937 before = f.osc.NoiseGenerator();
  double v = 0.25;
  f.osc.ProcessNoise(v, nullptr, false);
  EXPECT_EQ(v, 0.25);
  EXPECT_TRUE(f.osc.NoiseGenerator() == before);
}

TEST(Shaping, NoiseGeneratorIsOnePerEngine)
{
  // Each engine starts from the standard seed; drawing in one does not move another's.
  ShapeFixture a;
  ShapeFixture b;
  a.osc.NoiseGenerator().discard(10);
  const std::mt19937 here = a.osc.NoiseGenerator();
  EXPECT_EQ(b.osc.NoiseGenerator()(), std::mt19937(5489u)());
  b.osc.NoiseGenerator().discard(100);
  EXPECT_TRUE(a.osc.NoiseGenerator() == here);
}

TEST(Shaping, PlotHasAFixedNoisePatternAndLeavesTheAudioNoiseAlone)
{
  ShapeFixture f;
  f.osc.waveSet = kWaveSaw;
  f.osc.noise = 0.5;
  f.osc.shapeType[0] = kShapeBend;
  f.osc.shapeAmount[0] = 0.8;
  f.osc.shapeType[1] = kShapeSatuB;
  f.osc.shapeAmount[1] = 0.3;
  f.osc.offset = 0.6;

  std::mt19937 audio = f.osc.NoiseGenerator();
  f.osc.ProcessPlotData();
  double first[kPlotPoints];
  std::copy(std::begin(f.osc.plotData), std::end(f.osc.plotData), first);
  f.osc.NoiseGenerator().discard(7); // audio noise drawn between two plots
  audio.discard(7);
  f.osc.ProcessPlotData();
  for (int j = 0; j < kPlotPoints; ++j)
    EXPECT_EQ(f.osc.plotData[j], first[j]) << j;
  EXPECT_TRUE(f.osc.NoiseGenerator() == audio);

  // Without noise the plot is the shaped wave itself: entry 0 is the saw at phase 0
  // plus the offset.
  f.osc.noise = 0.0;
  f.osc.shapeAmount[0] = 0.5;
  f.osc.shapeAmount[1] = 0.5;
  f.osc.ProcessPlotData();
  EXPECT_DOUBLE_EQ(f.osc.plotData[0], WTBL()[kWaveSaw].level[0][0] + 0.2);
  EXPECT_NEAR(f.osc.plotData[64], ReadWaveTable(WTBL()[kWaveSaw].level[0], 64.0 / 127) + 0.2, 1e-12);
}

TEST(Shaping, PhaseShiftAndOffsetWithMixers)
{
  ShapeFixture f;
  f.osc.phaseShift = 0.75;
  f.osc.offset = 0.25;
  EXPECT_EQ(f.osc.ProcessPhaseShift(nullptr), 0.5);
  CSmoothMixer mixer;
  double left = 0.0;
  f.osc.ProcessOffset(left, &mixer, false);
  EXPECT_EQ(left, -0.5);
  // The right channel reuses the mixer's last output, whatever the setting is now.
  f.osc.offset = 1.0;
  double right = 0.0;
  f.osc.ProcessOffset(right, &mixer, true);
  EXPECT_EQ(right, -0.5);
}
