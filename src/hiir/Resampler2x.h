#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

  /** The two channels of a stereo signal at once, each as its own process_block
   *  would give it, bit for bit: left and right each read 2 * nbrSpl samples from
   *  their in and write nbrSpl to their out (in-place works). The four chains run side
   *  by side in one vector, so that the sections' recurrences overlap instead of
   *  following each other. */
  static void process_block_stereo(Downsampler2x& left, Downsampler2x& right, float* outL, const float* inL,
                                   float* outR, const float* inR, long nbrSpl)
  {
#if defined(__SSE__)
    State& l = left.mState;
    State& r = right.mState;
    // Chains of equal length in step: the usual case (an even count of coefficients,
    // both stages set alike and cleared together).
    if (l.nbrCoefs == r.nbrCoefs && l.nbrCoefs % 2 == 0 && l.nbrCoefs > 0 && l.stepsSinceFlush == r.stepsSinceFlush)
    {
      switch (l.nbrCoefs / 2)
      {
        case 1: return RunStereo<1>(l, r, outL, inL, outR, inR, nbrSpl);
        case 2: return RunStereo<2>(l, r, outL, inL, outR, inR, nbrSpl);
        case 3: return RunStereo<3>(l, r, outL, inL, outR, inR, nbrSpl);
        case 4: return RunStereo<4>(l, r, outL, inL, outR, inR, nbrSpl);
        case 5: return RunStereo<5>(l, r, outL, inL, outR, inR, nbrSpl);
        case 6: return RunStereo<6>(l, r, outL, inL, outR, inR, nbrSpl);
        default: break;
      }
    }
#endif
    left.process_block(outL, inL, nbrSpl);
    right.process_block(outR, inR, nbrSpl);
  }

private:
#if defined(__SSE__)
  /** kPairs sections per chain; lanes: left chain 0, left chain 1, right chain 0,
   *  right chain 1. Each lane does the scalar section's float operations in the same
   *  order. */
  template <int kPairs>
  static void RunStereo(State& l, State& r, float* outL, const float* inL, float* outR, const float* inR,
                        long nbrSpl)
  {
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 coef[kPairs], inMem[kPairs], outMem[kPairs];
    for (int k = 0; k < kPairs; ++k)
      coef[k] = _mm_setr_ps(l.coefs[2 * k], l.coefs[2 * k + 1], r.coefs[2 * k], r.coefs[2 * k + 1]);
    long i = 0;
    while (i < nbrSpl)
    {
      // Up to the next flush of the memories, which each channel makes on its own.
      const long chunk = std::min<long>(nbrSpl - i, State::kFlushPeriod - l.stepsSinceFlush);
      for (int k = 0; k < kPairs; ++k)
      {
        const int a = 2 * k, b = 2 * k + 1;
        inMem[k] = _mm_setr_ps(l.inMem[a], l.inMem[b], r.inMem[a], r.inMem[b]);
        outMem[k] = _mm_setr_ps(l.outMem[a], l.outMem[b], r.outMem[a], r.outMem[b]);
      }
      for (const long end = i + chunk; i < end; ++i)
      {
        __m128 x = _mm_setr_ps(inL[2 * i + 1], inL[2 * i], inR[2 * i + 1], inR[2 * i]);
        for (int k = 0; k < kPairs; ++k)
        {
          const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, outMem[k]), coef[k]), inMem[k]);
          inMem[k] = x;
          outMem[k] = y;
          x = y;
        }
        // Chain 0 plus chain 1 of each channel, halved.
        const __m128 sum = _mm_mul_ps(half, _mm_add_ps(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1))));
        alignas(16) float v[4];
        _mm_store_ps(v, sum);
        outL[i] = v[0];
        outR[i] = v[2];
      }
      for (int k = 0; k < kPairs; ++k)
      {
        alignas(16) float in[4], out[4];
        _mm_store_ps(in, inMem[k]);
        _mm_store_ps(out, outMem[k]);
        const int a = 2 * k, b = 2 * k + 1;
        l.inMem[a] = in[0], l.inMem[b] = in[1], r.inMem[a] = in[2], r.inMem[b] = in[3];
        l.outMem[a] = out[0], l.outMem[b] = out[1], r.outMem[a] = out[2], r.outMem[b] = out[3];
      }
      l.stepsSinceFlush += static_cast<int>(chunk) - 1;
      r.stepsSinceFlush += static_cast<int>(chunk) - 1;
      // The chunk's last step counts as CountStep would count it.
      l.CountStep();
      r.CountStep();
    }
  }
#endif
};

} // namespace hiir
