#pragma once

#include <xmmintrin.h>

namespace hiir {

/** The state of one 2x half-band stage: the two first-order all-pass sections of the
 *  two-coefficient polyphase filter (see PolyphaseIir2Designer) run side by side in one
 *  vector of four single-precision lanes. Lanes 0 and 1 are the sections
 *  y = c * (x - y_prev) + x_prev with c1 and c0; lanes 2 and 3 have coefficient 0 and
 *  delay the outputs of lanes 0 and 1 by one more lower-rate sample, so that one step
 *  is a single subtract, multiply and add on four lanes. The members are 16-byte
 *  aligned vectors. */
class AllPassPair2x
{
public:
  /** coefs[0] and coefs[1] as the designer gives them, for 2 coefficients; used in
   *  single precision. Keeps the memories. Not while another thread processes. */
  void set_coefs(const double coefs[2])
  {
    mLanes.coefs = _mm_setr_ps(static_cast<float>(coefs[1]), static_cast<float>(coefs[0]), 0.0f, 0.0f);
  }

  /** Back to silence; the coefficients stay. Not while another thread processes. */
  void clear_buffers()
  {
    mLanes.inMem = _mm_setzero_ps();
    mLanes.outMem = _mm_setzero_ps();
  }

protected:
  AllPassPair2x() = default;

  struct Lanes
  {
    /** One step with lane inputs (x0, x1, previous y0, previous y1) given (x0, x1). */
    __m128 step(__m128 pair)
    {
      const __m128 in = _mm_movelh_ps(pair, outMem);
      const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(in, outMem), coefs), inMem);
      inMem = in;
      outMem = out;
      return out;
    }

    __m128 inMem = _mm_setzero_ps();
    __m128 coefs = _mm_setzero_ps();
    __m128 outMem = _mm_setzero_ps();
  };

  // Block loops work on a local copy: the output buffer could alias the members,
  // which would otherwise force a store and reload of the state every sample.
  Lanes mLanes;
};

/** Doubles the sample rate: each input sample gives two output samples, low-passed
 *  at a quarter of the output rate. Output lags the input by two input samples plus
 *  the all-pass group delay; the first four outputs after construction or
 *  clear_buffers() are 0. Audio thread; no allocation. */
class Upsampler2x : public AllPassPair2x
{
public:
  /** Reads nbrSpl samples from in and writes 2 * nbrSpl to out. The buffers must not
   *  overlap, except that the input may be the upper half of the output
   *  (in == out + nbrSpl); out == in does not work. */
  void process_block(float* out, const float* in, long nbrSpl)
  {
    Lanes lanes = mLanes;
    for (long i = 0; i < nbrSpl; ++i)
    {
      const __m128 y = lanes.step(_mm_set1_ps(in[i]));
      // The delayed chain-0 output comes first, then chain 1's.
      _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * i), _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 2, 3)));
    }
    mLanes = lanes;
  }
};

/** Halves the sample rate: each pair of input samples, low-passed at a quarter of the
 *  input rate, gives one output sample. Output lags by two output samples plus the
 *  all-pass group delay; the first two outputs after construction or clear_buffers()
 *  are 0. Audio thread; no allocation. */
class Downsampler2x : public AllPassPair2x
{
public:
  /** Reads 2 * nbrSpl samples from in and writes nbrSpl to out. The buffers must not
   *  overlap, except that out == in works (in-place). */
  void process_block(float* out, const float* in, long nbrSpl)
  {
    const __m128 half = _mm_set1_ps(0.5f);
    Lanes lanes = mLanes;
    for (long i = 0; i < nbrSpl; ++i)
    {
      const __m128 y = lanes.step(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(in + 2 * i)));
      const __m128 high = _mm_movehl_ps(y, y);
      const __m128 sum = _mm_add_ss(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 1, 1, 1)));
      out[i] = _mm_cvtss_f32(_mm_mul_ss(sum, half));
    }
    mLanes = lanes;
  }
};

} // namespace hiir
