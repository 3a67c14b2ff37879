#pragma once

// Helpers for driving orvo-render from tests: build MIDI files, run the tool as a
// separate process, read back what it wrote, and measure it.

#include <fcntl.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDataHome.h"

namespace render_test
{

/** A type 1 standard MIDI file made of tracks of (delta ticks, bytes) events. */
class SmfBuilder
{
public:
  explicit SmfBuilder(int ticksPerQuarter = 480, int format = 1)
  : mPpq(ticksPerQuarter)
  , mFormat(format)
  {
  }

  /** Starts a new track; the events that follow go into it. */
  SmfBuilder& Track()
  {
    mTracks.emplace_back();
    return *this;
  }
  SmfBuilder& Event(uint32_t delta, std::vector<uint8_t> bytes)
  {
    if (mTracks.empty())
      Track();
    auto& track = mTracks.back();
    VarLength(track, delta);
    track.insert(track.end(), bytes.begin(), bytes.end());
    return *this;
  }
  SmfBuilder& Tempo(uint32_t delta, uint32_t microsPerQuarter)
  {
    return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16),
                         static_cast<uint8_t>(microsPerQuarter >> 8), static_cast<uint8_t>(microsPerQuarter)});
  }
  SmfBuilder& NoteOn(uint32_t delta, int note, int velocity = 100)
  {
    return Event(delta, {0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)});
  }
  SmfBuilder& NoteOff(uint32_t delta, int note) { return Event(delta, {0x80, static_cast<uint8_t>(note), 0}); }
  /** The end-of-track mark; tracks without one get it added at delta 0 by Bytes(). */
  SmfBuilder& End(uint32_t delta = 0)
  {
    Event(delta, {0xFF, 0x2F, 0x00});
    mEnded.resize(mTracks.size(), false);
    mEnded.back() = true;
    return *this;
  }

  std::vector<uint8_t> Bytes() const
  {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(mFormat), 0,
                                static_cast<uint8_t>(mTracks.size()), static_cast<uint8_t>(mPpq >> 8),
                                static_cast<uint8_t>(mPpq)};
    for (size_t t = 0; t < mTracks.size(); ++t)
    {
      std::vector<uint8_t> body = mTracks[t];
      if (t >= mEnded.size() || !mEnded[t])
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
      const uint32_t size = static_cast<uint32_t>(body.size());
      out.insert(out.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
      out.insert(out.end(), body.begin(), body.end());
    }
    return out;
  }

  void Write(const std::string& path) const { WriteFile(path, Bytes()); }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

private:
  static void VarLength(std::vector<uint8_t>& out, uint32_t value)
  {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7F;
    while (value >>= 7)
      bytes[n++] = 0x80 | (value & 0x7F);
    while (n > 0)
      out.push_back(bytes[--n]);
  }

  int mPpq;
  int mFormat;
  std::vector<std::vector<uint8_t>> mTracks;
  std::vector<bool> mEnded;
};

struct RunResult
{
  int exitCode = -1;
  std::string out, err;

  /** The lines of standard error, without empty ones. */
  std::vector<std::string> ErrLines() const
  {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size())
    {
      size_t end = err.find('\n', start);
      if (end == std::string::npos)
        end = err.size();
      if (end > start)
        lines.push_back(err.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
};

inline std::string ReadText(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

/** Runs a program with arguments (no shell), capturing its output in files of `dir`. */
inline RunResult RunProgram(const std::string& dir, const std::vector<std::string>& args)
{
  const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0)
  {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0)
      _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const auto& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

struct Audio
{
  int rate = 0;
  int channels = 0;
  std::vector<std::vector<float>> data; // per channel

  size_t Frames() const { return data.empty() ? 0 : data[0].size(); }
  /** Left and right summed (or the one channel). */
  std::vector<double> Mono() const
  {
    std::vector<double> sum(Frames(), 0.0);
    for (const auto& channel : data)
      for (size_t i = 0; i < channel.size(); ++i)
        sum[i] += channel[i];
    return sum;
  }
};

inline Audio ReadAudio(const std::string& path)
{
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    throw std::runtime_error("cannot read " + path);
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  Audio audio;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  audio.data.assign(info.channels, std::vector<float>(static_cast<size_t>(info.frames)));
  for (sf_count_t i = 0; i < info.frames; ++i)
    for (int c = 0; c < info.channels; ++c)
      audio.data[c][i] = interleaved[static_cast<size_t>(i) * info.channels + c];
  return audio;
}

/** The first frame at which any channel is not exactly zero, or Frames() if none. */
inline size_t FirstSound(const Audio& audio)
{
  size_t first = audio.Frames();
  for (const auto& channel : audio.data)
    for (size_t i = 0; i < channel.size() && i < first; ++i)
      if (channel[i] != 0.0f)
        first = i;
  return first;
}

inline double Rms(const std::vector<double>& x, size_t begin, size_t end)
{
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i)
    sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

/** The fundamental of a steady stretch, by autocorrelation between two frequencies and
 *  a parabola through the peak. */
inline double Pitch(const std::vector<double>& x, size_t begin, size_t end, int rate, double lowHz, double highHz)
{
  const int minLag = static_cast<int>(rate / highHz), maxLag = static_cast<int>(rate / lowHz) + 1;
  std::vector<double> r(static_cast<size_t>(maxLag) + 2, 0.0);
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
  {
    double sum = 0.0;
    for (size_t i = begin; i + static_cast<size_t>(lag) < end; ++i)
      sum += x[i] * x[i + static_cast<size_t>(lag)];
    r[static_cast<size_t>(lag)] = sum;
  }
  int best = minLag;
  for (int lag = minLag; lag <= maxLag; ++lag)
    if (r[static_cast<size_t>(lag)] > r[static_cast<size_t>(best)])
      best = lag;
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double shift = (a - 2 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
  return rate / (best + shift);
}

/** The built tools and plug-ins the tests run (paths from the build). */
inline const std::string kTool = ORVO_RENDER_EXE;
inline const std::string kOrvo = ORVO_PLUGIN;
inline const std::string kFakeDir = ORVO_FAKE_PLUGIN_DIR;

/** A temporary home (so that Orvo's preset folder lands there) and the tool run in it;
 *  skips when there is no built Orvo.so. */
class ToolFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!std::filesystem::exists(kOrvo))
      GTEST_SKIP() << "no Orvo.so at " << kOrvo;
  }

  std::string File(const std::string& name) const { return home.Root() + "/" + name; }

  RunResult Tool(std::vector<std::string> args)
  {
    args.insert(args.begin(), kTool);
    return RunProgram(home.Root(), args);
  }

  TempDataHome home;
};

} // namespace render_test
