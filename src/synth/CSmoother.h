#pragma once

/** A crossfader that hides abrupt changes: once started it blends, over a fixed time,
 *  from the value it was giving at the start towards the live input, along a power
 *  curve; idle, it passes its input through. Zero-filled it is idle. Audio thread. */
class CSmoothMixer
{
public:
  /** Starts (or restarts, from the current output) a fade of timeMs. Exponent 0 is
   *  linear; callers pass 0, exponents of at least 1, or -1 and below. */
  void SetStart(double timeMs, double sampleRate, double curveExponent);
  double Process(double input)
  {
    // Idle is by far the common case: kept inline, the fade itself is out of line.
    if (progress == 0.0)
      return lastOutput = input;
    return ProcessFade(input);
  }

  bool IsIdle() const { return progress == 0.0; }

  /** The share of the start value in the mix at a progress in [0, 1] of a fade with
   *  this curve exponent, at float resolution. */
  static double Weight(double progress, double curveExponent);

  /** Moves a fade on by samples without giving an output, as that many Process
   *  calls would; the output stays the last one given. */
  void Skip(int samples)
  {
    if (progress == 0.0 || samples <= 0)
      return;
    progress -= samples * step;
    if (progress < 0.0)
      progress = 0.0;
  }

  /** The output that samples more Process calls with this input would give at the
   *  last of them, while the fade still runs then; the mixer is left as it is. */
  double OutputAfter(int samples, double input) const
  {
    const double weight = Weight(progress - samples * step, curveExponent);
    return (1.0 - weight) * input + weight * startValue;
  }
  /** Whether a fade still runs after samples more Process calls. */
  bool FadesFor(int samples) const { return progress - samples * step > 0.0; }

  /** Skip, with the progress stepped down sample by sample as Process steps it, so
   *  that it lands where that many Process calls leave it to the last bit: a fade of
   *  a whole number of samples then ends on the same sample. */
  void SkipExactly(int samples)
  {
    for (int i = 0; i < samples && progress != 0.0; ++i)
    {
      progress -= step;
      if (progress < 0.0)
        progress = 0.0;
    }
  }

  double startValue = 0.0;
  double lastOutput = 0.0;
  double progress = 0.0; // remaining share of the fade: 1 at the start, 0 when idle
  double step = 0.0;
  double curveExponent = 0.0;

private:
  double ProcessFade(double input);
};

/** One-pole low-pass with a snap onto its target and denormal flushing; smooths the
 *  filter controls of a voice. Audio thread. */
class CSmoother
{
public:
  /** Cut-off 1000 / timeMs Hz, starting at initialValue. */
  void SetUp(double timeMs, double sampleRate, double initialValue);
  void Step(double target);

  double feedback = 0.0;
  double inputGain = 0.0;
  double value = 0.0;
};

/** Maps a curve control c in [-1, 1] to an exponent in [1, scale + 1] (c >= 0) or
 *  [-(scale + 1), -1] (c < 0) along an S-shaped map that is steep at both ends. */
double CurveToExponent(double c, double k, double scale);
