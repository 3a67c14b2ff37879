// The MIDI file reader of orvo-render: timing over tempo maps, merging of tracks, the
// transport it reports, and malformed files.

#include <gtest/gtest.h>

#include <random>

#include "MidiFile.h"
#include "RenderHarness.h"

using render::MidiFile;
using render::MidiFileError;
using render_test::SmfBuilder;

namespace
{

MidiFile Parse(const std::vector<uint8_t>& bytes) { return MidiFile::Parse(bytes, "test.mid"); }

/** A conductor track (120, then 240 beats per minute at beat 2, 3/4 from beat 4) and a
 *  note track that ends later than the conductor. */
std::vector<uint8_t> TwoTempoSong()
{
  return SmfBuilder(480)
    .Track()
    .Tempo(0, 500000)
    .Tempo(960, 250000)
    .Event(960, {0xFF, 0x58, 0x04, 3, 2, 24, 8})
    .End()
    .Track()
    .NoteOn(0, 60)
    .NoteOff(960, 60)
    .NoteOn(0, 64)
    .Event(480, {0x90, 64, 0}) // a note-off as a note-on of velocity 0...
    .Event(0, {67, 90})        // ...whose running status starts the next note
    .NoteOff(480, 67)
    .End(480)
    .Bytes();
}

} // namespace

TEST(MidiFile, TicksBecomeExactSamplesOverTheTempoMap)
{
  const MidiFile song = Parse(TwoTempoSong());
  ASSERT_EQ(song.Events().size(), 6u);
  struct Case
  {
    int64_t tick;
    int rate;
    int64_t sample;
  };
  // 960 ticks at 120 bpm are one second; after that a quarter note lasts 0.25 s.
  const Case cases[] = {{0, 48000, 0},         {960, 48000, 48000},  {1440, 48000, 60000},
                        {1920, 44100, 66150},  {2400, 44100, 77175}, {1441, 44100, 55148}};
  for (const Case& c : cases)
    EXPECT_EQ(song.TickToSample(c.tick, c.rate), c.sample) << "tick " << c.tick << " at " << c.rate;
  // The note track's end-of-track mark, 480 ticks after its last note, is the end.
  EXPECT_EQ(song.LengthTicks(), 2400);
  EXPECT_EQ(song.LengthSamples(48000), 84000);
  EXPECT_EQ(song.Events()[4].bytes, (std::vector<uint8_t>{0x90, 67, 90})) << "running status";
}

TEST(MidiFile, DefaultsAndOtherTimeBases)
{
  // No tempo event: 120 beats per minute.
  const MidiFile plain = Parse(SmfBuilder(96, 0).NoteOn(0, 60).NoteOff(96, 60).Bytes());
  EXPECT_EQ(plain.Format(), 0);
  EXPECT_EQ(plain.LengthSamples(48000), 24000);

  // SMPTE: 25 frames of 40 ticks, a thousand ticks a second, whatever the tempo says.
  std::vector<uint8_t> smpte = SmfBuilder().Tempo(0, 1000000).NoteOn(1500, 60).Bytes();
  smpte[12] = static_cast<uint8_t>(-25);
  smpte[13] = 40;
  EXPECT_EQ(Parse(smpte).LengthSamples(48000), 72000);
  // 29.97 frames a second (code 29) of 100 ticks: 3000 ticks are 30 frames, 1.001 s.
  smpte[12] = static_cast<uint8_t>(-29);
  smpte[13] = 100;
  EXPECT_EQ(Parse(smpte).TickToSample(3000, 30000), 30030);
}

TEST(MidiFile, TracksMergeInTimeThenTrackOrder)
{
  const MidiFile song = Parse(SmfBuilder()
                                .Track()
                                .NoteOn(10, 70)
                                .Event(0, {0xF0, 0x03, 0x7E, 0x01, 0xF7}) // sysex, kept whole
                                .Event(0, {0xFF, 0x01, 0x01, 'x'})        // text, dropped
                                .Track()
                                .NoteOn(0, 50)
                                .NoteOn(10, 60)
                                .Bytes());
  std::vector<std::vector<uint8_t>> order;
  for (const auto& event : song.Events())
    order.push_back(event.bytes);
  const std::vector<std::vector<uint8_t>> expected = {
    {0x90, 50, 100}, {0x90, 70, 100}, {0xF0, 0x7E, 0x01, 0xF7}, {0x90, 60, 100}};
  EXPECT_EQ(order, expected);
}

