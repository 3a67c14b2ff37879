/*
 * Tests how envelope 2 responds to modulation slots driven by the note source: a modulated sustain
 * sets the held level and the plotted sustain, a modulated attack time sets the stage length,
 * stacked relative slots cannot push levels past 1, and a slot on envelope 1 leaves envelope 2
 * alone. The fixture assigns each slot to envelope 2's counterpart, sets the source value
 * directly, then plays the voice from attack into sustain before reading outputs.
 */
#include <gtest/gtest.h>

#include "CModManager.h"
#include "EnvFixture.h"

namespace {

/** Envelope 2 with a helper that puts a note-driven slot on one of its parameters. */
struct EnvModFixture : EnvFixture
{
  EnvModFixture()
  : EnvFixture(1)
  {
  }

  void Modulate(int env1Param, EModScaleMode mode, double amountL, double amountR)
  {
    // Adding kEnvStride moves the Env1 parameter to envelope 2's counterpart.
    CModManager& mod = *ctx.modManager;
    mod.AssignMod(env1Param + kEnvStride, true, kModSrcNote, true, mode, 0, amountL, amountR,
                  0.5, kModCurvePower, false);
    // Each test here calls this after assigning before any sample is read.
    mod.UpdateUsingFlag();
  }

  void SetNoteSource(double value) { ctx.modManager->sourceValue[kModSrcNote] = value; }

  void PlayToSustain()
  {
    Start(kEnvAttack);
    // The first run covers the attack and the second the decay; each ends with the sample that
    // leaves its stage.
    RunStage();
    RunStage();
    ASSERT_EQ(Stage(), kEnvSustain);
  }
};

TEST(EnvMod, SustainFollowsItsModulationAndThePlotShowsIt)
{
  EnvModFixture f;
  f.Modulate(kEnv1Sustain, kModScaleAbsolute, 0.5, 1.0);
  f.SetNoteSource(0.4);
  f.PlayToSustain();
  // With the source at 0.4 the sustain reads 0.9, and dropping the source to 0 gives 0.5 on the
  // very next sample.
  EXPECT_NEAR(f.Step(), 0.9, 1e-12);
  EXPECT_NEAR(f.env.plotSustain, 0.9, 1e-12);
  f.SetNoteSource(0.0);
  EXPECT_NEAR(f.Step(), 0.5, 1e-12);
}

TEST(EnvMod, AnotherEnvelopesModulationLeavesItAlone)
{
  EnvModFixture f;
  // No stride is added, so this slot targets envelope 1 and envelope 2 keeps the fixture's sustain
  // of 0.5.
  f.ctx.modManager->AssignMod(kEnv1Sustain, true, kModSrcNote, true, kModScaleAbsolute, 0, 0.5,
                              1.0, 0.5, kModCurvePower, false);
  f.ctx.modManager->UpdateUsingFlag();
  f.SetNoteSource(1.0);
  f.PlayToSustain();
  EXPECT_DOUBLE_EQ(f.Step(), 0.5);
}

TEST(EnvMod, ModulatedTimeSetsTheStageLength)
{
  EnvModFixture f;
  f.Modulate(kEnv1AttackTime, kModScaleAbsolute, 0.0, 0.5);
  f.SetNoteSource(0.0); // pulls the time down to its minimum, 0.01 ms
  f.Start(kEnvAttack);
  // At the minimum time the attack completes in one sample, reaching the top and moving to decay.
  EXPECT_EQ(f.Step(), 1.0);
  EXPECT_EQ(f.Stage(), kEnvDecay);
  f.env.ProcessPlotData();
  // Point 128 of the plot holds the attack time in ms.
  EXPECT_NEAR(f.env.plotData[128], 0.01, 1e-12);
}

// Two relative slots can lift a level past the top; the envelope still stays in 0..1.
TEST(EnvMod, LevelsPushedPastTheTopAreClamped)
{
  EnvModFixture f;
  f.env.SetSustainLevel(0.8);
  f.EnvParam(kEnv1Sustain).Set(0.8);
  f.env.depth = 0.8;
  f.EnvParam(kEnv1Vol).Set(0.8);
  // Two passes assign two relative slots to each of sustain and depth.
  for (int i = 0; i < 2; ++i)
  {
    f.Modulate(kEnv1Sustain, kModScaleRelative, 0.5, 1.0);
    f.Modulate(kEnv1Vol, kModScaleRelative, 0.5, 1.0);
  }
  f.ctx.modManager->CalcModAmountLRAll();
  f.SetNoteSource(1.0);
  f.PlayToSustain();
  EXPECT_DOUBLE_EQ(f.Step(), 1.0);
  EXPECT_DOUBLE_EQ(f.env.plotSustain, 1.0);
  f.env.ProcessPlotData();
  for (int i = 0; i < 128; ++i)
    ASSERT_LE(f.env.plotData[i], 1.0) << i;
}

} // namespace
