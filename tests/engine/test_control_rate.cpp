// Slow signals (pitch, shaping, LFOs, drifts) are derived once per control step and
// ramped across it. These tests hold that path to the per-sample one it replaces and
// to the engine's sample-accurate timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OrvoPlayer.h"

namespace {

// A 3 Hz sine LFO sweeping the pitch of oscillator 1 by about a semitone and its pan
// across the middle: both are derived per control step.
void ModulateByASlowLFO(OrvoPlayer& player)
{
  player.Set(kLFO1Enable, 1.0);
  // In Hz: a tempo-synced speed follows the tempo that the idle timer reads.
  player.Set(kLFO1Base + kLFOTempoSync, 0.0);
  player.Set(kLFO1Base + kLFOSpeed, 3.0);
  auto& mods = *player.plug->modManager;
  mods.AssignMod(kOsc1Base + kOscDetune, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.3, 0.7, 0.5,
                 kModCurvePower, false);
  mods.AssignMod(kOsc1Pan, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.2, 0.8, 0.5, kModCurvePower, false);
}

// An envelope slot that changes nothing (a relative slot of zero range) on each of the
// parameters: an envelope that does not hold among a parameter's sources makes it
// follow every sample, so this renders the same patch down the per-sample path. A
// modulated sustain, by another such slot, keeps an envelope from ever holding.
void ForceEverySample(OrvoPlayer& player, const std::vector<int>& params)
{
  auto& mods = *player.plug->modManager;
  for (int param : params)
    mods.AssignMod(param, true, kModSrcEnv2, true, kModScaleRelative, 0, 0.5, 0.5, 0.5, kModCurvePower, false);
  for (int sustain : {kEnv1Sustain, kEnv2Sustain})
    mods.AssignMod(sustain, true, kModSrcVelocity, true, kModScaleRelative, 0, 0.5, 0.5, 0.5, kModCurvePower, false);
}

// Envelopes that run ahead across a control step part from the per-sample path a
// little, by design (EnvelopeRunAhead tests): renders that are to come out the same
// sample for sample as a per-sample reference run them sample by sample.
void KeepEnvelopesPerSample(OrvoPlayer& player)
{
  player.plug->maxEnvRampError = -1.0;
}

// Notes that start and stop away from the steps' first samples.
const std::vector<OrvoPlayer::Event> kNotes = {{37, OrvoPlayer::NoteOn(60)},
                                               {4321, OrvoPlayer::NoteOn(67)},
                                               {9999, OrvoPlayer::NoteOff(60)},
                                               {20001, OrvoPlayer::NoteOff(67)}};

// Every sample of both channels the same; what says which case is compared.
void ExpectSameSamples(const OrvoPlayer::Audio& a, const OrvoPlayer::Audio& b, const std::string& what)
{
  ASSERT_EQ(a.Size(), b.Size()) << what;
  for (size_t i = 0; i < a.Size(); ++i)
  {
    ASSERT_EQ(a.left[i], b.left[i]) << what << ", sample " << i;
    ASSERT_EQ(a.right[i], b.right[i]) << what << ", sample " << i;
  }
}

void Append(OrvoPlayer::Audio& audio, const OrvoPlayer::Audio& more)
{
  audio.left.insert(audio.left.end(), more.left.begin(), more.left.end());
  audio.right.insert(audio.right.end(), more.right.begin(), more.right.end());
}

double DiffToSignalDb(const OrvoPlayer::Audio& reference, const OrvoPlayer::Audio& other)
{
  double signal = 0.0, diff = 0.0;
  auto add = [&](const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size(); ++i)
    {
      signal += a[i] * a[i];
      diff += (a[i] - b[i]) * (a[i] - b[i]);
    }
  };
  add(reference.left, other.left);
  add(reference.right, other.right);
  return 10.0 * std::log10(diff / signal);
}

} // namespace

// A wide vibrato (some 3 semitones each way) on the master pitch that envelope 2 brings
// in: the LFO's depth follows the envelope at every sample until it holds its sustain,
// and the racks follow the master pitch at every sample until the LFO ramps. The bend
// moves the pitch within a step, and glides for a while.
void VibratoByALateLFO(OrvoPlayer& player)
{
  player.Set(kLFO1Enable, 1.0);
  player.Set(kLFO1Base + kLFOTempoSync, 0.0);
  player.Set(kLFO1Base + kLFOSpeed, 5.0);
  player.Set(kEnv2AttackTime, 40.0);
  player.Set(kEnv2DecayTime, 30.0);
  player.Set(kEnv2Sustain, 0.7);
  auto& mods = *player.plug->modManager;
  mods.AssignMod(kMasterPitch, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.49, 0.51, 0.5, kModCurvePower,
                 false);
  mods.AssignMod(kLFO1Base + kLFOVol, true, kModSrcEnv2, true, kModScaleAbsolute, 0, 0.0, 1.0, 0.5,
                 kModCurvePower, false);
  mods.AssignMod(kMasterPitch, true, kModSrcPitchBend, true, kModScaleAbsolute, 0, 0.45, 0.55, 0.5,
                 kModCurvePower, false);
}

