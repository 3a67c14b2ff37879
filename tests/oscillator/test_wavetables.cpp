/*
 * Checks the band-limited wavetables returned by WTBL(). Level 0 of each set is compared with a
 * harmonic series summed directly, and the peak of every level is checked. Harmonics are measured
 * by projecting a table onto a sine to see which ones a level keeps and which it drops.
 * ReadWaveTable must interpolate linearly between neighbouring entries and wrap phase 1 back to
 * entry 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Wavetables.h"

namespace {

// Amplitude of harmonic k in a table, by projection onto sin(2 pi k n / 4096).
double SineAmplitude(const double* table, int k)
{
  double sum = 0.0;
  for (int n = 0; n < kWaveTableSize; ++n)
    sum += table[n] * std::sin(2.0 * std::numbers::pi * k * n / kWaveTableSize);
  // A unit sine summed against itself over the 4096 samples gives 4096 / 2, so doubling and
  // dividing by the size yields the amplitude; this holds for whole k from 1 to 2047.
  return 2.0 * sum / kWaveTableSize;
}

double Peak(const double* table)
{
  return *std::max_element(table, table + kWaveTableSize);
}

} // namespace

TEST(Wavetables, FullBandwidthLevelsAreTheHarmonicSeries)
{
  const SWaveSet* sets = WTBL();
  for (const int n : {0, 1, 37, 1024, 2047, 3000, 4095})
  {
    double triangle = 0.0;
    double square = 0.0;
    double saw = 0.0;
    // The sum stops at 2047, below half the table size, which is as many harmonics as 4096 samples
    // can hold.
    for (int k = 1; k <= 2047; ++k)
    {
      const double s = std::sin(2.0 * std::numbers::pi * k * n / kWaveTableSize);
      saw += 0.5 / k * s;
      if (k % 2)
      {
        square += s / k;
        // Odd harmonics alternate in sign by k mod 4: k = 1 is positive, 3 negative, 5 positive,
        // each weighted 0.8 / k².
        triangle += (k % 4 == 1 ? 0.8 : -0.8) / (double(k) * k) * s;
      }
    }
    SCOPED_TRACE(n);
    EXPECT_NEAR(sets[kWaveSine].level[0][n], std::sin(2.0 * std::numbers::pi * n / kWaveTableSize), 1e-12);
    EXPECT_NEAR(sets[kWaveTriangle].level[0][n], triangle, 1e-12);
    EXPECT_NEAR(sets[kWaveSquare].level[0][n], square, 1e-12);
    EXPECT_NEAR(sets[kWaveSaw].level[0][n], saw, 1e-12);
  }
  // The documented shapes: a triangle peak near 0.987, square and saw plateaus near pi / 4.
  EXPECT_NEAR(sets[kWaveTriangle].level[0][1024], 0.987, 0.001);
  EXPECT_NEAR(sets[kWaveSquare].level[0][1024], std::numbers::pi / 4, 0.001);
  EXPECT_NEAR(sets[kWaveSaw].level[0][2048 - 512], std::numbers::pi / 16, 0.001);
}

TEST(Wavetables, SquareAndSawFromLevel2HavePeakOne)
{
  const SWaveSet* sets = WTBL();
  for (const int set : {kWaveSquare, kWaveSaw})
  {
    EXPECT_NEAR(Peak(sets[set].level[0]), 0.926, 0.005);
    EXPECT_NEAR(Peak(sets[set].level[1]), 0.92, 0.01);
    for (int level = 2; level < kNumWaveLevels; ++level)
      EXPECT_EQ(Peak(sets[set].level[level]), 1.0) << set << " " << level;
  }
  for (int level = 0; level < kNumWaveLevels; ++level)
    EXPECT_LT(Peak(sets[kWaveTriangle].level[level]), 0.99);
}

TEST(Wavetables, EachLevelKeepsItsShareOfHarmonics)
{
  const SWaveSet* sets = WTBL();
  struct Case
  {
    int set;
    int level;
    int kept; // a harmonic well inside the band, at full relative amplitude
    int cut; // the first harmonic of the set past 1.1 x the limit
  };
  // Example: a square at level 18 has a limit of 20.48, and 1.1 × 20.48 = 22.53, so the first odd
  // harmonic past it is 23.
  const Case cases[] = {
    {kWaveSaw, 1, 1600, 2028}, // limit 1843.2
    {kWaveSaw, 9, 180, 226}, // 204.8
    {kWaveSquare, 18, 17, 23}, // 20.48: "about 20 harmonics"
    {kWaveSquare, 27, 1, 3}, // 2.048: the fundamental alone
    {kWaveTriangle, 13, 109, 137}, // 122.88
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << c.set << " level " << c.level);
    const double* table = sets[c.set].level[c.level];
    const double fundamental = SineAmplitude(table, 1);
    // Dividing by the fundamental cancels the table's overall gain. The triangle's 109 % 4 == 1
    // gives +1 / 109².
    const double expected = c.set == kWaveTriangle ? (c.kept % 4 == 1 ? 1.0 : -1.0) / (double(c.kept) * c.kept)
                                                   : 1.0 / c.kept;
    EXPECT_NEAR(SineAmplitude(table, c.kept) / fundamental, expected, 1e-9);
    // All eight harmonics from the cut on must be absent.
    for (int k = c.cut; k < c.cut + 8; ++k)
      EXPECT_NEAR(SineAmplitude(table, k), 0.0, 1e-12) << k;
  }
}

TEST(Wavetables, SineIsTheSameAtEveryLevel)
{
  const SWaveSet& sine = WTBL()[kWaveSine];
  for (int level = 1; level < kNumWaveLevels; ++level)
    EXPECT_TRUE(std::equal(sine.level[0], sine.level[0] + kWaveTableSize, sine.level[level]));
}

TEST(Wavetables, ReadInterpolatesAndWraps)
{
  const double* saw = WTBL()[kWaveSaw].level[0];
  EXPECT_EQ(ReadWaveTable(saw, 10.0 / kWaveTableSize), saw[10]);
  // Phase 10.25 / 4096 lands a quarter of the way from entry 10 to 11.
  EXPECT_DOUBLE_EQ(ReadWaveTable(saw, 10.25 / kWaveTableSize), 0.75 * saw[10] + 0.25 * saw[11]);
  // Entry 4095's right neighbour wraps to entry 0.
  EXPECT_DOUBLE_EQ(ReadWaveTable(saw, 4095.5 / kWaveTableSize), 0.5 * saw[4095] + 0.5 * saw[0]);
  EXPECT_EQ(ReadWaveTable(saw, 1.0), saw[0]);
}
