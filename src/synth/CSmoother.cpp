#include "CSmoother.h"

#include <cmath>
#include <limits>

void CSmoothMixer::SetStart(double timeMs, double sampleRate, double exponent)
{
  step = 1.0 / (timeMs * 0.001 * sampleRate);
  startValue = lastOutput;
  progress = 1.0;
  curveExponent = exponent;
}

double CSmoothMixer::ProcessFade(double input)
{
  double output = input;
  progress -= step;
  if (progress < 0.0)
  {
    progress = 0.0;
  }
  else
  {
    // Exponents of 1 and -1 (curves at 0) are straight lines too: p to the power 1 is p
    // exactly, so they need no power. (1 - (1 - p) is kept as it is: in floating point
    // it is not always p.)
    double weight;
    if (curveExponent == 0.0 || curveExponent == 1.0)
      weight = progress;
    else if (curveExponent == -1.0)
      weight = 1.0 - (1.0 - progress);
    else if (curveExponent == -2.0)
    {
      // The drift's curve, run by every voice: a square needs no power. The product is
      // the square rounded once; the power may differ from it in the last bit, which
      // the float resolution of the weight below absorbs.
      const double rest = 1.0 - progress;
      weight = 1.0 - rest * rest;
    }
    else if (curveExponent <= -1.0)
      weight = 1.0 - std::pow(1.0 - progress, -curveExponent);
    else
      weight = std::pow(progress, curveExponent);
    // The mix weight has float resolution.
    weight = static_cast<float>(weight);
    output = (1.0 - weight) * input + weight * startValue;
  }
  lastOutput = output;
  return output;
}

void CSmoother::SetUp(double timeMs, double sampleRate, double initialValue)
{
  feedback = std::exp(-6.283185307179586 / (timeMs * 0.001 * sampleRate));
  inputGain = 1.0 - feedback;
  value = initialValue;
}

void CSmoother::Step(double target)
{
  constexpr double kSmallestNormal = std::numeric_limits<double>::min();
  double y = feedback * value + inputGain * target;
  if (y > -kSmallestNormal && y < kSmallestNormal)
    y = 0.0;
  // Once the output stops moving it lands exactly on the target.
  if (y == value)
    y = target;
  value = y;
}

double CurveToExponent(double c, double k, double scale)
{
  const double a = std::fabs(c);
  const double g = (1.0 - std::pow(1.0 - a, 1.0 / k) + std::pow(a, k)) * 0.5;
  const double e = c < 0.0 ? -scale * g : scale * g;
  return e >= 0.0 ? e + 1.0 : e - 1.0;
}
