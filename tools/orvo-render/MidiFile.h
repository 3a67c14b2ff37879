#pragma once

// A reader for standard MIDI files (types 0 and 1, metrical or SMPTE time) that keeps
// the channel messages and system-exclusive dumps as raw bytes, plus the tempo map
// and time signatures a host needs for its transport. Files come from users: every
// length and every byte is checked, and anything malformed throws MidiFileError with
// one line saying what and where.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace render
{

class MidiFileError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

/** A message to hand to the plug-in: a channel message (2 or 3 bytes) or a sysex dump
 *  (starting with 0xF0 and ending with 0xF7). */
struct MidiEvent
{
  int64_t tick = 0;
  int track = 0; // from 0, in file order
  std::vector<uint8_t> bytes;
  bool IsSysEx() const { return !bytes.empty() && bytes[0] == 0xF0; }
};

struct TempoChange
{
  int64_t tick = 0;
  uint32_t microsPerQuarter = 500000;
};

struct TimeSignature
{
  int64_t tick = 0;
  int numerator = 4;
  int denominator = 4;
};

/** Where the transport is at a given sample, as a VST host reports it. */
struct MusicalPosition
{
  double ppq = 0.0;      // quarter notes since the start
  double tempo = 120.0;  // beats per minute
  double barStartPpq = 0.0;
  int numerator = 4;
  int denominator = 4;
};

class MidiFile
{
public:
  /** Parses a whole file held in memory; `name` only labels the error messages. */
  static MidiFile Parse(const std::vector<uint8_t>& data, const std::string& name);
  /** Reads and parses a file; throws MidiFileError when it cannot be read or is malformed. */
  static MidiFile Load(const std::string& path);

  int Format() const { return mFormat; }
  int NumTracks() const { return mNumTracks; }
  /** The events of all tracks merged in time order (ties keep track, then file, order). */
  const std::vector<MidiEvent>& Events() const { return mEvents; }
  const std::vector<TempoChange>& Tempi() const { return mTempi; }
  const std::vector<TimeSignature>& TimeSignatures() const { return mTimeSigs; }
  /** The tick of the file's last event of any kind, the end-of-track marks included. */
  int64_t LengthTicks() const { return mLengthTicks; }
  /** Each track's name (its first name event), "" for tracks without one. */
  const std::vector<std::string>& TrackNames() const { return mTrackNames; }

  /** Keeps only the events of one track, given by its number from 1 or by its name
   *  (exact, else ignoring case), as a DAW plays one track of a song. The tempo map,
   *  the time signatures and the length stay the whole file's, so that renders of
   *  several tracks line up. Throws MidiFileError listing the tracks when there is no
   *  such track. */
  void KeepOnlyTrack(const std::string& numberOrName);

  /** The sample at which a tick falls at the given rate, rounded to the nearest,
   *  computed exactly over the tempo map. */
  int64_t TickToSample(int64_t tick, int sampleRate) const;
  int64_t LengthSamples(int sampleRate) const { return TickToSample(mLengthTicks, sampleRate); }
  double TickToSeconds(int64_t tick) const;
  /** The transport at a time in seconds; past the end the last tempo holds. */
  MusicalPosition PositionAt(double seconds) const;

private:
  void ParseTrack(const uint8_t* data, size_t size, int track, std::vector<std::pair<int, MidiEvent>>& out);
  void Finish(std::vector<std::pair<int, MidiEvent>>& events);
  /** The tempo in force at a tick: the last change at or before it. */
  size_t TempoIndexAt(int64_t tick) const;

  std::string mName;
  int mFormat = 0;
  int mNumTracks = 0;
  int mTicksPerQuarter = 480;    // metrical files
  int mSmpteFramesTimes1001 = 0; // SMPTE files: frames per second × 1001 (29.97 is 30000)
  int mTicksPerFrame = 0;
  std::vector<MidiEvent> mEvents;
  std::vector<TempoChange> mTempi; // sorted, always starting at tick 0
  std::vector<__int128> mTempoStartTickMicros; // per tempo: Σ ticks × µs per quarter before it
  std::vector<double> mTempoStartSeconds;
  std::vector<TimeSignature> mTimeSigs; // sorted, always starting at tick 0
  std::vector<std::string> mTrackNames;
  int64_t mLengthTicks = 0;
};

} // namespace render
