#pragma once

namespace hiir {

/** Designs the coefficients of a half-band low-pass made of two parallel chains of
 *  first-order all-pass sections (an elliptic polyphase IIR). Coefficient i belongs to
 *  chain i % 2; chain 1 also carries one sample of delay at the higher rate:
 *  H(z) = 0.5 * (A0(z^2) + z^-1 * A1(z^2)), A(z) = (c + z^-1) / (1 + c * z^-1).
 *  Pure functions of their arguments; any thread. Not meant for the audio thread:
 *  the series and trigonometry cost microseconds. */
class PolyphaseIir2Designer
{
public:
  PolyphaseIir2Designer() = delete;

  /** Writes nbr_coefs coefficients (in (0, 1), ascending) of the filter of order
   *  2 * nbr_coefs + 1 whose transition band, centred on a quarter of the sample rate,
   *  is transition wide (a fraction of the sample rate). Returns false and writes
   *  nothing unless nbr_coefs >= 1 and 0 < transition < 0.5. */
  static bool compute_coefs_spec_order_tbw(double coefs[], int nbr_coefs, double transition);

  /** The selectivity k and the nome q of the elliptic design for a transition band
   *  (0 < transition < 0.5). */
  static void compute_transition_param(double& k, double& q, double transition);

  /** Coefficient index (0-based) of the design of the given order with selectivity k
   *  and nome q. Returns NaN when q is outside [0, 1), where the series diverge. */
  static double compute_coef(int index, double k, double q, int order);
};

} // namespace hiir
