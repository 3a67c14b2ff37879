#include "CSmoother.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Powers along fade curves, x to the e for x in [0, 1] and e of at least 1, as
// 2 to the (e log2 x). They run at every sample of every curved fade, where the libm
// power, correctly rounded for any sign, size and infinity of its inputs, costs twice
// as much. Both halves split their argument on a table and finish with a short
// series; the power comes out within a few parts in 1e14, far below the float
// resolution the weight is rounded to: that rounding gives the same float as the
// exact power in all but a few cases in a hundred million, and those by one float step.
class CCurvePower
{
public:
  static double Of(double x, double e)
  {
    // Below 2 to the -160 the weight is 0 in float; the clamp also keeps x = 0, whose
    // logarithm here is about -1023 instead of minus infinity, finite.
    const double y = std::clamp(e * Log2(x), -160.0, 0.0);
    return Exp2(y);
  }

private:
  static constexpr int kLogBits = 8;
  static constexpr int kExpBits = 8;
  static constexpr int kLogSize = 1 << kLogBits;
  static constexpr int kExpSize = 1 << kExpBits;
  static constexpr double kLn2 = 0.6931471805599453;
  static constexpr double kInvLn2 = 1.4426950408889634;
  // The mantissa is taken in [0.6875, 1.375), in kLogSize intervals of equal width in
  // bits, shifted half an interval so that 1 lies in the middle of one.
  static constexpr uint64_t kMantissaStart = 0x3fe6000000000000ULL - (uint64_t(1) << (51 - kLogBits));

  struct SLogEntry
  {
    double invCentre; // 1 / c, rounded
    double log2Centre; // -log2 of the rounded invCentre, which is what the split uses
  };

  static std::array<SLogEntry, kLogSize> MakeLogTable()
  {
    std::array<SLogEntry, kLogSize> table{};
    for (uint64_t i = 0; i < kLogSize; ++i)
    {
      const double low = std::bit_cast<double>(kMantissaStart + (i << (52 - kLogBits)));
      const double high = std::bit_cast<double>(kMantissaStart + ((i + 1) << (52 - kLogBits)));
      // Around 1 the centre is 1 itself, so that x = 1 gives exactly 0 and a power of 1.
      const double centre = low <= 1.0 && 1.0 < high ? 1.0 : 0.5 * (low + high);
      table[i].invCentre = 1.0 / centre;
      table[i].log2Centre = -std::log2(table[i].invCentre);
    }
    return table;
  }

  static std::array<double, kExpSize> MakeExpTable()
  {
    std::array<double, kExpSize> table{};
    for (int j = 0; j < kExpSize; ++j)
      table[j] = std::exp2(static_cast<double>(j) / kExpSize);
    return table;
  }

  static inline const std::array<SLogEntry, kLogSize> sLogTable = MakeLogTable();
  static inline const std::array<double, kExpSize> sExpTable = MakeExpTable();

  // x = 2^k m with m in the table's range and near a centre c: log2 x = k + log2 c +
  // log2(m / c), where |m / c - 1| <= 2^-9 and five terms of the series of log2(1 + r)
  // leave an error near 1e-17. m / c - 1 is computed as m (1 / c) - 1, which rounds
  // once, by at most 2^-53.
  static double Log2(double x)
  {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const uint64_t fromStart = bits - kMantissaStart;
    const int64_t k = static_cast<int64_t>(fromStart) >> 52;
    const double m = std::bit_cast<double>(bits - (fromStart & (uint64_t(0xfff) << 52)));
    const SLogEntry& entry = sLogTable[(fromStart >> (52 - kLogBits)) % kLogSize];
    const double r = m * entry.invCentre - 1.0;
    constexpr double c1 = kInvLn2, c2 = -kInvLn2 / 2, c3 = kInvLn2 / 3, c4 = -kInvLn2 / 4, c5 = kInvLn2 / 5;
    // Grouped in pairs rather than nested: the chain of dependent steps is shorter.
    const double r2 = r * r;
    const double log2Ratio = c1 * r + r2 * ((c2 + c3 * r) + r2 * (c4 + c5 * r));
    return (static_cast<double>(k) + entry.log2Centre) + log2Ratio;
  }