TEST(ControlRate, RampedLFOModulationSoundsAsThePerSamplePath)
{
  const struct
  {
    const char* name;
    void (*patch)(OrvoPlayer&);
    std::vector<int> modulated;
  } cases[] = {{"detune and pan", ModulateByASlowLFO, {kLFO1Base + kLFOVol, kOsc1Base + kOscDetune, kOsc1Pan}},
               {"late vibrato", VibratoByALateLFO, {kLFO1Base + kLFOVol, kMasterPitch}}};
  for (const auto& c : cases)
  {
    OrvoPlayer ramped;
    c.patch(ramped);
    OrvoPlayer perSample;
    c.patch(perSample);
    ForceEverySample(perSample, c.modulated);

    auto events = kNotes;
    events.push_back({7777, {0, 0xE0, 0, 0x50}});
    const auto a = perSample.Render(24000, events);
    const auto b = ramped.Render(24000, events);
    // The pitch reaches the frequency table in whole cents: per sample it steps from
    // cent to cent, ramped it glides between them, and the phases part by a little
    // over the notes (about -49 dB for the detune, -57 dB for the vibrato). Ramps that
    // lag a step behind the LFO come out near -25 dB.
    EXPECT_LT(DiffToSignalDb(a, b), -45.0) << c.name;
  }
}

// An LFO that a step's straight line cannot follow, a slow square with its edges or a
// sine too fast for the step, is followed at every sample, and so is every control it
// modulates: a pitch derived once per step would move in stairs behind it.
TEST(ControlRate, ControlsFollowAnLFOTheStepCannotFollowAtEverySample)
{
  struct Case
  {
    const char* name;
    double type; // LFO "Type": 0 sine, 2 square
    double hz;
  };
  for (const Case& c : {Case{"square at 3 Hz", 2.0, 3.0}, Case{"sine at 60 Hz", 0.0, 60.0}})
  {
    auto patch = [&c](OrvoPlayer& player) {
      ModulateByASlowLFO(player);
      player.Set(kLFO1Base + kLFOType, c.type);
      player.Set(kLFO1Base + kLFOSpeed, c.hz);
    };
    OrvoPlayer stepped;
    patch(stepped);
    OrvoPlayer perSample;
    patch(perSample);
    ForceEverySample(perSample, {kLFO1Base + kLFOVol, kOsc1Base + kOscDetune, kOsc1Pan});
    EXPECT_LT(DiffToSignalDb(perSample.Render(24000, kNotes), stepped.Render(24000, kNotes)), -100.0) << c.name;
  }
}

TEST(ControlRate, NotesStartAtTheirSampleInsideAStep)
{
  for (int64_t start : {37, 48, 63})
  {
    OrvoPlayer player;
    ModulateByASlowLFO(player);
    const auto audio = player.Render(200, {{start, OrvoPlayer::NoteOn(60)}});
    const auto at = static_cast<size_t>(start);
    EXPECT_TRUE(OrvoPlayer::IsSilent(audio.left, 0, at)) << start;
    EXPECT_FALSE(OrvoPlayer::IsSilent(audio.left, at, at + 2)) << start;
  }
}

TEST(ControlRate, BlockLengthsDoNotMoveTheSteps)
{
  std::mt19937 random(11);
  std::uniform_int_distribution<int> length(1, 700);
  std::vector<int> sizes(64);
  for (int& size : sizes)
    size = length(random);

  // "x1" at 48 kHz, "x2" (decimated) and "x1" at 96 kHz (rendered ahead, upsampled).
  for (auto patch : {ModulateByASlowLFO, VibratoByALateLFO})
    for (auto [hostRate, choice] : {std::pair{48000.0, 2}, {48000.0, 3}, {96000.0, 2}})
    {
      OrvoPlayer whole(hostRate, 32768);
      whole.Set(kInternalSampleRate, choice);
      patch(whole);
      OrvoPlayer pieces(hostRate, 700);
      pieces.Set(kInternalSampleRate, choice);
      patch(pieces);
      const auto a = whole.Render(24000, kNotes);
      const auto b = pieces.Render(24000, kNotes, sizes);
      ExpectSameSamples(a, b, "at " + std::to_string(static_cast<int>(hostRate)) + " choice " + std::to_string(choice));
    }
}

