#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "OscFixture.h"

namespace {

double SemitonesUp(double hz, double semitones)
{
  return hz * std::exp2(semitones / 12.0);
}

const SWaveSet& Sine()
{
  return WTBL()[kWaveSine];
}

} // namespace

TEST(OscRack, PitchControlsMoveTheMeasuredFrequency)
{
  struct Case
  {
    const char* what;
    std::function<void(OscFixture&)> setUp;
    double pitchOffset;
    double leftHz;
    double rightHz;
    double lowHz = 20.0; // where to look for the peak
  };
  const double a4 = 440.0;
  const Case cases[] = {
    {"defaults", [](OscFixture&) {}, 0.0, a4, a4},
    {"Pitch +12", [](OscFixture& f) { f.Set(kOsc1Pitch, 12.0); }, 0.0, 2 * a4, 2 * a4},
    {"Pitch -24.5", [](OscFixture& f) { f.Set(kOsc1Pitch, -24.5); }, 0.0, SemitonesUp(a4, -24.5),
     SemitonesUp(a4, -24.5)},
    {"Detune +50", [](OscFixture& f) { f.Set(kOsc1Detune, 50.0); }, 0.0, SemitonesUp(a4, 0.5),
     SemitonesUp(a4, 0.5)},
    {"master offset +1", [](OscFixture&) {}, 1.0, SemitonesUp(a4, 1.0), SemitonesUp(a4, 1.0)},
    {"master offset -0.37", [](OscFixture&) {}, -0.37, SemitonesUp(a4, -0.37),
     SemitonesUp(a4, -0.37)},
    {"WideDetune max, channels apart",
     [](OscFixture& f) {
       f.Set(kOsc1WideDetune, 1.0);
       f.Set(kOsc1WideStereo, 1.0);
     },
     0.0, SemitonesUp(a4, -0.25), SemitonesUp(a4, 0.25)},
    {"SubPitch +12",
     [](OscFixture& f) {
       f.EnableSub(kOscModeVoice);
       f.Set(kOsc1SubPitch, 12.0);
     },
     0.0, 2 * a4, 2 * a4, 600.0},
    {"SubPitch -7 SubDetune -30 against a main two octaves up",
     [](OscFixture& f) {
       f.Set(kOsc1Pitch, 24.0);
       f.EnableSub(kOscModeVoice);
       f.Set(kOsc1SubPitch, -31.0);
       f.Set(kOsc1SubDetune, -30.0);
     },
     0.0, SemitonesUp(a4, -7.3), SemitonesUp(a4, -7.3)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    OscFixture f;
    c.setUp(f);
    const SStereo out = f.Render(32768, c.pitchOffset);
    EXPECT_NEAR(Cents(PeakFrequency(out.left, 44100.0, c.lowHz, 1500.0), c.leftHz), 0.0, 0.2);
    EXPECT_NEAR(Cents(PeakFrequency(out.right, 44100.0, c.lowHz, 1500.0), c.rightHz), 0.0, 0.2);
  }
}

TEST(OscRack, BandLimitedSawAndSquareAliasBelowBound)
{
  // Worst case, over fundamentals from 50 Hz to 12 kHz, of the strongest component that
  // is not a harmonic, relative to the fundamental. The level chosen for a note keeps
  // harmonics up to about half the rate at half amplitude, so the first harmonic past
  // it folds back strongly when the note has only a few harmonics.
  struct Rate
  {
    double hz;
    double boundDb;
  };
  const Rate rates[] = {{44100.0, -9.0}, {48000.0, -16.0}};
  constexpr int kN = 8192;
  for (const Rate& rate : rates)
  {
    OscFixture f;
    f.ctx.internalSampleRate = rate.hz;
    f.rack.MakeFreq2tblIdx();
    f.voice->note = 0;
    double worst = -400.0;
    for (const int set : {kWaveSaw, kWaveSquare})
    {
      f.Set(kOsc1Type, set);
      double worstOfSet = -400.0;
      double worstHz = 0.0;
      constexpr int kSteps = 33;
      for (int step = 0; step <= kSteps; ++step)
      {
        const double pitch = 31.35 + step * (126.24 - 31.35) / kSteps; // 50 Hz to 12 kHz
        const double hz = f.rack.Note2Freq(pitch);
        const std::vector<double> mag = Spectrum(f.Render(kN, pitch).left);
        const double binHz = rate.hz / kN;
        auto isHarmonic = [&](size_t bin) {
          const double h = std::round(bin * binHz / hz);
          return std::fabs(bin - h * hz / binHz) <= 6.0;
        };
        const size_t fundamentalBin = static_cast<size_t>(std::round(hz / binHz));
        double fundamental = 0.0;
        for (size_t i = fundamentalBin - 3; i <= fundamentalBin + 3; ++i)
          fundamental = std::max(fundamental, mag[i]);
        double alias = 0.0;
        for (size_t i = 0; i < mag.size(); ++i)
          if (!isHarmonic(i))
            alias = std::max(alias, mag[i]);
        const double db = 20.0 * std::log10(alias / fundamental);
        if (db > worstOfSet)
        {
          worstOfSet = db;
          worstHz = hz;
        }
      }
      std::printf("worst alias at %.0f Hz, %s: %.1f dB at %.0f Hz\n", rate.hz,
                  set == kWaveSaw ? "saw" : "square", worstOfSet, worstHz);
      worst = std::max(worst, worstOfSet);
    }
    EXPECT_LT(worst, rate.boundDb) << rate.hz;
  }
}

TEST(OscRack, LevelTablePicksAndCrossfadesLevels)
{
  struct Case
  {
    double rate;
    double hz;
    int level;
    double weight;
  };
  const Case cases[] = {
    {44100.0, 5.0, 0, 1.0}, // e >= 1: full bandwidth
    // In the first band of a decade the richer level, with twice the harmonics,
    // blends in only from a quarter of the way up: its share is (h - 25) / 75.
    {44100.0, 100.0, 9, 1.0}, // e = 0.1077
    {44100.0, 1000.0, 18, 1.0}, // e = 0.01077
    {44100.0, 694.0, 18, 0.6}, // e = 0.01551
    {48000.0, 200.0, 14, 0.15}, // e = 0.0586
    {44100.0, 15000.0, 27, 1.0}, // e < 0.001
    {48000.0, 9000.0, 27, 0.94}, // e = 0.0013
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << c.hz << " Hz at " << c.rate);
    OscFixture f;
    f.ctx.internalSampleRate = c.rate;
    f.rack.MakeFreq2tblIdx();
    const SWaveSet& saw = WTBL()[kWaveSaw];
    for (const double x : {0.01, 0.3, 0.77})
    {
      double expected = ReadWaveTable(saw.level[c.level], x);
      if (c.weight < 1.0)
        expected = c.weight * expected + (1.0 - c.weight) * ReadWaveTable(saw.level[c.level - 1], x);
      EXPECT_NEAR(f.rack.ReadBandLimited(saw, x, c.hz + 0.5), expected, 1e-12);
    }
  }
}

