// The audio callbacks: what they ask the host before every block, what they render,
// and how they read the host's time and process level.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "FrameworkPlugin.h"
#include "OrvoParamIndex.h"
#include "VstHost.h"

using namespace orvo_index;

namespace {


// This is the value expected with every audioMasterGetTime call: the validity bits the plug-in
// asks for.
constexpr VstInt32 kTimeFilter = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid |
                                 kVstTimeSigValid;

/** The share of the signal's energy above cutoffHz, from a Hann-windowed DFT. */
double HighBandShare(const std::vector<float>& signal, size_t start, size_t n, double sampleRate, double cutoffHz)
{
  // The twiddle table holds e^(-2πi·i/n) and is indexed by (k·i) mod n, so this direct O(n²) DFT
  // needs no other trigonometry. With n = 2048 at 44100 Hz the bins are about 21.5 Hz apart, and
  // an 8 kHz cutoff counts k ≥ 372 as high.
  std::vector<std::complex<double>> twiddle(n);
  for (size_t i = 0; i < n; ++i)
    twiddle[i] = std::polar(1.0, -2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = signal[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n)));
  double high = 0.0, total = 0.0;
  // DC (k = 0) and the mirrored upper half are left out; only bins 1 to n/2 - 1 add to the totals.
  for (size_t k = 1; k < n / 2; ++k)
  {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i)
      sum += x[i] * twiddle[(k * i) % n];
    const double energy = std::norm(sum);
    total += energy;
    if (static_cast<double>(k) * sampleRate / static_cast<double>(n) > cutoffHz)
      high += energy;
  }
  // A silent window gives 0 instead of dividing by zero.
  return total > 0.0 ? high / total : 0.0;
}

} // namespace

TEST(Vst2Process, ExactSilenceWithoutNotesAndSoundWithOne)
{
  OrvoHost host;
  // With no note sounding, the output must be exactly zero, not merely quiet.
  EXPECT_EQ(host.Render(8192).Peak(), 0.0);
  host.SendMidi({{0x90, 57, 100, 100}});
  EXPECT_GT(host.Render(8192).Peak(), 0.01);
}

TEST(Vst2Process, DoubleAndAccumulatingCallbacks)
{
  OrvoHost host;
  // The buffers are filled with 9.0 first so that the all-zero result shows they were overwritten.
  std::vector<double> left(512, 9.0), right(512, 9.0);
  double* doubles[2] = {left.data(), right.data()};
  host.Effect()->processDoubleReplacing(host.Effect(), nullptr, doubles, 512);
  for (double s : left)
    ASSERT_EQ(s, 0.0);

  // process() adds to what the host's buffers hold.
  std::vector<float> mixL(512, 0.25f), mixR(512, 0.25f);
  float* floats[2] = {mixL.data(), mixR.data()};
  // A silent engine adds nothing, so every sample must stay at 0.25.
  host.Effect()->process(host.Effect(), nullptr, floats, 512);
  for (float s : mixL)
    ASSERT_EQ(s, 0.25f);

  host.SendMidi({{0x90, 57, 100, 0}});
  host.Effect()->process(host.Effect(), nullptr, floats, 512);
  host.Effect()->processDoubleReplacing(host.Effect(), nullptr, doubles, 512);
  double peak = 0.0;
  for (size_t i = 0; i < 512; ++i)
    peak = std::max({peak, std::fabs(mixL[i] - 0.25), std::fabs(left[i])});
  EXPECT_GT(peak, 0.001);
}

TEST(Vst2Process, OddBuffersAndSizes)
{
  OrvoHost host;
  host.SendMidi({{0x90, 57, 100, 0}});
  AEffect* effect = host.Effect();
  float left[256];
  float* oneNull[2] = {left, nullptr};
  // Each call below has a null output array, a missing channel, or a zero or negative length. Each
  // one must return, and the held note must still render afterwards.
  effect->processReplacing(effect, nullptr, nullptr, 256);
  effect->processReplacing(effect, nullptr, oneNull, 256);
  effect->processReplacing(effect, nullptr, oneNull, 0);
  effect->processReplacing(effect, nullptr, oneNull, -256);
  effect->process(effect, nullptr, nullptr, 256);
  effect->processDoubleReplacing(effect, nullptr, nullptr, 256);
  EXPECT_GT(host.Render(512).Peak(), 0.0);
}

TEST(Vst2Process, HostIsAskedBeforeEveryBlock)
{
  OrvoHost host;
  host.ClearRecords();
  // The counts of 5 follow from 2560 samples arriving as five 512-sample blocks, with one query of
  // each kind per block.
  host.Render(5 * 512);
  EXPECT_EQ(host.Count(audioMasterWantMidi), 5);
  EXPECT_EQ(host.Count(audioMasterGetTime), 5);
  EXPECT_EQ(host.Count(audioMasterGetCurrentProcessLevel), 5);
  for (const HostCallRecord& call : host.Calls())
  {
    if (call.opcode == audioMasterGetTime)
    {
      EXPECT_EQ(call.value, kTimeFilter);
    }
  }
}

