// The measurements of `orvo-render analyze`, on signals whose answers are known.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>

#include "Analysis.h"

using render::Analyse;
using render::AudioData;
using render::Features;
using render::NoteWindow;

namespace
{

constexpr double kPi = std::numbers::pi;

/** seconds of audio from a function of time, copied into `channels` channels. */
AudioData Make(int rate, double seconds, const std::function<double(double)>& signal, int channels = 2)
{
  // Every channel gets the same samples, so any stereo width measured here comes only from changes
  // a test makes afterwards.
  AudioData audio;
  audio.rate = rate;
  // Truncates: 0.5 s at 48000 Hz is 24000 frames.
  const size_t frames = static_cast<size_t>(seconds * rate);
  audio.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i)
  {
    const float x = static_cast<float>(signal(static_cast<double>(i) / rate));
    for (auto& channel : audio.channels)
      channel[i] = x;
  }
  return audio;
}

double Harmonics(double t, double hz, int count)
{
  double sum = 0.0;
  for (int k = 1; k <= count; ++k)
    sum += std::sin(2 * kPi * k * hz * t) / k;
  // Harmonic k has amplitude 1/k; with count 1 this is a plain sine of peak 0.4, which is −7.96 dB
  // peak and −10.97 dB RMS.
  return 0.4 * sum;
}

} // namespace

TEST(Analysis, FftMatchesTheDefinition)
{
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<std::complex<double>> data(64);
  for (auto& x : data)
    x = {uniform(random), uniform(random)};
  std::vector<std::complex<double>> fast = data;
  // Transforms in place; the loop below compares it with the direct sum over e^(−2πikn/N) for N =
  // 64, so the expected result is the unnormalised forward transform.
  render::Fft(fast);
  for (size_t k = 0; k < data.size(); ++k)
  {
    std::complex<double> sum;
    for (size_t n = 0; n < data.size(); ++n)
      sum += data[n] * std::polar(1.0, -2 * kPi * static_cast<double>(k * n) / static_cast<double>(data.size()));
    EXPECT_NEAR(std::abs(fast[k] - sum), 0.0, 1e-9) << "bin " << k;
  }
}

TEST(Analysis, TonesHaveTheirPitchCentroidAndLevel)
{
  struct Case
  {
    int rate;
    double hz;
    int harmonics;
  };
  // A sine, a low bass tone (E1) and tones rich in harmonics, whose second harmonic
  // must not be taken for the pitch.
  const Case cases[] = {{48000, 440.0, 1}, {44100, 440.0, 1}, {48000, 41.2, 1}, {48000, 55.0, 12},
                        {96000, 110.0, 8}, {48000, 1760.0, 1}};
  for (const Case& c : cases)
  {
    const Features f = Analyse(Make(c.rate, 1.0, [&](double t) { return Harmonics(t, c.hz, c.harmonics); }));
    ASSERT_TRUE(f.fundamentalHz) << c.hz << " Hz";
    EXPECT_NEAR(*f.fundamentalHz, c.hz, 1.0) << c.hz << " Hz at " << c.rate;
    ASSERT_TRUE(f.centroidHz);
    if (c.harmonics == 1)
    {
      EXPECT_NEAR(*f.centroidHz, c.hz, 0.03 * c.hz) << c.hz << " Hz";
      EXPECT_NEAR(f.peakDb, 20 * std::log10(0.4), 0.05);
      EXPECT_NEAR(f.rmsDb, 20 * std::log10(0.4 / std::sqrt(2.0)), 0.1);
    }
    else
      EXPECT_GT(*f.centroidHz, 1.5 * c.hz);
    EXPECT_TRUE(f.held) << "a steady tone decays";
    // Both channels are identical, so the width is exactly zero.
    EXPECT_DOUBLE_EQ(f.width, 0.0);
    EXPECT_FALSE(f.clipped);
    EXPECT_EQ(f.nonFinite, 0);
  }
}

// A kick: its pitch falls from 440 to 55 Hz over its first 80 ms, where it is loudest,
// then its body rings at 55 Hz. The fundamental is the body's.
TEST(Analysis, ASweepingOnsetLeavesThePitchToTheBody)
{
  double phase = 0.0;
  const Features f = Analyse(Make(48000, 1.0, [&](double t) {
    // 440 Hz at t = 0, falling to 55 Hz at 80 ms and then held there, since the exponent stops at
    // 0.
    const double hz = 55.0 * std::pow(8.0, std::max(0.0, 1.0 - t / 0.08));
    // The phase is accumulated because the frequency changes; this relies on Make calling the
    // function once per sample, in order.
    phase += 2 * kPi * hz / 48000;
    return 0.8 * std::exp(-t / 0.15) * std::sin(phase);
  }));
  ASSERT_TRUE(f.fundamentalHz);
  EXPECT_NEAR(*f.fundamentalHz, 55.0, 1.0);
}

