#include "Analysis.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "PluginHost.h"

namespace render
{

namespace
{

// Longer files are refused rather than half read: this is for renders of seconds.
constexpr int64_t kMaxSamples = int64_t{1} << 25; // all channels together
constexpr int kMaxChannels = 64;

constexpr double kActiveRatio = 1e-3;      // -60 dB
constexpr double kAttackRatio = 0.8912509; // -1 dB
constexpr double kDecayRatio = 0.1;        // -20 dB
constexpr double kHighBandHz = 5000.0;

// Pitch: the range, how alike two periods must be (1 for a steady tone, about 0 for
// noise), and how near the highest maximum the one taken must come.
constexpr double kLowestPitchHz = 30.0;
constexpr double kHighestPitchHz = 4000.0;
constexpr double kPeriodicity = 0.5;
constexpr double kNearHighest = 0.9;
// Stretches of a note tried for its pitch, at most (each try costs a few milliseconds).
constexpr size_t kMaxPitchTries = 16;

double ToDb(double ratio) { return ratio > 0.0 ? 20.0 * std::log10(ratio) : -INFINITY; }

/** An RMS envelope of power[0 .. frames) at a fixed hop: Value(k) is the RMS over the
 *  window centred on sample k·hop, as far as it lies within the stretch. */
class Envelope
{
public:
  Envelope(const float* power, size_t frames, int hop, int windowHops)
  : mHop(hop)
  , mHalf(std::max(1, windowHops / 2))
  , mFrames(frames)
  {
    const size_t blocks = (frames + static_cast<size_t>(hop) - 1) / static_cast<size_t>(hop);
    mPrefix.assign(blocks + 1, 0.0);
    for (size_t b = 0; b < blocks; ++b)
    {
      double sum = 0.0;
      const size_t end = std::min(frames, (b + 1) * static_cast<size_t>(hop));
      for (size_t i = b * static_cast<size_t>(hop); i < end; ++i)
        sum += power[i];
      mPrefix[b + 1] = mPrefix[b] + sum;
    }
  }

  int64_t Size() const { return static_cast<int64_t>(mPrefix.size()) - 1; }
  int Hop() const { return mHop; }

