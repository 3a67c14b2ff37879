#pragma once

#include <cmath>
#include <random>

#include "CModManager.h"
#include "CSmoother.h"
#include "IPlugRelaxed.h"
#include "SVoiceState.h"
#include "Wavetables.h"

/** Values of the Shape1Type and Shape2Type parameters: the first six bend the read
 *  phase, the last two saturate the output sample. */
enum EShapeType
{
  kShapePWM = 0,
  kShapeSync,
  kShapeAsym,
  kShapeBend,
  kShapeRev,
  kShapeBit,
  kShapeSatuA,
  kShapeSatuB,
  kNumShapeTypes
};

constexpr int kNumShapes = 2;
constexpr int kPlotPoints = 128;

/** The wave shaping shared by the oscillator racks and the LFOs: the settings both
 *  have (wave set, level, offset, phase shift, noise, symmetry, two shape stages) and
 *  the steps that turn a phase into a sample. The object holds settings only; running
 *  state (phases, smoothers) belongs to the caller's voice or LFO state.
 *
 *  Threads: the settings are written by the parameter dispatch (any thread) and read
 *  on the audio thread. The Process operations and the plot run on the audio thread;
 *  the editor reads plotData on the user-interface thread. */
class COsc
{
public:
  /** index: 0 or 1, the oscillator or LFO number less one. isLFO selects the LFO
   *  parameter block for modulation. */
  COsc(SEngineContext& owner, int index, bool isLFO);

  COsc(const COsc&) = delete;
  COsc& operator=(const COsc&) = delete;

  /** Audio thread: the working amount of shape i (0 or 1) from its modulated setting,
   *  smoothed by mixer when one is given, for a shape of the given type: an amount
   *  is only ever applied with the type it was made for, since another type may take
   *  it out of its range (a Satu-B. of amount 1 divides by zero). 0 means the shape is
   *  to be skipped. */
  double ProcessShapeAmount(int i, int type, CSmoothMixer* mixer)
  {
    double s = 2.0 * ApplyMod(shapeAmountIdx[i], shapeAmount[i]) - 1.0;
    if (mixer)
      s = mixer->Process(s);
    return s == 0.0 ? 0.0 : ShapeAmount(type, s);
  }

  /** Applies a phase shape of the given type (PWM to Bit) with amount a to phase in
   *  [0, 1). A phase of -1 marks a silent sample; it is left alone, and PWM may
   *  produce it. Saturation types and unknown types do nothing. */
  static void ProcessShape(int type, double a, double& phase);
  /** ProcessShape for PWM, inlined where a loop bends phase after phase by it. */
  static void ProcessPulseWidth(double a, double& x)
  {
    if (x == -1.0)
      return;
    if (a >= 1.0)
    {
      const double w = 1.0 - (a - 1.0) / 16.0;
      x = x > w ? -1.0 : x / w;
    }
    else
    {
      const double w = -(a + 1.0) / 16.0;
      x = x < w ? -1.0 : (x - w) / (1.0 - w);
    }
  }

  /** Applies an output shape of the given type (Satu-A. or Satu-B.) with amount a to
   *  sample; other types do nothing. */
  static void ProcessSaturation(int type, double& sample, double a);

  /** Audio thread: blends noise into sample by the squared modulated `noise`. With a
   *  mixer the depth is smoothed and the noise scaled by the engine's noise gain;
   *  reuse takes the mixer's last output without stepping it (the right channel
   *  after the left). Draws nothing when the depth is 0. */
  void ProcessNoise(double& sample, CSmoothMixer* mixer, bool reuse)
  {
    double d;
    if (mixer && reuse)
      d = mixer->lastOutput;
    else
    {
      const double n = ApplyMod(noiseIdx, noise);
      d = n * n;
      if (mixer)
        d = mixer->Process(d);
    }
    if (d != 0.0)
      AddNoise(sample, d, mixer != nullptr);
  }

  /** Audio thread: blends a fresh random value into sample at depth d (not 0), the
   *  way ProcessNoise does; scaled by the engine's noise gain when gained. */
  void AddNoise(double& sample, double d, bool gained) const;

