#include <gtest/gtest.h>

#include "OrvoPlayer.h"

namespace {

constexpr double kRate = 44100.0;

/** Plays messages one at a time, each at the start of the next block, and looks at
 *  the voice list in between. */
class Notes : public ::testing::Test
{
protected:
  OrvoPlayer player{kRate, 64};
  Orvo& plug = *player.plug;

  OrvoPlayer::Audio Send(const iplug::IMidiMsg& msg, double ms = 5.0)
  {
    plug.ProcessMidiMsg(msg);
    return Run(ms);
  }
  OrvoPlayer::Audio Run(double ms) { return player.Render(static_cast<int64_t>(ms * kRate / 1000.0)); }

  /** The notes of the voices that are held (not released), oldest first. */
  std::vector<int> HeldVoices() const
  {
    std::vector<int> notes;
    for (const auto& v : plug.voices)
    {
      if (!v->released)
        notes.push_back(v->note);
    }
    return notes;
  }
  size_t CountVoices() const { return plug.voices.size(); }
  double Source(EModSource source) const { return plug.modManager->sourceValue[source]; }
};

using Note = OrvoPlayer;

} // namespace

TEST_F(Notes, PolyPlaysEveryNoteAndOneNoteOffReleasesAllVoicesOfItsNote)
{
  Send(Note::NoteOn(60));
  Send(Note::NoteOn(60));
  Send(Note::NoteOn(64));
  EXPECT_EQ(HeldVoices(), (std::vector<int>{60, 60, 64}));

  Send(Note::NoteOff(60), 1.0);
  EXPECT_EQ(HeldVoices(), (std::vector<int>{64}));
  EXPECT_EQ(CountVoices(), 3u); // the released two ring out

  // A note-on with velocity 0 is a note-off.
  Send(iplug::IMidiMsg(0, 0x90, 64, 0), 200.0);
  EXPECT_EQ(CountVoices(), 0u);
  EXPECT_TRUE(OrvoPlayer::IsSilent(Run(10.0).left));
}

TEST_F(Notes, MonoReplacesTheNoteAndReturnsToTheHeldOne)
{
  player.Set(kPolyMode, 1);
  Send(Note::NoteOn(60, 100), 50.0);
  Send(Note::NoteOn(64, 50), 30.0);
  // C has faded out within 24 ms; E sounds alone.
  ASSERT_EQ(CountVoices(), 1u);
  EXPECT_EQ(plug.voices[0]->note, 64);

  Send(Note::NoteOff(64), 30.0);
  ASSERT_EQ(CountVoices(), 1u);
  EXPECT_EQ(plug.voices[0]->note, 60);
  EXPECT_FALSE(plug.voices[0]->released);
  EXPECT_DOUBLE_EQ(plug.voices[0]->velocity, 50 / 127.0); // E's velocity

  Send(Note::NoteOff(60), 200.0);
  EXPECT_EQ(CountVoices(), 0u);
}

TEST_F(Notes, LegatoRetunesOneVoiceWithoutRestartingItsEnvelopes)
{
  player.Set(kPolyMode, 2);
  Send(Note::NoteOn(60), 50.0);
  ASSERT_EQ(CountVoices(), 1u);
  const SVoiceState* voice = plug.voices[0];
  ASSERT_EQ(voice->env[0].stage, kEnvSustain);

  Send(Note::NoteOn(64), 5.0);
  ASSERT_EQ(CountVoices(), 1u);
  EXPECT_EQ(plug.voices[0], voice);
  EXPECT_EQ(voice->note, 64);
  EXPECT_EQ(voice->env[0].stage, kEnvSustain);

  Send(Note::NoteOff(64));
  EXPECT_EQ(voice->note, 60);
  EXPECT_FALSE(voice->released);

  Send(Note::NoteOff(60), 1.0);
  EXPECT_TRUE(voice->released);

  // A note-on during the release tail reuses the voice and restarts its envelopes.
  Send(Note::NoteOn(67), 0.5);
  ASSERT_EQ(CountVoices(), 1u);
  EXPECT_EQ(plug.voices[0], voice);
  EXPECT_FALSE(voice->released);
  EXPECT_EQ(voice->note, 67);
  EXPECT_EQ(voice->env[0].stage, kEnvAttack);
}

