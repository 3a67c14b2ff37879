/*
 * Reads a standard MIDI file into merged, time-ordered raw events plus a tempo map and time
 * signatures, and converts ticks to samples, seconds and transport positions. Parse checks the
 * header, then hands each MTrk chunk to ParseTrack, which appends events tagged with their track
 * and records tempo, time-signature and name events. Finish must run once after every track is
 * read. It orders the events, settles the tempo and signature lists and precomputes each tempo
 * segment's start. TickToSample, TickToSeconds and PositionAt read those tables, so they only work
 * on a finished MidiFile.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Text.h"

namespace render
{

namespace
{

// A file bigger than this is not a piece of music but a mistake (or an attack).
constexpr size_t kMaxFileBytes = 64u << 20;
// Ticks beyond this would make the sample arithmetic meaningless; no real file gets near.
constexpr int64_t kMaxTicks = int64_t{1} << 40;

// Reads `bytes` bytes as an unsigned big-endian number; callers pass at most 4, so nothing is
// shifted out.
uint32_t BigEndian(const uint8_t* p, int bytes)
{
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = (value << 8) | p[i];
  return value;
}

/** Rounds num / den to the nearest integer, halves up; both positive. */
int64_t RoundDiv(__int128 num, __int128 den)
{
  // Adding den to twice the numerator before dividing rounds halves up: 5 / 2 gives (10 + 2) / 4 =
  // 3.
  return static_cast<int64_t>((2 * num + den) / (2 * den));
}

} // namespace

MidiFile MidiFile::Load(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw MidiFileError("cannot open MIDI file " + path);
  std::vector<uint8_t> data;
  char buffer[65536];
  // The loop condition also takes the partial read at end of file, where read fails but gcount is
  // still above zero.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
  {
    data.insert(data.end(), buffer, buffer + file.gcount());
    if (data.size() > kMaxFileBytes)
      throw MidiFileError(path + ": too large for a MIDI file (over 64 MiB)");
  }
  if (file.bad())
    throw MidiFileError("cannot read MIDI file " + path);
  return Parse(data, path);
}

MidiFile MidiFile::Parse(const std::vector<uint8_t>& data, const std::string& name)
{
  MidiFile midi;
  midi.mName = name;
  const size_t size = data.size();
  const uint8_t* p = data.data();
  if (size < 14 || std::string(reinterpret_cast<const char*>(p), 4) != "MThd")
    throw MidiFileError(name + ": not a standard MIDI file (no MThd header)");
  const uint32_t headerLength = BigEndian(p + 4, 4);
  if (headerLength < 6 || headerLength > size - 8)
    throw MidiFileError(name + ": broken MIDI file header");

  midi.mFormat = static_cast<int>(BigEndian(p + 8, 2));
  const int declaredTracks = static_cast<int>(BigEndian(p + 10, 2));
  const uint32_t division = BigEndian(p + 12, 2);
  if (midi.mFormat == 2)
    throw MidiFileError(name + ": MIDI file type 2 (independent patterns) is not supported");
  if (midi.mFormat > 2)
    throw MidiFileError(name + ": unknown MIDI file type " + std::to_string(midi.mFormat));
  if (declaredTracks == 0)
    throw MidiFileError(name + ": MIDI file has no tracks");
  if (division & 0x8000)
  {
    // The high byte holds the negative frame rate in two's complement, so a stored -25 gives 25
    // frames per second.
    const int frames = -static_cast<int8_t>(division >> 8);
    midi.mTicksPerFrame = static_cast<int>(division & 0xFF);
    if (frames != 24 && frames != 25 && frames != 29 && frames != 30)
      throw MidiFileError(name + ": unknown SMPTE frame rate " + std::to_string(frames));
    if (midi.mTicksPerFrame == 0)
      throw MidiFileError(name + ": SMPTE time division of zero ticks per frame");
    // 29 stands for 29.97 frames per second, which is 30000 / 1001; the other rates are whole
    // numbers, times 1001.
    midi.mSmpteFramesTimes1001 = frames == 29 ? 30000 : frames * 1001;
  }
  else
  {
    midi.mTicksPerQuarter = static_cast<int>(division);
    if (midi.mTicksPerQuarter == 0)
      throw MidiFileError(name + ": time division of zero ticks per quarter note");
  }

  std::vector<std::pair<int, MidiEvent>> events;
  size_t pos = 8 + headerLength;
  int track = 0;
  // Only MTrk chunks count towards the declared tracks, so other chunk types are stepped over
  // without using up a track.
  while (track < declaredTracks)
  {
    // pos never passes size, because every chunk's length was checked against what remains, so
    // this subtraction cannot wrap.
    if (size - pos < 8)
      throw MidiFileError(name + ": file ends before track " + std::to_string(track + 1) + " of " +
                          std::to_string(declaredTracks) + " (truncated?)");
    const std::string chunkType(reinterpret_cast<const char*>(p + pos), 4);
    const uint32_t chunkLength = BigEndian(p + pos + 4, 4);
    pos += 8;
    if (chunkLength > size - pos)
      throw MidiFileError(name + ": track " + std::to_string(track + 1) + " is cut short (truncated?)");
    // Chunks of unknown types are skipped, as the format asks.
    if (chunkType == "MTrk")
      midi.ParseTrack(p + pos, chunkLength, track++, events);
    pos += chunkLength;
  }
  midi.mNumTracks = declaredTracks;
  midi.Finish(events);
  return midi;
}

