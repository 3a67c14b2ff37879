// An envelope in the engine runs ahead across a control step where its curve is close
// to a straight line; these tests hold it to the same envelope run sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EnvFixture.h"

namespace {

/** The envelope driven as the engine drives it: engine samples counted from 1, the
 *  control steps in place, a note off between two samples. */
struct EngineEnv : EnvFixture
{
  EngineEnv(bool runAhead, double sampleRate)
  : EnvFixture(0, sampleRate)
  {
    ctx.maxEnvRampError = runAhead ? kMaxEnvRampError : -1.0;
  }

  double StepAt(uint64_t serial)
  {
    ctx.renderSerial = serial;
    ctx.controlSamplesLeft = kControlStep - static_cast<int>(serial % kControlStep);
    return env.Process(voice.get(), serial);
  }

  /** A note held for heldSamples, then released until the envelope ends or limit. */
  std::vector<double> Note(uint64_t heldSamples, uint64_t limit)
  {
    std::vector<double> out;
    ctx.renderSerial = 1;
    Start(kEnvAttack);
    for (uint64_t serial = 1; serial <= limit; ++serial)
    {
      if (serial == heldSamples + 1)
      {
        ctx.renderSerial = serial; // a note between samples sees the next one's count
        Start(kEnvRelease);
      }
      out.push_back(StepAt(serial));
      ramps += State().ramp.end != 0;
      if (Stage() == kEnvIdle)
        break;
    }
    return out;
  }

  int ramps = 0;
};

} // namespace

// Each curve shape, with a note off that falls inside a ramp of the decay or of the
// sustain reached: the same length, and every sample within the allowed share of the
// contour (twice the share at the middle, plus rounding). Stages of a whole number of
// samples (4 and 8 ms at 48 kHz) end where rounding says, on the same sample.
TEST(EnvRunAhead, FollowsTheCurveSampleBySample)
{
  const struct
  {
    double sampleRate, attackMs, decayMs, sustain, releaseMs, curve;
    uint64_t held;
  } cases[] = {{48000.0, 4.0, 8.0, 0.5, 4.0, 0.0, 500},       {44100.0, 4.0, 8.0, 0.5, 4.0, 0.0, 500},
               {44100.0, 10.0, 300.0, 0.2, 300.0, -0.4, 5003}, {48000.0, 2.0, 150.0, 0.0, 400.0, 0.6, 20001},
               {44100.0, 30.0, 900.0, 0.3, 900.0, -0.9, 12345}, {96000.0, 0.5, 40.0, 0.0, 40.0, 0.3, 900}};
  for (const auto& c : cases)
  {
    const std::string what = std::to_string(c.sampleRate) + " Hz, decay " + std::to_string(c.decayMs) + " ms, curve " +
                             std::to_string(c.curve);
    auto run = [&](bool runAhead, int* ramps) {
      EngineEnv f(runAhead, c.sampleRate);
      f.SetTimes(c.attackMs, c.decayMs, c.releaseMs);
      f.SetCurves(c.curve, c.curve, c.curve);
      f.env.SetSustainLevel(c.sustain);
      auto out = f.Note(c.held, 200000);
      if (ramps)
        *ramps = f.ramps;
      return out;
    };
    int ramps = 0;
    const std::vector<double> reference = run(false, nullptr);
    const std::vector<double> ramped = run(true, &ramps);
    EXPECT_GT(ramps, 0) << what;
    ASSERT_EQ(reference.size(), ramped.size()) << what;
    for (size_t i = 0; i < reference.size(); ++i)
      ASSERT_NEAR(ramped[i], reference[i], 2.5 * kMaxEnvRampError * reference[i] + 1e-7) << what << ", sample " << i;
  }
}
