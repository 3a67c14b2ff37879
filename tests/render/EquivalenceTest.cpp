// The measures of `orvo-render compare`, on pairs of signals whose differences are
// known.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "Equivalence.h"
#include "PluginHost.h"

using namespace render;

namespace
{

constexpr double kTwoPi = 2 * std::numbers::pi;

AudioData Stereo(double seconds, const std::function<double(double)>& signal)
{
  AudioData audio;
  audio.rate = 48000;
  const size_t frames = static_cast<size_t>(seconds * audio.rate);
  audio.channels.assign(2, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i)
  {
    const double t = static_cast<double>(i) / audio.rate;
    audio.channels[0][i] = static_cast<float>(signal(t));
    audio.channels[1][i] = static_cast<float>(0.7 * signal(t));
  }
  return audio;
}

/** A saw-like tone of eight harmonics whose brightness is `tilt` per harmonic. */
std::function<double(double)> Tone(double hz, double gain = 0.3, double tilt = 1.0)
{
  return [=](double t) {
    double sum = 0.0;
    for (int k = 1; k <= 8; ++k)
      sum += std::pow(tilt, k - 1) * std::sin(kTwoPi * k * hz * t) / k;
    return gain * sum;
  };
}

const Check& Find(const Comparison& comparison, const std::string& name)
{
  for (const Check& check : comparison.checks)
    if (check.name == name)
      return check;
  throw std::runtime_error("no check " + name);
}

double Db(double ratio) { return 20 * std::log10(ratio); }

} // namespace

TEST(Equivalence, ARenderIsTheSameAsItself)
{
  const AudioData a = Stereo(1.0, Tone(220.0));
  const Comparison same = CompareRenders(a, a, {}, true);
  EXPECT_TRUE(same.Pass()) << FormatComparison(same);
  EXPECT_EQ(Find(same, "samples_dB").difference, "-inf");
  EXPECT_EQ(Find(same, "spectrogram_dB").difference, "0.000dB");
}

// Each change trips its own measure and leaves the others inside their tolerance.
TEST(Equivalence, EachMeasureCatchesItsChange)
{
  struct Case
  {
    const char* what;
    std::function<double(double)> candidate;
    std::vector<const char*> failing;
  };
  const double quarterDb = std::pow(10.0, 0.25 / 20), twentiethDb = std::pow(10.0, 0.05 / 20);
  const Case cases[] = {
    {"+0.25 dB", Tone(220.0, 0.3 * quarterDb), {"level_dB", "samples_dB"}},
    // 0.05 dB louder: the level holds, but the sample difference is only -45 dB.
    {"+0.05 dB", Tone(220.0, 0.3 * twentiethDb), {"samples_dB"}},
    {"1.5 cents sharp", Tone(220.0 * std::pow(2.0, 1.5 / 1200)), {"pitch_Hz", "samples_dB"}},
    {"brighter", Tone(220.0, 0.3, 1.15), {"level_dB", "centroid_Hz", "spectrogram_dB", "samples_dB"}},
    // A partial 70 dB down where there was none changes the spectrogram; 110 dB down, nothing.
    {"a partial 70 dB down", [](double t) { return Tone(220.0)(t) + 1e-4 * std::sin(kTwoPi * 15000.0 * t); },
     {"spectrogram_dB"}},
    {"a partial 110 dB down", [](double t) { return Tone(220.0)(t) + 1e-6 * std::sin(kTwoPi * 15000.0 * t); }, {}},
  };
  const AudioData reference = Stereo(1.0, Tone(220.0));
  for (const Case& c : cases)
  {
    const Comparison comparison = CompareRenders(reference, Stereo(1.0, c.candidate), {}, true);
    for (const Check& check : comparison.checks)
    {
      const bool expectFail = std::find(c.failing.begin(), c.failing.end(), check.name) != c.failing.end();
      EXPECT_EQ(check.pass, !expectFail) << c.what << ": " << check.name << "\n" << FormatComparison(comparison);
    }
  }
}

TEST(Equivalence, SampleDifferenceIsRelativeToTheReference)
{
  const AudioData a = Stereo(0.5, Tone(300.0));
  // Half the signal added: the difference is a third of the candidate, half the reference.
  const AudioData b = Stereo(0.5, Tone(300.0, 0.45));
  EXPECT_NEAR(SampleDifferenceDb(a, b), Db(0.5), 1e-3);
  const AudioData silence = Stereo(0.5, [](double) { return 0.0; });
  EXPECT_EQ(SampleDifferenceDb(silence, b), INFINITY);
  EXPECT_EQ(SampleDifferenceDb(silence, silence), -INFINITY);
}

// A note followed by silence: whatever happens more than 90 dB below the loudest band
// (a tail of denormal-sized noise, say) does not count, while the note's own bands do.
TEST(Equivalence, TheSpectrogramIgnoresWhatLiesFarBelowTheSignal)
{
  const auto note = [](double t) { return t < 0.5 ? Tone(440.0)(t) : 0.0; };
  std::mt19937 random(3);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const AudioData reference = Stereo(2.0, note);
  const AudioData hiss = Stereo(2.0, [&](double t) { return note(t) + 1e-6 * uniform(random); });
  const Spectrogram a = ThirdOctaveSpectrogram(reference), b = ThirdOctaveSpectrogram(hiss);
  EXPECT_LT(MeanBandDifferenceDb(a.db, b.db), 0.01);

  // 2 dB softer for the note's second half: the cells of that half differ by 2 dB,
  // those of the first half by nothing, and the silence after it does not count.
  const AudioData softer = Stereo(2.0, [&](double t) { return (t < 0.25 ? 1.0 : std::pow(10.0, -0.1)) * note(t); });
  const double mean = MeanBandDifferenceDb(a.db, ThirdOctaveSpectrogram(softer).db);
  EXPECT_GT(mean, 0.5);
  EXPECT_LT(mean, 2.0);
}

TEST(Equivalence, RendersOfDifferentLengthsDiffer)
{
  const Comparison comparison = CompareRenders(Stereo(1.0, Tone(220.0)), Stereo(1.01, Tone(220.0)), {}, false);
  EXPECT_FALSE(Find(comparison, "frames").pass);
  EXPECT_TRUE(Find(comparison, "level_dB").pass);
}

TEST(Equivalence, MeasuresSurviveTheirTextForm)
{
  const SoundMeasures measured = MeasureSound(Stereo(1.0, Tone(110.0)));
  ASSERT_TRUE(measured.pitchHz && measured.centroidHz);
  EXPECT_NEAR(*measured.pitchHz, 110.0, 0.5);
  EXPECT_EQ(measured.bandsDb.size(), 27u) << "50 Hz to 20 kHz";
  const SoundMeasures read = ParseMeasures(FormatMeasures(measured));
  EXPECT_TRUE(CompareMeasures(measured, read).Pass());
  EXPECT_NEAR(read.levelDb, measured.levelDb, 1e-4);

  const SoundMeasures silent = ParseMeasures(FormatMeasures(MeasureSound(Stereo(0.2, [](double) { return 0.0; }))));
  EXPECT_FALSE(silent.pitchHz);
  EXPECT_FALSE(silent.centroidHz);
  EXPECT_EQ(silent.levelDb, -INFINITY);

  for (const char* bad : {"", "440 -20", "440 -20 1000 2 1", "440 -20 1000 1 1 9", "440 x 1000 0", "- - - 0"})
    EXPECT_THROW(ParseMeasures(bad), HostError) << "\"" << bad << "\"";
}
