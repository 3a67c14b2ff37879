/*
 * Computes the coefficients of the elliptic half-band all-pass design from the width of its
 * transition band. Order and attenuation are linked through the stopband ripple 4 q^(order / 2).
 * compute_transition_param turns the width into k and q, which every other function starts from.
 * compute_coef sums two theta-function series for one coefficient, and compute_coefs picks the
 * count before filling the array.
 */
#include "PolyphaseIir2Designer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace hiir {

namespace {

// The theta-function series stop after the first term that no longer contributes.
constexpr double kSeriesEnd = 1e-100;

} // namespace

bool PolyphaseIir2Designer::compute_coefs_spec_order_tbw(double coefs[], int nbr_coefs, double transition)
{
  // The negated test also rejects a NaN transition. The edges are excluded because 0 drives k to 1
  // and 0.5 drives it to 0, where compute_coef divides by k.
  if (nbr_coefs < 1 || !(transition > 0.0 && transition < 0.5))
    return false;

  double k;
  double q;
  compute_transition_param(k, q, transition);
  // n coefficients make the odd order 2n + 1; for example, 4 coefficients give order 9.
  const int order = nbr_coefs * 2 + 1;
  for (int i = 0; i < nbr_coefs; ++i)
    coefs[i] = compute_coef(i, k, q, order);
  return true;
}

int PolyphaseIir2Designer::compute_nbr_coefs_from_proto(double attenuation, double transition)
{
  if (!(attenuation > 0.0 && transition > 0.0 && transition < 0.5))
    return 0;
  double k;
  double q;
  compute_transition_param(k, q, transition);
  // The stopband ripple of the design of order n is 4 q^(n / 2) in power; solved for
  // the smallest odd order whose ripple stays below the attenuation asked for.
  const double order = 2.0 * std::log(std::pow(10.0, -attenuation / 10.0) / 4.0) / std::log(q);
  // Rounds up to whole coefficients: an order of 6.2 gives ceil(2.6) = 3 coefficients, order 7.
  const double nbrCoefs = std::max(std::ceil((order - 1.0) / 2.0), 1.0);
  return nbrCoefs <= kMaxNbrCoefs ? static_cast<int>(nbrCoefs) : 0;
}

double PolyphaseIir2Designer::compute_atten_from_order_tbw(int nbr_coefs, double transition)
{
  double k;
  double q;
  compute_transition_param(k, q, transition);
  const double order = nbr_coefs * 2 + 1;
  // With q = 0.01 and 3 coefficients, 4 * 0.01^3.5 = 4e-7, about 64 dB.
  return -10.0 * std::log10(4.0 * std::pow(q, order / 2.0));
}

int PolyphaseIir2Designer::compute_coefs(double coefs[], double attenuation, double transition)
{
  const int nbrCoefs = compute_nbr_coefs_from_proto(attenuation, transition);
  if (nbrCoefs > 0)
    compute_coefs_spec_order_tbw(coefs, nbrCoefs, transition);
  return nbrCoefs;
}

void PolyphaseIir2Designer::compute_transition_param(double& k, double& q, double transition)
{
  // For a transition of 0.25, k = tan(pi / 8)^2, about 0.172.
  k = std::tan((1.0 - transition * 2.0) * std::numbers::pi / 4.0);
  k *= k;
  const double kksqrt = std::pow(1.0 - k * k, 0.25);
  const double e = 0.5 * (1.0 - kksqrt) / (1.0 + kksqrt);
  const double e2 = e * e;
  const double e4 = e2 * e2;
  // The series for q, expanded: e + 2e^5 + 15e^9 + 150e^13.
  q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
}

double PolyphaseIir2Designer::compute_coef(int index, double k, double q, int order)
{
  if (!(q >= 0.0 && q < 1.0))
    return std::numeric_limits<double>::quiet_NaN();

  const int m = index + 1;

  double num = 0.0;
  double sign = 1.0;
  for (double j = 0.0;; j += 1.0)
  {
    const double term = sign * std::pow(q, j * (j + 1.0)) * std::sin((j * 2.0 + 1.0) * m * std::numbers::pi / order);
    num += term;
    sign = -sign;
    // Written as a negated comparison so that a NaN term also ends the loop instead of running it
    // forever.
    if (!(std::fabs(term) > kSeriesEnd))
      break;
  }

  double den = 0.5;
  sign = -1.0;
  for (double j = 1.0;; j += 1.0)
  {
    const double term = sign * std::pow(q, j * j) * std::cos(j * 2.0 * m * std::numbers::pi / order);
    den += term;
    sign = -sign;
    if (!(std::fabs(term) > kSeriesEnd))
      break;
  }

  const double w = std::pow(q, 0.25) * num / den;
  const double w2 = w * w;
  const double x = std::sqrt((1.0 - w2 / k) * (1.0 - w2 * k)) / (1.0 + w2);
  return (1.0 - x) / (1.0 + x);
}

} // namespace hiir
