#pragma once

/** The single-cycle wavetables that oscillators, LFOs and plots read.
 *
 *  Four wave sets (sine, triangle, square, saw), each of 28 levels of one cycle of
 *  4096 samples, sample n at phase n / 4096. Level 0 holds harmonics 1 to 2047; level
 *  L >= 1 keeps the fraction kWaveLevelFraction[L] of 2048 harmonics, with a short
 *  roll-off around that limit; the square and saw levels from 2 on are scaled to a
 *  peak of exactly 1. The tables are built on first use, once per process, and are
 *  read-only afterwards. */

constexpr int kWaveTableSize = 4096;
constexpr int kNumWaveLevels = 28;

/** Wave set indices, in the order of the `Type` parameters' values. */
enum EWaveSet
{
  kWaveSine = 0,
  kWaveTriangle,
  kWaveSquare,
  kWaveSaw,
  kNumWaveSets
};

/** The fraction of 2048 harmonics that each level keeps (level 0: all). */
constexpr double kWaveLevelFraction[kNumWaveLevels] = {
  1.0,   0.9,   0.8,   0.7,   0.6,   0.5,   0.4,   0.3,   0.2,   0.1,
  0.09,  0.08,  0.07,  0.06,  0.05,  0.04,  0.03,  0.02,  0.01,
  0.009, 0.008, 0.007, 0.006, 0.005, 0.004, 0.003, 0.002, 0.001};

/** One wave set: a table of kWaveTableSize doubles per level. */
struct SWaveSet
{
  const double* level[kNumWaveLevels];
};

/** The four wave sets, indexed by EWaveSet. The first call builds every table (a few
 *  milliseconds); concurrent first calls wait for that one build. Any thread. */
const SWaveSet* WTBL();

/** Where a phase x in [0, 1) falls in a table: entries trunc(4096 x) and the next,
 *  wrapping at the end, and the share of the next. The same for every table. */
struct STablePosition
{
  explicit STablePosition(double x)
  {
    const double pos = x * kWaveTableSize;
    const int i = static_cast<int>(pos);
    t = pos - i;
    first = i & (kWaveTableSize - 1);
    next = (i + 1) & (kWaveTableSize - 1);
  }

  int first;
  int next;
  double t;
};

/** Reads a table at a position by linear interpolation. */
inline double ReadWaveTable(const double* table, const STablePosition& p)
{
  const double a = table[p.first];
  const double b = table[p.next];
  return a + p.t * (b - a);
}

/** Reads a table at phase x in [0, 1) by linear interpolation between entries
 *  trunc(4096 x) and the next, wrapping at the end. */
inline double ReadWaveTable(const double* table, double x)
{
  return ReadWaveTable(table, STablePosition(x));
}