// Voices render a run of samples each before the next voice starts. A drift in
// "Mono" runs in the first voice of the list and passes to the next at the sample
// where the earlier voices have ended, wherever the runs (which end with each block)
// fall; the sum must come out alike for any block lengths.
TEST(ControlRate, VoicesEndingInsideARunHandOnTheSharedDrift)
{
  std::mt19937 random(5);
  std::uniform_int_distribution<int> length(1, 37);
  std::vector<int> sizes(1024);
  for (int& size : sizes)
    size = length(random);
  // Each note ends while the later ones still sound, at a sample of its own.
  std::vector<OrvoPlayer::Event> notes;
  for (int k = 0; k < 8; ++k)
  {
    notes.push_back({11 + 97 * k, OrvoPlayer::NoteOn(48 + 3 * k)});
    notes.push_back({1003 + 613 * k, OrvoPlayer::NoteOff(48 + 3 * k)});
  }
  auto render = [&](int blockSize, const std::vector<int>& blocks) {
    OrvoPlayer player(48000.0, blockSize);
    // The drift's walk draws from the engine's generator: the same seed for both.
    player.plug->mt.seed(7);
    player.Set(kDrift1Enable, 1.0);
    player.Set(kDrift1Base + kDriftPolyMode, 1.0);
    player.Set(kEnv1Base + kEnvReleaseTime, 20.0);
    player.plug->modManager->AssignMod(kOsc1Base + kOscDetune, true, kModSrcDrift1, true, kModScaleAbsolute, 0,
                                       0.2, 0.8, 0.5, kModCurvePower, false);
    return player.Render(12000, notes, blocks);
  };
  const auto whole = render(12000, {});
  const auto pieces = render(37, sizes);
  ASSERT_FALSE(OrvoPlayer::IsSilent(whole.left, 5000, 6000));
  ASSERT_TRUE(OrvoPlayer::IsSilent(whole.left, 11000, 12000));
  ExpectSameSamples(whole, pieces, "pieces");
}

// A voice keeps its master pitch, volume and pan while nothing they come from moves,
// and derives at every sample only those its own signals modulate (here, in the second
// round, the pan by a fast LFO); bends, new notes and changed settings must each be taken
// up at their sample, just as the per-sample path (forced by envelope slots on all
// three, in blocks of one sample) does.
TEST(ControlRate, HeldMasterControlsFollowBendsNotesAndSettings)
{
  for (const bool panByLFO : {false, true})
  {
    auto play = [panByLFO](bool everySample) {
      OrvoPlayer player(44100.0, 256);
      KeepEnvelopesPerSample(player);
      if (panByLFO)
      {
        player.Set(kLFO1Enable, 1.0);
        player.Set(kLFO1TempoSync, 0.0);
        player.Set(kLFO1Speed, 40.0); // too fast for a control step: followed at every sample
        player.plug->modManager->AssignMod(kMasterPan, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.3, 0.7, 0.5,
                                           kModCurvePower, false);
      }
      if (everySample)
        ForceEverySample(player, {kMasterVol, kMasterPitch, kMasterPan});
      const std::vector<OrvoPlayer::Event> events = {{37, OrvoPlayer::NoteOn(60, 90)},
                                                     {1001, {0, 0xE0, 0, 0x60}},
                                                     {2999, OrvoPlayer::NoteOn(64, 40)},
                                                     {3500, {0, 0xE0, 0, 0x10}}};
      // The reference renders in blocks of one sample, each of which starts the
      // derivation afresh.
      const std::vector<int> blocks = everySample ? std::vector<int>{1} : std::vector<int>{};
      auto audio = player.Render(4096, events, blocks);
      player.Set(kMasterPitch, 3.0);
      player.Set(kMasterPan, 0.4);
      const auto after = player.Render(2048, {}, blocks);
      Append(audio, after);
      return audio;
    };
    ExpectSameSamples(play(false), play(true), "pan by LFO " + std::to_string(panByLFO));
  }
}