TEST_F(Notes, TheSustainPedalHoldsReleasedNotesUntilItIsLifted)
{
  Send(Note::NoteOn(60));
  Send(Note::CC(64, 1)); // any non-zero value is down
  Send(Note::NoteOff(60), 100.0);
  EXPECT_EQ(HeldVoices(), (std::vector<int>{60}));

  // Played again under the pedal: the new note is no longer pedal-held.
  Send(Note::NoteOn(62));
  Send(Note::NoteOff(62));
  Send(Note::NoteOn(62));
  Send(Note::CC(64, 0));
  EXPECT_EQ(HeldVoices(), (std::vector<int>{62, 62}));
}

TEST_F(Notes, ControllersFeedTheirModulationSources)
{
  struct Case
  {
    iplug::IMidiMsg msg;
    EModSource source;
    double expected;
  };
  const Case cases[] = {
    {{0, 0xE0, 0, 64}, kModSrcPitchBend, 0.5},
    {{0, 0xE0, 0, 0}, kModSrcPitchBend, 0.0},
    {{0, 0xE0, 127, 127}, kModSrcPitchBend, 16383.0 / 16384.0},
    {{0, 0xD0, 127, 0}, kModSrcAfterTouch, 1.0},
    {Note::CC(1, 127), kModSrcModWheel, 1.0},
    {Note::CC(2, 0), kModSrcBreath, 0.0},
    {Note::CC(4, 127), kModSrcFoot, 1.0},
    {Note::CC(11, 0), kModSrcExpression, 0.0},
    {Note::CC(74, 127), kModSrcCutoff, 1.0},
    {Note::CC(7, 0), kModSrcCutoff, 1.0},                // unrelated controller: unchanged
    {{0, 0x7F, 74, 0}, kModSrcCutoff, 1.0},              // no status byte: skipped
  };
  for (const Case& c : cases)
  {
    Send(c.msg, 10.0); // past the 4 ms smoothing
    EXPECT_NEAR(Source(c.source), c.expected, 1e-12) << "status " << int(c.msg.status) << " data " << int(c.msg.data1);
  }
}

// Glide from the pitch each rack played last, measured on the tone itself.
TEST_F(Notes, SlideGlidesBetweenNotesAndAfterSilenceOnlyInAlwaysMode)
{
  const size_t early = static_cast<size_t>(0.02 * kRate);
  for (const int mode : {0, 1})
  {
    OrvoPlayer p(kRate, 64);
    p.Set(kSlide, 1);
    p.Set(kSlideTime, 300.0);
    p.Set(kSlideMode, mode);
    p.Render(4410, {{0, Note::NoteOn(45)}, {2000, Note::NoteOff(45)}});
    p.Render(22050); // silence
    const auto audio = p.Render(8820, {{0, Note::NoteOn(69)}});
    const double startFrequency = OrvoPlayer::Frequency(audio.left, kRate, 0, early);
    if (mode == 0)
      EXPECT_NEAR(startFrequency, 440.0, 5.0) << "Normal starts at its pitch";
    else
      EXPECT_LT(startFrequency, 300.0) << "Always glides up from A2";
  }

  // With a voice sounding, "Normal" glides too.
  player.Set(kPolyMode, 1);
  player.Set(kSlide, 1);
  player.Set(kSlideTime, 300.0);
  Send(Note::NoteOn(45), 50.0);
  const auto audio = player.Render(22050, {{0, Note::NoteOn(69)}});
  EXPECT_LT(OrvoPlayer::Frequency(audio.left, kRate, 0, early), 300.0);
  EXPECT_NEAR(OrvoPlayer::Frequency(audio.left, kRate, 15000, 22050), 440.0, 2.0);
}