  // y in [-160, 0] as n / kExpSize + r with n a whole number and |r| <= 2^-9:
  // 2^y = 2^(n / kExpSize) 2^r, the first from the table and the exponent bits, the
  // second from its series up to r^4 (an error near 4e-17).
  static double Exp2(double y)
  {
    // Adding 1.5 2^52 / kExpSize rounds y kExpSize to a whole number n, which the low
    // bits of the sum hold as 2^51 + n.
    constexpr double kRound = 0x1.8p52 / kExpSize;
    const double shifted = y + kRound;
    const double r = y - (shifted - kRound);
    const uint64_t bits = std::bit_cast<uint64_t>(shifted);
    // Of (2^51 + n) / kExpSize the exponent field keeps only the low 12 bits: the 2^51
    // drops out, and the whole part of n / kExpSize (-160 to 0) comes through.
    const uint64_t wholePart = (bits >> kExpBits) << 52;
    const double scale = std::bit_cast<double>(std::bit_cast<uint64_t>(sExpTable[bits % kExpSize]) + wholePart);
    constexpr double c1 = kLn2, c2 = c1 * kLn2 / 2, c3 = c2 * kLn2 / 3, c4 = c3 * kLn2 / 4;
    const double r2 = r * r;
    return scale + scale * (r * ((c1 + c2 * r) + r2 * (c3 + c4 * r)));
  }
};

} // namespace

void CSmoothMixer::SetStart(double timeMs, double sampleRate, double exponent)
{
  step = 1.0 / (timeMs * 0.001 * sampleRate);
  startValue = lastOutput;
  progress = 1.0;
  curveExponent = exponent;
}

double CSmoothMixer::ProcessFade(double input)
{
  double output = input;
  progress -= step;
  if (progress < 0.0)
  {
    progress = 0.0;
  }
  else
  {
    const double weight = Weight(progress, curveExponent);
    output = (1.0 - weight) * input + weight * startValue;
  }
  lastOutput = output;
  return output;
}

double CSmoothMixer::Weight(double progress, double curveExponent)
{
  // Exponents of 1 and -1 (curves at 0) are straight lines too: p to the power 1 is p
  // exactly, so they need no power. (1 - (1 - p) is kept as it is: in floating point
  // it is not always p.)
  double weight;
  if (curveExponent == 0.0 || curveExponent == 1.0)
    weight = progress;
  else if (curveExponent == -1.0)
    weight = 1.0 - (1.0 - progress);
  else if (curveExponent == -2.0)
  {
    // The drift's curve, run by every voice: a square needs no power. The product is
    // the square rounded once; the power may differ from it in the last bit, which
    // the float resolution of the weight below absorbs.
    const double rest = 1.0 - progress;
    weight = 1.0 - rest * rest;
  }
  else if (curveExponent <= -1.0)
    weight = 1.0 - CCurvePower::Of(1.0 - progress, -curveExponent);
  else if (curveExponent >= 1.0)
    weight = CCurvePower::Of(progress, curveExponent);
  else
    weight = std::pow(progress, curveExponent);
  // The mix weight has float resolution.
  return static_cast<float>(weight);
}

void CSmoother::SetUp(double timeMs, double sampleRate, double initialValue)
{
  feedback = std::exp(-6.283185307179586 / (timeMs * 0.001 * sampleRate));
  inputGain = 1.0 - feedback;
  value = initialValue;
}

void CSmoother::Step(double target)
{
  constexpr double kSmallestNormal = std::numeric_limits<double>::min();
  double y = feedback * value + inputGain * target;
  if (y > -kSmallestNormal && y < kSmallestNormal)
    y = 0.0;
  // Once the output stops moving it lands exactly on the target.
  if (y == value)
    y = target;
  value = y;
}

double CurveToExponent(double c, double k, double scale)
{
  const double a = std::fabs(c);
  const double g = (1.0 - std::pow(1.0 - a, 1.0 / k) + std::pow(a, k)) * 0.5;
  const double e = c < 0.0 ? -scale * g : scale * g;
  return e >= 0.0 ? e + 1.0 : e - 1.0;
}