// A rack whose controls hold reads its main part ahead to the end of the run. It must
// come out as the rack read sample by sample (forced by an envelope slot on the phase
// shifts): with phase and output shapes, spread, fold, offset, filter and pan, with a
// spread and a wide detune alone, with a modulator rack in front, with a shaped and a
// direct sub, with noise, and with bends and notes falling inside the runs; each also
// with a slow LFO ramping the rack's pitch. A scoop on the master pitch stands for a
// few samples and moves on inside a run: what the rack read ahead then is to be
// dropped.
TEST(ControlRate, RacksReadAheadSoundAsReadSampleBySample)
{
  const std::vector<std::pair<int, double>> shaped = {
    {kOsc1Shape1Type, kShapeBend}, {kOsc1Shape1Amount, 0.6}, {kOsc1Shape2Type, kShapeSatuA},
    {kOsc1Shape2Amount, 0.7},      {kOsc1WideStereo, 0.5},   {kOsc1Symmetry, 1.0},
    {kOsc1Offset, 0.2},            {kOsc1Pan, -0.3},         {kFilter1Enable, 1.0},
    {kOsc1Base + kOscFilterAmount, 0.6}};
  const std::vector<std::pair<int, double>> spread = {{kOsc1WideStereo, 0.6}, {kOsc1Base + kOscWideDetune, 0.2}};
  const std::vector<std::pair<int, double>> modulated = {
    {kOsc2Enable, 1.0}, {kOsc2Base + kOscVoiceMode, kOscModeFM2}, {kOsc2Base + kOscType, kWaveSine}};
  const std::vector<std::pair<int, double>> withSub = {
    {kOsc1Base + kOscSubEnable, 1.0}, {kOsc1Base + kOscSubType, kWaveSquare}, {kOsc1Base + kOscSubVol, 0.7},
    {kOsc1Base + kOscSubPitch, -12.0}, {kOsc1Base + kOscSubOffset, 0.3},       {kOsc1Symmetry, 1.0},
    {kOsc1Offset, 0.2}};
  std::vector<std::pair<int, double>> withDirectSub = withSub;
  withDirectSub.push_back({kOsc1Base + kOscSubDirect, 1.0});
  std::vector<std::pair<int, double>> shapedWithSub = shaped;
  shapedWithSub.insert(shapedWithSub.end(), withSub.begin(), withSub.end());
  // Pitch and shaping that an envelope moves until it holds its sustain, and shaping
  // that the velocity sets: read ahead once the envelope holds.
  const std::vector<std::pair<int, double>> byEnvelope = {
    {kOsc1Shape1Type, kShapeBend}, {kEnv2DecayTime, 25.0}, {kEnv2Sustain, 0.4}, {kEnv2ReleaseTime, 20.0}};
  // Noise in the main part and a shaped sub, read ahead while the other rack draws none,
  // and with noise in both racks, which are then read sample by sample: the same noise
  // in the same order.
  std::vector<std::pair<int, double>> noisy = withSub;
  noisy.insert(noisy.end(), {{kOsc1Base + kOscNoise, 0.4}, {kOsc2Enable, 1.0}, {kOsc2Base + kOscType, kWaveSine}});
  std::vector<std::pair<int, double>> bothNoisy = noisy;
  bothNoisy.push_back({kOsc2Base + kOscNoise, 0.3});
  // A scoop: the master pitch that envelope 2 moves stands for a few samples where the
  // attack turns into the decay (the curve's weight has float resolution), and moves on
  // inside a run.
  const std::vector<std::pair<int, double>> scoop = {
    {kEnv2AttackTime, 40.0}, {kEnv2DecayTime, 500.0}, {kEnv2Sustain, 0.6}};
  for (const bool pitchByLFO : {false, true})
    for (const auto& settings : {std::vector<std::pair<int, double>>{}, shaped, spread, modulated, withSub,
                                 withDirectSub, shapedWithSub, byEnvelope, scoop, noisy, bothNoisy})
  {
    // The reference keeps the envelopes from holding, and with them a pitch that an
    // envelope moves as well from ramping: no longer the same pitch.
    if (pitchByLFO && settings == byEnvelope)
      continue;
    auto play = [&](bool everySample) {
      OrvoPlayer player(44100.0, 100);
      KeepEnvelopesPerSample(player);
      player.Set(kOsc1Type, kWaveSaw);
      for (const auto& [param, value] : settings)
        player.Set(param, value);
      if (pitchByLFO)
      {
        player.Set(kLFO1Enable, 1.0);
        player.Set(kLFO1Base + kLFOTempoSync, 0.0);
        player.Set(kLFO1Base + kLFOSpeed, 3.0);
        player.plug->modManager->AssignMod(kOsc1Base + kOscDetune, true, kModSrcLFO1, true, kModScaleAbsolute, 0,
                                           0.3, 0.7, 0.5, kModCurvePower, false);
      }
      if (settings == byEnvelope)
      {
        auto& mods = *player.plug->modManager;
        mods.AssignMod(kOsc1Shape1Amount, true, kModSrcEnv2, true, kModScaleAbsolute, 0, 0.5, 0.9, 0.5,
                       kModCurvePower, false);
        mods.AssignMod(kOsc1Base + kOscDetune, true, kModSrcEnv2, true, kModScaleAbsolute, 0, 0.4, 0.6, 0.5,
                       kModCurvePower, false);
        mods.AssignMod(kOsc1Offset, true, kModSrcVelocity, true, kModScaleAbsolute, 0, 0.4, 0.6, 0.5,
                       kModCurvePower, false);
      }
      if (settings == scoop)
        player.plug->modManager->AssignMod(kMasterPitch, true, kModSrcEnv2, true, kModScaleAbsolute, 0, 0.4988, 0.5,
                                           0.5, kModCurvePower, false);
      if (everySample)
        ForceEverySample(player, {kOsc1PhaseShift, kOsc2Base + kOscPhaseShift});
      const std::vector<OrvoPlayer::Event> events = {{37, OrvoPlayer::NoteOn(60, 90)},
                                                     {1001, {0, 0xE0, 0, 0x60}},
                                                     {1203, OrvoPlayer::NoteOn(64, 40)},
                                                     {2999, OrvoPlayer::NoteOff(60)}};
      return player.Render(4096, events);
    };
    ExpectSameSamples(play(false), play(true),
                      std::to_string(settings.size()) + " settings, pitch by LFO " + std::to_string(pitchByLFO));
  }
}

