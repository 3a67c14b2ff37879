/*
 * Measures rendered audio and compares two renders against tolerances. ThirdOctaveSpectrogram cuts
 * the audio into 20 ms Hann frames at half overlap and zero-pads each to a power-of-two FFT of at
 * least 80 ms. It sums bin power into third-octave bands in dB per frame and also keeps the
 * whole-file power per bin. MeasureSound derives pitch (through Analyse), level, spectral centroid
 * and long-term band levels from that. FormatMeasures and ParseMeasures turn these measures into
 * one blank-separated line and back. CompareMeasures and CompareRenders build named checks, which
 * FormatComparison prints as a table ending in an overall PASS or FAIL.
 */
#include "Equivalence.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "PluginHost.h"

namespace render
{

namespace
{

constexpr double kFrameSeconds = 0.020;
// The FFT is padded to 80 ms (12.5 Hz bins), so that the narrow low bands (63 Hz:
// 15 Hz wide) still hold a bin; the lowest band takes everything below 56 Hz.
constexpr double kPaddedSeconds = 0.08;
constexpr int kLowestBand = -13; // 1000 · 2^(-13/3) = 50 Hz
constexpr int kHighestBand = 13; // 20 kHz
// Added before the logarithm, so zero power gives about -300 dB instead of -infinity.
constexpr double kTinyPower = 1e-30;

double PowerDb(double power) { return 10.0 * std::log10(power + kTinyPower); }

// Writes "-" for an empty value and "inf" or "-inf" for infinities; std::stod reads both
// infinities back, so ParseMeasures accepts them.
std::string Number(std::optional<double> value, const char* format)
{
  if (!value)
    return "-";
  if (std::isinf(*value))
    return *value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

// Mean square over the first `frames` samples of every channel, so each channel must hold at least
// that many. Gives 0 when there are no channels or no frames.
double MeanSquare(const AudioData& audio, size_t frames)
{
  double sum = 0.0;
  for (const auto& channel : audio.channels)
    for (size_t i = 0; i < frames; ++i)
      sum += static_cast<double>(channel[i]) * channel[i];
  const double count = static_cast<double>(frames) * static_cast<double>(audio.channels.size());
  return count > 0 ? sum / count : 0.0;
}

} // namespace

Spectrogram ThirdOctaveSpectrogram(const AudioData& audio)
{
  Spectrogram result;
  const int rate = audio.rate;
  if (rate <= 0)
    return result;
  // At 48 kHz the frame is 960 samples and the hop 480, and fftSize is the first power of two at
  // or above 3840, which is 4096, so binHz is about 11.72 Hz.
  const size_t frameLength = std::max<size_t>(16, static_cast<size_t>(std::lround(kFrameSeconds * rate)));
  const size_t hop = frameLength / 2;
  size_t fftSize = 1;
  while (fftSize < std::max(frameLength, static_cast<size_t>(kPaddedSeconds * rate)))
    fftSize <<= 1;
  result.binHz = static_cast<double>(rate) / static_cast<double>(fftSize);
  result.binPower.assign(fftSize / 2 + 1, 0.0);

  // Bands and the bins that fall in each: [first, last).
  std::vector<std::pair<size_t, size_t>> bins;
  // The loop stops at the first band whose upper edge passes Nyquist. At 44.1 kHz the 20 kHz band,
  // whose upper edge is about 22.6 kHz, is left out; at 48 kHz it is kept.
  for (int k = kLowestBand; k <= kHighestBand; ++k)
  {
    const double centre = 1000.0 * std::pow(2.0, k / 3.0);
    const double low = centre * std::pow(2.0, -1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
    if (high > 0.5 * rate)
      break;
    const size_t first = k == kLowestBand ? 1 : static_cast<size_t>(std::ceil(low / result.binHz));
    const size_t last = std::min(result.binPower.size(), static_cast<size_t>(std::ceil(high / result.binHz)));
    // A band with no bin is dropped together with its centre, so centresHz, bins and the columns
    // of every row stay index-aligned.
    if (last > first)
    {
      result.centresHz.push_back(centre);
      bins.emplace_back(first, last);
    }
  }

  std::vector<double> window(frameLength);
  for (size_t i = 0; i < frameLength; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frameLength));
  std::vector<std::complex<double>> buffer(fftSize);
  std::vector<double> power(result.binPower.size());
  const size_t frames = audio.Frames();
  // A frame is started at every hop before the end, and one that runs past the end is zero-filled,
  // so there are ceil(frames / hop) rows. For example, 1000 frames at hop 480 give 3 rows.
  for (size_t start = 0; start < frames; start += hop)
  {
    std::fill(power.begin(), power.end(), 0.0);
    // Two channels at a time, one as the real part and one as the imaginary part:
    // with Z = FFT(a + ib), |A[k]|^2 + |B[k]|^2 = (|Z[k]|^2 + |Z[n - k]|^2) / 2.
    for (size_t c = 0; c < audio.channels.size(); c += 2)
    {
      // A missing partner channel (with an odd channel count) and any non-finite sample read as 0,
      // so they add no power.
      const auto sample = [&](size_t channel, size_t i) {
        if (channel >= audio.channels.size())
          return 0.0;
        const float x = audio.channels[channel][start + i];
        return std::isfinite(x) ? x * window[i] : 0.0;
      };
      std::fill(buffer.begin(), buffer.end(), 0.0);
      for (size_t i = 0; i < frameLength && start + i < frames; ++i)
        buffer[i] = {sample(c, i), sample(c + 1, i)};
      Fft(buffer);
      // The modulo pairs bin 0 with itself, and n/2 also pairs with itself, so both give |Z|²
      // there, which is A² + B² for real-valued DC and Nyquist terms.
      for (size_t bin = 0; bin < power.size(); ++bin)
        power[bin] += 0.5 * (std::norm(buffer[bin]) + std::norm(buffer[(fftSize - bin) % fftSize]));
    }
    std::vector<double> row(bins.size());
    for (size_t b = 0; b < bins.size(); ++b)
    {
      double sum = 0.0;
      for (size_t bin = bins[b].first; bin < bins[b].second; ++bin)
        sum += power[bin];
      row[b] = PowerDb(sum);
    }
    // Each row holds one dB value per kept band, while binPower keeps the linear sum over all
    // frames for the long-term centroid.
    result.db.push_back(std::move(row));
    for (size_t bin = 0; bin < power.size(); ++bin)
      result.binPower[bin] += power[bin];
  }
  return result;
}

SoundMeasures MeasureSound(const AudioData& audio, const Spectrogram& spectrogram, const NoteWindow& note)
{
  SoundMeasures m;
  // Only the pitch depends on the note window; level, centroid and bands cover the whole file.
  m.pitchHz = Analyse(audio, note).fundamentalHz;
  const double meanSquare = MeanSquare(audio, audio.Frames());
  // A silent file gets -infinity, which CompareMeasures treats as a match only when the other file
  // is silent too.
  m.levelDb = meanSquare > 0.0 ? 10.0 * std::log10(meanSquare) : -INFINITY;

  double total = 0.0, weighted = 0.0;
  // Each bin's frequency is bin · binHz, and DC is left out. The centroid stays empty when there
  // is no power above DC.
  for (size_t bin = 1; bin < spectrogram.binPower.size(); ++bin)
  {
    total += spectrogram.binPower[bin];
    weighted += static_cast<double>(bin) * spectrogram.binHz * spectrogram.binPower[bin];
  }
  if (total > 0.0)
    m.centroidHz = weighted / total;

  m.bandsDb.assign(spectrogram.centresHz.size(), 0.0);
  // Frames are averaged in linear power rather than in dB, so loud frames dominate. For example,
  // rows of -10 and -30 dB give 10·log10((0.1 + 0.001) / 2), about -13 dB.
  for (size_t b = 0; b < m.bandsDb.size(); ++b)
  {
    double sum = 0.0;
    for (const auto& row : spectrogram.db)
      sum += std::pow(10.0, row[b] / 10.0);
    m.bandsDb[b] = PowerDb(spectrogram.db.empty() ? 0.0 : sum / static_cast<double>(spectrogram.db.size()));
  }
  return m;
}

SoundMeasures MeasureSound(const AudioData& audio, const NoteWindow& note)
{
  return MeasureSound(audio, ThirdOctaveSpectrogram(audio), note);
}

// Fields in order are pitch, level, centroid, band count and then each band level; empty values
// are written as "-", which is the order ParseMeasures expects.
std::string FormatMeasures(const SoundMeasures& m)
{
  std::string line = Number(m.pitchHz, "%.4f");
  for (const std::string& field : {Number(m.levelDb, "%.4f"), Number(m.centroidHz, "%.3f"), std::to_string(m.bandsDb.size())})
    line.append(" ").append(field);
  for (double band : m.bandsDb)
    line.append(" ").append(Number(band, "%.2f"));
  return line;
}

// Only pitch and centroid may be "-". The band count must be a whole number from 0 to 64, and
// fields left over are refused. Every failure throws HostError quoting the whole line.
SoundMeasures ParseMeasures(const std::string& line)
{
  std::istringstream in(line);
  auto field = [&](bool optional) -> std::optional<double> {
    std::string text;
    if (!(in >> text))
      throw HostError("too few fields in the measures \"" + line + "\"");
    if (optional && text == "-")
      return std::nullopt;
    try
    {
      size_t used = 0;
      const double value = std::stod(text, &used);
      // A field that is only partly numeric, such as "12dB", is refused instead of being cut
      // short.
      if (used == text.size())
        return value;
    }
    catch (const std::exception&)
    {
    }
    throw HostError("not a number: \"" + text + "\" in the measures \"" + line + "\"");
  };
  SoundMeasures m;
  m.pitchHz = field(true);
  m.levelDb = *field(false);
  m.centroidHz = field(true);
  const double bands = *field(false);
  if (!(bands >= 0 && bands <= 64 && bands == std::floor(bands)))
    throw HostError("impossible band count in the measures \"" + line + "\"");
  for (int b = 0; b < static_cast<int>(bands); ++b)
    m.bandsDb.push_back(*field(false));
  std::string rest;
  if (in >> rest)
    throw HostError("too many fields in the measures \"" + line + "\"");
  return m;
}

// Only the frames and bands that both grids have are compared. Values are raised to a floor
// kSpectrogramRangeDb below the reference's loudest cell, and cells where both sit on the floor
// are skipped. For example, with the floor at -30 dB, a reference of -20 against a candidate of
// -35 counts as 10 dB. Returns 0 when no cell counts.
double MeanBandDifferenceDb(const std::vector<std::vector<double>>& reference,
                            const std::vector<std::vector<double>>& candidate)
{
  double loudest = -INFINITY;
  for (const auto& row : reference)
    for (double value : row)
      loudest = std::max(loudest, value);
  const double floor = loudest - kSpectrogramRangeDb;
  double sum = 0.0;
  size_t cells = 0;
  const size_t frames = std::min(reference.size(), candidate.size());
  for (size_t f = 0; f < frames; ++f)
  {
    const size_t bands = std::min(reference[f].size(), candidate[f].size());
    for (size_t b = 0; b < bands; ++b)
    {
      const double r = std::max(reference[f][b], floor), c = std::max(candidate[f][b], floor);
      if (r > floor || c > floor)
      {
        sum += std::fabs(r - c);
        ++cells;
      }
    }
  }
  return cells ? sum / static_cast<double>(cells) : 0.0;
}

// Energy of the difference over energy of the reference, over the frames and channels both have.
// It is -infinity when they are identical and +infinity when the reference is silent but the
// candidate is not. For example, a candidate 1% off in every sample gives -40 dB.
double SampleDifferenceDb(const AudioData& reference, const AudioData& candidate)
{
  const size_t frames = std::min(reference.Frames(), candidate.Frames());
  const size_t channels = std::min(reference.channels.size(), candidate.channels.size());
  double difference = 0.0, signal = 0.0;
  for (size_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < frames; ++i)
    {
      const double r = reference.channels[c][i], d = candidate.channels[c][i] - r;
      difference += d * d;
      signal += r * r;
    }
  if (difference == 0.0)
    return -INFINITY;
  if (signal == 0.0)
    return INFINITY;
  return 10.0 * std::log10(difference / signal);
}

bool Comparison::Pass() const
{
  return std::all_of(checks.begin(), checks.end(), [](const Check& check) { return check.pass; });
}

Comparison CompareMeasures(const SoundMeasures& reference, const SoundMeasures& candidate, const Tolerances& tolerances)
{
  Comparison result;
  char text[64];

  Check pitch{"pitch_Hz", Number(reference.pitchHz, "%.3f"), Number(candidate.pitchHz, "%.3f"), "-", ""};
  std::snprintf(text, sizeof text, "+-%gcent", tolerances.pitchCents);
  pitch.tolerance = text;
  if (reference.pitchHz && candidate.pitchHz)
  {
    // For example, 441 Hz against 440 Hz is 1200·log2(441/440), about +3.93 cents.
    const double cents = 1200.0 * std::log2(*candidate.pitchHz / *reference.pitchHz);
    std::snprintf(text, sizeof text, "%+.3fcent", cents);
    pitch.difference = text;
    pitch.pass = std::fabs(cents) <= tolerances.pitchCents;
  }
  else
    pitch.pass = !reference.pitchHz && !candidate.pitchHz;
  result.checks.push_back(pitch);

  Check level{"level_dB", Number(reference.levelDb, "%.3f"), Number(candidate.levelDb, "%.3f"), "-", ""};
  std::snprintf(text, sizeof text, "+-%gdB", tolerances.levelDb);
  level.tolerance = text;
  if (std::isfinite(reference.levelDb) && std::isfinite(candidate.levelDb))
  {
    const double db = candidate.levelDb - reference.levelDb;
    std::snprintf(text, sizeof text, "%+.3fdB", db);
    level.difference = text;
    level.pass = std::fabs(db) <= tolerances.levelDb;
  }
  else
    level.pass = reference.levelDb == candidate.levelDb; // both silent
  result.checks.push_back(level);

  Check centroid{"centroid_Hz", Number(reference.centroidHz, "%.1f"), Number(candidate.centroidHz, "%.1f"), "-", ""};
  std::snprintf(text, sizeof text, "+-%g%%", tolerances.centroidPercent);
  centroid.tolerance = text;
  if (reference.centroidHz && candidate.centroidHz)
  {
    const double percent = 100.0 * (*candidate.centroidHz / *reference.centroidHz - 1.0);
    std::snprintf(text, sizeof text, "%+.3f%%", percent);
    centroid.difference = text;
    centroid.pass = std::fabs(percent) <= tolerances.centroidPercent;
  }
  else
    centroid.pass = !reference.centroidHz && !candidate.centroidHz;
  result.checks.push_back(centroid);

  // The long-term bands are compared as a one-frame spectrogram. A differing band count fails even
  // when the shared bands agree.
  const double spectrum = MeanBandDifferenceDb({reference.bandsDb}, {candidate.bandsDb});
  std::snprintf(text, sizeof text, "%.3fdB", spectrum);
  Check bands{"spectrum_dB", "-", "-", text, ""};
  std::snprintf(text, sizeof text, "<=%gdB", tolerances.spectrogramDb);
  bands.tolerance = text;
  bands.pass = spectrum <= tolerances.spectrogramDb && reference.bandsDb.size() == candidate.bandsDb.size();
  result.checks.push_back(bands);
  return result;
}

Comparison CompareRenders(const AudioData& reference, const AudioData& candidate, const NoteWindow& note, bool samples,
                          const Tolerances& tolerances)
{
  // Each spectrogram is computed once and serves both the measures and the frame-by-frame
  // comparison.
  const Spectrogram refSpectrogram = ThirdOctaveSpectrogram(reference);
  const Spectrogram newSpectrogram = ThirdOctaveSpectrogram(candidate);
  Comparison result = CompareMeasures(MeasureSound(reference, refSpectrogram, note),
                                      MeasureSound(candidate, newSpectrogram, note), tolerances);
  char text[64];

  // The full spectrogram replaces the long-term spectrum.
  Check& spectrogram = result.checks.back();
  // This relies on CompareMeasures adding the spectrum check last; the tolerance text set there is
  // kept. The band-count condition is dropped here.
  const double mean = MeanBandDifferenceDb(refSpectrogram.db, newSpectrogram.db);
  spectrogram.name = "spectrogram_dB";
  std::snprintf(text, sizeof text, "%.3fdB", mean);
  spectrogram.difference = text;
  spectrogram.pass = mean <= tolerances.spectrogramDb;

  const bool sameShape = reference.rate == candidate.rate && reference.channels.size() == candidate.channels.size() &&
                         reference.Frames() == candidate.Frames();
  auto shape = [](const AudioData& audio) {
    return std::to_string(audio.Frames()) + "x" + std::to_string(audio.channels.size()) + "@" + std::to_string(audio.rate);
  };
  // Shape is written as frames x channels @ rate. A mismatch fails this check, while the other
  // checks still compare the overlapping part.
  result.checks.push_back({"frames", shape(reference), shape(candidate), sameShape ? "0" : "differ", "same", sameShape});

  // Passes only when strictly below the tolerance; identical renders give -infinity, printed as
  // "-inf".
  if (samples)
  {
    const double db = SampleDifferenceDb(reference, candidate);
    std::snprintf(text, sizeof text, "<%gdB", tolerances.sampleDb);
    result.checks.push_back({"samples_dB", "-", "-", Number(db, "%.1fdB"), text, db < tolerances.sampleDb});
  }
  return result;
}

std::string FormatComparison(const Comparison& comparison)
{
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-15s %14s %14s %14s %12s %s\n", "measure", "reference", "candidate", "difference",
                "tolerance", "result");
  out += line;
  for (const Check& check : comparison.checks)
  {
    std::snprintf(line, sizeof line, "%-15s %14s %14s %14s %12s %s\n", check.name.c_str(), check.reference.c_str(),
                  check.candidate.c_str(), check.difference.c_str(), check.tolerance.c_str(),
                  check.pass ? "PASS" : "FAIL");
    out += line;
  }
  // The verdict is PASS only when every check passed; an empty list passes.
  out += comparison.Pass() ? "result PASS\n" : "result FAIL\n";
  return out;
}

} // namespace render