TEST(Analysis, WhiteNoiseIsBrightAndHasNoPitch)
{
  std::mt19937 random(1);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  const Features f = Analyse(Make(48000, 1.0, [&](double) { return uniform(random); }));
  ASSERT_TRUE(f.centroidHz);
  EXPECT_GT(*f.centroidHz, 10000.0);
  // A flat spectrum up to 24 kHz puts 19000/24000 of the energy, about 79 %, in that share.
  EXPECT_NEAR(f.highSharePercent, 100.0 * 19000.0 / 24000.0, 3.0);
  // The message only runs when the expectation fails, that is when a pitch is present, so the
  // dereference has a value.
  EXPECT_FALSE(f.fundamentalHz) << "noise pitched at " << *f.fundamentalHz;
}

TEST(Analysis, DecayOfAnExponentialFollowsItsTimeConstant)
{
  // 20 dB down takes ln(10) time constants.
  for (double tau : {0.02, 0.1, 0.5})
  {
    const Features f = Analyse(Make(48000, 4.0, [&](double t) { return 0.8 * std::exp(-t / tau) * std::sin(2 * kPi * 1000 * t); }));
    ASSERT_TRUE(f.decayMs) << "tau " << tau;
    // For tau 0.1 this expects 230.3 ms, within 5 %.
    EXPECT_NEAR(*f.decayMs, 1000 * tau * std::log(10.0), 0.05 * 1000 * tau * std::log(10.0)) << "tau " << tau;
    EXPECT_FALSE(f.held);
    ASSERT_TRUE(f.attackMs);
    EXPECT_LT(*f.attackMs, 5.0);
  }
}

TEST(Analysis, AttackOfARampEndsOneDecibelBelowTheTop)
{
  // 300 ms of silence, a 200 ms linear rise, then a steady tone: -1 dB is 89 % of
  // the way up.
  const Features f = Analyse(Make(48000, 1.5, [](double t) {
    const double gain = std::clamp((t - 0.3) / 0.2, 0.0, 1.0);
    return 0.5 * gain * std::sin(2 * kPi * 500 * t);
  }));
  ASSERT_TRUE(f.attackMs);
  // −1 dB is a factor of 0.8913, reached after 178 ms of the linear rise; the 300 ms of silence is
  // not counted.
  EXPECT_NEAR(*f.attackMs, 200 * 0.8913, 6.0);
  EXPECT_TRUE(f.held);
}

TEST(Analysis, TheMeasuredNoteIsTheFirstOrTheOneGiven)
{
  // A soft note with a slow attack, 10 dB softer from 0.9 s, then a loud hit at 1 s
  // that dies away within a quarter of a second.
  const AudioData audio = Make(48000, 2.0, [](double t) {
    if (t < 1.0)
      return (t < 0.9 ? 0.1 : 0.03) * std::min(t / 0.3, 1.0) * std::sin(2 * kPi * 220 * t);
    return 0.9 * std::exp(-(t - 1.0) / 0.05) * std::sin(2 * kPi * 880 * t);
  });
  const Features first = Analyse(audio);
  ASSERT_TRUE(first.attackMs);
  // 300 ms × 0.8913 is about 267 ms.
  EXPECT_NEAR(*first.attackMs, 300 * 0.8913, 8.0);
  EXPECT_TRUE(first.held) << "the first note ends where the second begins, only 10 dB down";
  ASSERT_TRUE(first.fundamentalHz);
  EXPECT_NEAR(*first.fundamentalHz, 220.0, 1.0);

  NoteWindow second;
  // The window is given in seconds and covers only the hit.
  second.start = 1.0;
  second.end = 2.0;
  const Features hit = Analyse(audio, second);
  ASSERT_TRUE(hit.attackMs && hit.decayMs && hit.fundamentalHz);
  EXPECT_LT(*hit.attackMs, 5.0);
  // 20 dB down for a time constant of 50 ms is 50 × ln 10, about 115 ms.
  EXPECT_NEAR(*hit.decayMs, 50 * std::log(10.0), 6.0);
  EXPECT_NEAR(*hit.fundamentalHz, 880.0, 2.0);
  // Whole-file measures do not depend on the window.
  EXPECT_EQ(hit.peakDb, first.peakDb);
  EXPECT_EQ(hit.centroidHz, first.centroidHz);
}