TEST(Vst2Process, TimeInfoFollowsTheValidityFlags)
{
  // Setting answer to false makes the host return no time info at all. The expected value is what
  // GetTimeInfo must then hold.
  struct Case
  {
    const char* what;
    bool answer;
    VstTimeInfo host;
    iplug::HostTimeInfo expected;
  };
  VstTimeInfo full{};
  full.samplePos = 44100.0;
  full.ppqPos = 2.5;
  full.tempo = 140.0;
  full.barStartPos = 2.0;
  full.cycleStartPos = 1.0;
  full.cycleEndPos = 5.0;
  full.timeSigNumerator = 7;
  full.timeSigDenominator = 8;
  full.flags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid |
               kVstTransportPlaying | kVstTransportCycleActive;
  iplug::HostTimeInfo fullExpected;
  fullExpected.samplePos = 44100.0;
  fullExpected.ppqPos = 2.5;
  fullExpected.tempo = 140.0;
  fullExpected.barStart = 2.0;
  fullExpected.cycleStart = 1.0;
  fullExpected.cycleEnd = 5.0;
  fullExpected.numerator = 7;
  fullExpected.denominator = 8;
  fullExpected.playing = true;
  fullExpected.looping = true;

  VstTimeInfo noFlags = full;
  noFlags.flags = 0;
  // The sample position needs no flag, so it is the only field kept when nothing else is marked
  // valid.
  iplug::HostTimeInfo onlySamplePos;
  onlySamplePos.samplePos = 44100.0;

  // Each flagged field here is out of range, so each is dropped. Clearing the transport bits makes
  // playing and looping false.
  VstTimeInfo outOfRange = full;
  outOfRange.ppqPos = -1.0;
  outOfRange.tempo = 0.0;
  outOfRange.barStartPos = -0.5;
  outOfRange.cycleStartPos = -1.0; // one bad end spoils the cycle
  outOfRange.timeSigNumerator = 0;
  outOfRange.flags &= ~(kVstTransportPlaying | kVstTransportCycleActive);

  // A NaN sample position is rejected too, so everything falls back to the defaults.
  VstTimeInfo notANumber = full;
  notANumber.samplePos = NAN;
  notANumber.ppqPos = NAN;
  notANumber.tempo = NAN;
  notANumber.barStartPos = NAN;
  notANumber.cycleEndPos = NAN;
  notANumber.timeSigDenominator = -8;
  notANumber.flags &= ~(kVstTransportPlaying | kVstTransportCycleActive);

  const Case cases[] = {
    {"host answers nothing", false, full, iplug::HostTimeInfo{}},
    {"everything valid", true, full, fullExpected},
    {"nothing marked valid", true, noFlags, onlySamplePos},
    {"values out of range", true, outOfRange, onlySamplePos},
    {"not a number", true, notANumber, iplug::HostTimeInfo{}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    FrameworkHost host;
    host.Start();
    host.answerTime = c.answer;
    host.timeInfo = c.host;
    host.Render(64);
    const iplug::HostTimeInfo& t = host.plug->GetTimeInfo();
    EXPECT_EQ(t.samplePos, c.expected.samplePos);
    EXPECT_EQ(t.ppqPos, c.expected.ppqPos);
    EXPECT_EQ(t.tempo, c.expected.tempo);
    EXPECT_EQ(t.barStart, c.expected.barStart);
    EXPECT_EQ(t.cycleStart, c.expected.cycleStart);
    EXPECT_EQ(t.cycleEnd, c.expected.cycleEnd);
    EXPECT_EQ(t.numerator, c.expected.numerator);
    EXPECT_EQ(t.denominator, c.expected.denominator);
    EXPECT_EQ(t.playing, c.expected.playing);
    EXPECT_EQ(t.looping, c.expected.looping);
    EXPECT_EQ(host.plug->GetTempo(), c.expected.tempo);
  }
}

TEST(Vst2Process, OfflineOnlyAtTheOfflineLevel)
{
  FrameworkHost host;
  host.Start();
  // Offline appears twice to show the flag comes back after other levels. An unknown value such as
  // -1 counts as not offline.
  const std::pair<VstIntPtr, bool> levels[] = {{kVstProcessLevelOffline, true},  {kVstProcessLevelRealtime, false},
                                               {kVstProcessLevelUnknown, false}, {kVstProcessLevelPrefetch, false},
                                               {kVstProcessLevelOffline, true},  {kVstProcessLevelUser, false},
                                               {-1, false}};
  for (const auto& [level, offline] : levels)
  {
    host.processLevel = level;
    host.Render(32);
    EXPECT_EQ(host.plug->GetRenderingOffline(), offline) << level;
  }
}

// Offline, the engine renders at "RenderingSampleRate" from the next reset on. The
// rates are told apart by what they can carry: a saw at 2 kHz keeps its upper
// harmonics at x4 and loses them at 1/4.
TEST(Vst2Process, OfflineRenderingTakesTheRenderingRateAtTheNextReset)
{
  OrvoHost host;
  host.Set(kInternalRate, 1.f);  // x4
  host.Set(kRenderingRate, 0.f); // 1/4
  host.Set(kOsc1Type, 1.f);      // saw
  auto play = [&host] {
    // Restart forces the reset at which the engine picks its rate.
    host.Restart(); // no voice left from before
    host.SendMidi({{0x90, 96, 100, 0}});
    const TestHost::Audio audio = host.Render(8192);
    // The 2048-sample window starts after the attack. Note 96 is about 2093 Hz, so its fourth
    // harmonic (about 8.4 kHz) is the first that falls above the cutoff.
    return HighBandShare(audio.left, 4096, 2048, 44100.0, 8000.0);
  };

  const double realtime = play();
  // A clear high band in realtime is needed for the ratios below to mean anything.
  ASSERT_GT(realtime, 0.05);

  host.processLevel = kVstProcessLevelOffline;
  const TestHost::Audio sameRate = host.Render(8192); // offline, the note held, no reset yet
  EXPECT_GT(HighBandShare(sameRate.left, 4096, 2048, 44100.0, 8000.0), realtime / 2);

  // The reset inside play switches to the rendering rate, so the high share drops below a tenth.
  const double offline = play();
  EXPECT_LT(offline, realtime / 10);

  // Back at realtime, the next reset restores the internal rate.
  host.processLevel = kVstProcessLevelRealtime;
  host.Render(512);
  EXPECT_GT(play(), realtime / 2);
}
