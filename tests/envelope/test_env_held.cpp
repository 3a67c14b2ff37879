#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EnvFixture.h"

// A voice held in a settled sustain keeps its output and gives it again. Whatever that
// output comes from may change, and from that sample on the envelope must give what an
// envelope computing it anew gives: a second envelope, handed a copy of the voice,
// computes anew since the kept output is not its own.
TEST(EnvHeld, SettledSustainFollowsEverythingItsOutputComesFrom)
{
  struct Case
  {
    const char* what;
    std::function<void(EnvFixture&)> change;
  };
  const Case cases[] = {
    {"sustain", [](EnvFixture& f) { f.env.SetSustainLevel(0.2); }},
    {"depth", [](EnvFixture& f) { f.env.depth = 0.5; }},
    {"enable fade", [](EnvFixture& f) { f.ctx.enableFade[kEnableEnv1].lastOutput = 0.25; }},
    {"depth mixer fading in from elsewhere",
     [](EnvFixture& f) {
       CSmoothMixer& depth = f.voice->envDepth[0];
       depth.lastOutput = 0.3;
       depth.SetStart(24.0, f.ctx.internalSampleRate, 0.0);
     }},
    {"release", [](EnvFixture& f) { f.Start(kEnvRelease); }},
    {"modulation of the sustain switched on",
     [](EnvFixture& f) {
       CModManager& mods = *f.ctx.modManager;
       mods.AssignMod(kEnv1Sustain, true, kModSrcNote, true, kModScaleAbsolute, 0, 0.3, 0.8, 0.5,
                      kModCurvePower, false);
       mods.sourceValue[kModSrcNote] = 0.6;
       mods.UpdateUsingFlag();
     }},
  };

  for (const Case& c : cases)
  {
    // Away from 0.5, where the depth would not show.
    EnvFixture settled;
    settled.env.SetSustainLevel(0.8);
    settled.Start(kEnvAttack);
    while (settled.Stage() != kEnvSustain)
      settled.Step();
    for (int i = 0; i < 16; ++i) // the output held
      settled.Step();
    EnvFixture anew;
    anew.env.SetSustainLevel(0.8);
    *anew.voice = *settled.voice;
    EnvFixture unchanged;
    unchanged.env.SetSustainLevel(0.8);
    *unchanged.voice = *settled.voice;

    c.change(settled);
    c.change(anew);
    std::vector<double> got, want, before;
    for (int i = 0; i < 16; ++i)
    {
      got.push_back(settled.Step());
      want.push_back(anew.Step());
      before.push_back(unchanged.Step());
    }
    EXPECT_EQ(got, want) << c.what;
    EXPECT_NE(want, before) << c.what << " changes nothing";
  }
}