// One track of a song, as a DAW plays it on its own: by number or by name, with the
// whole file's tempo map and length, so that renders of several tracks line up.
TEST(MidiFile, OneTrackPlaysAloneOnTheWholeFilesTimeline)
{
  const std::vector<uint8_t> bytes = SmfBuilder(480)
                                       .Track()
                                       .Event(0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'})
                                       .Tempo(0, 250000)
                                       .End()
                                       .Track()
                                       .Event(0, {0xFF, 0x03, 0x04, 'B', 'a', 's', 's'})
                                       .NoteOn(0, 40)
                                       .NoteOff(480, 40)
                                       .End()
                                       .Track()
                                       .Event(0, {0xFF, 0x03, 0x06, 'M', 'e', 'l', 'o', 'd', 'y'})
                                       .NoteOn(0, 72)
                                       .NoteOff(1920, 72)
                                       .End()
                                       .Bytes();
  for (const char* which : {"2", "Bass", "bass"})
  {
    MidiFile song = Parse(bytes);
    song.KeepOnlyTrack(which);
    ASSERT_EQ(song.Events().size(), 2u) << which;
    EXPECT_EQ(song.Events()[0].bytes, (std::vector<uint8_t>{0x90, 40, 100})) << which;
    EXPECT_EQ(song.LengthSamples(48000), 48000) << which; // the melody's end, at 240 beats per minute
  }
  EXPECT_EQ(Parse(bytes).TrackNames(), (std::vector<std::string>{"Song", "Bass", "Melody"}));
  for (const char* missing : {"4", "0", "Drums", ""})
  {
    MidiFile song = Parse(bytes);
    try
    {
      song.KeepOnlyTrack(missing);
      ADD_FAILURE() << missing;
    }
    catch (const MidiFileError& e)
    {
      EXPECT_STREQ(e.what(), (std::string("test.mid has no track \"") + missing +
                              "\" (its tracks: 1 \"Song\", 2 \"Bass\", 3 \"Melody\")").c_str());
    }
  }
}

TEST(MidiFile, TransportFollowsTempoAndMetre)
{
  const MidiFile song = Parse(TwoTempoSong());
  struct Case
  {
    double seconds, ppq, tempo, barStart;
    int numerator;
  };
  // Beats 0-2 at 120, then 240; 4/4 until beat 4 where 3/4 starts a bar of its own.
  const Case cases[] = {{0.0, 0.0, 120, 0.0, 4},   {0.75, 1.5, 120, 0.0, 4}, {1.25, 3.0, 240, 0.0, 4},
                        {1.5, 4.0, 240, 4.0, 3},   {2.3, 7.2, 240, 7.0, 3},  {10.0, 38.0, 240, 37.0, 3}};
  for (const Case& c : cases)
  {
    const render::MusicalPosition where = song.PositionAt(c.seconds);
    EXPECT_NEAR(where.ppq, c.ppq, 1e-9) << c.seconds;
    EXPECT_DOUBLE_EQ(where.tempo, c.tempo) << c.seconds;
    EXPECT_NEAR(where.barStartPpq, c.barStart, 1e-9) << c.seconds;
    EXPECT_EQ(where.numerator, c.numerator) << c.seconds;
  }
}

TEST(MidiFile, MalformedFilesGiveOneClearError)
{
  const std::vector<uint8_t> good = SmfBuilder().NoteOn(0, 60).NoteOff(480, 60).Bytes();
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> data = good;
    for (size_t i = 0; i < bytes.size(); ++i)
      data.at(at + i) = bytes[i];
    return data;
  };
  auto track = [](std::vector<uint8_t> body) {
    std::vector<uint8_t> data = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0,
                                 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(body.size())};
    for (const uint8_t byte : body)
      data.push_back(byte);
    return data;
  };
  struct Case
  {
    const char* what;
    std::vector<uint8_t> data;
    const char* message;
  };
  const Case cases[] = {
    {"empty", {}, "not a standard MIDI file"},
    {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, "not a standard MIDI file"},
    {"header past the end", with(4, {0, 0, 0, 0x40}), "broken MIDI file header"},
    {"cut after the header", std::vector<uint8_t>(good.begin(), good.begin() + 16), "ends before track 1 of 1"},
    {"cut in the track", std::vector<uint8_t>(good.begin(), good.end() - 3), "cut short"},
    {"missing track", with(11, {3}), "ends before track 2 of 3"},
    {"type 2", with(9, {2}), "type 2"},
    {"zero division", with(12, {0, 0}), "zero ticks"},
    {"no tracks", with(11, {0}), "no tracks"},
    {"data before status", track({0x00, 0x40, 0x40}), "data byte without a status"},
    {"status in data", track({0x00, 0x90, 0x40, 0x90}), "status byte where a data byte"},
    {"long number", track({0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x40, 0x40}), "longer than four bytes"},
    {"meta past the end", track({0x00, 0xFF, 0x01, 0x7F, 'a'}), "ends inside an event"},
    {"zero tempo", track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), "tempo of zero"},
    {"short tempo", track({0x00, 0xFF, 0x51, 0x02, 1, 0}), "instead of 3"},
    {"realtime byte", track({0x00, 0xF8}), "0xF8 has no place"},
  };
  for (const Case& c : cases)
  {
    try
    {
      Parse(c.data);
      ADD_FAILURE() << c.what << ": accepted";
    }
    catch (const MidiFileError& error)
    {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << c.what;
      EXPECT_EQ(message.rfind("test.mid", 0), 0u) << c.what << ": names the file";
    }
  }
}

TEST(MidiFile, DamagedFilesNeverBreakTheReader)
{
  // Every truncation and a few thousand random corruptions of a file with all kinds
  // of events: each is read or refused with MidiFileError, nothing else (the
  // sanitizer builds check the reads).
  const std::vector<uint8_t> good = SmfBuilder(480)
                                      .Track()
                                      .Tempo(0, 500000)
                                      .Event(0, {0xFF, 0x58, 0x04, 6, 3, 24, 8})
                                      .Tempo(300, 400000)
                                      .Track()
                                      .NoteOn(0, 60)
                                      .Event(0, {0xF0, 0x03, 0x7E, 0x01, 0xF7})
                                      .Event(5, {0xB0, 7, 100})
                                      .Event(0, {0xC0, 5})
                                      .Event(0, {8}) // running status on a program change
                                      .Event(7, {0xE0, 0, 64})
                                      .NoteOff(200, 60)
                                      .Bytes();
  auto tryParse = [](const std::vector<uint8_t>& data) {
    try
    {
      const MidiFile song = Parse(data);
      (void)song.LengthSamples(48000);
      (void)song.PositionAt(1.0);
    }
    catch (const MidiFileError&)
    {
    }
  };
  for (size_t n = 0; n <= good.size(); ++n)
    tryParse(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round)
  {
    std::vector<uint8_t> data = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i)
      data[random() % data.size()] = static_cast<uint8_t>(random());
    tryParse(data);
  }
}
