#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "CFilter.h"

namespace {

constexpr int kStages = 5;
constexpr int kLength = 1 << 14;

/** A bound on |output| for |input| <= 1 through one stage: the l1 norm of its
 *  impulse response is at most (|b0| + |b1| + |b2|) / a0 times that of the
 *  all-pole part, and the latter at most 1 / ((1 - |p1|)(1 - |p2|)). Infinite when a
 *  pole is not strictly inside the unit circle. */
double StageBound(const CFilter& filter)
{
  const double a1 = filter.a1 / filter.a0;
  const double a2 = filter.a2 / filter.a0;
  const std::complex<double> root = std::sqrt(std::complex<double>(a1 * a1 - 4.0 * a2, 0.0));
  const double r1 = std::abs((-a1 + root) / 2.0);
  const double r2 = std::abs((-a1 - root) / 2.0);
  if (!(r1 < 1.0 && r2 < 1.0))
    return INFINITY;
  const double feedForward = (std::abs(filter.b0) + std::abs(filter.b1) + std::abs(filter.b2)) / filter.a0;
  const double outputGain = filter.HasOutputGain() ? std::pow(10.0, filter.gain / 20.0) : 1.0;
  return feedForward * outputGain / ((1.0 - r1) * (1.0 - r2));
}

// Every corner of the controls' ranges, at every internal rate, with five stages:
// the poles stay strictly inside the unit circle and the output stays finite and
// within the bound that follows from them. A pole just outside the circle would grow
// too slowly for any affordable run to show; the pole check catches it.
TEST(FilterStability, EveryExtremeStaysBoundedWithFiveStages)
{
  const double rates[] = {11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
  const double freqs[] = {10.0, 20000.0}; // 20 kHz is above half of the two lowest rates
  const double qs[] = {0.10000000149011612, 32.0};
  const double gains[] = {-24.0, 24.0};
  std::vector<double> noise(kLength);
  std::mt19937 gen(1);
  for (double& x : noise)
    x = std::uniform_real_distribution<double>(-1.0, 1.0)(gen);
  std::vector<double> square(kLength);

  for (int type = 0; type < kNumFilterTypes; ++type)
    for (double rate : rates)
      for (double freq : freqs)
        for (double q : qs)
          for (double gain : gains)
          {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << freq << " Hz at " << rate
                                            << ", Q " << q << ", " << gain << " dB");
            CFilter filter;
            filter.type = type;
            filter.cascade = kStages - 1;
            filter.q = q;
            filter.gain = gain;
            filter.CalcCoef(freq, rate);

            const double bound = std::pow(StageBound(filter), kStages) * (1.0 + 1e-9);
            ASSERT_TRUE(std::isfinite(bound)) << "a pole on or outside the unit circle";

            // A full-scale square whose fundamental sits at the cut-off excites the
            // resonance.
            const double usedFreq = std::min(freq, rate / 2.0 - 90.0);
            const int period = std::max(2, static_cast<int>(std::lround(rate / usedFreq)));
            for (int n = 0; n < kLength; ++n)
              square[n] = (n % period) < period / 2 ? 1.0 : -1.0;

            for (const std::vector<double>* input : {&noise, &square})
            {
              SCOPED_TRACE(input == &noise ? "white noise" : "square");
              SFilterBuffer buffers[kStages];
              double peak = 0.0;
              for (double x : *input)
              {
                const double y = filter.ProcessCascade(x, buffers);
                peak = std::isfinite(y) ? std::max(peak, std::abs(y)) : INFINITY;
              }
              ASSERT_LE(peak, bound);
            }
          }
}

} // namespace