// An LFO whose settings nothing modulates derives its depth, phase shift, shapes,
// noise and offset once per run; one whose depth alone an envelope moves derives the
// others once per run. Followed at every sample (a square with a pulse shape, a
// saturation and noise, on a pan and a volume), it must give what it gives when they
// are derived at every sample (forced by an envelope slot on the depth, or on the phase
// shift), also while a phase shift changed as notes sound fades in.
TEST(ControlRate, HeldLFOControlsSoundAsDerivedAtEverySample)
{
  for (const bool depthByEnvelope : {false, true})
  {
    auto play = [depthByEnvelope](bool everySample) {
      OrvoPlayer player(44100.0, 100);
      KeepEnvelopesPerSample(player);
      player.Set(kLFO1Enable, 1.0);
      player.Set(kLFO1Base + kLFOTempoSync, 0.0);
      player.Set(kLFO1Base + kLFOSpeed, 7.0);
      player.Set(kLFO1Type, 2.0); // square
      player.Set(kLFO1Base + kLFOShape1Type, kShapePWM);
      player.Set(kLFO1Base + kLFOShape1Amount, 0.4);
      player.Set(kLFO1Base + kLFOShape2Type, kShapeSatuB);
      player.Set(kLFO1Base + kLFOShape2Amount, 0.5);
      player.Set(kLFO1Noise, 0.3);
      player.Set(kLFO1Offset, 0.2);
      player.Set(kLFO1PhaseShift, 0.3);
      auto& mods = *player.plug->modManager;
      mods.AssignMod(kOsc1Pan, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.2, 0.8, 0.5, kModCurvePower, false);
      mods.AssignMod(kOsc1Vol, true, kModSrcLFO1, true, kModScaleRelative, 0, 0.3, 0.5, 0.5, kModCurvePower, false);
      if (depthByEnvelope)
        mods.AssignMod(kLFO1Vol, true, kModSrcEnv2, true, kModScaleAbsolute, 0, 0.2, 1.0, 0.5, kModCurvePower,
                       false);
      if (everySample)
        ForceEverySample(player, {depthByEnvelope ? kLFO1PhaseShift : kLFO1Vol});
      auto audio = player.Render(8192, kNotes);
      player.Set(kLFO1PhaseShift, -0.2);
      Append(audio, player.Render(4096, {}));
      return audio;
    };
    ExpectSameSamples(play(false), play(true), depthByEnvelope ? "depth by an envelope" : "held");
  }
}

