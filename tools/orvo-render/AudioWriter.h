#pragma once

// Writes rendered audio to a file whose type follows its extension: ".wav" as 32-bit
// float (what the plug-in produced, bit for bit), ".flac" as 24-bit integers (clipped
// at full scale).

#include <sndfile.h>

#include <string>
#include <vector>

namespace render
{

class AudioWriter
{
public:
  /** Checks the extension only, before any work is done; throws HostError. */
  static void CheckPath(const std::string& path);

  AudioWriter(const std::string& path, int channels, int sampleRate);
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  /** Appends frames given channel by channel. */
  void Write(const float* const* channels, int frames);
  /** Flushes and closes; throws when the file could not be completed. */
  void Close();

private:
  std::string mPath;
  int mChannels;
  SNDFILE* mFile = nullptr;
  std::vector<float> mInterleaved;
};

} // namespace render
