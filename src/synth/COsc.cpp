/*
 * Implements the out-of-line wave shaping steps of COsc and the editor's plot. The plot runs one
 * cycle through the same order the audio path uses: phase shift, symmetry, phase shapes, table
 * read, noise, saturation shapes, then offset. A fixed noise seed keeps the plot steady between
 * redraws.
 */
#include "COsc.h"

#include <algorithm>
#include <cmath>

#include "CModManager.h"
#include "CSmoother.h"
#include "OrvoParams.h"
#include "SVoiceState.h"

namespace {

double Cube(double x)
{
  return x * x * x;
}

} // namespace

// Each index is the block base plus number times the stride plus the setting's place in the block,
// so isLFO picks the LFO block over the oscillator block.
COsc::COsc(SEngineContext& engine, int number, bool lfo)
: owner(engine)
, index(number)
, isLFO(lfo)
, waveSets(WTBL())
, mods(*engine.modManager)
, phaseShiftIdx(lfo ? kLFO1Base + number * kLFOStride + kLFOPhaseShift
                    : kOsc1Base + number * kOscStride + kOscPhaseShift)
, noiseIdx(lfo ? kLFO1Base + number * kLFOStride + kLFONoise
               : kOsc1Base + number * kOscStride + kOscNoise)
, offsetIdx(lfo ? kLFO1Base + number * kLFOStride + kLFOOffset
                : kOsc1Base + number * kOscStride + kOscOffset)
, shapeAmountIdx{lfo ? kLFO1Base + number * kLFOStride + kLFOShape1Amount
                     : kOsc1Base + number * kOscStride + kOscShape1Amount,
                 lfo ? kLFO1Base + number * kLFOStride + kLFOShape2Amount
                     : kOsc1Base + number * kOscStride + kOscShape2Amount}
{
}

double COsc::WrapOutOfRange(double x)
{
  // Stepping is cheapest for the usual phase, at most a few cycles out of range; far
  // out, floor avoids a long loop, and a phase that is not finite must not hang.
  if (!(std::fabs(x) <= 64.0))
    x = std::isfinite(x) ? x - std::floor(x) : 0.0;
  // Example: 2.25 steps to 1.25 and then 0.25; -0.25 becomes 0.75.
  while (x >= 1.0)
    x -= 1.0;
  while (x < 0.0)
    x += 1.0;
  return x;
}

COsc::CFixedNoiseScope::CFixedNoiseScope(std::mt19937& generator)
: mGenerator(generator)
, mSaved(generator)
{
  mGenerator.seed(2u);
}

COsc::CFixedNoiseScope::~CFixedNoiseScope()
{
  // Putting back the copy taken before seeding lets the audio noise continue where the plot
  // interrupted it.
  mGenerator = mSaved;
}

double COsc::ShapeAmount(int type, double s)
{
  // s is never 0 here, since callers skip a zero setting.
  const double sg = s > 0.0 ? 1.0 : -1.0;
  switch (type)
  {
    case kShapePWM:
      // Example: s = 0.5 gives a = 8.5, which ProcessPulseWidth turns into a width of 1 - 7.5/16 =
      // 0.53125.
      return sg + 15.0 * s;
    case kShapeSync:
    case kShapeAsym:
    case kShapeBend:
      // Magnitude runs from 1 to 16 with the sign of s: s = 0.5 gives 1 + 15 * 0.125 = 2.875.
      return sg * (1.0 + 15.0 * Cube(std::fabs(s)));
    case kShapeBit:
      // |s| = 1 gives 2 bits; a small |s| gives nearly 16.
      return 16.0 - 14.0 * (1.0 - Cube(1.0 - std::fabs(s)));
    case kShapeSatuA:
      return CurveToExponent(s, 11.0, 127.0);
    case kShapeSatuB:
      // Keeping the amount below 1 keeps Satu-B.'s divisor 1 - a above 0: 0.99 gives k = 198.
      return 0.99 * s;
    default:
      return s;
  }
}