TEST(OscRack, SkippedRackIsSilentAndKeepsItsPhases)
{
  struct Case
  {
    const char* what;
    std::function<void(OscFixture&)> setUp;
  };
  const Case cases[] = {
    {"Vol. 0", [](OscFixture& f) { f.Set(kOsc1Vol, 0.0); }},
    {"switched off", [](OscFixture& f) { f.ctx.enableFade[kEnableOsc1].lastOutput = 0.0; }},
    {"RM2 switched off",
     [](OscFixture& f) {
       f.Set(kOsc1VoiceMode, kOscModeRM2);
       f.ctx.enableFade[kEnableOsc1].lastOutput = 0.0;
     }},
    {"note 127 with Pitch +127",
     [](OscFixture& f) {
       f.voice->note = 127;
       f.Set(kOsc1Pitch, 127.0);
     }},
    {"pitch below the table",
     [](OscFixture& f) {
       f.voice->note = 10;
       f.Set(kOsc1Pitch, -127.0);
     }},
    {"right channel above the table",
     [](OscFixture& f) {
       f.voice->note = 127;
       f.Set(kOsc1Pitch, 34.2);
       f.Set(kOsc1WideDetune, 1.0);
     }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    OscFixture f;
    f.EnableSub(kOscModeVoice);
    c.setUp(f);
    const double start[4] = {0.3, 0.4, 1.7, -0.2}; // not yet wrapped
    std::copy(start, start + 4, f.voice->oscPhase[0]);
    for (int i = 0; i < 100; ++i)
    {
      SOscBus bus;
      f.rack.Process(f.voice.get(), 0.0, bus);
      EXPECT_EQ(bus.output[0], 0.0);
      EXPECT_EQ(bus.output[1], 0.0);
      EXPECT_EQ(bus.ringAmount, 0.0);
      EXPECT_EQ(bus.fmFreq[0], 1.0);
    }
    EXPECT_TRUE(std::equal(start, start + 4, f.voice->oscPhase[0]));
  }
}

TEST(OscRack, RM2RackRunsAtVolumeZero)
{
  OscFixture f;
  f.Set(kOsc1VoiceMode, kOscModeRM2);
  f.Set(kOsc1Vol, 0.0);
  f.voice->oscPhase[0][0] = f.voice->oscPhase[0][1] = 0.1;
  SOscBus bus;
  bus.ringSignal[0] = 0.25;
  f.rack.Process(f.voice.get(), 0.0, bus);
  EXPECT_EQ(bus.ringAmount, 1.0); // silences the racks it modulates
  EXPECT_EQ(bus.ringSignal[0], 0.25);
  EXPECT_DOUBLE_EQ(f.voice->oscPhase[0][0], 0.1 + 440.0 / 44100.0);
}

TEST(OscRack, SubOutOfRangeSilencesOnlyTheSub)
{
  OscFixture withSub;
  withSub.voice->note = 100;
  withSub.EnableSub(kOscModeVoice);
  withSub.Set(kOsc1SubPitch, 127.0);
  OscFixture without;
  without.voice->note = 100;
  const SStereo a = withSub.Render(256);
  const SStereo b = without.Render(256);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(withSub.voice->oscPhase[0][2], 0.0);
  EXPECT_NE(withSub.voice->oscPhase[0][0], 0.0);
}

TEST(OscRack, ModulatorsPublishOnTheBus)
{
  // Vol. 0.5, a sine at note 69 read at full bandwidth from phase 0.1.
  const double s = COscRack::ReadFull(Sine(), 0.1);
  const double k = (127.0 - 69.0) / 127.0;
  struct Case
  {
    int mode;
    double fmPhase;
    double fmFreq;
    double ringSignal;
    double ringAmount;
  };
  const Case cases[] = {
    {kOscModeFM1, 0.5 * s * k * 8.0, 3.0, 0.0, 0.0},
    {kOscModeFM2, 0.0, 3.0 + 0.5 * s * k * 64.0, 0.0, 0.0},
    {kOscModeRM1, 0.0, 3.0, s, 0.5},
    {kOscModeRM2, 0.0, 3.0, 0.5 * s, 1.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mode);
    OscFixture f;
    f.Set(kOsc1VoiceMode, c.mode);
    std::fill(f.voice->oscPhase[0], f.voice->oscPhase[0] + 4, 0.1);
    SOscBus bus;
    bus.fmFreq[0] = bus.fmFreq[1] = 3.0; // an FM2 source before this rack
    f.rack.Process(f.voice.get(), 0.0, bus);
    for (int ch = 0; ch < 2; ++ch)
    {
      EXPECT_NEAR(bus.fmPhase[ch], c.fmPhase, 1e-12);
      EXPECT_NEAR(bus.fmFreq[ch], c.fmFreq, 1e-12);
      EXPECT_NEAR(bus.ringSignal[ch], c.ringSignal, 1e-12);
      EXPECT_EQ(bus.output[ch], 0.0);
    }
    EXPECT_EQ(bus.ringAmount, c.ringAmount);
    // A modulator keeps its own pitch, whatever FM2 is on the bus.
    const double expectedPhase = c.mode == kOscModeFM1 || c.mode == kOscModeFM2 ? 0.1 + 440.0 / 44100.0
                                                                                : 0.1 + 3.0 * 440.0 / 44100.0;
    EXPECT_DOUBLE_EQ(f.voice->oscPhase[0][0], expectedPhase);
  }

  // FM1 on a voice at pitch 127 modulates nothing.
  OscFixture f;
  f.Set(kOsc1VoiceMode, kOscModeFM1);
  f.voice->note = 127;
  f.voice->oscPhase[0][0] = f.voice->oscPhase[0][1] = 0.1;
  SOscBus bus;
  f.rack.Process(f.voice.get(), 0.0, bus);
  EXPECT_EQ(bus.fmPhase[0], 0.0);
}

TEST(OscRack, VoiceRackReceivesTheBus)
{
  OscFixture f;
  std::fill(f.voice->oscPhase[0], f.voice->oscPhase[0] + 4, 0.1);
  SOscBus bus;
  bus.fmPhase[0] = bus.fmPhase[1] = 0.25;
  bus.fmFreq[0] = bus.fmFreq[1] = 2.0;
  bus.ringSignal[0] = bus.ringSignal[1] = 0.5;
  bus.ringAmount = 0.4;
  f.rack.Process(f.voice.get(), 0.0, bus);
  const double s = f.rack.ReadBandLimited(Sine(), 0.35, 440.0);
  EXPECT_NEAR(bus.output[0], 0.5 * s * (0.6 + 0.4 * 0.5), 1e-12);
  EXPECT_DOUBLE_EQ(f.voice->oscPhase[0][0], 0.1 + 2.0 * 440.0 / 44100.0);
}

TEST(OscRack, SubModesCombineWithTheMain)
{
  // Main and sub: sines at the same pitch from phase 0.1, Vol. 0.5.
  const double s = COscRack::ReadFull(Sine(), 0.1);
  const double k = (127.0 - 69.0) / 127.0;
  const double inc = 440.0 / 44100.0;
  struct Case
  {
    int mode;
    double subVol;
    double output;
    double mainPhase;
  };
  const Case cases[] = {
    {kOscModeVoice, 1.0, 0.5 * (s + s), 0.1 + inc},
    {kOscModeRM2, 1.0, 0.5 * s * s, 0.1 + inc},
    {kOscModeRM1, 0.5, 0.5 * (0.5 * s + 0.5 * s * s), 0.1 + inc},
    {kOscModeFM1, 1.0, 0.5 * COscRack::ReadFull(Sine(), COsc::WrapPhase(0.1 + s * k * 8.0)), 0.1 + inc},
    {kOscModeFM2, 1.0, 0.5 * s, 0.1 + inc * (1.0 + s * k * 64.0)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mode);
    OscFixture f;
    f.EnableSub(c.mode);
    f.Set(kOsc1SubVol, c.subVol);
    std::fill(f.voice->oscPhase[0], f.voice->oscPhase[0] + 4, 0.1);
    SOscBus bus;
    f.rack.Process(f.voice.get(), 0.0, bus);
    EXPECT_NEAR(bus.output[0], c.output, 1e-12);
    EXPECT_NEAR(bus.output[1], c.output, 1e-12);
    EXPECT_DOUBLE_EQ(f.voice->oscPhase[0][0], c.mainPhase);
    EXPECT_DOUBLE_EQ(f.voice->oscPhase[0][2], 0.1 + inc);
  }

  // A sub in FM1 ring-modulated differently per channel by the bus moves the main's
  // channels apart, though their phases agree.
  OscFixture f;
  f.EnableSub(kOscModeFM1);
  std::fill(f.voice->oscPhase[0], f.voice->oscPhase[0] + 4, 0.1);
  SOscBus bus;
  bus.ringAmount = 1.0;
  bus.ringSignal[0] = 1.0;
  bus.ringSignal[1] = 0.5;
  f.rack.Process(f.voice.get(), 0.0, bus);
  double main[2];
  for (int ch = 0; ch < 2; ++ch)
    main[ch] = COscRack::ReadFull(Sine(), COsc::WrapPhase(0.1 + bus.ringSignal[ch] * s * k * 8.0));
  // Without a spread the channels are then mixed to their average before the ring.
  for (int ch = 0; ch < 2; ++ch)
    EXPECT_NEAR(bus.output[ch], 0.5 * bus.ringSignal[ch] * (main[0] + main[1]) / 2.0, 1e-12) << ch;
}

TEST(OscRack, FilterRoutes)
{
  // Filter 1 doubles and filter 2 triples; the rack gives 0.5 x the sine at phase 0.1.
  struct Case
  {
    int route;
    double amount;
    double enable1;
    double enable2;
    double gain;
  };
  const Case cases[] = {
    {kRouteFilter1, 1.0, 1.0, 1.0, 2.0},
    {kRouteFilter2, 1.0, 1.0, 1.0, 3.0},
    {kRoute1To2, 1.0, 1.0, 1.0, 6.0},
    {kRoute2To1, 1.0, 1.0, 1.0, 6.0},
    {kRouteParallel, 1.0, 1.0, 1.0, 2.5},
    {kRouteFilter1, 0.5, 1.0, 1.0, 1.5},
    {kRoute1To2, 1.0, 1.0, 0.0, 2.0},
    {kRouteParallel, 1.0, 1.0, 0.0, 2.0},
    {kRouteParallel, 1.0, 0.5, 0.5, (0.5 * 1.5 + 0.5 * 2.0) / 1.0},
    // Both filters faded out: nothing to weigh, the unfiltered sum passes.
    {kRouteParallel, 1.0, 0.0, 0.0, 1.0},
    {kRoute1To2, 0.0, 1.0, 1.0, 1.0},
  };
  const double dry = 0.5 * COscRack::ReadFull(Sine(), 0.1);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "route " << c.route << " amount " << c.amount << " enables "
                                      << c.enable1 << ", " << c.enable2);
    OscFixture f;
    f.Set(kOsc1FilterRoute, c.route);
    f.Set(kOsc1FilterAmount, c.amount);
    f.ctx.enableFade[kEnableFilter1].lastOutput = c.enable1;
    f.ctx.enableFade[kEnableFilter2].lastOutput = c.enable2;
    f.voice->filter[0].b0 = 2.0;
    f.voice->filter[1].b0 = 3.0;
    std::fill(f.voice->oscPhase[0], f.voice->oscPhase[0] + 4, 0.1);
    SOscBus bus;
    f.rack.Process(f.voice.get(), 0.0, bus);
    EXPECT_NEAR(bus.output[0], c.gain * dry, 1e-12);
    EXPECT_NEAR(bus.output[1], c.gain * dry, 1e-12);
  }

  // Cascade stages run in series, each with its own memory; without a send the
  // memories are not touched.
  OscFixture f;
  f.Set(kOsc1FilterAmount, 1.0);
  f.ctx.enableFade[kEnableFilter1].lastOutput = 1.0;
  f.voice->filter[0].b0 = 2.0;
  f.voice->filter[0].cascade = 2;
  std::fill(f.voice->oscPhase[0], f.voice->oscPhase[0] + 4, 0.1);
  SOscBus bus;
  f.rack.Process(f.voice.get(), 0.0, bus);
  EXPECT_NEAR(bus.output[0], 8.0 * dry, 1e-12);
  EXPECT_EQ(f.voice->filterBuf[0][0][0][2].x1, 4.0 * dry / 0.5);
  EXPECT_EQ(f.voice->filterBuf[0][0][0][3].x1, 0.0);
  EXPECT_EQ(f.voice->filterBuf[0][1][0][0].x1, 0.0);
}

