#pragma once

// Whether two renders of the same phrase are the same sound: a reference (before a
// change of the engine) and a candidate (after it). The measures are the fundamental,
// the level, the spectral centroid, a third-octave spectrogram and the sample-by-sample
// difference; each is judged against a tolerance.

#include <optional>
#include <string>
#include <vector>

#include "Analysis.h"

namespace render
{

/** Third-octave band levels over time: frames of about 20 ms (Hann windows, half
 *  overlapping), the power of all channels summed, in dB. Bands run from 50 Hz to
 *  20 kHz (centres 1000 · 2^(k/3) Hz; the lowest also takes everything below it) and
 *  stop below the Nyquist frequency. */
struct Spectrogram
{
  std::vector<double> centresHz;
  std::vector<std::vector<double>> db; // [frame][band]
  /** Power spectrum summed over every frame, per FFT bin, and the bin spacing. */
  std::vector<double> binPower;
  double binHz = 0.0;
};

Spectrogram ThirdOctaveSpectrogram(const AudioData& audio);

/** The measures of one render that a stored reference keeps. */
struct SoundMeasures
{
  /** Of the measured note (Analyse's fundamental); empty without a pitch. */
  std::optional<double> pitchHz;
  /** RMS of every sample of every channel, in dBFS. */
  double levelDb = -INFINITY;
  /** Of the power spectrum of the whole render; empty for silence. */
  std::optional<double> centroidHz;
  /** The spectrogram's frames averaged in power: the long-term spectrum, in dB. */
  std::vector<double> bandsDb;
};

SoundMeasures MeasureSound(const AudioData& audio, const Spectrogram& spectrogram, const NoteWindow& note);
SoundMeasures MeasureSound(const AudioData& audio, const NoteWindow& note = {});

/** One line of text (numbers separated by blanks, "-" for an empty value) and back;
 *  Parse throws HostError on a line it cannot read. */
std::string FormatMeasures(const SoundMeasures& measures);
SoundMeasures ParseMeasures(const std::string& line);

/** The tolerances. Pitch counts as the same within a cent. */
struct Tolerances
{
  double pitchCents = 1.0;
  double levelDb = 0.1;
  double centroidPercent = 1.0;
  double spectrogramDb = 0.5;
  double sampleDb = -60.0;
};

/** Cells more than this far below the reference's loudest cell are not compared
 *  (quieter values are raised to this floor), so that silence does not dominate. */
constexpr double kSpectrogramRangeDb = 90.0;

/** The mean absolute difference in dB of two sets of band levels (frames × bands, or
 *  one frame of bands), over the cells where either lies within kSpectrogramRangeDb of
 *  the reference's loudest; 0 when no cell does. Frames beyond the shorter set are
 *  left out. */
double MeanBandDifferenceDb(const std::vector<std::vector<double>>& reference,
                            const std::vector<std::vector<double>>& candidate);

/** RMS of (candidate - reference) over RMS of the reference, in dB, over the frames
 *  both have; -inf when they are equal, +inf when only the reference is silent. */
double SampleDifferenceDb(const AudioData& reference, const AudioData& candidate);

struct Check
{
  std::string name;
  std::string reference, candidate, difference, tolerance;
  bool pass = false;
};

struct Comparison
{
  std::vector<Check> checks;
  bool Pass() const;
};

/** Pitch, level, centroid and the long-term spectrum of two sets of measures. */
Comparison CompareMeasures(const SoundMeasures& reference, const SoundMeasures& candidate,
                           const Tolerances& tolerances = {});

/** Everything, on two renders: the measures above, the full spectrogram in place of
 *  the long-term spectrum, the lengths, and with `samples` the sample difference. */
Comparison CompareRenders(const AudioData& reference, const AudioData& candidate, const NoteWindow& note,
                          bool samples, const Tolerances& tolerances = {});

/** The checks as a table with a head and one row per check, then "result PASS" or
 *  "result FAIL"; fields are separated by blanks. */
std::string FormatComparison(const Comparison& comparison);

} // namespace render
