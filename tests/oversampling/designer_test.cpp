// The half-band coefficient designer.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "PolyphaseIir2Designer.h"

using hiir::PolyphaseIir2Designer;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::int64_t UlpDistance(double a, double b)
{
  return std::abs(std::bit_cast<std::int64_t>(a) - std::bit_cast<std::int64_t>(b));
}

/** Gain in dB at frequency f (fraction of the sample rate) of the half-band filter with
 *  the given coefficients: 0.5 * (A0(z^2) + z^-1 * A1(z^2)), coefficient i in chain i % 2. */
double GainDb(const std::vector<double>& coefs, double f)
{
  const std::complex<double> zInv = std::polar(1.0, -2.0 * std::numbers::pi * f);
  const std::complex<double> z2Inv = zInv * zInv;
  std::complex<double> chain[2] = {1.0, 1.0};
  for (std::size_t i = 0; i < coefs.size(); ++i)
    chain[i % 2] *= (coefs[i] + z2Inv) / (1.0 + coefs[i] * z2Inv);
  return 20.0 * std::log10(std::abs(0.5 * (chain[0] + zInv * chain[1])));
}

} // namespace

TEST(PolyphaseIir2Designer, ReproducesTheEngineCoefficients)
{
  double k = 0.0;
  double q = 0.0;
  PolyphaseIir2Designer::compute_transition_param(k, q, 0.1);
  EXPECT_LE(UlpDistance(k, 0.5278640450004206), 4) << k;
  EXPECT_LE(UlpDistance(q, 0.020402271398940137), 4) << q;

  double coefs[2] = {};
  ASSERT_TRUE(PolyphaseIir2Designer::compute_coefs_spec_order_tbw(coefs, 2, 0.1));
  EXPECT_LE(UlpDistance(coefs[0], 0.23647102099689224), 4) << coefs[0];
  EXPECT_LE(UlpDistance(coefs[1], 0.7145421497126001), 4) << coefs[1];
}

// An elliptic design ripples equally across its stopband: every peak between the
// stopband edge (a quarter of the rate plus half the transition band) and the Nyquist
// rate is as high as the edge itself. A wrong order, index or series term breaks that.
TEST(PolyphaseIir2Designer, OtherDesignsAreEquirippleFromTheStopbandEdge)
{
  struct Case
  {
    int nbrCoefs;
    double transition;
  };
  for (const Case c : {Case{2, 0.01}, Case{2, 0.3}, Case{3, 0.05}, Case{4, 0.1}, Case{5, 0.02}, Case{8, 0.01}})
  {
    SCOPED_TRACE(::testing::Message() << c.nbrCoefs << " coefficients, transition " << c.transition);
    std::vector<double> coefs(static_cast<std::size_t>(c.nbrCoefs));
    ASSERT_TRUE(PolyphaseIir2Designer::compute_coefs_spec_order_tbw(coefs.data(), c.nbrCoefs, c.transition));
    EXPECT_GT(coefs.front(), 0.0);
    EXPECT_LT(coefs.back(), 1.0);
    for (std::size_t i = 1; i < coefs.size(); ++i)
      EXPECT_LT(coefs[i - 1], coefs[i]);

    const double edge = 0.25 + c.transition / 2.0;
    const double edgeDb = GainDb(coefs, edge);
    constexpr int kSteps = 20000;
    std::vector<double> gains;
    for (int i = 0; i <= kSteps; ++i)
      gains.push_back(GainDb(coefs, edge + (0.5 - edge) * i / kSteps));
    int peaks = 0;
    for (std::size_t i = 1; i < kSteps; ++i)
    {
      if (gains[i] > gains[i - 1] && gains[i] >= gains[i + 1])
      {
        ++peaks;
        EXPECT_NEAR(gains[i], edgeDb, 0.01) << "at " << edge + (0.5 - edge) * i / kSteps;
      }
    }
    EXPECT_EQ(peaks, c.nbrCoefs);
  }
}

// Given an attenuation and a transition band, the designer picks the fewest
// coefficients that reach the attenuation: measured on the response, the design meets
// it across the whole stopband, and one coefficient fewer would not.
TEST(PolyphaseIir2Designer, PicksTheFewestCoefficientsForAnAttenuation)
{
  struct Case
  {
    double attenuation;
    double transition;
  };
  auto stopbandDb = [](const std::vector<double>& coefs, double transition) {
    double worst = -1000.0;
    const double edge = 0.25 + transition / 2.0;
    for (int i = 0; i <= 4000; ++i)
      worst = std::max(worst, GainDb(coefs, edge + (0.5 - edge) * i / 4000));
    return -worst;
  };
  for (const Case c : {Case{100.0, 2.0 * (0.25 - 20000.0 / 88200.0)}, Case{36.0, 0.1}, Case{60.0, 0.02}, Case{120.0, 0.2}})
  {
    SCOPED_TRACE(::testing::Message() << c.attenuation << " dB, transition " << c.transition);
    std::vector<double> coefs(PolyphaseIir2Designer::kMaxNbrCoefs);
    const int count = PolyphaseIir2Designer::compute_coefs(coefs.data(), c.attenuation, c.transition);
    ASSERT_GT(count, 0);
    coefs.resize(static_cast<std::size_t>(count));
    EXPECT_GE(stopbandDb(coefs, c.transition), c.attenuation);
    EXPECT_NEAR(stopbandDb(coefs, c.transition), PolyphaseIir2Designer::compute_atten_from_order_tbw(count, c.transition), 0.5);
    if (count > 1)
    {
      std::vector<double> fewer(static_cast<std::size_t>(count - 1));
      PolyphaseIir2Designer::compute_coefs_spec_order_tbw(fewer.data(), count - 1, c.transition);
      EXPECT_LT(stopbandDb(fewer, c.transition), c.attenuation);
    }
  }
  double coefs[PolyphaseIir2Designer::kMaxNbrCoefs];
  EXPECT_EQ(PolyphaseIir2Designer::compute_coefs(coefs, 100.0, 0.0), 0);
  EXPECT_EQ(PolyphaseIir2Designer::compute_coefs(coefs, -3.0, 0.1), 0);
  EXPECT_EQ(PolyphaseIir2Designer::compute_coefs(coefs, 2000.0, 0.001), 0); // too many
}

TEST(PolyphaseIir2Designer, RejectsArgumentsWithoutADesign)
{
  struct Case
  {
    int nbrCoefs;
    double transition;
  };
  for (const Case c : {Case{0, 0.1}, Case{-1, 0.1}, Case{2, 0.0}, Case{2, 0.5}, Case{2, -0.1}, Case{2, 0.7}, Case{2, kNaN}})
  {
    double coefs[2] = {7.0, 7.0};
    EXPECT_FALSE(PolyphaseIir2Designer::compute_coefs_spec_order_tbw(coefs, c.nbrCoefs, c.transition))
      << c.nbrCoefs << " coefficients, transition " << c.transition;
    EXPECT_EQ(coefs[0], 7.0);
    EXPECT_EQ(coefs[1], 7.0);
  }
}

// The theta series only converge for 0 <= q < 1; elsewhere the answer is NaN at once
// rather than an endless loop.
TEST(PolyphaseIir2Designer, ComputeCoefRefusesANomeOutsideTheUnitInterval)
{
  for (double q : {1.0, 1.5, -0.1, kNaN, std::numeric_limits<double>::infinity()})
    EXPECT_TRUE(std::isnan(PolyphaseIir2Designer::compute_coef(0, 0.5, q, 5))) << q;
}
