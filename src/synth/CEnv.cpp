#include "CEnv.h"

#include <cmath>

#include "CModManager.h"
#include "OrvoParams.h"
#include "SVoiceState.h"

namespace {

// The contour is the sum of two lanes: the main one carries the curve, the fine one
// the same shape far gentler, so that the steepest curves start to move before their
// main lane lets go.
constexpr double kMainWeight = 0.99;
constexpr double kFineWeight = 1.0 - kMainWeight;

// Exponent maps of the two lanes (up to 128 and up to 16).
constexpr double kMainCurveK = 11.0;
constexpr double kMainCurveScale = 127.0;
constexpr double kFineCurveK = 3.3;
constexpr double kFineCurveScale = 15.0;

// The shortest stage; also the time of the placeholder fade of idle and sustain.
constexpr double kMinTimeMs = 0.01;

constexpr double kDefaultFastReleaseMs = 24.0;

constexpr int kPlotPoints = 128;

double Clamp01(double v)
{
  // NaN fails both tests and lands on 0.
  return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// A time that is not positive (or not a number) would give a fade without end.
double UsableTimeMs(double ms)
{
  return ms > 0.0 ? ms : kMinTimeMs;
}

} // namespace

CEnv::CEnv(SEngineContext& engine, int envIndex)
: owner(engine)
, index(envIndex)
{
  SetStageTime(kEnvFastRelease, kDefaultFastReleaseMs);
}

void CEnv::SetStageTime(EEnvStage stage, double value)
{
  switch (stage)
  {
    case kEnvAttack: attackTime = value; break;
    case kEnvDecay: decayTime = value; break;
    case kEnvRelease: releaseTime = value; break;
    case kEnvFastRelease: fastReleaseTime = value; break;
    default: break;
  }
}

void CEnv::SetCurve(EEnvStage stage, double value)
{
  switch (stage)
  {
    case kEnvAttack: attackCurve = value; break;
    case kEnvDecay: decayCurve = value; break;
    case kEnvRelease: releaseCurve = value; break;
    default: break;
  }
}

void CEnv::SetSustainLevel(double level)
{
  sustain = level;
  plotSustain = level;
}

double CEnv::ModulatedValue(int env1Param, double normalized) const
{
  const int idx = ParamIndex(env1Param);
  owner.modManager->ApplyMod(idx, normalized);
  return owner.RealValue(idx, normalized);
}

double CEnv::StageTimeMs(int env1Param, double normalized) const
{
  return UsableTimeMs(ModulatedValue(env1Param, normalized));
}

void CEnv::SetStart(SEnvState* voiceEnvStates, EEnvStage stage)
{
  SEnvState& s = voiceEnvStates[index];
  // A note between two samples of a ramp: the lanes go on from the last one rendered.
  if (s.ramp.end != 0)
    FinishRamp(s, owner.renderSerial - 1);
  // Idle and sustain get a placeholder fade that ends at once.
  double timeMs = kMinTimeMs;
  double mainExponent = 0.0;
  double fineExponent = 1.0;
  // sign -1 mirrors a falling segment: with a positive curve it stays high and falls
  // late, as a rising one with that curve rises early.
  auto segment = [&](int timeParam, double timeNorm, int curveParam, double curveNorm,
                     double sign) {
    timeMs = StageTimeMs(timeParam, timeNorm);
    const double curve = ModulatedValue(curveParam, curveNorm);
    mainExponent = sign * CurveToExponent(curve, kMainCurveK, kMainCurveScale);
    fineExponent = sign * CurveToExponent(curve, kFineCurveK, kFineCurveScale);
  };
  switch (stage)
  {
    case kEnvAttack:
      segment(kEnv1AttackTime, attackTime, kEnv1AttackCurve, attackCurve, 1.0);
      break;
    case kEnvDecay:
      segment(kEnv1DecayTime, decayTime, kEnv1DecayCurve, decayCurve, -1.0);
      break;
    case kEnvRelease:
      segment(kEnv1ReleaseTime, releaseTime, kEnv1ReleaseCurve, releaseCurve, -1.0);
      break;
    case kEnvFastRelease:
      timeMs = UsableTimeMs(fastReleaseTime);
      mainExponent = 1.0;
      break;
    default: break;
  }

  const double sampleRate = owner.internalSampleRate;
  s.stage = stage;
  s.mainLane.SetStart(timeMs, sampleRate, mainExponent);
  s.fineLane.SetStart(timeMs, sampleRate, fineExponent);
}

CEnv::SHeldInputs CEnv::ReadHeldInputs() const
{
  const CModManager& mods = *owner.modManager;
  return {sustain, depth, owner.enableFade[kEnableEnv1 + index].lastOutput,
          mods.paramsInfo[ParamIndex(kEnv1Sustain)].inUse || mods.paramsInfo[ParamIndex(kEnv1Vol)].inUse};
}

void CEnv::CheckHeldInputs(uint64_t run)
{
  // Every voice of a run compares the same inputs (see COscRack::TakeSettings).
  mHeldCheckedAt = run;
  const SHeldInputs in = ReadHeldInputs();
  if (in.sustain != mHeldInputs.sustain || in.depth != mHeldInputs.depth || in.enable != mHeldInputs.enable ||
      in.modulated != mHeldInputs.modulated)
  {
    mHeldInputs = in;
    mHeldSerial = NewSettingsSerial();
  }
}

double CEnv::Advance(SVoiceState* voice, uint64_t now)
{
  SEnvState& s = voice->env[index];
  const CModManager& mods = *owner.modManager;
  const uint64_t serial = HeldSerial();
  const SHeldInputs& in = mHeldInputs;
  const double sustainSetting = in.sustain;
  const double depthSetting = in.depth;
  const double enable = in.enable;
  const bool settled = s.stage == kEnvSustain && !in.modulated && Settled(voice);

  const EEnvStage stage = s.stage;
  double e = 0.0;
  double laneTarget = 0.0;
  switch (s.stage)
  {
    case kEnvAttack:
      laneTarget = 1.0;
      e = kMainWeight * s.mainLane.Process(1.0) + kFineWeight * s.fineLane.Process(1.0);
      if (s.mainLane.IsIdle() && s.fineLane.IsIdle())
        SetStart(voice->env, kEnvDecay);
      break;
    case kEnvDecay:
    case kEnvSustain:
    {
      // The sustain level, modulated and clamped to 0..1; while modulated it is the one
      // the plot draws.
      double target = sustainSetting;
      const bool modulated = mods.ApplyMod(ParamIndex(kEnv1Sustain), target);
      target = Clamp01(target);
      if (modulated)
        plotSustain = target;
      if (s.stage == kEnvDecay)
      {
        laneTarget = target;
        e = kMainWeight * s.mainLane.Process(target) + kFineWeight * s.fineLane.Process(target);
        if (s.mainLane.IsIdle() && s.fineLane.IsIdle())
          s.stage = kEnvSustain;
        break;
      }
      e = s.mainLane.Process(target);
      // The idle fine lane only follows, so that the next stage fades both lanes from
      // the level held now, not from one held before a sustain change.
      s.fineLane.Process(target);
      break;
    }
    case kEnvRelease:
      e = kMainWeight * s.mainLane.Process(0.0) + kFineWeight * s.fineLane.Process(0.0);
      if (s.mainLane.IsIdle() && s.fineLane.IsIdle())
        s.stage = kEnvIdle;
      break;
    case kEnvFastRelease:
      e = s.mainLane.Process(0.0);
      // Both lanes fade alike here; the fine one only follows (see sustain).
      s.fineLane.Process(0.0);
      if (s.mainLane.IsIdle())
        s.stage = kEnvIdle;
      break;
    default: break;
  }

  const double d =
    voice->envDepth[index].Process(Clamp01(mods.Modulated(ParamIndex(kEnv1Vol), depthSetting))) * enable;
  const double output = d * e + (1.0 - d) * 0.5;
  s.held = {settled ? serial : 0, output};
  // A stage's fade whose sustain and depth nothing modulates may run ahead; the depth
  // and the enable stand for the step (a change waits for the next one).
  if (s.stage == stage && stage != kEnvIdle && stage != kEnvSustain && !in.modulated &&
      voice->envDepth[index].IsIdle() && (enable == 0.0 || enable == 1.0))
    RunAhead(s, now, laneTarget, d, e);
  return output;
}

double CEnv::ContourAfter(const SEnvState& s, int samples, double target)
{
  const double main = s.mainLane.OutputAfter(samples, target);
  if (s.stage == kEnvFastRelease)
    return main;
  return kMainWeight * main + kFineWeight * s.fineLane.OutputAfter(samples, target);
}

void CEnv::RunAhead(SEnvState& s, uint64_t now, double laneTarget, double d, double first) const
{
  const uint64_t stepEnd = owner.StepEnd();
  if (owner.maxEnvRampError < 0.0 || stepEnd < now + 2)
    return;
  // Samples from this one to the step's last, through which both lanes must fade on:
  // a stage that ends within the step, or just after it, runs per sample to its end
  // (where the end falls, to the sample, is Process's to say).
  const int last = static_cast<int>(stepEnd - 1 - now);
  if (!s.mainLane.FadesFor(last + 1) || !s.fineLane.FadesFor(last + 1))
    return;
  const double end = ContourAfter(s, last, laneTarget);
  if (last >= 2)
  {
    // Relative to the contour, so that a fall keeps its shape down to the quietest
    // levels; the floor lets a contour within a hair of 0 ramp.
    constexpr double kFloor = 1e-9;
    const int mid = last / 2;
    const double chord = first + (end - first) * mid / last;
    if (std::fabs(ContourAfter(s, mid, laneTarget) - chord) > owner.maxEnvRampError * std::fabs(chord) + kFloor)
      return;
  }
  auto output = [d](double contour) { return d * contour + (1.0 - d) * 0.5; };
  s.ramp.ramp.Through(output(first), output(end), last + 1);
  s.ramp.end = stepEnd;
  s.lanesAt = now;
  s.laneTarget = laneTarget;
}

void CEnv::FinishRamp(SEnvState& s, uint64_t last)
{
  s.ramp.end = 0;
  if (last <= s.lanesAt)
    return;
  const int samples = static_cast<int>(last - s.lanesAt);
  s.mainLane.SkipExactly(samples - 1);
  s.fineLane.SkipExactly(samples - 1);
  s.mainLane.Process(s.laneTarget);
  s.fineLane.Process(s.laneTarget);
}

void CEnv::ProcessPlotSegmentCurve(double& x, double exponent)
{
  if (exponent == 0.0)
    return;
  if (exponent <= -1.0)
    x = std::pow(x, -exponent);
  else
    x = 1.0 - std::pow(1.0 - x, exponent);
}

void CEnv::ProcessPlotData()
{
  const double tA = StageTimeMs(kEnv1AttackTime, attackTime);
  const double tD = StageTimeMs(kEnv1DecayTime, decayTime);
  const double tR = StageTimeMs(kEnv1ReleaseTime, releaseTime);
  plotData[128] = tA;
  plotData[129] = tD;
  plotData[130] = tR;

  // The same real curves and exponents the main lanes run with.
  const double eA =
    CurveToExponent(ModulatedValue(kEnv1AttackCurve, attackCurve), kMainCurveK, kMainCurveScale);
  const double eD =
    -CurveToExponent(ModulatedValue(kEnv1DecayCurve, decayCurve), kMainCurveK, kMainCurveScale);
  const double eR = -CurveToExponent(ModulatedValue(kEnv1ReleaseCurve, releaseCurve), kMainCurveK,
                                     kMainCurveScale);

  // Every time is at least kMinTimeMs, so the total is never 0.
  const double total = tA + tD + tR;
  const int a = static_cast<int>(kPlotPoints * tA / total);
  const int d = static_cast<int>(kPlotPoints * tD / total);
  const int r = kPlotPoints - a - d;
  attackEnd = static_cast<float>(a) / kPlotPoints;
  decayWidth = static_cast<float>(d) / kPlotPoints;

  const double level = Clamp01(plotSustain);
  for (int i = 0; i < a; ++i)
  {
    double y = static_cast<double>(i) / a;
    ProcessPlotSegmentCurve(y, eA);
    plotData[i] = y;
  }
  for (int i = 0; i < d; ++i)
  {
    double y = static_cast<double>(i) / d;
    ProcessPlotSegmentCurve(y, eD);
    plotData[a + i] = 1.0 - (1.0 - level) * y;
  }
  // The release falls from the sustain level: the mirror of a rise to it.
  for (int i = 0; i < r; ++i)
  {
    double y = static_cast<double>(i) / r;
    ProcessPlotSegmentCurve(y, eR);
    plotData[a + d + i] = level * (1.0 - y);
  }
}
