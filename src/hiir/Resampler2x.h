#pragma once

#include <algorithm>
#include <cmath>

#include "PolyphaseIir2Designer.h"

namespace hiir {

/** The state of one 2x half-band stage: the two chains of first-order all-pass
 *  sections y = c * (x - y_prev) + x_prev of a polyphase filter designed by
 *  PolyphaseIir2Designer, run at the lower rate. Section i (coefficient i) belongs to
 *  chain i % 2; chain 0 takes the later sample of each pair, chain 1 the earlier one.
 *  Single precision throughout. */
class AllPassChains2x
{
public:
  static constexpr int kMaxNbrCoefs = PolyphaseIir2Designer::kMaxNbrCoefs;

  /** nbrCoefs coefficients as the designer gives them (1 to kMaxNbrCoefs; more are
   *  ignored), used in single precision. Clears the memories. Not while another thread
   *  processes. */
  void set_coefs(const double coefs[], int nbrCoefs)
  {
    mState.nbrCoefs = std::clamp(nbrCoefs, 0, kMaxNbrCoefs);
    for (int i = 0; i < mState.nbrCoefs; ++i)
      mState.coefs[i] = static_cast<float>(coefs[i]);
    clear_buffers();
  }

  int get_nbr_coefs() const { return mState.nbrCoefs; }

  /** Back to silence; the coefficients stay. Not while another thread processes. */
  void clear_buffers() { mState.Clear(); }

protected:
  AllPassChains2x() = default;

  struct State
  {
    /** Runs x through the sections of chain `chain` (0 or 1). */
    float Run(int chain, float x)
    {
      for (int i = chain; i < nbrCoefs; i += 2)
      {
        const float y = (x - outMem[i]) * coefs[i] + inMem[i];
        inMem[i] = x;
        outMem[i] = y;
        x = y;
      }
      return x;
    }

    void Clear()
    {
      stepsSinceFlush = 0;
      std::fill(std::begin(inMem), std::end(inMem), 0.0f);
      std::fill(std::begin(outMem), std::end(outMem), 0.0f);
    }

    /** Every kFlushPeriod steps, sets memories that have decayed below any audible
     *  level to exact zero: left to themselves, the sections would take seconds to get
     *  there through denormal numbers, or hold a rounding cycle for good. Counted in
     *  steps, not blocks, so that the output does not depend on how a signal is cut
     *  into blocks. */
    void CountStep()
    {
      if (++stepsSinceFlush < kFlushPeriod)
        return;
      stepsSinceFlush = 0;
      FlushTiny();
    }

    void FlushTiny()
    {
      constexpr float kTiny = 1e-15f; // about 300 dB below full scale
      for (int i = 0; i < nbrCoefs; ++i)
      {
        if (!(std::fabs(inMem[i]) < kTiny && std::fabs(outMem[i]) < kTiny))
          return;
      }
      Clear();
    }

    static constexpr int kFlushPeriod = 64;
    int stepsSinceFlush = 0;
    int nbrCoefs = 0;
    float coefs[kMaxNbrCoefs] = {};
    float inMem[kMaxNbrCoefs] = {};
    float outMem[kMaxNbrCoefs] = {};
  };

  // Block loops work on a local copy: the output buffer could alias the members,
  // which would otherwise force a store and reload of the state every sample.
  State mState;
};

/** Doubles the sample rate: each input sample gives two output samples, low-passed
 *  at a quarter of the output rate. Output lags the input by the all-pass group delay
 *  alone. Audio thread; no allocation. */
class Upsampler2x : public AllPassChains2x
{
public:
  /** Reads nbrSpl samples from in and writes 2 * nbrSpl to out. The buffers must not
   *  overlap, except that the input may be the upper half of the output
   *  (in == out + nbrSpl); out == in does not work. */
  void process_block(float* out, const float* in, long nbrSpl)
  {
    State state = mState;
    for (long i = 0; i < nbrSpl; ++i)
    {
      const float x = in[i];
      out[2 * i] = state.Run(0, x);
      out[2 * i + 1] = state.Run(1, x);
      state.CountStep();
    }
    mState = state;
  }
};

/** Halves the sample rate: each pair of input samples, low-passed at a quarter of the
 *  input rate, gives one output sample. Output lags by the all-pass group delay alone.
 *  Audio thread; no allocation. */
class Downsampler2x : public AllPassChains2x
{
public:
  /** Reads 2 * nbrSpl samples from in and writes nbrSpl to out. The buffers must not
   *  overlap, except that out == in works (in-place). */
  void process_block(float* out, const float* in, long nbrSpl)
  {
    State state = mState;
    for (long i = 0; i < nbrSpl; ++i)
    {
      const float earlier = in[2 * i];
      const float later = in[2 * i + 1];
      out[i] = 0.5f * (state.Run(0, later) + state.Run(1, earlier));
      state.CountStep();
    }
    mState = state;
  }
};

} // namespace hiir
