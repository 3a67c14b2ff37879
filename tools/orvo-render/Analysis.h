#pragma once

// Measurements of a rendered sound, for checking presets by numbers rather than by
// ear: level, envelope, spectrum, pitch, stereo image and faults.

#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render
{

/** Audio held channel by channel. */
struct AudioData
{
  int rate = 0;
  std::vector<std::vector<float>> channels;

  size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

/** Reads any file libsndfile reads (WAV, FLAC, ...). Throws HostError with one line
 *  for a missing or broken file, and for files too long to hold in memory here. */
AudioData ReadAudioFile(const std::string& path);

/** Where the note that attack and decay are measured on sounds, in seconds from the
 *  start. Without an end, the note runs from the first onset to the first new attack
 *  (the level falling 6 dB below its highest point so far and then rising 6 dB
 *  again, on a 30 ms envelope) or to the end of the file. */
struct NoteWindow
{
  double start = 0.0;
  std::optional<double> end;
};

/** The measured features. Levels are over every channel; an optional that is empty
 *  means "not measurable" (silence, or no pitch). */
struct Features
{
  bool silent = true;
  /** Highest |sample| in dBFS. */
  double peakDb = -INFINITY;
  /** RMS in dBFS from the first to the last sample above -60 dB of the peak. */
  double rmsDb = -INFINITY;
  /** From the note's onset (its first sample above -60 dB of the note's peak) to the
   *  first time the 5 ms RMS envelope comes within 1 dB of its maximum in the note. */
  std::optional<double> attackMs;
  /** From the envelope maximum to 20 dB below it, within the note; empty with `held`
   *  set when the note never falls that far. */
  std::optional<double> decayMs;
  bool held = false;
  /** Of the power spectrum (Hann-windowed frames, half overlapping) summed over the
   *  active part and the channels; the DC bin left out. */
  std::optional<double> centroidHz;
  double highSharePercent = 0.0; // energy above 5 kHz
  /** By normalised autocorrelation on the loudest stretch of the note (as long as two
   *  periods of 30 Hz); empty when aperiodic. */
  std::optional<double> fundamentalHz;
  /** RMS of (L - R) / 2 over RMS of (L + R) / 2 over the active part; 0 for mono,
   *  infinite for a signal that is all side. */
  double width = 0.0;
  /** The mean of the channel whose mean is furthest from zero. */
  double dc = 0.0;
  bool clipped = false;    // some |sample| >= 1
  int64_t nonFinite = 0;   // NaN or infinite samples (counted as 0 in everything else)
};

Features Analyse(const AudioData& audio, const NoteWindow& note = {});

/** The column heads and one row of the analysis table; the file name comes last, so
 *  that a row splits into its fields at blanks even when the name holds some. */
std::string FeatureHeader();
std::string FeatureRow(const Features& features, const std::string& file);

/** In-place radix-2 FFT (forward, no scaling); the size must be a power of two. */
void Fft(std::vector<std::complex<double>>& data);

} // namespace render
