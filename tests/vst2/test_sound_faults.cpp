// Sound faults through the real plug-in: silence and cost after a note has ended,
// pitches at and above half the internal rate, and a change of the internal rate
// while notes sound.

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "OrvoParamIndex.h"
#include "VstHost.h"

using namespace orvo_index;

namespace {

constexpr const char* kRateChoices[] = {"1/4", "1/2", "x1", "x2", "x4"};

constexpr unsigned kFlushToZero = 1u << 15;
constexpr unsigned kDenormalsAreZero = 1u << 6;

/** Sets a parameter from its display text, as a host's generic editor does. */
void SetText(TestHost& host, int index, const char* text)
{
  ASSERT_EQ(host.Dispatch(effString2Parameter, index, 0, const_cast<char*>(text)), 1) << index << " = " << text;
}

bool AllZero(const std::vector<float>& x, size_t from = 0)
{
  return std::all_of(x.begin() + static_cast<std::ptrdiff_t>(from), x.end(), [](float s) { return s == 0.0f; });
}

/** The lower quartile of the times of `blocks` processReplacing calls of 512 samples:
 *  what a block costs, little moved by the calls that another process interrupts. */
double TypicalBlockSeconds(TestHost& host, int blocks)
{
  std::vector<double> times;
  for (int b = 0; b < blocks; ++b)
  {
    const auto begin = std::chrono::steady_clock::now();
    host.Render(512);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 4];
}

/** x low-passed at 5 kHz (at 44.1 kHz) by a Blackman-windowed sinc of 255 taps, which
 *  leaves anything from 7 kHz up more than 70 dB down. */
std::vector<double> LowPass5k(const std::vector<float>& x)
{
  constexpr int kHalf = 127;
  constexpr double kCutoff = 5000.0 / 44100.0;
  std::vector<double> taps;
  for (int i = -kHalf; i <= kHalf; ++i)
  {
    const double sinc = i == 0 ? 2.0 * kCutoff : std::sin(2.0 * std::numbers::pi * kCutoff * i) / (std::numbers::pi * i);
    const double phase = std::numbers::pi * (i + kHalf) / kHalf;
    taps.push_back(sinc * (0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase)));
  }
  std::vector<double> y(x.size(), 0.0);
  for (size_t n = taps.size(); n < x.size(); ++n)
    for (size_t k = 0; k < taps.size(); ++k)
      y[n] += taps[k] * x[n - k];
  return y;
}

} // namespace

// Every audio callback runs with denormals flushed (a decaying filter is then no slower
// than a silent one) and gives the host its own floating-point mode back.
TEST(SoundFaults, ProcessingFlushesDenormalsAndRestoresTheHostsMode)
{
  OrvoHost host;
  const unsigned saved = _mm_getcsr();
  for (unsigned mode : {saved & ~(kFlushToZero | kDenormalsAreZero), saved | kFlushToZero | kDenormalsAreZero})
  {
    _mm_setcsr(mode);
    host.SendMidi({{0x90, 60, 100, 0}});
    host.Render(2048);
    EXPECT_EQ(_mm_getcsr(), mode);
  }
  _mm_setcsr(saved);
}

// After the last note has ended, with the DC blocker on, the output comes back to exact
// zero at every host rate and every internal rate: the rate conversion and the blocker
// end their tails instead of trailing denormal numbers.
TEST(SoundFaults, OutputAfterANoteIsExactZeroAtEveryRate)
{
  for (float rate : {44100.f, 96000.f, 192000.f})
  {
    for (const char* choice : kRateChoices)
    {
      SCOPED_TRACE(::testing::Message() << rate << " Hz, " << choice);
      OrvoHost host(false);
      host.Start(rate, 512);
      SetText(host, kInternalRate, choice);
      SetText(host, kDCFilter, "on");
      SetText(host, kOsc1Type, "Saw");
      host.Render(1024);
      host.SendMidi({{0x90, 48, 100, 0}});
      EXPECT_GT(host.Render(static_cast<int>(rate / 5)).Peak(), 0.01);
      host.SendMidi({{0x80, 48, 0, 0}});
      host.Render(static_cast<int>(rate * 3.5f));
      const TestHost::Audio tail = host.Render(static_cast<int>(rate / 2));
      EXPECT_TRUE(AllZero(tail.left) && AllZero(tail.right));
    }
  }
}

