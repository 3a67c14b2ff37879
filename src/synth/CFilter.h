#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "IPlugRelaxed.h"

/** Filter responses, in the order of the Type control. */
enum EFilterType
{
  kFilterLowpass = 0,
  kFilterHighpass,
  kFilterBandpass,
  kFilterNotch,
  kFilterLowshelf,
  kFilterHighshelf,
  kFilterPeaking,
  kNumFilterTypes
};

constexpr double kFilterMinFreq = 10.0; // Hz
constexpr double kFilterNyquistMargin = 90.0; // Hz kept below half the rate
// Q is held within the range of the Q control: Q 0 would divide by zero and a
// negative Q would put the poles outside the unit circle.
constexpr double kFilterMinQ = 0.1;
constexpr double kFilterMaxQ = 32.0;

/** The memories of one biquad stage: the last two inputs and outputs. */
struct SFilterBuffer
{
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
};

/** One biquad's settings and coefficients (not normalised by a0), with the seven
 *  responses of the well-known audio EQ cookbook. Each voice keeps its own copy; the
 *  modules never share one between threads. Audio thread. */
class CFilter
{
public:
  /** Computes the coefficients from type, gain and q for a cut-off (or centre)
   *  frequency held within [10 Hz, rate / 2 - 90 Hz]. An unknown type, or a rate too
   *  low for that range, leaves the coefficients as they were. */
  void CalcCoef(double frequencyHz, double sampleRate);

  /** One stage, one sample, direct form I. The memories keep the output before the
   *  output gain of the lowpass, highpass, bandpass and notch types. */
  double Process(double& input, SFilterBuffer* buffer) const
  {
    return Stage(input, *buffer, StageCoefs());
  }

  /** The whole cascade: cascade + 1 stages, stage k with buffers[k]; never more
   *  stages than buffers. The output gain is applied once per stage. */
  double ProcessCascade(double input, std::span<SFilterBuffer> buffers) const
  {
    const SStageCoefs c = StageCoefs();
    const int stages = StageCount(static_cast<int>(buffers.size()));
    for (int k = 0; k < stages; ++k)
      input = Stage(input, buffers[k], c);
    return input;
  }

  /** Each input in turn through the whole cascade, in place: as a ProcessCascade per
   *  input. */
  void ProcessCascade(std::span<double> inputs, std::span<SFilterBuffer> buffers) const
  {
    const SStageCoefs c = StageCoefs();
    const int stages = StageCount(static_cast<int>(buffers.size()));
    for (double& x : inputs)
      for (int k = 0; k < stages; ++k)
        x = Stage(x, buffers[k], c);
  }

  /** Two channels through the cascade at once, each with its own buffers: the same as
   *  a ProcessCascade per channel, with the channels side by side in one vector. */
  void ProcessCascade(double (&x)[2], std::span<SFilterBuffer> left, std::span<SFilterBuffer> right) const
  {
    // Each lane does the scalar stage's operations in the same order, so the results
    // are the scalar ones exactly.
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));
    const SStageCoefs c = StageCoefs();
    const int stages = StageCount(static_cast<int>(std::min(left.size(), right.size())));
    Pair in = {x[0], x[1]};
    for (int k = 0; k < stages; ++k)
    {
      SFilterBuffer& l = left[k];
      SFilterBuffer& r = right[k];
      const Pair x1 = {l.x1, r.x1};
      const Pair x2 = {l.x2, r.x2};
      const Pair y1 = {l.y1, r.y1};
      const Pair y2 = {l.y2, r.y2};
      const Pair y = (c.b0 * in + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2) * c.inverseA0;
      l = {in[0], x1[0], y[0], y1[0]};
      r = {in[1], x1[1], y[1], y1[1]};
      in = y * c.outputGain;
    }
    x[0] = in[0];
    x[1] = in[1];
  }

  /** Pairs of channels in turn through the cascades, in place: as a two-channel
   *  ProcessCascade per pair, taken stage by stage across the pairs so that each
   *  stage's memories stay in registers. */
  void ProcessCascade(std::span<double[2]> inputs, std::span<SFilterBuffer> left,
                      std::span<SFilterBuffer> right) const
  {
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));
    const SStageCoefs c = StageCoefs();
    const int stages = StageCount(static_cast<int>(std::min(left.size(), right.size())));
    for (int k = 0; k < stages; ++k)
    {
      SFilterBuffer& l = left[k];
      SFilterBuffer& r = right[k];
      Pair x1 = {l.x1, r.x1};
      Pair x2 = {l.x2, r.x2};
      Pair y1 = {l.y1, r.y1};
      Pair y2 = {l.y2, r.y2};
      for (double(&x)[2] : inputs)
      {
        const Pair in = {x[0], x[1]};
        const Pair y = (c.b0 * in + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2) * c.inverseA0;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        const Pair out = y * c.outputGain;
        x[0] = out[0];
        x[1] = out[1];
      }
      l = {x1[0], x2[0], y1[0], y2[0]};
      r = {x1[1], x2[1], y1[1], y2[1]};
    }
  }

  /** Whether the type's gain is a plain output gain rather than part of the
   *  coefficients (lowpass, highpass, bandpass, notch). */
  bool HasOutputGain() const { return type >= kFilterLowpass && type <= kFilterNotch; }

  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a0 = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
  int type = 0;
  int cascade = 0; // the filter runs cascade + 1 stages
  double gain = 0.0; // dB
  double q = 0.0;