  double Value(int64_t k) const
  {
    const int64_t first = std::max<int64_t>(0, k - mHalf);
    const int64_t last = std::min<int64_t>(Size(), k + mHalf);
    if (last <= first)
      return 0.0;
    const double samples =
      std::min<double>(static_cast<double>(last) * mHop, static_cast<double>(mFrames)) - static_cast<double>(first) * mHop;
    const double sum = mPrefix[static_cast<size_t>(last)] - mPrefix[static_cast<size_t>(first)];
    return samples > 0.0 ? std::sqrt(std::max(0.0, sum) / samples) : 0.0;
  }

private:
  int mHop;
  int64_t mHalf;
  size_t mFrames;
  std::vector<double> mPrefix;
};

/** The end (in envelope steps, exclusive) of the note that starts at step 0: the low
 *  point before the first new attack, or the envelope's end. */
int64_t FindNoteEnd(const Envelope& env)
{
  double high = 0.0, low = 0.0;
  int64_t lowAt = 0;
  for (int64_t k = 0; k < env.Size(); ++k)
  {
    const double value = env.Value(k);
    if (value < low)
    {
      low = value;
      lowAt = k;
    }
    if (low < 0.5 * high && value > 2.0 * low)
      return std::max<int64_t>(lowAt, 1);
    if (value > high)
    {
      high = low = value;
      lowAt = k;
    }
  }
  return env.Size();
}

struct Periodicity
{
  double period = 0.0;  // samples; 0 when aperiodic
  double clarity = 0.0; // how alike neighbouring periods are: 1 for a steady tone
};

/** The period in samples of x[0 .. window + maxLag + 1), by the normalised square
 *  difference of McLeod and Wyvill, 2 r(lag) / (energy of both stretches). Unlike the
 *  plain difference of YIN it is not pulled off the period when the level rises or
 *  falls within the stretch, as it does in an attack. The first maximum that comes
 *  near the highest one is taken, so that a multiple of the period is not. */
Periodicity PitchPeriod(const double* x, int window, int minLag, int maxLag)
{
  std::vector<double> nsdf(static_cast<size_t>(maxLag) + 2, 0.0);
  for (int lag = 0; lag <= maxLag + 1; ++lag)
  {
    double product = 0.0, energy = 0.0;
    for (int j = 0; j < window; ++j)
    {
      product += x[j] * x[j + lag];
      energy += x[j] * x[j] + x[j + lag] * x[j + lag];
    }
    nsdf[static_cast<size_t>(lag)] = energy > 0.0 ? 2.0 * product / energy : 0.0;
  }
  // The maxima of the positive lobes after the first fall below zero.
  std::vector<int> peaks;
  int lag = 1;
  while (lag <= maxLag && nsdf[static_cast<size_t>(lag)] > 0.0)
    ++lag;
  int best = 0;
  for (; lag <= maxLag; ++lag)
  {
    const double value = nsdf[static_cast<size_t>(lag)];
    if (value > 0.0 && (!best || value > nsdf[static_cast<size_t>(best)]))
      best = lag;
    const bool lobeEnds = best && (value <= 0.0 || lag == maxLag);
    if (lobeEnds)
    {
      peaks.push_back(best);
      best = 0;
    }
  }
  double highest = 0.0;
  for (int peak : peaks)
    highest = std::max(highest, nsdf[static_cast<size_t>(peak)]);
  if (highest < kPeriodicity)
    return {};
  int chosen = 0;
  for (int peak : peaks)
  {
    if (peak >= minLag && nsdf[static_cast<size_t>(peak)] >= kNearHighest * highest)
    {
      chosen = peak;
      break;
    }
  }
  if (!chosen)
    return {};
  // A parabola through the maximum and its neighbours.
  const double a = nsdf[static_cast<size_t>(chosen) - 1], b = nsdf[static_cast<size_t>(chosen)],
               c = nsdf[static_cast<size_t>(chosen) + 1];
  const double curve = a - 2.0 * b + c;
  const double shift = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
  return {chosen + shift, b};
}

} // namespace

void Fft(std::vector<std::complex<double>>& data)
{
  const size_t n = data.size();
  for (size_t i = 1, j = 0; i < n; ++i)
  {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(data[i], data[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1)
  {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += length)
    {
      std::complex<double> twiddle(1.0, 0.0);
      for (size_t k = 0; k < length / 2; ++k)
      {
        const std::complex<double> even = data[start + k];
        const std::complex<double> odd = data[start + k + length / 2] * twiddle;
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
        twiddle *= step;
      }
    }
  }
}

AudioData ReadAudioFile(const std::string& path)
{
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    throw HostError("cannot read audio file " + path + ": " + sf_strerror(nullptr));
  struct Closer
  {
    SNDFILE* file;
    ~Closer() { sf_close(file); }
  } closer{file};
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.frames < 0)
    throw HostError(path + ": impossible channel count, sample rate or length in the header");
  if (info.frames > kMaxSamples / info.channels)
    throw HostError(path + " is too long to analyse (over " + std::to_string(kMaxSamples) + " samples)");

  AudioData audio;
  audio.rate = info.samplerate;
  audio.channels.assign(static_cast<size_t>(info.channels), {});
  for (auto& channel : audio.channels)
    channel.reserve(static_cast<size_t>(info.frames));
  constexpr sf_count_t kChunk = 8192;
  std::vector<float> interleaved(static_cast<size_t>(kChunk * info.channels));
  for (;;)
  {
    const sf_count_t got = sf_readf_float(file, interleaved.data(), kChunk);
    if (got <= 0)
      break;
    for (sf_count_t i = 0; i < got; ++i)
      for (int c = 0; c < info.channels; ++c)
        audio.channels[static_cast<size_t>(c)].push_back(interleaved[static_cast<size_t>(i * info.channels + c)]);
  }
  if (sf_error(file) != SF_ERR_NO_ERROR)
    throw HostError("cannot read audio file " + path + ": " + sf_strerror(file));
  return audio;
}

Features Analyse(const AudioData& audio, const NoteWindow& note)
{
  Features f;
  const size_t frames = audio.Frames();
  const size_t nChannels = audio.channels.size();
  const int rate = audio.rate;
  if (frames == 0 || nChannels == 0 || rate <= 0)
    return f;

  // Faults first; what is not finite counts as silence from here on.
  std::vector<std::vector<float>> x(nChannels, std::vector<float>(frames, 0.0f));
  double peak = 0.0;
  for (size_t c = 0; c < nChannels; ++c)
  {
    double sum = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
      const float sample = audio.channels[c][i];
      if (std::fabs(sample) >= 1.0f)
        f.clipped = true;
      if (!std::isfinite(sample))
      {
        ++f.nonFinite;
        continue;
      }
      x[c][i] = sample;
      sum += sample;
      peak = std::max(peak, std::fabs(static_cast<double>(sample)));
    }
    const double mean = sum / static_cast<double>(frames);
    if (std::fabs(mean) > std::fabs(f.dc))
      f.dc = mean;
  }
  f.peakDb = ToDb(peak);
  if (peak <= 0.0)
    return f;
  f.silent = false;

