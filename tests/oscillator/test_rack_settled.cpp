#include <gtest/gtest.h>

#include <functional>

#include "OscFixture.h"

// A voice whose mixers have settled keeps what the rack derived from its settings and
// reuses it. Whatever those values come from may change without restarting a mixer
// (settings written directly, modulation switched on, a new note or master pitch), and
// from that sample on the rack must give what a rack deriving everything anew gives: a
// second rack, handed a copy of the voice, derives anew since the kept values are not
// its own.
TEST(OscRack, SettledVoiceFollowsEverythingItsControlsComeFrom)
{
  struct Case
  {
    const char* what;
    std::function<void(OscFixture&)> change;
    double pitchOffset = 0.0;
  };
  const Case cases[] = {
    {"Pan", [](OscFixture& f) { f.Set(kOsc1Pan, 1.0); }},
    {"Pitch and Detune",
     [](OscFixture& f) {
       f.Set(kOsc1Pitch, 7.0);
       f.Set(kOsc1Detune, -20.0);
     }},
    {"WideDetune", [](OscFixture& f) { f.Set(kOsc1WideDetune, 0.8); }},
    {"WideStereo", [](OscFixture& f) { f.Set(kOsc1WideStereo, -0.6); }},
    {"Offset", [](OscFixture& f) { f.Set(kOsc1Offset, 0.3); }},
    {"PhaseShift", [](OscFixture& f) { f.Set(kOsc1PhaseShift, 0.25); }},
    {"shape type", [](OscFixture& f) { f.Set(kOsc1Shape1Type, kShapeSatuB); }},
    {"SubPitch", [](OscFixture& f) { f.Set(kOsc1SubPitch, -5.0); }},
    {"SubOffset", [](OscFixture& f) { f.Set(kOsc1SubOffset, 0.4); }},
    {"SubDirect", [](OscFixture& f) { f.Set(kOsc1SubDirect, 1.0); }},
    {"sub falls silent", [](OscFixture& f) { f.ctx.enableFade[kEnableSub1].lastOutput = 0.0; }},
    {"note", [](OscFixture& f) { f.voice->note = 64; }},
    {"glide from another pitch",
     [](OscFixture& f) {
       CSmoothMixer& pitch = f.voice->oscPitch[0];
       pitch.lastOutput = 60.0;
       pitch.SetStart(24.0, f.ctx.internalSampleRate, 1.0);
     }},
    {"pan fading in from elsewhere",
     [](OscFixture& f) {
       CSmoothMixer& pan = f.voice->oscPan[0];
       pan.lastOutput = -0.5;
       pan.SetStart(24.0, f.ctx.internalSampleRate, 0.0);
     }},
    {"master pitch", [](OscFixture&) {}, 1.5},
    {"modulation of the pan switched on",
     [](OscFixture& f) {
       CModManager& mods = *f.ctx.modManager;
       mods.AssignMod(kOsc1Pan, true, kModSrcCtrl1, true, kModScaleAbsolute, 0, 0.2, 0.9, 0.5,
                      kModCurvePower, false);
       mods.sourceValue[kModSrcCtrl1] = 0.7;
       mods.UpdateUsingFlag();
     }},
  };

  for (const Case& c : cases)
  {
    auto setUp = [](OscFixture& f) {
      f.Set(kOsc1Type, kWaveSaw);
      f.Set(kOsc1Shape1Type, kShapePWM);
      f.Set(kOsc1Shape1Amount, 0.3);
      f.Set(kOsc1WideStereo, 0.2);
      f.EnableSub(kOscModeVoice);
    };
    OscFixture settled;
    setUp(settled);
    settled.Render(512); // every mixer idle, the derived values kept
    OscFixture anew;
    setUp(anew);
    *anew.voice = *settled.voice;
    OscFixture unchanged;
    setUp(unchanged);
    *unchanged.voice = *settled.voice;

    c.change(settled);
    c.change(anew);
    const SStereo got = settled.Render(16, c.pitchOffset);
    const SStereo want = anew.Render(16, c.pitchOffset);
    const SStereo before = unchanged.Render(16);
    EXPECT_EQ(got.left, want.left) << c.what;
    EXPECT_EQ(got.right, want.right) << c.what;
    EXPECT_TRUE(want.left != before.left || want.right != before.right) << c.what << " changes nothing";
  }
}