// A voice whose controls all hold for the rest of a run renders that rest stage by
// stage: envelopes, LFOs, drifts and levels, then the racks, then the mixers. It must
// come out as rendered sample by sample (forced by an envelope slot on the master
// volume): two heard racks, one with a filter and a pan, the other with a sub and
// both filters in parallel; levels that Env1 takes to zero while Env2 keeps the voice
// going; notes ending inside runs; a wave switched and subs switched on while notes
// sound; and, in the second round, a slow LFO on one level, on a detune and on the
// master pitch (the racks' pitch ramps through the rest of the run) and a drift in
// "Mono" on the other level, which voices other than the first take from it; in the
// third, one rack that falls silent, which the rest then leaves out. In the rounds
// after, one rack modulates the other, which renders each sample with what the first
// sent onto its bus: FM1 into a noisy carrier; RM1 into a rack whose sub
// phase-modulates it, both pitches ramping; FM2 into a rack ring-modulated by its sub,
// both noisy (their noise drawn in turn at every sample); Osc2 in RM2, run first, into
// Osc1, whose sub frequency-modulates it; and into a rack without a sub, its phase
// shifted and folded, its output offset: FM1 from a panned Osc1 into shapes, a wide
// detune and a spread, RM2 with the pitches ramping into shapes, a wide detune and
// noise, and FM2 from Osc2 into a spread (the channels apart from the start) and noise.
TEST(ControlRate, VoicesHeldForARunSoundAsRenderedSampleBySample)
{
  const struct
  {
    int modulator, mode, subMode;
    double modulatorNoise, carrierNoise;
    bool ramps, shaped, spread;
  } modulated[] = {{0, kOscModeFM1, kOscModeVoice, 0.0, 0.15, false, false, false},
                   {0, kOscModeRM1, kOscModeFM1, 0.0, 0.0, true, false, false},
                   {0, kOscModeFM2, kOscModeRM1, 0.2, 0.1, false, false, false},
                   {1, kOscModeRM2, kOscModeFM2, 0.0, 0.0, false, false, false},
                   {0, kOscModeFM1, -1, 0.0, 0.0, false, true, true},
                   {0, kOscModeRM2, -1, 0.0, 0.1, true, true, false},
                   {1, kOscModeFM2, -1, 0.0, 0.1, false, false, true}};
  // "x1", and "x2", whose control step is twice as many samples.
  for (const int rate : {2, 3})
    for (const int round : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
    {
      const bool withSignals = round == 1;
      auto play = [&](bool everySample) {
        OrvoPlayer player(44100.0, 100);
        player.Set(kInternalSampleRate, rate);
        KeepEnvelopesPerSample(player);
        player.plug->mt.seed(7);
        // The start preset's Env1 drives both oscillators' levels.
        player.Set(kOsc1Type, kWaveSaw);
        player.Set(kOsc1Base + kOscPan, -0.4);
        player.Set(kFilter1Enable, 1.0);
        player.Set(kOsc1Base + kOscFilterAmount, 0.7);
        player.Set(kOsc2Enable, 1.0);
        player.Set(kOsc2Type, kWaveSquare);
        player.Set(kOsc2Base + kOscSubEnable, 1.0);
        player.Set(kOsc2SubVol, 0.6);
        player.Set(kFilter2Enable, 1.0);
        player.Set(kOsc2Base + kOscFilterAmount, 0.5);
        player.Set(kOsc2FilterRoute, kRouteParallel);
        auto& mods = *player.plug->modManager;
        mods.AssignMod(kOsc2SubVol, true, kModSrcEnv1, true, kModScaleAbsolute, 0, 0.0, 1.0, 0.5, kModCurvePower,
                       false);
        player.Set(kEnv1AttackTime, 4.0);
        player.Set(kEnv1DecayTime, 30.0);
        player.Set(kEnv1Sustain, 0.5);
        player.Set(kEnv1ReleaseTime, 15.0);
        player.Set(kEnv2ReleaseTime, 120.0);
        if (withSignals)
        {
          player.Set(kLFO1Enable, 1.0);
          player.Set(kLFO1Base + kLFOTempoSync, 0.0);
          player.Set(kLFO1Base + kLFOSpeed, 5.0);
          mods.AssignMod(kOsc2Vol, true, kModSrcLFO1, true, kModScaleRelative, 0, 0.3, 0.5, 0.5, kModCurvePower,
                         false);
          mods.AssignMod(kOsc1Base + kOscDetune, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.4, 0.6, 0.5,
                         kModCurvePower, false);
          mods.AssignMod(kMasterPitch, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.499, 0.501, 0.5, kModCurvePower,
                         false);
          // Refreshed at each step's start, and no more often at "x2" either.
          mods.AssignMod(kFilter1Freq, true, kModSrcLFO1, true, kModScaleRelative, 0, 0.4, 0.6, 0.5, kModCurvePower,
                         false);
          // Derived at every sample of the rest.
          mods.AssignMod(kMasterPan, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.3, 0.7, 0.5, kModCurvePower,
                         false);
          // Followed along their ramps at every sample of the rest.
          mods.AssignMod(kOsc1Base + kOscNoise, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.0, 0.3, 0.5,
                         kModCurvePower, false);
          mods.AssignMod(kOsc2Base + kOscOffset, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.4, 0.6, 0.5,
                         kModCurvePower, false);
          mods.AssignMod(kMasterVol, true, kModSrcEnv1, true, kModScaleRelative, 0, 0.6, 1.0, 0.5, kModCurvePower,
                         false);
          player.Set(kDrift1Enable, 1.0);
          player.Set(kDrift1Base + kDriftPolyMode, 1.0);
          mods.AssignMod(kOsc1Vol, true, kModSrcDrift1, true, kModScaleRelative, 0, 0.2, 0.5, 0.5, kModCurvePower,
                         false);
        }
        if (round == 2)
        {
          // Osc2 falls silent as Env2 holds a sustain of 0: the rest goes on with Osc1.
          mods.AssignMod(kOsc2Vol, true, kModSrcEnv2, true, kModScaleAbsolute, 0, 0.0, 1.0, 0.5, kModCurvePower,
                         false);
          player.Set(kEnv2DecayTime, 20.0);
          player.Set(kEnv2Sustain, 0.0);
        }
        if (round >= 3)
        {
          const auto& m = modulated[round - 3];
          const int modulator = m.modulator == 0 ? kOsc1Base : kOsc2Base;
          const int carrier = m.modulator == 0 ? kOsc2Base : kOsc1Base;
          player.Set(modulator + kOscVoiceMode, m.mode);
          player.Set(modulator + kOscNoise, m.modulatorNoise);
          player.Set(modulator + kOscPitch, 7.0);
          player.Set(carrier + kOscNoise, m.carrierNoise);
          if (m.subMode >= 0)
          {
            player.Set(carrier + kOscSubEnable, 1.0);
            player.Set(carrier + kOscSubVol, 0.6);
            player.Set(carrier + kOscSubVoiceMode, m.subMode);
          }
          else
          {
            player.Set(carrier + kOscSubEnable, 0.0);
            player.Set(carrier + kOscPhaseShift, 0.2);
            player.Set(carrier + kOscSymmetry, 1.0);
            player.Set(carrier + kOscOffset, 0.1);
          }
          if (m.shaped)
          {
            player.Set(carrier + kOscShape1Type, kShapePWM);
            player.Set(carrier + kOscShape1Amount, 0.3);
            player.Set(carrier + kOscShape2Type, kShapeSatuA);
            player.Set(carrier + kOscShape2Amount, 0.4);
            player.Set(carrier + kOscWideDetune, 0.7);
          }
          if (m.spread)
            player.Set(carrier + kOscWideStereo, 0.5);
          if (m.ramps)
          {
            player.Set(kLFO1Enable, 1.0);
            player.Set(kLFO1Base + kLFOTempoSync, 0.0);
            player.Set(kLFO1Base + kLFOSpeed, 4.0);
            mods.AssignMod(kOsc1Base + kOscDetune, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.3, 0.7, 0.5,
                           kModCurvePower, false);
            mods.AssignMod(kOsc2Base + kOscDetune, true, kModSrcLFO1, true, kModScaleAbsolute, 0, 0.45, 0.55, 0.5,
                           kModCurvePower, false);
          }
        }
        player.plug->heldRest = !everySample;
        auto audio = player.Render(6000, {{37, OrvoPlayer::NoteOn(60, 90)},
                                          {1203, OrvoPlayer::NoteOn(67, 40)},
                                          {2999, OrvoPlayer::NoteOff(60)},
                                          {4001, OrvoPlayer::NoteOff(67)},
                                          {5003, OrvoPlayer::NoteOn(48)}});
        // A sub switched on mid-note starts from the phase it kept while off.
        player.Set(kOsc1Type, kWaveSine);
        player.Set(kOsc1Base + kOscSubEnable, 1.0);
        player.Set(kOsc2Base + kOscSubEnable, 1.0);
        const auto after = player.Render(4000, {{2500, OrvoPlayer::NoteOff(48)}});
        Append(audio, after);
        return audio;
      };
      ExpectSameSamples(play(false), play(true),
                        "rate " + std::to_string(rate) + ", round " + std::to_string(round));
    }
}

// The controls and MIDI sources stand between their fades, so the levels they move
// ramp across a control step as those of held envelopes do. A controller that moves
// within a step must reach the levels at once, and they follow its fade sample by
// sample (a ramp taken before it would hold the old value to the step's end): the
// mod wheel on one rack's level and the expression pedal on the other's, moved on and
// off the steps' first samples while notes sound, against the levels followed at
// every sample.
TEST(ControlRate, LevelsThatControllersMoveSoundAsFollowedAtEverySample)
{
  auto play = [](bool everySample) {
    OrvoPlayer player(44100.0, 100);
    KeepEnvelopesPerSample(player);
    player.Set(kOsc2Enable, 1.0);
    player.Set(kOsc2Type, kWaveSquare);
    auto& mods = *player.plug->modManager;
    mods.AssignMod(kOsc1Vol, true, kModSrcModWheel, true, kModScaleRelative, 0, 0.2, 0.5, 0.5, kModCurvePower,
                   false);
    mods.AssignMod(kOsc2Vol, true, kModSrcExpression, true, kModScaleAbsolute, 0, 0.1, 0.9, 0.5, kModCurvePower,
                   false);
    if (everySample)
      ForceEverySample(player, {kOsc1Vol, kOsc2Vol});
    const auto cc = [](uint8_t controller, uint8_t value) { return iplug::IMidiMsg{0, 0xB0, controller, value}; };
    return player.Render(12000, {{37, OrvoPlayer::NoteOn(60)},
                                 {400, cc(1, 90)},
                                 {1203, OrvoPlayer::NoteOn(64)},
                                 {2501, cc(11, 30)},
                                 {2510, cc(1, 10)},
                                 {4800, cc(11, 120)},
                                 {8999, OrvoPlayer::NoteOff(60)},
                                 {9001, OrvoPlayer::NoteOff(64)}});
  };
  ExpectSameSamples(play(false), play(true), "controllers");
}

// Envelopes run ahead across the control steps where their curves are close to
// straight, and what they modulate ramps with them. Against the same patch with the
// envelopes run sample by sample: the start patch (Env1 on the levels, straight
// stages of a whole number of samples at 48 kHz, where a stage ending a sample late
// gives -55 dB) with notes on and off a step's first sample, and a drum (curved falls
// of Env1 on the level, Env2 on a filter's cutoff and on the depth of a fast square
// LFO on the level, which is followed at every sample), within what the tolerance
// allows. (A pitch that an envelope sweeps ramps in
// frequency between the steps' ends; the phase parts from the per-sample one, as with
// any pitch ramp, and the factory drums are compared by ear-level measures instead.)
TEST(ControlRate, EnvelopesRunAheadSoundAsRunSampleBySample)
{
  const struct
  {
    const char* name;
    void (*patch)(OrvoPlayer&);
    double maxDb;
  } cases[] = {{"start patch", [](OrvoPlayer&) {}, -90.0},
               {"drum",
                [](OrvoPlayer& player) {
                  player.Set(kEnv1DecayTime, 400.0);
                  player.Set(kEnv1DecayCurve, -0.5);
                  player.Set(kEnv1Sustain, 0.0);
                  player.Set(kEnv1ReleaseTime, 400.0);
                  player.Set(kEnv1ReleaseCurve, -0.5);
                  player.Set(kEnv2DecayTime, 150.0);
                  player.Set(kEnv2DecayCurve, 0.4);
                  player.Set(kEnv2Sustain, 0.0);
                  player.Set(kFilter1Enable, 1.0);
                  player.Set(kOsc1Base + kOscFilterAmount, 1.0);
                  player.Set(kLFO1Enable, 1.0);
                  player.Set(kLFO1Base + kLFOTempoSync, 0.0);
                  player.Set(kLFO1Base + kLFOSpeed, 95.0);
                  player.Set(kLFO1Type, 2.0); // square: followed at every sample
                  auto& mods = *player.plug->modManager;
                  mods.AssignMod(kFilter1Freq, true, kModSrcEnv2, true, kModScaleRelative, 0, 0.3, 0.7, 0.5,
                                 kModCurvePower, false);
                  mods.AssignMod(kOsc1Vol, true, kModSrcLFO1, true, kModScaleRelative, 0, 0.0, 0.8, 0.5,
                                 kModCurvePower, false);
                  mods.AssignMod(kLFO1Base + kLFOVol, true, kModSrcEnv2, true, kModScaleAbsolute, 0, 0.0, 1.0, 0.5,
                                 kModCurvePower, false);
                },
                -80.0}};
  for (const int rate : {2, 3}) // "x1", "x2"
    for (const auto& c : cases)
    {
      auto play = [&](bool runAhead) {
        OrvoPlayer player(48000.0, 512);
        player.Set(kInternalSampleRate, rate);
        if (!runAhead)
          KeepEnvelopesPerSample(player);
        c.patch(player);
        return player.Render(30000, {{96, OrvoPlayer::NoteOn(60)},
                                     {4800, OrvoPlayer::NoteOn(64)},
                                     {9605, OrvoPlayer::NoteOff(60)},
                                     {14403, OrvoPlayer::NoteOff(64)},
                                     {20000, OrvoPlayer::NoteOn(48)}});
      };
      const double db = DiffToSignalDb(play(false), play(true));
      EXPECT_LT(db, c.maxDb) << c.name << " at rate " << rate;
    }
}
