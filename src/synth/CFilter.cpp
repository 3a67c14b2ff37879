/*
 * Computes biquad coefficients for seven filter responses and, for the plotter, turns them into
 * the magnitude curve the editor draws. CalcCoef clamps the frequency and Q, derives the angle's
 * cosine, the bandwidth term alpha and the shelf amplitude, then writes numerator and denominator.
 * The plotter's Refresh copies its stored or modulated settings into the inherited fields and
 * calls CalcCoef at the plot rate, so ProcessPlotData reads whatever the last Refresh left.
 */
#include "CFilter.h"

#include <cmath>
#include <numbers>

void CFilter::CalcCoef(double frequencyHz, double sampleRate)
{
  const double maxFreq = sampleRate / 2.0 - kFilterNyquistMargin;
  // Written as a negated comparison so that a NaN rate also returns. At 44100 Hz maxFreq is 21960
  // Hz; any rate below 200 Hz gives a maxFreq under 10 Hz and leaves the coefficients untouched.
  if (type < 0 || type >= kNumFilterTypes || !(maxFreq >= kFilterMinFreq) || !std::isfinite(maxFreq))
    return;

  // Written so that a NaN lands on the lower bound.
  const double f = frequencyHz > maxFreq ? maxFreq
                   : frequencyHz >= kFilterMinFreq ? frequencyHz
                                                   : kFilterMinFreq;
  // A NaN Q fails both tests and lands on kFilterMinQ.
  const double qc = q > kFilterMaxQ ? kFilterMaxQ : q >= kFilterMinQ ? q : kFilterMinQ;

  const double w = 2.0 * std::numbers::pi * f / sampleRate;
  const double c = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * qc);
  // Dividing by 40 rather than 20 makes A the square root of the linear gain: 6 dB gives A ≈ 1.41.
  // Only the shelves and peaking use A and s.
  const double A = std::pow(10.0, gain / 40.0);
  const double s = 2.0 * std::sqrt(A) * alpha;

  switch (type)
  {
  case kFilterLowpass:
    b0 = (1.0 - c) / 2.0;
    b1 = 1.0 - c;
    b2 = (1.0 - c) / 2.0;
    break;
  case kFilterHighpass:
    b0 = (1.0 + c) / 2.0;
    b1 = -(1.0 + c);
    b2 = (1.0 + c) / 2.0;
    break;
  case kFilterBandpass:
    b0 = alpha;
    b1 = 0.0;
    b2 = -alpha;
    break;
  case kFilterNotch:
    b0 = 1.0;
    b1 = -2.0 * c;
    b2 = 1.0;
    break;
  case kFilterLowshelf:
    b0 = A * ((A + 1.0) - (A - 1.0) * c + s);
    b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
    b2 = A * ((A + 1.0) - (A - 1.0) * c - s);
    a0 = (A + 1.0) + (A - 1.0) * c + s;
    a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
    a2 = (A + 1.0) + (A - 1.0) * c - s;
    // The shelves and peaking set their own poles and return, skipping the shared poles below.
    return;
  case kFilterHighshelf:
    b0 = A * ((A + 1.0) + (A - 1.0) * c + s);
    b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
    b2 = A * ((A + 1.0) + (A - 1.0) * c - s);
    a0 = (A + 1.0) - (A - 1.0) * c + s;
    a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
    a2 = (A + 1.0) - (A - 1.0) * c - s;
    return;
  case kFilterPeaking:
    b0 = 1.0 + alpha * A;
    b1 = -2.0 * c;
    b2 = 1.0 - alpha * A;
    a0 = 1.0 + alpha / A;
    a1 = -2.0 * c;
    a2 = 1.0 - alpha / A;
    return;
  }
  // The first four types share their poles.
  a0 = 1.0 + alpha;
  a1 = -2.0 * c;
  a2 = 1.0 - alpha;
}

void CFilterPlotter::SetSettings(int typeIndex, int cascadeIndex, double frequencyHz, double qValue,
                                 double gainDb)
{
  mType = typeIndex;
  mCascade = cascadeIndex;
  mFrequency = frequencyHz;
  mQ = qValue;
  mGain = gainDb;
}

void CFilterPlotter::Refresh()
{
  Refresh(mFrequency, mQ, mGain);
}

void CFilterPlotter::Refresh(double frequencyHz, double qValue, double gainDb)
{
  type = mType;
  cascade = mCascade;
  q = qValue;
  gain = gainDb;
  CalcCoef(frequencyHz, kFilterPlotSampleRate);
}

void CFilterPlotter::ProcessPlotData()
{
  constexpr double kMinLogFreq = 1.0; // 10 Hz
  constexpr double kMaxLogFreq = 4.301029995663981; // log10(20000)
  constexpr double kLogStep = (kMaxLogFreq - kMinLogFreq) / kFilterPlotPoints;
  constexpr double kDbPerUnit = 24.0;
  // The squared magnitude never goes below -240 dB: at a notch's exact centre it is
  // zero, and rounding can make it slightly negative.
  constexpr double kMinPower = 1e-24;

  const double nb0 = b0 / a0;
  const double nb1 = b1 / a0;
  const double nb2 = b2 / a0;
  const double na1 = a1 / a0;
  const double na2 = a2 / a0;
  const double stages = StageCount(kFilterPlotMaxStages);
  const double offset = HasOutputGain() ? gain : 0.0;

  for (int i = 0; i < kFilterPlotPoints; ++i)
  {
    // Log-spaced from 10 Hz at the first point to just under 20 kHz at the last.
    const double freq = std::pow(10.0, kMinLogFreq + i * kLogStep);
    const double sinHalf = std::sin(std::numbers::pi * freq / kFilterPlotSampleRate);
    // u is 2 - 2cos(w), so at 0 Hz num and den reduce to bSum² and aSum², the DC power gain.
    const double u = 4.0 * sinHalf * sinHalf;
    const double bSum = nb0 + nb1 + nb2;
    const double aSum = 1.0 + na1 + na2;
    const double num =
      bSum * bSum - u * (4.0 * nb0 * nb2 + nb1 * (nb0 + nb2)) + u * u * nb0 * nb2;
    const double den = aSum * aSum - u * (4.0 * na2 + na1 * (1.0 + na2)) + u * u * na2;
    double power = num / den;
    if (!(power >= kMinPower))
      power = kMinPower;
    // Identical stages multiply the power, hence the factor; dividing by 24 maps -24 dB to -1.
    plotData[i] = (stages * 10.0 * std::log10(power) + offset) / kDbPerUnit;
  }
}