TEST(Analysis, StereoWidth)
{
  const auto tone = [](double t) { return 0.5 * std::sin(2 * kPi * 300 * t); };
  EXPECT_DOUBLE_EQ(Analyse(Make(48000, 0.5, tone, 1)).width, 0.0) << "one channel";
  EXPECT_DOUBLE_EQ(Analyse(Make(48000, 0.5, tone, 2)).width, 0.0) << "the same on both";

  AudioData leftOnly = Make(48000, 0.5, tone);
  std::fill(leftOnly.channels[1].begin(), leftOnly.channels[1].end(), 0.0f);
  // With mid as L+R and side as L−R, a signal in one channel only has equal mid and side levels,
  // so the expected width is 1.
  EXPECT_NEAR(Analyse(leftOnly).width, 1.0, 1e-9);

  AudioData opposite = Make(48000, 0.5, tone);
  for (float& x : opposite.channels[1])
    x = -x;
  // Opposite polarity cancels the mid entirely, so the expected width is infinite.
  EXPECT_TRUE(std::isinf(Analyse(opposite).width));
}

TEST(Analysis, FaultsAndSilence)
{
  AudioData audio = Make(48000, 0.5, [](double t) { return 0.01 + 0.3 * std::sin(2 * kPi * 200 * t); });
  Features f = Analyse(audio);
  // 0.5 s at 200 Hz is 100 whole cycles, so the sine averages out and only the 0.01 offset
  // remains.
  EXPECT_NEAR(f.dc, 0.01, 1e-3);
  EXPECT_FALSE(f.clipped);
  EXPECT_EQ(f.nonFinite, 0);

  // A single sample at exactly 1.0 is enough to set clipped.
  audio.channels[1][100] = 1.0f;
  audio.channels[0][200] = NAN;
  audio.channels[0][300] = -INFINITY;
  f = Analyse(audio);
  EXPECT_TRUE(f.clipped);
  EXPECT_EQ(f.nonFinite, 2);
  // The NaN and −infinity samples are counted but left out of the peak, which comes from the 1.0
  // sample.
  EXPECT_DOUBLE_EQ(f.peakDb, 0.0) << "the finite samples give the peak";
  ASSERT_TRUE(f.centroidHz);
  EXPECT_TRUE(std::isfinite(*f.centroidHz));

  const Features silent = Analyse(Make(48000, 0.5, [](double) { return 0.0; }));
  EXPECT_TRUE(silent.silent);
  EXPECT_FALSE(silent.attackMs || silent.decayMs || silent.centroidHz || silent.fundamentalHz);
  EXPECT_EQ(silent.peakDb, -INFINITY);
  // Audio with no channels at all also reads as silent.
  EXPECT_TRUE(Analyse(AudioData{}).silent);
}

TEST(Analysis, RowsSplitIntoFieldsWithTheFileLast)
{
  const Features f = Analyse(Make(48000, 0.5, [](double t) { return 0.5 * std::sin(2 * kPi * 440 * t); }));
  const std::string header = render::FeatureHeader();
  const std::string row = render::FeatureRow(f, "Drum/Rim(designed for 48k).wav");
  auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    size_t pos = 0;
    // Takes the first ten space-separated fields; the rest of the line, leading spaces skipped,
    // becomes the eleventh, so a file name containing spaces stays whole.
    while (out.size() < 10 && (pos = line.find_first_not_of(' ', pos)) != std::string::npos)
    {
      const size_t end = line.find(' ', pos);
      out.push_back(line.substr(pos, end - pos));
      pos = end;
    }
    if (pos != std::string::npos)
      out.push_back(line.substr(line.find_first_not_of(' ', pos)));
    return out;
  };
  const auto heads = fields(header), values = fields(row);
  ASSERT_EQ(heads.size(), 11u) << header;
  ASSERT_EQ(values.size(), 11u) << row;
  EXPECT_EQ(heads[6], "f0_Hz");
  // The pitch column shows one decimal.
  EXPECT_EQ(values[6], "440.0");
  EXPECT_EQ(values[3], "held");
  EXPECT_EQ(values[9], "-") << "no flags";
  EXPECT_EQ(values[10], "Drum/Rim(designed for 48k).wav");
}