void COsc::ProcessShape(int type, double a, double& x)
{
  if (x == -1.0)
    return;

  switch (type)
  {
    case kShapePWM:
      ProcessPulseWidth(a, x);
      break;
    case kShapeSync:
      // |a| is at least 1: a positive amount speeds the phase up and wraps it, and a negative one
      // slows it down, so a = -2 reads only the first half of the table.
      x = WrapPhase(a >= 1.0 ? a * x : x / std::fabs(a));
      break;
    case kShapeAsym:
      x = a >= 0.0 ? 1.0 - std::pow(1.0 - x, a) : std::pow(x, -a);
      break;
    case kShapeBend:
    {
      const double u = 2.0 * (x - 0.5);
      const double m = std::fabs(u);
      const double y = a > 0.0 ? std::pow(m, a) : 1.0 - std::pow(1.0 - m, -a);
      x = u >= 0.0 ? (y + 1.0) / 2.0 : (1.0 - y) / 2.0;
      break;
    }
    case kShapeRev:
      // a stays within -1..1 here, so only phases outside the window [a, a+1] are mirrored.
      if (x < a || x > a + 1.0)
        x = WrapPhase(1.0 - x);
      break;
    case kShapeBit:
    {
      const double m = std::exp2(a);
      // Example: a = 2 gives 4 steps, so 0.7 becomes trunc(2.8) / 4 = 0.5.
      x = std::trunc(x * m) / m;
      break;
    }
    default:
      break;
  }
}

void COsc::ProcessSaturation(int type, double& v, double a)
{
  // The curves map full scale onto itself. Noise with the engine's gain (above 1 at
  // the higher internal rates) can go past it, where Satu-A. would take a fractional
  // power of a negative number and Satu-B. divide by zero: beyond full scale the
  // curves hold their end.
  if (IsSaturation(type))
    v = std::clamp(v, -1.0, 1.0);
  switch (type)
  {
    case kShapeSatuA:
    {
      double u = (v + 1.0) / 2.0;
      u = a > 0.0 ? 1.0 - std::pow(1.0 - u, a) : std::pow(u, -a);
      v = 2.0 * u - 1.0;
      break;
    }
    case kShapeSatuB:
    {
      // Example: a = 0.5 gives k = 2, so v = 0.5 becomes 1.5 / 2 = 0.75, while v = 1 stays 1.
      const double k = 2.0 * a / (1.0 - a);
      v = (k + 1.0) * v / (std::fabs(v) * k + 1.0);
      break;
    }
    default:
      break;
  }
}

void COsc::AddNoise(double& v, double d, bool gained) const
{
  // Maps the generator's full 32-bit output onto -1..1.
  double n = 2.0 * (NoiseGenerator()() / 4294967295.0) - 1.0;
  if (gained)
    n *= owner.noiseGain;
  // At d = 1 the sample is replaced by noise, with a tenth of it scaled by the sample.
  v = d * (0.9 * n + 0.1 * n * v) + (1.0 - d) * v;
}

void COsc::ProcessPlotData()
{
  const CFixedNoiseScope fixedNoise(NoiseGenerator());
  const double* table = waveSets[waveSet].level[0];
  const double c = ProcessPhaseShift(nullptr);
  const int types[kNumShapes] = {shapeType[0], shapeType[1]};
  for (int j = 0; j < kPlotPoints; ++j)
  {
    // The last point wraps back onto the first, so the plot closes the cycle.
    double x = WrapPhase(j / double(kPlotPoints - 1) + c);
    ProcessSymmetry(x);
    double a[kNumShapes];
    for (int i = 0; i < kNumShapes; ++i)
    {
      a[i] = ProcessShapeAmount(i, types[i], nullptr);
      if (a[i] != 0.0 && !IsSaturation(types[i]))
        ProcessShape(types[i], a[i], x);
    }
    // A silent sample from PWM reads the table at phase 0.
    double v = ReadWaveTable(table, x == -1.0 ? 0.0 : x);
    ProcessNoise(v, nullptr, false);
    for (int i = 0; i < kNumShapes; ++i)
      if (a[i] != 0.0 && IsSaturation(types[i]))
        ProcessSaturation(types[i], v, a[i]);
    ProcessOffset(v, nullptr, false);
    plotData[j] = v;
  }
}
