/*
 * Picks a libsndfile format from the output path's extension, opens the file for writing, and
 * appends channel-by-channel frames by interleaving them into a reused buffer before each
 * sf_writef_float call. CheckPath can run before the constructor, so a bad extension is refused
 * before any rendering. Close reports a failure of sf_close; the destructor closes quietly only
 * when Close was never called.
 */
#include "AudioWriter.h"

#include <algorithm>
#include <cctype>

#include "PluginHost.h"
#include "Text.h"

namespace render
{

namespace
{

// Returns 0 for any other extension, which CheckPath turns into an error. The suffix is compared
// against Lower(path) and must be strictly shorter than it, so a bare ".wav" gives 0.
int FormatFor(const std::string& path)
{
  const std::string lower = Lower(path);
  auto endsWith = [&](const char* suffix) {
    const std::string s(suffix);
    return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  if (endsWith(".wav"))
    return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (endsWith(".flac"))
    return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  return 0;
}

} // namespace

void AudioWriter::CheckPath(const std::string& path)
{
  if (!FormatFor(path))
    throw HostError("the output file must end in .wav or .flac: " + path);
}

AudioWriter::AudioWriter(const std::string& path, int channels, int sampleRate)
: mPath(path)
, mChannels(channels)
{
  CheckPath(path);
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = FormatFor(path);
  if (!sf_format_check(&info))
    throw HostError("cannot write " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
                    " Hz to " + path);
  mFile = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!mFile)
    throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
  // Integer formats clip at full scale instead of wrapping round.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter()
{
  if (mFile)
    sf_close(mFile);
}

void AudioWriter::Write(const float* const* channels, int frames)
{
  // resize keeps the capacity from earlier calls, so steady block sizes do not reallocate.
  mInterleaved.resize(static_cast<size_t>(frames) * mChannels);
  for (int i = 0; i < frames; ++i)
  {
    for (int c = 0; c < mChannels; ++c)
      mInterleaved[static_cast<size_t>(i) * mChannels + c] = channels[c][i];
  }
  if (sf_writef_float(mFile, mInterleaved.data(), frames) != frames)
    throw HostError("cannot write " + mPath + ": " + sf_strerror(mFile));
}

void AudioWriter::Close()
{
  if (!mFile)
    return;
  const int result = sf_close(mFile);
  mFile = nullptr;
  if (result != 0)
    throw HostError("cannot finish " + mPath + ": " + sf_error_number(result));
}

} // namespace render
