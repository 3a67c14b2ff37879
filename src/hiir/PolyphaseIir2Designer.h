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

  /** The most coefficients compute_coefs writes. */
  static constexpr int kMaxNbrCoefs = 32;

  /** The fewest coefficients whose design attenuates its stopband by at least
   *  attenuation dB with the given transition band (a fraction of the sample rate,
   *  0 < transition < 0.5); 0 when the arguments allow no design or the design would
   *  need more than kMaxNbrCoefs. */
  static int compute_nbr_coefs_from_proto(double attenuation, double transition);

  /** The stopband attenuation in dB of the design with nbr_coefs coefficients and the
   *  given transition band (0 < transition < 0.5). */
  static double compute_atten_from_order_tbw(int nbr_coefs, double transition);

  /** Writes the coefficients of the smallest design with at least attenuation dB of
   *  stopband and the given transition band (compute_nbr_coefs_from_proto) and returns
   *  their number; 0, writing nothing, when there is no such design. coefs must hold
   *  kMaxNbrCoefs values. */
  static int compute_coefs(double coefs[], double attenuation, double transition);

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
