#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "COscRack.h"
#include "EngineFixture.h"
#include "OrvoParams.h"

/** A stereo recording. */
struct SStereo
{
  std::vector<double> left;
  std::vector<double> right;
};

/** Oscillator rack 1 over the real parameter table, loaded with the parameters'
 *  defaults, with oscillator 1 enabled and everything else off; plays one voice. */
struct OscFixture : EngineFixture
{
  COscRack rack{ctx, 0};

  OscFixture()
  {
    for (int idx = kOsc1Base; idx < kOsc1Base + kOscStride; ++idx)
      Set(idx, Param(idx).GetDefault());
    ctx.enableFade[kEnableOsc1].lastOutput = 1.0;
    voice->note = 69;
  }

  /** Stores a real parameter value in the rack as the parameter dispatch would. */
  void Set(int idx, double value)
  {
    const double n = Param(idx).ToNormalized(value);
    switch (idx - kOsc1Base)
    {
      case kOscVol: rack.level = value; break;
      case kOscType: rack.waveSet = static_cast<int>(value); break;
      case kOscVoiceMode: rack.voiceMode = static_cast<int>(value); break;
      case kOscPan: rack.pan = n; break;
      case kOscPhaseShift: rack.phaseShift = n; break;
      case kOscFree: rack.freePhase = value >= 0.5; break;
      case kOscNoise: rack.noise = value; break;
      case kOscSymmetry: rack.symmetry = value >= 0.5; break;
      case kOscOffset: rack.offset = n; break;
      case kOscShape1Amount: rack.shapeAmount[0] = n; break;
      case kOscShape1Type: rack.shapeType[0] = static_cast<int>(value); break;
      case kOscShape2Amount: rack.shapeAmount[1] = n; break;
      case kOscShape2Type: rack.shapeType[1] = static_cast<int>(value); break;
      case kOscPitch: rack.pitch = n; break;
      case kOscDetune: rack.detune = n; break;
      case kOscWideStereo: rack.wideStereo = n; break;
      case kOscWideDetune: rack.wideDetune = n; break;
      case kOscSubType: rack.subWaveSet = static_cast<int>(value); break;
      case kOscSubVoiceMode: rack.subVoiceMode = static_cast<int>(value); break;
      case kOscSubDirect: rack.subDirect = value >= 0.5; break;
      case kOscSubVol: rack.subLevel = value; break;
      case kOscSubOffset: rack.subOffset = n; break;
      case kOscSubPitch: rack.subPitch = n; break;
      case kOscSubDetune: rack.subDetune = n; break;
      case kOscFilterAmount: rack.filterAmount = value; break;
      case kOscFilterRoute: rack.filterRoute = static_cast<int>(value); break;
      default: break; // the switches are the engine's enable fades
    }
  }

  /** Turns the sub on at full level in the given mode. */
  void EnableSub(int mode)
  {
    ctx.enableFade[kEnableSub1].lastOutput = 1.0;
    Set(kOsc1SubVol, 1.0);
    Set(kOsc1SubVoiceMode, mode);
  }

  /** Renders n samples of the rack alone in the bus's heard output. */
  SStereo Render(int n, double pitchOffset = 0.0)
  {
    SStereo out;
    for (int i = 0; i < n; ++i)
    {
      SOscBus bus;
      rack.Process(voice.get(), pitchOffset, bus);
      out.left.push_back(bus.output[0]);
      out.right.push_back(bus.output[1]);
    }
    return out;
  }
};

/** Magnitudes of the spectrum of x (a power of two long) under a four-term
 *  Blackman-Harris window, whose side lobes stay below -92 dB. */
inline std::vector<double> Spectrum(const std::vector<double>& x)
{
  const size_t n = x.size();
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i)
  {
    const double t = 2.0 * std::numbers::pi * i / n;
    const double w =
      0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = x[i] * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i)
  {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j |= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1)
  {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / len);
    for (size_t start = 0; start < n; start += len)
    {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k, w *= step)
      {
        const std::complex<double> t = w * a[start + k + len / 2];
        a[start + k + len / 2] = a[start + k] - t;
        a[start + k] += t;
      }
    }
  }
  std::vector<double> mag(n / 2);
  for (size_t i = 0; i < n / 2; ++i)
    mag[i] = std::abs(a[i]);
  return mag;
}

/** The frequency of the strongest component between lowHz and highHz, refined by a
 *  parabola through the log magnitudes around the peak bin. */
inline double PeakFrequency(const std::vector<double>& x, double rate, double lowHz, double highHz)
{
  const std::vector<double> mag = Spectrum(x);
  const double binHz = rate / x.size();
  size_t best = static_cast<size_t>(lowHz / binHz);
  for (size_t i = best; i < mag.size() - 1 && i * binHz <= highHz; ++i)
    if (mag[i] > mag[best])
      best = i;
  const double a = std::log(mag[best - 1]);
  const double b = std::log(mag[best]);
  const double c = std::log(mag[best + 1]);
  return (best + 0.5 * (a - c) / (a - 2 * b + c)) * binHz;
}

inline double Cents(double measuredHz, double expectedHz)
{
  return 1200.0 * std::log2(measuredHz / expectedHz);
}