// While the channels run equal the filter runs once for both; when a stereo spread
// parts them, each must go on from the memories both had: spread one way and the
// other, the channels come out mirrored.
TEST(OscRack, ChannelsThatPartAfterRunningEqualGoOnFromTheSameFilterMemories)
{
  auto render = [](double wideStereo) {
    OscFixture f;
    f.Set(kOsc1Type, kWaveSaw);
    f.Set(kOsc1FilterAmount, 1.0);
    f.ctx.enableFade[kEnableFilter1].lastOutput = 1.0;
    f.voice->filter[0].CalcCoef(800.0, 44100.0);
    f.voice->filter[0].cascade = 2;
    for (int i = 0; i < 64; ++i)
    {
      SOscBus bus;
      f.rack.Process(f.voice.get(), 0.0, bus);
    }
    f.Set(kOsc1WideStereo, wideStereo);
    std::vector<std::array<double, 2>> out;
    for (int i = 0; i < 32; ++i)
    {
      SOscBus bus;
      f.rack.Process(f.voice.get(), 0.0, bus);
      out.push_back({bus.output[0], bus.output[1]});
    }
    return out;
  };
  const auto one = render(0.6);
  const auto other = render(-0.6);
  for (size_t i = 0; i < one.size(); ++i)
  {
    EXPECT_NE(one[i][0], one[i][1]) << i;
    EXPECT_EQ(one[i][1], other[i][0]) << i;
    EXPECT_EQ(one[i][0], other[i][1]) << i;
  }
}