  // The power of each frame, over the channels.
  std::vector<float> power(frames, 0.0f);
  for (size_t c = 0; c < nChannels; ++c)
    for (size_t i = 0; i < frames; ++i)
      power[i] += x[c][i] * x[c][i] / static_cast<float>(nChannels);
  auto loudest = [&](size_t i) {
    double value = 0.0;
    for (size_t c = 0; c < nChannels; ++c)
      value = std::max(value, static_cast<double>(std::fabs(x[c][i])));
    return value;
  };

  // The active part: first to last sample above -60 dB of the peak.
  size_t first = 0, last = frames - 1;
  while (loudest(first) <= peak * kActiveRatio)
    ++first;
  while (loudest(last) <= peak * kActiveRatio)
    --last;
  const size_t active = last + 1 - first;
  double energy = 0.0;
  for (size_t i = first; i <= last; ++i)
    energy += power[i];
  f.rmsDb = ToDb(std::sqrt(energy / static_cast<double>(active)));

  // Stereo image over the active part.
  if (nChannels >= 2)
  {
    double mid = 0.0, side = 0.0;
    for (size_t i = first; i <= last; ++i)
    {
      const double l = x[0][i], r = x[1][i];
      const double m = 0.5 * (l + r), s = 0.5 * (l - r);
      mid += m * m;
      side += s * s;
    }
    f.width = mid > 0.0 ? std::sqrt(side / mid) : (side > 0.0 ? INFINITY : 0.0);
  }

  // Spectrum: Hann frames of about 43 ms, half overlapping, over the active part.
  size_t fftSize = 256;
  while (fftSize < static_cast<size_t>(rate / 24))
    fftSize <<= 1;
  std::vector<double> window(fftSize);
  for (size_t i = 0; i < fftSize; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(fftSize));
  std::vector<double> spectrum(fftSize / 2 + 1, 0.0);
  std::vector<std::complex<double>> buffer(fftSize);
  for (size_t start = first; start <= last; start += fftSize / 2)
  {
    for (size_t c = 0; c < nChannels; ++c)
    {
      for (size_t i = 0; i < fftSize; ++i)
        buffer[i] = start + i < frames ? x[c][start + i] * window[i] : 0.0;
      Fft(buffer);
      for (size_t bin = 0; bin < spectrum.size(); ++bin)
        spectrum[bin] += std::norm(buffer[bin]);
    }
  }
  double total = 0.0, weighted = 0.0, high = 0.0;
  for (size_t bin = 1; bin < spectrum.size(); ++bin)
  {
    const double hz = static_cast<double>(bin) * rate / static_cast<double>(fftSize);
    total += spectrum[bin];
    weighted += hz * spectrum[bin];
    if (hz > kHighBandHz)
      high += spectrum[bin];
  }
  if (total > 0.0)
  {
    f.centroidHz = weighted / total;
    f.highSharePercent = 100.0 * high / total;
  }

  // The note: its window in samples, its onset and its end. The envelopes start at
  // the onset and see nothing past the note's end, so the next note's attack is not
  // taken for this one's.
  const int hop = std::max(1, rate / 4000);
  const auto windowHops = [&](double seconds) { return std::max(2, static_cast<int>(std::lround(seconds * rate / hop))); };
  const size_t noteStart = std::min(frames, static_cast<size_t>(std::max(0.0, note.start) * rate));
  size_t noteEnd = note.end ? std::min(frames, static_cast<size_t>(std::max(0.0, *note.end) * rate)) : frames;
  double notePeak = 0.0;
  for (size_t i = noteStart; i < noteEnd; ++i)
    notePeak = std::max(notePeak, loudest(i));
  if (notePeak <= 0.0)
    return f;
  size_t onset = noteStart;
  while (loudest(onset) <= notePeak * kActiveRatio)
    ++onset;
  if (!note.end)
  {
    const Envelope env30(power.data() + onset, frames - onset, hop, windowHops(0.030));
    noteEnd = std::min(frames, onset + static_cast<size_t>(FindNoteEnd(env30)) * static_cast<size_t>(hop));
  }
  const Envelope env5(power.data() + onset, noteEnd - onset, hop, windowHops(0.005));

