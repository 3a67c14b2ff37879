#include "Wavetables.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int kN = kWaveTableSize;
constexpr int kHalf = kN / 2; // the complex transform's size
constexpr int kMaxHarmonic = kHalf - 1;
// Half width of the roll-off around a level's limit, as a share of the limit: the
// response falls from 1 at 0.9 of the limit through 1/2 at the limit to 0 at 1.1.
constexpr double kRollOff = 0.1;

/** Inverse transform of size kHalf (positive exponent, no scaling), radix 2 in place
 *  on split real and imaginary arrays. */
class CInverseFFT
{
public:
  CInverseFFT()
  {
    for (int j = 0; j < kHalf / 2; ++j)
    {
      const double w = 2.0 * std::numbers::pi * j / kHalf;
      mCos[j] = std::cos(w);
      mSin[j] = std::sin(w);
    }
    for (int k = 0; k < kHalf; ++k)
    {
      const double w = 2.0 * std::numbers::pi * k / kN;
      mPackCos[k] = std::cos(w);
      mPackSin[k] = std::sin(w);
    }
    for (int i = 0, j = 0; i < kHalf; ++i)
    {
      mBitReverse[i] = j;
      int bit = kHalf >> 1;
      for (; j & bit; bit >>= 1)
        j ^= bit;
      j |= bit;
    }
  }

  void Run(double* re, double* im) const
  {
    for (int i = 0; i < kHalf; ++i)
    {
      const int j = mBitReverse[i];
      if (i < j)
      {
        std::swap(re[i], re[j]);
        std::swap(im[i], im[j]);
      }
    }
    for (int len = 2; len <= kHalf; len <<= 1)
    {
      const int half = len / 2;
      const int stride = kHalf / len;
      for (int start = 0; start < kHalf; start += len)
      {
        for (int k = 0; k < half; ++k)
        {
          const double c = mCos[k * stride];
          const double s = mSin[k * stride];
          const int a = start + k;
          const int b = a + half;
          const double tr = re[b] * c - im[b] * s;
          const double ti = re[b] * s + im[b] * c;
          re[b] = re[a] - tr;
          im[b] = im[a] - ti;
          re[a] += tr;
          im[a] += ti;
        }
      }
    }
  }

  // e^(2 pi i k / kN), which joins the even and odd halves of a real sequence.
  double PackCos(int k) const { return mPackCos[k]; }
  double PackSin(int k) const { return mPackSin[k]; }

private:
  double mCos[kHalf / 2];
  double mSin[kHalf / 2];
  double mPackCos[kHalf];
  double mPackSin[kHalf];
  int mBitReverse[kHalf];
};

/** Amplitude of harmonic k (1..2047) of a wave set, in sine phase. */
double Harmonic(int set, int k)
{
  switch (set)
  {
    case kWaveSine:
      return k == 1 ? 1.0 : 0.0;
    case kWaveTriangle:
      return k % 2 ? (k % 4 == 1 ? 0.8 : -0.8) / (double(k) * k) : 0.0;
    case kWaveSquare:
      return k % 2 ? 1.0 / k : 0.0;
    default:
      return 0.5 / k;
  }
}

/** Response of level `level` at harmonic k: 1 below its limit, a raised-cosine
 *  roll-off that is at 1/2 on the limit, 0 above. */
double Response(int level, int k)
{
  if (level == 0)
    return 1.0;
  const double limit = kWaveLevelFraction[level] * kHalf;
  const double u = (k - limit) / (kRollOff * limit);
  if (u <= -1.0)
    return 1.0;
  if (u >= 1.0)
    return 0.0;
  return 0.5 - 0.5 * std::sin(0.5 * std::numbers::pi * u);
}

/** Writes sum over k of b[k] sin(2 pi k n / kN) into out[0 .. kN - 1].
 *
 *  The even samples form the real part and the odd samples the imaginary part of one
 *  complex sequence of half the length, so one transform of size kHalf does it. */
void SineSeries(const CInverseFFT& fft, const double* b, double* out)
{
  double re[kHalf];
  double im[kHalf];
  re[0] = im[0] = 0.0;
  for (int k = 1; k < kHalf; ++k)
  {
    // Spectrum c[k] = -i b[k] / 2 and c[kN - k] = +i b[k] / 2; even part
    // E[k] = c[k] + c[k + kHalf], odd part O[k] = (c[k] - c[k + kHalf]) e^(2 pi i k / kN),
    // and the sequence's spectrum is E + i O.
    const double sum = b[k] + b[kHalf - k];
    const double diff = b[kHalf - k] - b[k];
    const double c = fft.PackCos(k);
    const double s = fft.PackSin(k);
    // E = i diff / 2; i O = i (-i sum / 2)(c + i s) = (sum / 2)(c + i s).
    re[k] = 0.5 * sum * c;
    im[k] = 0.5 * diff + 0.5 * sum * s;
  }
  fft.Run(re, im);
  for (int m = 0; m < kHalf; ++m)
  {
    out[2 * m] = re[m];
    out[2 * m + 1] = im[m];
  }
}

/** Every table, built once. A sine has one harmonic, which every level keeps, so one
 *  table serves all of its levels. */
class CWavetableStore
{
public:
  CWavetableStore()
  : mData(std::make_unique_for_overwrite<double[]>(kNumTables * kN))
  {
    const auto fft = std::make_unique<CInverseFFT>();
    double b[kHalf] = {};
    double* table = mData.get();
    for (int set = 0; set < kNumWaveSets; ++set)
    {
      for (int level = 0; level < kNumWaveLevels; ++level)
      {
        if (set == kWaveSine && level > 0)
        {
          mSets[set].level[level] = mSets[set].level[0];
          continue;
        }
        for (int k = 1; k <= kMaxHarmonic; ++k)
          b[k] = Harmonic(set, k) * Response(level, k);
        SineSeries(*fft, b, table);
        if ((set == kWaveSquare || set == kWaveSaw) && level >= 2)
        {
          double peak = table[0];
          for (int n = 1; n < kN; ++n)
            peak = std::max(peak, table[n]);
          for (int n = 0; n < kN; ++n)
            table[n] /= peak;
        }
        mSets[set].level[level] = table;
        table += kN;
      }
    }
  }

  const SWaveSet* Sets() const { return mSets; }

private:
  static constexpr int kNumTables = 1 + (kNumWaveSets - 1) * kNumWaveLevels;

  std::unique_ptr<double[]> mData;
  SWaveSet mSets[kNumWaveSets];
};

} // namespace

const SWaveSet* WTBL()
{
  static const CWavetableStore store;
  return store.Sets();
}