void MidiFile::ParseTrack(const uint8_t* data, size_t size, int track, std::vector<std::pair<int, MidiEvent>>& out)
{
  // Each track gets a name slot, empty unless a name event fills it, so that names stay indexed by
  // track number.
  mTrackNames.emplace_back();
  bool named = false;
  size_t pos = 0;
  int64_t tick = 0;
  uint8_t runningStatus = 0;
  auto fail = [&](const std::string& what) {
    throw MidiFileError(mName + ": track " + std::to_string(track + 1) + ", tick " + std::to_string(tick) + ": " +
                        what);
  };
  auto need = [&](size_t bytes) {
    if (size - pos < bytes)
      fail("track ends inside an event (truncated?)");
  };
  // Seven bits per byte, with the high bit meaning another byte follows; 0x81 0x00 reads as 128.
  // Four bytes give at most 2^28 - 1.
  auto readVarLength = [&]() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
    {
      need(1);
      const uint8_t byte = data[pos++];
      value = (value << 7) | (byte & 0x7F);
      if (!(byte & 0x80))
        return value;
    }
    // fail always throws; the return only satisfies the lambda's return type.
    fail("variable-length number longer than four bytes");
    return value;
  };

  while (pos < size)
  {
    tick += readVarLength();
    // The cap lets later products of ticks and microseconds per quarter fit in __int128 with room
    // to spare.
    if (tick > kMaxTicks)
      fail("event times beyond any real piece");
    mLengthTicks = std::max(mLengthTicks, tick);
    need(1);
    // A data byte here means running status: the previous channel status applies and the byte is
    // left for the data loop.
    uint8_t status = data[pos];
    if (status & 0x80)
      ++pos;
    else if (runningStatus)
      status = runningStatus;
    else
      fail("data byte without a status byte");

    if (status < 0xF0)
    {
      runningStatus = status;
      // 0xC0–0xDF are program change and channel pressure, which carry one data byte; the other
      // channel messages carry two.
      const size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
      need(dataBytes);
      MidiEvent event;
      event.tick = tick;
      event.track = track;
      event.bytes.push_back(status);
      for (size_t i = 0; i < dataBytes; ++i)
      {
        if (data[pos] & 0x80)
          fail("status byte where a data byte belongs");
        event.bytes.push_back(data[pos++]);
      }
      out.emplace_back(track, std::move(event));
    }
    else if (status == 0xFF)
    {
      // Meta and sysex events cancel running status, so a data byte straight after one is an
      // error.
      runningStatus = 0;
      need(1);
      const uint8_t type = data[pos++];
      const uint32_t length = readVarLength();
      need(length);
      const uint8_t* body = data + pos;
      pos += length;
      if (type == 0x2F)
        return; // end of track: whatever follows in the chunk is not part of it
      if (type == 0x03 && !named)
      {
        mTrackNames.back().assign(reinterpret_cast<const char*>(body), length);
        named = true;
      }
      else if (type == 0x51)
      {
        if (length != 3)
          fail("tempo event of " + std::to_string(length) + " bytes instead of 3");
        const uint32_t micros = BigEndian(body, 3);
        if (micros == 0)
          fail("tempo of zero microseconds per quarter note");
        // Tempo changes are kept in file order; Finish sorts those from all tracks together and
        // resolves ties.
        mTempi.push_back({tick, micros});
      }
      else if (type == 0x58)
      {
        if (length < 2)
          fail("time signature event too short");
        // body[1] is the power of two of the denominator, so 3 means eighths; the limit of 6 caps
        // it at 64.
        if (body[0] == 0 || body[1] > 6)
          fail("impossible time signature " + std::to_string(body[0]) + "/2^" + std::to_string(body[1]));
        mTimeSigs.push_back({tick, body[0], 1 << body[1]});
      }
    }
    else if (status == 0xF0 || status == 0xF7)
    {
      runningStatus = 0;
      const uint32_t length = readVarLength();
      need(length);
      // A complete system-exclusive message goes to the plug-in; split packets and
      // escaped bytes (0xF7 events) are not played.
      if (status == 0xF0 && length > 0 && data[pos + length - 1] == 0xF7)
      {
        MidiEvent event;
        event.tick = tick;
        event.track = track;
        event.bytes.resize(length + 1);
        event.bytes[0] = 0xF0;
        std::memcpy(event.bytes.data() + 1, data + pos, length);
        out.emplace_back(track, std::move(event));
      }
      pos += length;
    }
    else
    {
      char text[64];
      std::snprintf(text, sizeof text, "status byte 0x%02X has no place in a MIDI file", status);
      fail(text);
    }
  }
}