private:
  mutable double mGainOfOutputGain = 0.0;
  mutable double mOutputGain = 1.0;

protected:
  /** cascade + 1, at most maxStages; a negative cascade counts as 0. */
  int StageCount(int maxStages) const { return std::min(std::max(cascade, 0) + 1, maxStages); }

private:
  /** What a stage needs, copied out of the object: kept in registers across a cascade,
   *  where the buffer writes could otherwise alias the coefficients. */
  struct SStageCoefs
  {
    double b0, b1, b2, a1, a2;
    double inverseA0;
    double outputGain;
  };

  SStageCoefs StageCoefs() const { return {b0, b1, b2, a1, a2, 1.0 / a0, OutputGain()}; }

  double OutputGain() const
  {
    if (!HasOutputGain())
      return 1.0;
    // The gain changes far less often than samples pass: remember the last one.
    if (gain != mGainOfOutputGain)
    {
      mGainOfOutputGain = gain;
      mOutputGain = std::exp(gain * (std::numbers::ln10 / 20.0));
    }
    return mOutputGain;
  }

  static double Stage(double x, SFilterBuffer& m, const SStageCoefs& c)
  {
    const double y = (c.b0 * x + c.b1 * m.x1 + c.b2 * m.x2 - c.a1 * m.y1 - c.a2 * m.y2) * c.inverseA0;
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = y;
    return y * c.outputGain;
  }
};

constexpr int kFilterPlotPoints = 128;
constexpr double kFilterPlotSampleRate = 44100.0; // the plot's rate, whatever the engine's
constexpr int kFilterPlotMaxStages = 5;

/** The magnitude response the editor draws for one filter: the CFilter fields hold
 *  the coefficients of the curve on show, plotData the curve in units of 24 dB.
 *
 *  Threads: SetSettings is the parameter dispatch's (any thread) and only stores the
 *  filter's unmodulated settings, as relaxed atomics. Everything else belongs to the
 *  audio thread: Refresh turns the stored settings (or the newest voice's modulated
 *  ones) into coefficients at 44100 Hz, and ProcessPlotData computes the curve at the
 *  end of a block. The editor reads plotData after the engine marks the plot dirty. */
class CFilterPlotter : public CFilter
{
public:
  /** Any thread; the audio thread picks the settings up at its next Refresh(). */
  void SetSettings(int type, int cascade, double frequencyHz, double q, double gain);

  /** Audio thread: coefficients from the stored settings. */
  void Refresh();
  /** Audio thread: coefficients from the stored type and cascade with a modulated
   *  frequency, Q and gain. */
  void Refresh(double frequencyHz, double q, double gain);

  /** Audio thread: fills plotData from the coefficients, type, cascade and gain. */
  void ProcessPlotData();

  iplug::Relaxed<double> plotData[kFilterPlotPoints]; // read by the editor while the audio thread writes it

private:
  iplug::Relaxed<int> mType = kFilterLowpass;
  iplug::Relaxed<int> mCascade = 0;
  iplug::Relaxed<double> mFrequency = 1000.0;
  iplug::Relaxed<double> mQ = 0.75;
  iplug::Relaxed<double> mGain = 0.0;
};