TEST(OscRack, MiddleWideStereoGivesEqualChannels)
{
  for (const double wideDetune : {0.0, 0.6})
  {
    OscFixture f;
    f.Set(kOsc1Type, kWaveSaw);
    f.Set(kOsc1Noise, 0.3);
    f.Set(kOsc1Shape1Type, kShapeSatuB);
    f.Set(kOsc1Shape1Amount, 0.5);
    f.Set(kOsc1WideDetune, wideDetune);
    f.EnableSub(kOscModeVoice);
    f.Set(kOsc1SubPitch, -12.0);
    f.Set(kOsc1FilterAmount, 1.0);
    f.ctx.enableFade[kEnableFilter1].lastOutput = 1.0;
    f.voice->filter[0] = {};
    f.voice->filter[0].b1 = 0.5;
    f.voice->filter[0].a1 = -0.3;
    const SStereo out = f.Render(2000);
    EXPECT_EQ(out.left, out.right) << wideDetune;
    EXPECT_NE(out.left[100], 0.0);
  }
  // A spread keeps them apart.
  OscFixture f;
  f.Set(kOsc1WideStereo, 0.5);
  const SStereo out = f.Render(100);
  EXPECT_NE(out.left[50], out.right[50]);
}

TEST(OscRack, PanAndOffsets)
{
  OscFixture f;
  f.Set(kOsc1Pan, 1.0);
  f.Set(kOsc1Offset, 0.5);
  f.EnableSub(kOscModeVoice);
  f.Set(kOsc1SubType, kWaveSaw);
  f.Set(kOsc1SubDirect, 1.0);
  f.Set(kOsc1SubOffset, -0.25);
  f.Set(kOsc1Shape1Type, kShapeBit); // ignored by the direct sub
  f.Set(kOsc1Shape1Amount, 1.0);
  std::fill(f.voice->oscPhase[0], f.voice->oscPhase[0] + 4, 0.3);
  SOscBus bus;
  f.rack.Process(f.voice.get(), 0.0, bus);
  // The main at the Bit-quantised phase 0.25, the direct sub at 0.3, each with the
  // offset, the sub also with its own; a hard right pan doubles the right side.
  const double main = COscRack::ReadFull(Sine(), 0.25) + 0.5;
  const double sub = f.rack.ReadBandLimited(WTBL()[kWaveSaw], 0.3, 440.0) + 0.5 - 0.25;
  EXPECT_EQ(bus.output[0], 0.0);
  EXPECT_NEAR(bus.output[1], 0.5 * 2.0 * (main + sub), 1e-12);
}