void MidiFile::Finish(std::vector<std::pair<int, MidiEvent>>& events)
{
  // Tracks were read one after the other, so a stable sort by tick keeps ties in
  // track order and, within a track, in file order.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.second.tick < b.second.tick; });
  mEvents.reserve(events.size());
  for (auto& [track, event] : events)
    mEvents.push_back(std::move(event));

  // Of several changes at one tick the last one read wins; before the first, the
  // format's defaults hold (120 beats per minute, 4/4).
  auto settle = [](auto& list, auto defaults) {
    // The stable sort keeps ties in reading order, so a later track's change at the same tick
    // replaces an earlier one.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    std::decay_t<decltype(list)> settled;
    // The default entry sits at tick 0, so a file change at tick 0 replaces it and the list always
    // starts at tick 0.
    settled.push_back(defaults);
    for (const auto& change : list)
    {
      if (change.tick == settled.back().tick)
        settled.back() = change;
      else
        settled.push_back(change);
    }
    list = std::move(settled);
  };
  settle(mTempi, TempoChange{});
  settle(mTimeSigs, TimeSignature{});

  __int128 tickMicros = 0;
  for (size_t i = 0; i < mTempi.size(); ++i)
  {
    if (i > 0)
      tickMicros += static_cast<__int128>(mTempi[i].tick - mTempi[i - 1].tick) * mTempi[i - 1].microsPerQuarter;
    mTempoStartTickMicros.push_back(tickMicros);
    // With 480 ticks per quarter, 480 ticks at 500000 µs give 240000000, which is 0.5 s.
    mTempoStartSeconds.push_back(static_cast<double>(static_cast<long double>(tickMicros) / 1e6L / mTicksPerQuarter));
  }
}

void MidiFile::KeepOnlyTrack(const std::string& numberOrName)
{
  int track = -1;
  // At most five digits keeps std::stoi inside int. A digit string outside the track range is not
  // then tried as a name.
  const bool number = !numberOrName.empty() && numberOrName.size() <= 5 &&
                      std::all_of(numberOrName.begin(), numberOrName.end(), [](unsigned char c) { return std::isdigit(c); });
  if (number)
  {
    const int n = std::stoi(numberOrName);
    if (n >= 1 && n <= static_cast<int>(mTrackNames.size()))
      track = n - 1;
  }
  else
  {
    track = FindName(mTrackNames, numberOrName);
  }
  if (track < 0)
  {
    std::string list;
    for (size_t i = 0; i < mTrackNames.size(); ++i)
      list += (i ? ", " : "") + std::to_string(i + 1) + (mTrackNames[i].empty() ? "" : " \"" + mTrackNames[i] + "\"");
    throw MidiFileError(mName + " has no track \"" + numberOrName + "\" (its tracks: " + list + ")");
  }
  // Only the events are filtered; the tempo and signature lists and mLengthTicks are left as they
  // are.
  std::erase_if(mEvents, [track](const MidiEvent& e) { return e.track != track; });
}