  double maxLevel = 0.0;
  int64_t maxStep = 0;
  for (int64_t k = 0; k < env5.Size(); ++k)
  {
    const double value = env5.Value(k);
    if (value > maxLevel)
    {
      maxLevel = value;
      maxStep = k;
    }
  }
  const double msPerStep = 1000.0 * hop / rate;
  for (int64_t k = 0; k <= maxStep; ++k)
  {
    if (env5.Value(k) >= maxLevel * kAttackRatio)
    {
      f.attackMs = static_cast<double>(k) * msPerStep;
      break;
    }
  }
  f.held = true;
  for (int64_t k = maxStep + 1; k < env5.Size(); ++k)
  {
    if (env5.Value(k) <= maxLevel * kDecayRatio)
    {
      f.decayMs = static_cast<double>(k - maxStep) * msPerStep;
      f.held = false;
      break;
    }
  }

  // Pitch: on the loudest stretch of the note, on the channels' mean.
  const int maxLag = static_cast<int>(rate / kLowestPitchHz);
  const int minLag = std::max(2, static_cast<int>(rate / kHighestPitchHz));
  const size_t stretch = 2 * static_cast<size_t>(maxLag) + 2;
  // The stretch starts at the envelope maximum or later, past the onset's transient,
  // unless the note is too short for that.
  const size_t latest = std::max(onset, noteEnd > stretch ? noteEnd - stretch : size_t{0});
  const size_t from = std::clamp(onset + static_cast<size_t>(maxStep * hop), onset, latest);
  if (noteEnd > from && noteEnd - from >= stretch)
  {
    std::vector<double> mono(noteEnd - from, 0.0);
    for (size_t c = 0; c < nChannels; ++c)
      for (size_t i = from; i < noteEnd; ++i)
        mono[i - from] += x[c][i] / static_cast<double>(nChannels);
    // The clearest pitch among the loudest stretches: a note whose pitch sweeps at its
    // start, as a kick's does, is loudest where it has no steady pitch yet. Stretches
    // down to a tenth of the loudest one's energy are tried.
    std::vector<std::pair<double, size_t>> stretches; // energy, start
    for (size_t start = 0; start + stretch <= mono.size(); start += stretch / 8)
    {
      double sum = 0.0;
      for (size_t i = start; i < start + stretch; ++i)
        sum += mono[i] * mono[i];
      stretches.emplace_back(sum, start);
    }
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    Periodicity clearest;
    for (size_t k = 0; k < std::min(stretches.size(), kMaxPitchTries); ++k)
    {
      const auto [energy, start] = stretches[k];
      if (!(energy > 0.0) || energy < 0.1 * stretches.front().first)
        break;
      const Periodicity found = PitchPeriod(mono.data() + start, maxLag, minLag, maxLag);
      if (found.period > 0.0 && found.clarity > clearest.clarity)
        clearest = found;
    }
    if (clearest.period > 0.0)
      f.fundamentalHz = rate / clearest.period;
  }
  return f;
}

std::string FeatureHeader()
{
  char line[256];
  std::snprintf(line, sizeof line, "%9s %8s %9s %8s %11s %6s %8s %6s %9s %-8s %s", "peak_dB", "rms_dB", "attack_ms",
                "decay_ms", "centroid_Hz", "hf_%", "f0_Hz", "width", "dc", "flags", "file");
  return line;
}

std::string FeatureRow(const Features& f, const std::string& file)
{
  auto number = [](std::optional<double> value, const char* format, const char* none) {
    if (!value)
      return std::string(none);
    if (std::isinf(*value))
      return std::string(*value > 0 ? "inf" : "-inf");
    char text[64];
    std::snprintf(text, sizeof text, format, *value);
    return std::string(text);
  };
  std::string flags;
  if (f.clipped)
    flags += "clip";
  if (f.nonFinite > 0)
    flags += flags.empty() ? "nan" : ",nan";
  if (f.silent)
    flags += flags.empty() ? "silent" : ",silent";
  char line[1024];
  std::snprintf(line, sizeof line, "%9s %8s %9s %8s %11s %6s %8s %6s %9s %-8s ", number(f.peakDb, "%.2f", "-").c_str(),
                number(f.rmsDb, "%.2f", "-").c_str(), number(f.attackMs, "%.1f", "-").c_str(),
                f.held ? "held" : number(f.decayMs, "%.0f", "-").c_str(), number(f.centroidHz, "%.0f", "-").c_str(),
                number(f.silent ? std::nullopt : std::optional(f.highSharePercent), "%.1f", "-").c_str(),
                number(f.fundamentalHz, "%.1f", "-").c_str(), number(f.width, "%.3f", "-").c_str(),
                number(f.dc, "%+.5f", "-").c_str(), flags.empty() ? "-" : flags.c_str());
  return line + file;
}

} // namespace render