// Silent blocks after a note cost what they cost before it. A ratio within one run, with
// room for a busy machine: denormal tails made them 3 to 9 times slower.
TEST(SoundFaults, IdleBlocksAfterANoteCostWhatTheyCostBefore)
{
  struct Case
  {
    float rate;
    const char* choice;
  };
  for (const Case c : {Case{44100.f, "x4"}, Case{44100.f, "x2"}, Case{96000.f, "x1"}})
  {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.choice);
    OrvoHost host(false);
    host.Start(c.rate, 512);
    SetText(host, kInternalRate, c.choice);
    host.Render(4096);
    const double before = TypicalBlockSeconds(host, 300);
    host.SendMidi({{0x90, 60, 100, 0}});
    host.Render(static_cast<int>(c.rate / 4));
    host.SendMidi({{0x80, 60, 0, 0}});
    host.Render(static_cast<int>(c.rate / 10));
    const double after = TypicalBlockSeconds(host, 300);
    EXPECT_LT(after, 2.5 * before + 5e-6) << before * 1e6 << " us before, " << after * 1e6 << " us after";
  }
}

// A tone at or above half the internal rate would fold back into the audible band at
// full level; it is silent instead, the main oscillator's and the sub's alike.
TEST(SoundFaults, PitchesAtOrAboveHalfTheInternalRateAreSilent)
{
  {
    OrvoHost host;
    SetText(host, kOsc1Pitch, "19"); // note 127 + 19 semitones: 37.6 kHz
    host.SendMidi({{0x90, 127, 100, 0}});
    EXPECT_EQ(host.Render(8192).Peak(), 0.0);
  }
  // A sub 80 semitones above note 60 (26.3 kHz) adds nothing to the main tone.
  TestHost::Audio withSub, withoutSub;
  for (bool sub : {true, false})
  {
    OrvoHost host;
    SetText(host, kOsc1SubEnable, sub ? "on" : "off");
    SetText(host, kOsc1SubPitch, "80");
    host.SendMidi({{0x90, 60, 100, 0}});
    (sub ? withSub : withoutSub) = host.Render(8192);
  }
  ASSERT_GT(withoutSub.Peak(), 0.01);
  for (size_t i = 0; i < withSub.left.size(); ++i)
    ASSERT_NEAR(withSub.left[i], withoutSub.left[i], 1e-6) << "sample " << i;
}

// A pitch sweep across half the internal rate fades the tone out over a few ms: nothing
// of the stop reaches the audible band below 5 kHz, and the tone stays silent above.
TEST(SoundFaults, ASweepAcrossHalfTheInternalRateFadesWithoutAClick)
{
  OrvoHost host(false);
  host.Start(44100.f, 64);
  host.SendMidi({{0x90, 100, 100, 0}}); // 2637 Hz sine
  const TestHost::Audio held = host.Render(4410);
  SetText(host, kOsc1Pitch, "40"); // glides over 24 ms to 26.4 kHz
  const TestHost::Audio sweep = host.Render(4410);
  const double level = held.Peak();
  ASSERT_GT(level, 0.05);

  std::vector<float> signal = held.left;
  signal.insert(signal.end(), sweep.left.begin(), sweep.left.end());
  const std::vector<double> low = LowPass5k(signal);
  // From 16 ms into the glide the tone is above 10 kHz; the low band holds only what
  // the tone's end spills.
  double spill = 0.0;
  for (size_t i = held.left.size() + 706; i < low.size(); ++i)
    spill = std::max(spill, std::fabs(low[i]));
  EXPECT_LT(spill, level * 0.003) << "a click of " << 20.0 * std::log10(spill / level) << " dB";
  EXPECT_TRUE(AllZero(sweep.left, 2646));
}

// Changing "InternalSampleRate" while a note sounds restarts the engine, which ends the
// voices: the output fades out first instead of being cut, and the next note plays.
TEST(SoundFaults, ChangingTheInternalRateWhilePlayingFadesOut)
{
  OrvoHost host(false);
  host.Start(44100.f, 64);
  host.SendMidi({{0x90, 57, 100, 0}});
  const TestHost::Audio held = host.Render(6615);
  double own = 0.0;
  for (size_t i = 2001; i < held.left.size(); ++i)
    own = std::max(own, static_cast<double>(std::fabs(held.left[i] - held.left[i - 1])));
  ASSERT_GT(held.Peak(), 0.05);

  SetText(host, kInternalRate, "x2");
  const TestHost::Audio after = host.Render(4410);
  double worst = std::fabs(after.left[0] - held.left.back());
  for (size_t i = 1; i < after.left.size(); ++i)
    worst = std::max(worst, static_cast<double>(std::fabs(after.left[i] - after.left[i - 1])));
  // As in the click test: a click is a jump of the order of the signal's level, far
  // above its own steps.
  EXPECT_LE(worst, own + 0.005);
  EXPECT_TRUE(AllZero(after.left, 441));

  host.SendMidi({{0x90, 57, 100, 0}});
  EXPECT_GT(host.Render(4410).Peak(), 0.05);
}