size_t MidiFile::TempoIndexAt(int64_t tick) const
{
  const auto after = std::upper_bound(mTempi.begin(), mTempi.end(), tick,
                                      [](int64_t t, const TempoChange& change) { return t < change.tick; });
  // upper_bound finds the first change after the tick, and the one before it is in force.
  // mTempi[0] is at tick 0, so any tick from 0 up has one.
  return static_cast<size_t>(after - mTempi.begin()) - 1;
}

int64_t MidiFile::TickToSample(int64_t tick, int sampleRate) const
{
  // Samples = tick × rate ÷ (frames per second × ticks per frame). At 25 fps, 40 ticks per frame
  // and 48000 Hz, tick 1000 gives 48048000000 / 1001000 = 48000.
  if (mSmpteFramesTimes1001)
    return RoundDiv(static_cast<__int128>(tick) * sampleRate * 1001,
                    static_cast<__int128>(mSmpteFramesTimes1001) * mTicksPerFrame);
  // Exact: the sum of ticks × microseconds per quarter over the tempo segments.
  const size_t i = TempoIndexAt(tick);
  const __int128 tickMicros =
    mTempoStartTickMicros[i] + static_cast<__int128>(tick - mTempi[i].tick) * mTempi[i].microsPerQuarter;
  // With 480 ticks per quarter at 500000 µs, tick 960 gives 480000000 × 44100 / 480000000 = 44100
  // at 44100 Hz.
  return RoundDiv(tickMicros * sampleRate, static_cast<__int128>(mTicksPerQuarter) * 1000000);
}

double MidiFile::TickToSeconds(int64_t tick) const
{
  if (mSmpteFramesTimes1001)
    return static_cast<double>(tick) * 1001.0 / (static_cast<double>(mSmpteFramesTimes1001) * mTicksPerFrame);
  const size_t i = TempoIndexAt(tick);
  return mTempoStartSeconds[i] +
         static_cast<double>(tick - mTempi[i].tick) * mTempi[i].microsPerQuarter / 1e6 / mTicksPerQuarter;
}

MusicalPosition MidiFile::PositionAt(double seconds) const
{
  MusicalPosition where;
  // Quarter notes at a tick: SMPTE files have no tempo, and count at a nominal 120.
  auto ppqAt = [this](int64_t tick) {
    // At a nominal 120 beats per minute a quarter lasts half a second, so quarters are seconds ×
    // 2.
    return mSmpteFramesTimes1001 ? TickToSeconds(tick) * 2.0 : static_cast<double>(tick) / mTicksPerQuarter;
  };
  if (mSmpteFramesTimes1001)
  {
    where.ppq = seconds * 2.0;
    where.tempo = 120.0;
  }
  else
  {
    const auto after = std::upper_bound(mTempoStartSeconds.begin(), mTempoStartSeconds.end(), seconds);
    // A time before 0 s falls before every segment start and is counted in the first segment.
    const size_t segment = after == mTempoStartSeconds.begin() ? 0 : static_cast<size_t>(after - mTempoStartSeconds.begin()) - 1;
    const TempoChange& tempo = mTempi[segment];
    const double since = seconds - mTempoStartSeconds[segment];
    where.ppq = ppqAt(tempo.tick) + since * 1e6 / tempo.microsPerQuarter;
    where.tempo = 60e6 / tempo.microsPerQuarter;
  }

  // Each time signature starts a bar; bars then follow one another at its length.
  size_t sig = 0;
  // The 1e-9 lets a position that lands on a signature's start, up to rounding, fall inside that
  // signature.
  while (sig + 1 < mTimeSigs.size() && ppqAt(mTimeSigs[sig + 1].tick) <= where.ppq + 1e-9)
    ++sig; // time signatures are few; a walk is fine
  const TimeSignature& signature = mTimeSigs[sig];
  const double sigStart = ppqAt(signature.tick);
  // The bar length is in quarter notes: 6/8 gives 4 × 6 / 8 = 3. With 4/4 starting at 0 and ppq
  // 7.5, the bar starts at floor(7.5 / 4) × 4 = 4.
  const double barLength = 4.0 * signature.numerator / signature.denominator;
  where.barStartPpq = sigStart + std::floor((where.ppq - sigStart) / barLength + 1e-9) * barLength;
  where.numerator = signature.numerator;
  where.denominator = signature.denominator;
  return where;
}

} // namespace render
