#pragma once

#include <cmath>
#include <complex>
#include <numbers>

#include "CFilter.h"

// Reference responses built the other way round from the code under test: the
// cookbook's analogue prototypes, mapped by the bilinear transform prewarped at the
// centre frequency, so that digital frequency f sits at s = j tan(pi f / R) /
// tan(pi F0 / R).

using Complex = std::complex<double>;

inline Complex PrototypeResponse(int type, Complex s, double q, double gainDb)
{
  const double A = std::pow(10.0, gainDb / 40.0);
  const double rootA = std::sqrt(A);
  const Complex poles = s * s + s / q + 1.0;
  switch (type)
  {
  case kFilterLowpass:
    return 1.0 / poles;
  case kFilterHighpass:
    return s * s / poles;
  case kFilterBandpass:
    return (s / q) / poles;
  case kFilterNotch:
    return (s * s + 1.0) / poles;
  case kFilterLowshelf:
    return A * (s * s + rootA / q * s + A) / (A * s * s + rootA / q * s + 1.0);
  case kFilterHighshelf:
    return A * (A * s * s + rootA / q * s + 1.0) / (s * s + rootA / q * s + A);
  case kFilterPeaking:
    return (s * s + s * A / q + 1.0) / (s * s + s / (A * q) + 1.0);
  }
  return 1.0;
}

/** The expected level in dB of one stage at frequency f, output gain included. */
inline double ReferenceDb(int type, double f, double f0, double rate, double q, double gainDb)
{
  const double omega = std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * f0 / rate);
  const double db = 20.0 * std::log10(std::abs(PrototypeResponse(type, Complex(0.0, omega), q, gainDb)));
  return type <= kFilterNotch ? db + gainDb : db;
}

/** |H(e^jw)| of the stored coefficients in dB, without the output gain. */
inline double CoefficientDb(const CFilter& filter, double f, double rate)
{
  const Complex z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
  const Complex num = filter.b0 + filter.b1 * z1 + filter.b2 * z1 * z1;
  const Complex den = filter.a0 + filter.a1 * z1 + filter.a2 * z1 * z1;
  return 20.0 * std::log10(std::abs(num / den));
}

inline CFilter MakeFilter(int type, double q, double gainDb, int cascade = 0)
{
  CFilter filter;
  filter.type = type;
  filter.q = q;
  filter.gain = gainDb;
  filter.cascade = cascade;
  return filter;
}
