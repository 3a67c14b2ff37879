// Frequency response of single stages and cascades, measured on steady-state sines.
// Frequencies are chosen to make a whole number of cycles in the measured window, so
// a single-bin Fourier sum gives the exact amplitude.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "StageHelpers.h"

using namespace oversampling_test;

namespace {

constexpr double kAmplitude = 0.5;
// Lower-rate samples in the measured window.
constexpr std::size_t kWindow = 320;
// Lower-rate samples run before the window so that the start transient has died away
// far below the stopband.
constexpr std::size_t kSettle = 3000;
// The band that must pass, 20 kHz at 44.1 kHz, as a fraction of the higher rate, and
// where the stopband starts. Both are whole numbers of cycles per window apart from
// the rounding down and up of the edges.
constexpr double kPassbandEdge = halfband::kPassbandHz / (2.0 * halfband::kLowerRate);
constexpr double kStopbandEdge = 0.5 - kPassbandEdge;
// The passband ripple of the design is far below this; what shows is rounding. In a
// cascade the deviations of the stages add, and 0.1 dB is what the ear could notice.
constexpr double kStageFlatnessDb = 0.001;
constexpr double kStopbandDb = -100.0;

std::vector<float> Sine(std::size_t n, double cyclesPerSample)
{
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(kAmplitude * std::sin(2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(i) + 0.3));
  return v;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

/** Amplitude of the sine with the given number of cycles in the last n samples of x. */
double ToneAmplitude(const std::vector<float>& x, std::size_t n, std::size_t cycles)
{
  std::complex<double> sum;
  const std::size_t start = x.size() - n;
  for (std::size_t i = 0; i < n; ++i)
    sum += static_cast<double>(x[start + i]) * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(cycles * i) / static_cast<double>(n));
  return 2.0 * std::abs(sum) / static_cast<double>(n);
}

/** Amplitude of a sine with the power of the last n samples of x. */
double Level(const std::vector<float>& x, std::size_t n)
{
  double power = 0.0;
  for (std::size_t i = x.size() - n; i < x.size(); ++i)
    power += static_cast<double>(x[i]) * x[i];
  return std::sqrt(2.0 * power / static_cast<double>(n));
}

template <class Stage>
std::vector<float> Cascade(std::vector<float> signal, int stages)
{
  for (int s = 0; s < stages; ++s)
  {
    Stage stage = MakeStage<Stage>();
    signal = Process(stage, signal);
  }
  return signal;
}

class CascadeResponse : public ::testing::TestWithParam<int>
{
protected:
  int stages() const { return GetParam(); }
  std::size_t factor() const { return std::size_t{1} << stages(); }
  double flatnessDb() const { return kStageFlatnessDb * stages(); }
};

INSTANTIATE_TEST_SUITE_P(Stages, CascadeResponse, ::testing::Values(1, 2, 3));

} // namespace

// Down from factor × the base rate to the base rate. A tone m cycles per window of the
// base rate sits at m / (2 × kWindow) of the last stage's higher rate: in the passband
// it must pass flat, from the stopband edge up to the cascade's input Nyquist it must
// be at least 100 dB down after folding to the base rate.
TEST_P(CascadeResponse, DownsamplingPassesTheBandAndRejectsWhatWouldAlias)
{
  const std::size_t inputLength = factor() * (kWindow + kSettle);
  const std::size_t highest = factor() * kWindow / 2;
  for (std::size_t m = 1; m < highest; ++m)
  {
    const bool passband = static_cast<double>(m) <= kPassbandEdge * 2.0 * kWindow;
    const bool stopband = static_cast<double>(m) >= kStopbandEdge * 2.0 * kWindow;
    // A tone folding onto 0 or the Nyquist rate has no steady amplitude to compare.
    if (!(passband || stopband) || m % (kWindow / 2) == 0)
      continue;
    const std::vector<float> out = Cascade<hiir::Downsampler2x>(Sine(inputLength, static_cast<double>(m) / static_cast<double>(factor() * kWindow)), stages());
    const double relativeFrequency = static_cast<double>(m) / (2.0 * kWindow);
    if (passband)
      EXPECT_LE(std::abs(Db(ToneAmplitude(out, kWindow, m) / kAmplitude)), flatnessDb()) << "at " << relativeFrequency;
    else
      EXPECT_LE(Db(Level(out, kWindow) / kAmplitude), kStopbandDb) << "at " << relativeFrequency;
  }
}

// Up from the base rate to factor × the base rate. A tone in the passband of the first
// stage must come out flat, and each of its images (at multiples of the base rate plus
// or minus the tone, all in the stopband) at least 100 dB down. Tone and images must
// account for the whole output.
TEST_P(CascadeResponse, UpsamplingPassesTheBandAndRejectsImages)
{
  const std::size_t outWindow = factor() * kWindow;
  for (std::size_t m = 1; static_cast<double>(m) <= kPassbandEdge * 2.0 * kWindow; ++m)
  {
    const std::vector<float> out = Cascade<hiir::Upsampler2x>(Sine(kWindow + kSettle, static_cast<double>(m) / kWindow), stages());
    const double relativeFrequency = static_cast<double>(m) / (2.0 * kWindow);
    const double tone = ToneAmplitude(out, outWindow, m);
    EXPECT_LE(std::abs(Db(tone / kAmplitude)), flatnessDb()) << "at " << relativeFrequency;

    double unexplained = Level(out, outWindow) * Level(out, outWindow) - tone * tone;
    for (std::size_t j = 1; j * kWindow <= outWindow / 2; ++j)
    {
      for (std::size_t image : {j * kWindow - m, j * kWindow + m})
      {
        if (image >= outWindow / 2)
          continue;
        const double amplitude = ToneAmplitude(out, outWindow, image);
        EXPECT_LE(Db(amplitude / kAmplitude), kStopbandDb) << "image at " << static_cast<double>(image) / (2.0 * kWindow) << " of " << relativeFrequency;
        unexplained -= amplitude * amplitude;
      }
    }
    EXPECT_LE(Db(std::sqrt(std::max(unexplained, 0.0)) / kAmplitude), kStopbandDb) << "at " << relativeFrequency;
  }
}

TEST_P(CascadeResponse, ConstantOneSettlesToOne)
{
  const std::vector<float> down = Cascade<hiir::Downsampler2x>(std::vector<float>(factor() * 4000, 1.0f), stages());
  const std::vector<float> up = Cascade<hiir::Upsampler2x>(std::vector<float>(4000, 1.0f), stages());
  for (const std::vector<float>* out : {&down, &up})
    for (std::size_t i = out->size() - 40; i < out->size(); ++i)
      ASSERT_NEAR((*out)[i], 1.0f, 1e-6f) << "output " << i;
}
