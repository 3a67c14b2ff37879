#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "OrvoPlayer.h"

namespace {

std::vector<OrvoPlayer::Event> HoldA4(int64_t offFrame)
{
  return {{100, OrvoPlayer::NoteOn(69)}, {offFrame, OrvoPlayer::NoteOff(69)}};
}

} // namespace

TEST(ProcessBlock, WithoutNotesTheOutputIsExactSilence)
{
  for (double rate : {44100.0, 96000.0, 32000.0})
  {
    OrvoPlayer player(rate, 256);
    const auto audio = player.Render(4096);
    EXPECT_TRUE(OrvoPlayer::IsSilent(audio.left)) << rate;
    EXPECT_TRUE(OrvoPlayer::IsSilent(audio.right)) << rate;
  }
}

// A note renders at its pitch for every internal rate choice at the common host rates.
TEST(ProcessBlock, ANoteKeepsItsPitchAtEveryInternalRate)
{
  for (double hostRate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
  {
    for (int choice = 0; choice < 5; ++choice)
    {
      OrvoPlayer player(hostRate, 512);
      player.Set(kInternalSampleRate, choice);
      player.Render(16); // the new rate is taken at the next block
      const int64_t length = static_cast<int64_t>(hostRate * 0.5);
      const auto audio = player.Render(length, HoldA4(length));
      const size_t from = static_cast<size_t>(hostRate * 0.1);
      EXPECT_NEAR(OrvoPlayer::Frequency(audio.left, hostRate, from), 440.0, 0.5)
        << hostRate << " Hz host, rate choice " << choice;
      EXPECT_GT(OrvoPlayer::Rms(audio.left, from), 0.05);
    }
  }
}

TEST(ProcessBlock, InternalRatesFollowTheHostRate)
{
  struct Case
  {
    double hostRate;
    int choice;
    double internalRate;
  };
  const Case cases[] = {
    {44100.0, 2, 44100.0},  {96000.0, 2, 48000.0},   {48000.0, 3, 96000.0},
    {192000.0, 2, 48000.0}, {44100.0, 0, 11025.0},   {44100.0, 4, 176400.0},
    // No power-of-two ratio: the nearest one keeps the conversion exact.
    {32000.0, 2, 32000.0},  {50000.0, 2, 50000.0},   {32000.0, 4, 128000.0},
  };
  for (const Case& c : cases)
  {
    OrvoPlayer player(c.hostRate, 256);
    player.Set(kInternalSampleRate, c.choice);
    player.Render(8);
    EXPECT_EQ(static_cast<double>(player.plug->internalSampleRate), c.internalRate)
      << c.hostRate << " choice " << c.choice;
  }
}

TEST(ProcessBlock, EveryBlockSizeDeliversExactlyItsLength)
{
  for (int octaveChoice : {0, 2, 4})
  {
    for (int blockSize : {1, 13, 64, 513, 4096})
    {
      OrvoPlayer player(96000.0, blockSize);
      player.Set(kInternalSampleRate, octaveChoice);
      const auto audio = player.Render(9000, HoldA4(6000));
      // The note sounds, and no sample is missing: no zero runs inside the note.
      size_t longestZeroRun = 0, run = 0;
      for (size_t i = 2000; i < 6000; ++i)
      {
        run = audio.left[i] == 0.0 ? run + 1 : 0;
        longestZeroRun = std::max(longestZeroRun, run);
      }
      EXPECT_LT(longestZeroRun, 3u) << "block " << blockSize << " choice " << octaveChoice;
      EXPECT_GT(OrvoPlayer::Rms(audio.left, 2000, 6000), 0.05);
    }
  }
}

TEST(ProcessBlock, RandomBlockLengthsGiveTheSameAudioAsOneBlock)
{
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(1, 4096);
  std::vector<int> sizes(64);
  for (int& size : sizes)
    size = length(random);

  for (double hostRate : {44100.0, 96000.0, 192000.0, 32000.0})
  {
    for (int choice : {0, 2, 4})
    {
      const int64_t total = 30000;
      const std::vector<OrvoPlayer::Event> events = {{37, OrvoPlayer::NoteOn(60)},
                                                     {4321, OrvoPlayer::NoteOn(67)},
                                                     {9999, OrvoPlayer::NoteOff(60)},
                                                     {20001, OrvoPlayer::NoteOff(67)}};
      OrvoPlayer whole(hostRate, 32768);
      whole.Set(kInternalSampleRate, choice);
      whole.Render(1);
      OrvoPlayer pieces(hostRate, 4096);
      pieces.Set(kInternalSampleRate, choice);
      pieces.Render(1);

      const auto a = whole.Render(total, events);
      const auto b = pieces.Render(total, events, sizes);
      ASSERT_EQ(a.Size(), b.Size());
      for (size_t i = 0; i < a.Size(); ++i)
      {
        ASSERT_EQ(a.left[i], b.left[i]) << "sample " << i << " at " << hostRate << " choice " << choice;
        ASSERT_EQ(a.right[i], b.right[i]) << "sample " << i;
      }
    }
  }
}

TEST(ProcessBlock, TheDCBlockerTailEndsInExactZeroAndStops)
{
  OrvoPlayer player(44100.0, 512);
  player.Set(kDCFilter, 1);
  player.Set(kOsc1Offset, 0.5); // a DC offset for the blocker to take out
  player.Render(44100, HoldA4(20000));
  const auto tail = player.Render(44100 * 4);
  EXPECT_TRUE(OrvoPlayer::IsSilent(tail.left, tail.Size() - 1000));
  EXPECT_TRUE(OrvoPlayer::IsSilent(tail.right, tail.Size() - 1000));
}

TEST(ProcessBlock, MasterPanMovesTheVoiceBetweenTheChannels)
{
  struct Case
  {
    double pan, leftGain, rightGain;
  };
  const Case cases[] = {{0.0, 1.0, 1.0}, {1.0, 0.0, 2.0}, {-1.0, 2.0, 0.0}};
  OrvoPlayer reference(44100.0, 512);
  const double centre = OrvoPlayer::Rms(reference.Render(22050, HoldA4(22050)).left, 5000);
  for (const Case& c : cases)
  {
    OrvoPlayer player(44100.0, 512);
    player.Set(kMasterPan, c.pan);
    const auto audio = player.Render(22050, HoldA4(22050));
    EXPECT_NEAR(OrvoPlayer::Rms(audio.left, 5000), c.leftGain * centre, 1e-3) << c.pan;
    EXPECT_NEAR(OrvoPlayer::Rms(audio.right, 5000), c.rightGain * centre, 1e-3) << c.pan;
  }
}

// A rate change restarts the engine, which ends the voices; what sounds fades out over
// 5 ms first rather than being cut. A host's reset ends them at once.
TEST(ProcessBlock, ARateChangeFadesSoundingVoicesOutThenEndsThem)
{
  OrvoPlayer player(44100.0, 512);
  player.Render(4096, {{0, OrvoPlayer::NoteOn(60)}});
  ASSERT_FALSE(player.plug->voices.empty());
  player.Set(kInternalSampleRate, 3);
  const auto fading = player.Render(512);
  EXPECT_GT(OrvoPlayer::Peak(fading.left, 0, 64), 0.01);
  EXPECT_TRUE(OrvoPlayer::IsSilent(fading.left, 221));
  const auto after = player.Render(512);
  EXPECT_TRUE(player.plug->voices.empty());
  EXPECT_TRUE(OrvoPlayer::IsSilent(after.left));

  player.Render(4096, {{0, OrvoPlayer::NoteOn(60)}});
  player.plug->OnReset();
  EXPECT_TRUE(OrvoPlayer::IsSilent(player.Render(512).left));
  EXPECT_TRUE(player.plug->voices.empty());
}

TEST(ProcessBlock, RenderingSampleRateActsOnlyOfflineFromTheNextReset)
{
  OrvoPlayer player(44100.0, 512);
  player.Set(kRenderingSampleRate, 4);
  player.Render(8);
  EXPECT_EQ(static_cast<double>(player.plug->internalSampleRate), 44100.0);
  player.plug->SetRenderingOffline(true);
  player.Render(8);
  EXPECT_EQ(static_cast<double>(player.plug->internalSampleRate), 44100.0) << "not before the reset";
  player.plug->OnReset();
  EXPECT_EQ(static_cast<double>(player.plug->internalSampleRate), 176400.0);
}

// A note sounds the same whether it is the first after loading or follows others, and
// whatever reached the plug-in just before it. Each case is compared with a note
// played by a plug-in that took the same input long before and has played since.
TEST(ProcessBlock, ANoteSoundsTheSameFirstAfterLoadingAndRightAfterChanges)
{
  constexpr int kBlock = 512;
  struct Case
  {
    const char* what;
    bool fresh; // the note is the plug-in's first
    std::function<void(OrvoPlayer&)> before;
    double tolerance;
  };
  const Case cases[] = {
    {"first note after loading", true, [](OrvoPlayer&) {}, 0.0},
    {"every parameter sent again just before the note", false,
     [](OrvoPlayer& p) {
       for (int i = 0; i < p.plug->NParams(); ++i)
         p.Set(i, p.plug->GetParam(i)->Value());
     },
     0.0},
    {"a filter setting changed just before the note", false,
     [](OrvoPlayer& p) {
       p.Set(kOsc1Base + kOscFilterAmount, 1.0);
       p.Set(kFilter1Freq, 300.0);
     },
     0.0},
    // The pitch bend moves the pitch; its first message, at the centre, must not
    // glide there from an end. (The centre is a hair above 0.5, hence the tolerance.)
    {"first pitch-bend message just before the note", true,
     [](OrvoPlayer& p) { p.plug->ProcessMidiMsg({0, 0xE0, 0x00, 0x40}); }, 1e-3},
  };

  auto warmUp = [](OrvoPlayer& p) {
    p.Render(8 * kBlock, {{0, OrvoPlayer::NoteOn(60)}, {2 * kBlock, OrvoPlayer::NoteOff(60)}});
    ASSERT_TRUE(p.plug->voices.empty());
  };
  for (const Case& c : cases)
  {
    OrvoPlayer reference(44100.0, kBlock);
    c.before(reference);
    warmUp(reference);
    const auto want = reference.Render(8 * kBlock, {{0, OrvoPlayer::NoteOn(60)}});

    OrvoPlayer player(44100.0, kBlock);
    if (!c.fresh)
      warmUp(player);
    c.before(player);
    const auto got = player.Render(8 * kBlock, {{0, OrvoPlayer::NoteOn(60)}});

    double worst = 0.0;
    for (size_t i = 0; i < got.Size(); ++i)
      worst = std::max({worst, std::fabs(got.left[i] - want.left[i]), std::fabs(got.right[i] - want.right[i])});
    EXPECT_LE(worst, c.tolerance) << c.what;
  }
}

// With an LFO in "Mono" mode every note-on gives the sounding voices the common LFO
// phase and crossfades them; the notes of a chord, arriving at one sample, are new
// and have nothing to crossfade from. So each note of a chord sounds as it does alone.
TEST(ProcessBlock, AChordsNotesSoundAsEachAloneWithAMonoLFO)
{
  auto play = [](const std::vector<int>& keys) {
    OrvoPlayer player(44100.0, 512);
    player.Set(kLFO1Enable, 1.0);
    player.Set(kLFO1PolyMode, 1.0); // "Mono"
    player.plug->modManager->AssignMod(kOsc1Pan, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.2, 0.8, 0.5,
                                       kModCurvePower, false);
    std::vector<OrvoPlayer::Event> events;
    for (int key : keys)
      events.push_back({100, OrvoPlayer::NoteOn(key)});
    return player.Render(4096, events);
  };
  const auto chord = play({60, 64, 67});
  std::vector<double> sum(chord.Size(), 0.0);
  for (int key : {60, 64, 67})
  {
    const auto alone = play({key});
    for (size_t i = 0; i < sum.size(); ++i)
      sum[i] += alone.left[i];
  }
  double worst = 0.0;
  for (size_t i = 0; i < sum.size(); ++i)
    worst = std::max(worst, std::fabs(chord.left[i] - sum[i]));
  EXPECT_LT(worst, 1e-6); // the engine renders into float buffers
}

// Both filters at their loudest cascade in series: a route switched between "1 > 2"
// and "2 > 1" must not hand each filter's charged memories to the other again and
// again, which multiplied the level by the filters' gain at every switch until the
// output overflowed to infinities and NaN.
TEST(ProcessBlock, AFilterRouteSwitchedBackAndForthStaysBounded)
{
  auto play = [](bool alternate) {
    OrvoPlayer player(48000.0, 480);
    player.RemoveStartPreset();
    player.Set("Osc1FilterAmount", 1.0);
    for (const char* filter : {"Filter1", "Filter2"})
    {
      player.Set(std::string(filter) + "Cascade", 4.0);
      player.Set(std::string(filter) + "Gain", 24.0);
      player.Set(std::string(filter) + "Freq", 200.0);
    }
    player.Set("Osc1FilterRoute", 2.0);
    player.Render(480, {{0, OrvoPlayer::NoteOn(45)}});
    double peak = 0.0;
    bool finite = true;
    for (int block = 0; block < 60; ++block)
    {
      if (alternate)
        player.Set("Osc1FilterRoute", block % 2 ? 2.0 : 3.0);
      const auto audio = player.Render(480);
      for (double x : audio.left)
        finite = finite && std::isfinite(x);
      peak = std::max(peak, OrvoPlayer::Peak(audio.left));
    }
    return std::pair(finite, peak);
  };
  const auto [steadyFinite, steadyPeak] = play(false);
  const auto [switchedFinite, switchedPeak] = play(true);
  ASSERT_TRUE(steadyFinite);
  EXPECT_TRUE(switchedFinite);
  EXPECT_LE(switchedPeak, 2.0 * steadyPeak) << "steady peak " << steadyPeak;
}

// A tempo-synced LFO follows the host's tempo from the first block, whenever the
// user-interface thread's idle timer happens to tick: an offline bounce, which renders
// blocks far faster than the timer ticks, sounds the same every time.
TEST(ProcessBlock, ATempoSyncedLFOFollowsTheHostTempoWithoutWaitingForTheTimer)
{
  auto play = [](bool afterTicks) {
    OrvoPlayer player(44100.0, 512);
    iplug::HostTimeInfo time;
    time.tempo = 90.0;
    player.plug->SetTimeInfo(time);
    player.Set(kLFO1Enable, 1.0);
    player.Set(kLFO1TempoSync, 1.0);
    player.plug->modManager->AssignMod(kOsc1Pan, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.2, 0.8, 0.5,
                                       kModCurvePower, false);
    // The plug-in's 20 ms timer runs on its own thread: a few ticks, or none yet.
    if (afterTicks)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return player.Render(22050, {{100, OrvoPlayer::NoteOn(60)}});
  };
  const auto beforeTicks = play(false);
  const auto afterTicks = play(true);
  EXPECT_EQ(beforeTicks.left, afterTicks.left);
  EXPECT_EQ(beforeTicks.right, afterTicks.right);
}