  /** Folds the phase so the cycle plays forwards then backwards, when `symmetry` is on. */
  void ProcessSymmetry(double& phase) const
  {
    if (symmetry)
      phase = 1.0 - std::fabs(2.0 * phase - 1.0);
  }

  /** Audio thread: the phase shift in -1..1, smoothed by mixer when one is given. */
  double ProcessPhaseShift(CSmoothMixer* mixer)
  {
    double p = ApplyMod(phaseShiftIdx, phaseShift);
    if (mixer)
      p = mixer->Process(p);
    return 2.0 * p - 1.0;
  }

  /** Audio thread: adds the offset in -1..1, smoothed by mixer when one is given, or
   *  the mixer's last output when reuse is set. */
  void ProcessOffset(double& sample, CSmoothMixer* mixer, bool reuse)
  {
    double o;
    if (mixer && reuse)
      o = mixer->lastOutput;
    else
    {
      o = ApplyMod(offsetIdx, offset);
      if (mixer)
        o = mixer->Process(o);
    }
    sample += 2.0 * o - 1.0;
  }

  /** Audio thread: fills plotData with one cycle as currently set, with a fixed noise
   *  pattern so that redrawing does not flicker. */
  void ProcessPlotData();

  /** The noise generator of the calling thread: MT19937 seeded 5489 on first use. One
   *  per thread, not one per process: the audio threads of two plug-in instances run
   *  at the same time and must not share a generator. */
  std::mt19937& NoiseGenerator() const { return owner.noise; }

  static bool IsSaturation(int type) { return type == kShapeSatuA || type == kShapeSatuB; }

  /** Wraps a phase into [0, 1) by whole cycles (1.0 itself may come back for a tiny
   *  negative phase; table reads wrap it to 0). A phase that is not finite gives 0. */
  static double WrapPhase(double x)
  {
    // Most phases are in range already: only the others pay for a call.
    return x >= 0.0 && x < 1.0 ? x : WrapOutOfRange(x);
  }

  SEngineContext& owner;
  const int index;
  const bool isLFO;
  const SWaveSet* const waveSets; // WTBL(), built by the constructor at the latest

  // Settings; normalised parameter values unless noted.
  iplug::Relaxed<int> waveSet = kWaveSine; // EWaveSet of `Type`
  iplug::Relaxed<double> level = 0.5; // `Vol.` (its value, 0..1)
  iplug::Relaxed<double> offset = 0.5;
  iplug::Relaxed<int> shapeType[kNumShapes] = {kShapePWM, kShapePWM};
  iplug::Relaxed<double> phaseShift = 0.0;
  iplug::Relaxed<bool> freePhase = false;
  iplug::Relaxed<double> noise = 0.0; // `Noise` (its value, 0..1)
  iplug::Relaxed<bool> symmetry = false;
  iplug::Relaxed<double> shapeAmount[kNumShapes] = {0.0, 0.0};

  /** One cycle for the editor: written on the audio thread, read by the editor. */
  iplug::Relaxed<double> plotData[kPlotPoints];

protected:
  /** Seeds the engine's noise generator with 2 for the life of the scope, then puts
   *  back the sequence it interrupted: plots get the same noise every time while the
   *  audio noise runs on. Copies the generator's state; no system call, so it is safe
   *  on the audio thread. */
  class CFixedNoiseScope
  {
  public:
    explicit CFixedNoiseScope(std::mt19937& generator);
    ~CFixedNoiseScope();
    CFixedNoiseScope(const CFixedNoiseScope&) = delete;
    CFixedNoiseScope& operator=(const CFixedNoiseScope&) = delete;

  private:
    std::mt19937& mGenerator;
    std::mt19937 mSaved;
  };

  /** Audio thread: the modulated normalised value of parameter idx. */
  double ApplyMod(int idx, double normalised) const { return mods.Modulated(idx, normalised); }

  const CModManager& mods; // the engine's, which lives as long as the engine

  // Parameter indices of this object's block, for modulation.
  const int phaseShiftIdx;
  const int noiseIdx;
  const int offsetIdx;
  const int shapeAmountIdx[kNumShapes];

private:
  /** The working amount of a shape of the given type for a non-zero smoothed setting
   *  s in -1..1. */
  static double ShapeAmount(int type, double s);
  static double WrapOutOfRange(double x);
};