TEST_F(Notes, FreePhaseStartsEachVoiceAtOneRandomPhase)
{
  // Straight to the note handling: rendering would move the phases on.
  plug.NoteOn(Note::NoteOn(60));
  for (const double phase : plug.voices[0]->oscPhase[0])
    EXPECT_EQ(phase, 0.0);

  player.Set(kOsc1Base + kOscFree, 1);
  plug.NoteOn(Note::NoteOn(62));
  plug.NoteOn(Note::NoteOn(63));
  ASSERT_EQ(CountVoices(), 3u);
  const auto& a = plug.voices[1]->oscPhase[0];
  const auto& b = plug.voices[2]->oscPhase[0];
  EXPECT_NE(a[0], b[0]);
  for (int k = 1; k < 4; ++k)
  {
    EXPECT_EQ(a[k], a[0]);
    EXPECT_EQ(b[k], b[0]);
  }
}

TEST_F(Notes, PolyphonyGivesUpTheOldestVoicesReleasedOnesFirst)
{
  player.Set(kPolyphony, 3);
  Send(Note::NoteOn(60));
  Send(Note::NoteOn(62));
  Send(Note::NoteOn(64));
  Send(Note::NoteOff(62), 0.5); // released, still in its release stage
  Send(Note::NoteOn(65), 0.5);
  // 62 went first although 60 is older.
  EXPECT_EQ(HeldVoices(), (std::vector<int>{60, 64, 65}));
  Send(Note::NoteOn(67), 30.0);
  EXPECT_EQ(HeldVoices(), (std::vector<int>{64, 65, 67}));
  EXPECT_EQ(CountVoices(), 3u);

  // A flood of notes stays within the limit.
  for (int note = 0; note < 128; ++note)
    Send(Note::NoteOn(note), 0.1);
  Run(30.0);
  EXPECT_EQ(CountVoices(), 3u);
}

TEST_F(Notes, AResetForgetsHeldNotesAndThePedal)
{
  player.Set(kPolyMode, 1);
  Send(Note::NoteOn(60));
  Send(Note::NoteOn(64));
  Send(Note::CC(64, 127));
  player.Reset(kRate, 64);
  Send(Note::NoteOn(67), 1.0);
  Send(Note::NoteOff(67), 100.0);
  // No held note to return to and no pedal holding the release.
  EXPECT_EQ(CountVoices(), 0u);
}

// Voices come from a pool made with the engine. A storm of note-ons at the highest
// "Polyphony", all at one sample, needs more records than the pool has: the newest
// notes still sound, the voices the limit sent into their fast release give up their
// records, and everything ends cleanly and can be played again.
TEST_F(Notes, ANoteStormPastThePoolKeepsTheNewestNotes)
{
  player.Set(kPolyphony, 128);
  for (int round = 0; round < 2; ++round)
  {
    std::vector<int> expected;
    for (int i = 0; i < 3 * static_cast<int>(CVoicePool::kSize); ++i)
    {
      const int note = i % 128;
      plug.ProcessMidiMsg(Note::NoteOn(note, 1 + i % 127));
      if (i >= 3 * static_cast<int>(CVoicePool::kSize) - 128)
        expected.push_back(note);
    }
    const auto audio = Run(5.0);
    EXPECT_LE(CountVoices(), CVoicePool::kSize);
    EXPECT_EQ(HeldVoices(), expected);
    EXPECT_TRUE(std::all_of(audio.left.begin(), audio.left.end(), [](double x) { return std::isfinite(x); }));

    for (int note = 0; note < 128; ++note)
      plug.ProcessMidiMsg(Note::NoteOff(note));
    Run(3000.0);
    EXPECT_EQ(CountVoices(), 0u);
  }
}