TEST(OscRack, PlotsAreRepeatable)
{
  OscFixture f;
  f.Set(kOsc1Type, kWaveSquare);
  f.Set(kOsc1Noise, 0.4);
  f.Set(kOsc1Shape1Type, kShapePWM);
  f.Set(kOsc1Shape1Amount, 0.4);
  f.Set(kOsc1SubType, kWaveTriangle);
  f.Set(kOsc1SubOffset, 0.3);
  auto plot = [&] {
    f.rack.ProcessPlotData();
    f.rack.ProcessPlotDataSub();
    std::vector<double> both(std::begin(f.rack.plotData), std::end(f.rack.plotData));
    both.insert(both.end(), std::begin(f.rack.subPlotData), std::end(f.rack.subPlotData));
    return both;
  };
  const std::vector<double> first = plot();
  f.rack.NoiseGenerator().discard(3);
  EXPECT_EQ(plot(), first);

  // A direct sub plots its plain wave plus both offsets.
  f.Set(kOsc1SubDirect, 1.0);
  f.Set(kOsc1Offset, -0.5);
  f.rack.ProcessPlotDataSub();
  for (const int j : {0, 40, 127})
    EXPECT_NEAR(f.rack.subPlotData[j],
                ReadWaveTable(WTBL()[kWaveTriangle].level[0], COsc::WrapPhase(j / 127.0)) + 0.3 - 0.5, 1e-12);
}

// A shape amount is made for a shape type. Held for the rest of a run, it must go on
// being applied with the type it was made for when the type changes meanwhile (as
// another thread may change it), not with the new one, which can take it out of its
// range: a Bend of amount 1 applied as a Satu-B. divides by zero.
TEST(OscRack, HeldShapeAmountsKeepTheirTypeWithinARun)
{
  OscFixture f;
  f.Set(kOsc1Type, kWaveSaw);
  f.Set(kOsc1Shape1Type, kShapeBend);
  f.Set(kOsc1Shape1Amount, 1e-6); // a Bend of amount 1 exactly
  f.Set(kOsc1Noise, 0.2);          // read sample by sample, not ahead
  f.ctx.runSerial = 1;
  f.ctx.runEnd = 1 + kControlStep;
  for (int j = 0; j < kControlStep; ++j)
  {
    f.ctx.renderSerial = 1 + j;
    f.ctx.controlSamplesLeft = kControlStep - j;
    if (j == 2)
      f.rack.shapeType[0] = kShapeSatuB;
    SOscBus bus;
    f.rack.Process(f.voice.get(), 0.0, bus);
    ASSERT_TRUE(std::isfinite(bus.output[0]) && std::isfinite(bus.output[1])) << "sample " << j;
  }
}
