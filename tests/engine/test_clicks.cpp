#include <gtest/gtest.h>

#include <cstdio>

#include "OrvoPlayer.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int64_t kChangeAt = 6615;   // 150 ms into the note, in its sustain
constexpr int64_t kAfter = 11025;     // 250 ms more
constexpr int64_t kSettled = 6615;    // the last 100 ms after the change
// Some headroom above the signal's own steps: a click is a jump of the order of the
// signal's level (about 0.25 here), far above it.
constexpr double kMargin = 0.005;

/** The value a parameter changes to: the far end of its range, or the next choice of a
 *  switch. */
double ChangedValue(const iplug::IParam& param)
{
  if (param.Type() == iplug::IParam::kTypeBool || param.Type() == iplug::IParam::kTypeEnum)
    return param.Value() + 1.0 <= param.GetMax() ? param.Value() + 1.0 : param.GetMin();
  const double toMin = param.Value() - param.GetMin();
  const double toMax = param.GetMax() - param.Value();
  return toMax >= toMin ? param.GetMax() : param.GetMin();
}

/** The largest step of x[i] - x[i-1] over x[from, to) relative to the signal's own
 *  steps: those of the steady signal (`own`) or, while a change sweeps the sound, the
 *  steps around it within 2 ms. A click is a step that stands out from both. */
struct StepReport
{
  double worstExcess = 0.0; // step minus the larger of the two references
  double worstRatio = 0.0;  // step over it
};

StepReport CompareSteps(const std::vector<double>& x, size_t from, size_t to, double own)
{
  constexpr size_t kNeighbourhood = 88;
  StepReport report;
  auto step = [&x](size_t i) { return std::fabs(x[i] - x[i - 1]); };
  for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
  {
    double local = 0.0;
    for (size_t j = std::max(i, kNeighbourhood + 1) - kNeighbourhood; j < std::min(i + kNeighbourhood, x.size()); ++j)
    {
      if (j + 1 < i || j > i + 1)
        local = std::max(local, step(j));
    }
    const double reference = std::max(own, local);
    report.worstExcess = std::max(report.worstExcess, step(i) - reference);
    if (reference > 0.0)
      report.worstRatio = std::max(report.worstRatio, step(i) / reference);
  }
  return report;
}

/** startPreset: on the start preset, whose envelope 1 shapes both oscillators' levels
 *  through modulation slots; otherwise on the bare defaults. */
StepReport ChangeWhileSounding(int paramIdx, bool startPreset)
{
  OrvoPlayer player(kRate, 64);
  if (!startPreset)
    player.RemoveStartPreset();
  player.Set(kOsc1Base + kOscFilterAmount, 1.0); // through filter 1, so its settings act
  auto audio = player.Render(kChangeAt, {{0, OrvoPlayer::NoteOn(57)}});
  player.Set(paramIdx, ChangedValue(*player.plug->GetParam(paramIdx)));
  const auto after = player.Render(kAfter);

  StepReport report;
  const size_t end = kChangeAt + kAfter;
  for (auto [channel, tail] : {std::pair{&audio.left, &after.left}, std::pair{&audio.right, &after.right}})
  {
    channel->insert(channel->end(), tail->begin(), tail->end());
    const double own = std::max(OrvoPlayer::MaxStep(*channel, 2000, kChangeAt), OrvoPlayer::MaxStep(*channel, end - kSettled));
    const StepReport r = CompareSteps(*channel, kChangeAt, end - kSettled, own);
    report.worstExcess = std::max(report.worstExcess, r.worstExcess);
    report.worstRatio = std::max(report.worstRatio, r.worstRatio);
  }
  return report;
}

} // namespace

// Every parameter, changed to the far end of its range (or its next choice) while a
// note sounds, moves the output no faster than the note itself does, on the bare
// defaults and on the start preset (where switching envelope 1 off drops its slots).
// The two rate choices are left out: changing the internal rate restarts the engine,
// as a host's reset does.
TEST(Clicks, NoParameterChangeStepsBeyondTheSignalsOwnSteps)
{
  for (bool startPreset : {false, true})
  {
    double worstRatio = 0.0;
    int worstParam = -1;
    for (int paramIdx = kRenderingSampleRate + 1; paramIdx < kNumParams; ++paramIdx)
    {
      const StepReport report = ChangeWhileSounding(paramIdx, startPreset);
      EXPECT_LE(report.worstExcess, kMargin) << "parameter " << paramIdx << (startPreset ? ", start preset" : "");
      if (report.worstRatio > worstRatio)
      {
        worstRatio = report.worstRatio;
        worstParam = paramIdx;
      }
    }
    std::printf("%s: worst step ratio %.3f at parameter %d\n", startPreset ? "start preset" : "bare defaults",
                worstRatio, worstParam);
  }
}
