#pragma once

#include "PolyphaseIir2Designer.h"

/** The half-band filter of every 2x rate-conversion stage: a passband flat up to
 *  20 kHz at a 44.1 kHz host, and what lies above it attenuated far below what the
 *  wavetables' own band limit leaves. The transition band is centred on a quarter of
 *  the higher rate, so its lower edge sits at the passband's end. */
namespace halfband {

constexpr double kPassbandHz = 20000.0;
constexpr double kLowerRate = 44100.0;
constexpr double kStopbandDb = 100.0;
/** Transition band as a fraction of the higher rate. */
constexpr double kTransition = 2.0 * (0.25 - kPassbandHz / (2.0 * kLowerRate));

/** Writes the coefficients (room for PolyphaseIir2Designer::kMaxNbrCoefs) and
 *  returns their number. Any thread; not cheap enough for the audio thread. */
inline int Design(double coefs[])
{
  return hiir::PolyphaseIir2Designer::compute_coefs(coefs, kStopbandDb, kTransition);
}

} // namespace halfband
