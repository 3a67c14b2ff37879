#include "COscRack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "CModManager.h"
#include "CSmoother.h"
#include "OrvoParams.h"
#include "SVoiceState.h"

namespace {

constexpr double kBorderFadeMs = 4.0;

/** Level and share of the richer level below it, in hundredths, for e in
 *  [1 / scale, 10 / scale): level top - trunc(scale e). */
uint16_t PickLevel(double e, double scale, int top)
{
  // Clamped so that rounding at a band's edge cannot leave the band.
  const int g = std::clamp(static_cast<int>(scale * e), 1, 9);
  const int h = std::clamp(static_cast<int>(100.0 * scale * e) - 100 * g, 0, 99);
  return static_cast<uint16_t>((top - g) << 8 | h);
}

// Weight of the chosen level for a share of h hundredths of the richer one.
constexpr auto kLevelWeight = [] {
  std::array<double, 100> weights{};
  for (int h = 0; h < 100; ++h)
    weights[h] = 1.0 - h / 100.0;
  return weights;
}();

// The filters of each serial route in order; -1 ends a single route.
constexpr int kRouteOrder[kRouteParallel][2] = {{0, -1}, {1, -1}, {0, 1}, {1, 0}};

} // namespace

COscRack::COscRack(SEngineContext& engine, int number)
: COsc(engine, number, false)
, mBase(kOsc1Base + number * kOscStride)
, mNote2Freq(std::make_unique<double[]>(kNumPitchCents))
, mLevelTable(std::make_unique<iplug::Relaxed<uint16_t>[]>(kMaxTableFreq))
{
  MakeNote2Freq(440.0);
  MakeFreq2tblIdx();
}

void COscRack::MakeNote2Freq(double referenceHz)
{
  for (int c = kMinPitchCents; c <= kMaxPitchCents; ++c)
    mNote2Freq[c - kMinPitchCents] = referenceHz * std::exp2((c / 100.0 - 69.0) / 12.0);
}

void COscRack::MakeFreq2tblIdx()
{
  const double rate = owner.internalSampleRate;
  for (int f = 0; f < kMaxTableFreq; ++f)
  {
    // Harmonics below half the rate, as a share of 2048.
    const double e = (rate / 96000.0) * (23.4375 / f);
    uint16_t entry = (kNumWaveLevels - 1) << 8;
    if (e >= 1.0)
      entry = 0;
    else if (e >= 0.1)
      entry = PickLevel(e, 10.0, 10);
    else if (e >= 0.01)
      entry = PickLevel(e, 100.0, 19);
    else if (e >= 0.001)
      entry = PickLevel(e, 1000.0, 28);
    mLevelTable[f] = entry;
  }
  lastPitch = -1.0;
}

double COscRack::ReadBandLimited(const SWaveSet& set, double x, double frequencyHz) const
{
  const int f = std::min(static_cast<int>(frequencyHz), kMaxTableFreq - 1);
  const unsigned entry = mLevelTable[f];
  const int level = static_cast<int>(entry >> 8);
  const unsigned share = entry & 0xff;
  const double v = ReadWaveTable(set.level[level], x);
  if (share == 0)
    return v;
  const double weight = kLevelWeight[share];
  return weight * v + (1.0 - weight) * ReadWaveTable(set.level[level - 1], x);
}

double COscRack::RealValue(int idx, double normalised) const
{
  return owner.plug.GetParam(idx)->FromNormalized(ApplyMod(idx, normalised));
}

void COscRack::ProcessSubOffset(double& v, CSmoothMixer* mixer, bool reuse)
{
  double o;
  if (mixer && reuse)
    o = mixer->lastOutput;
  else
  {
    o = ApplyMod(mBase + kOscSubOffset, subOffset);
    if (mixer)
      o = mixer->Process(o);
  }
  v += 2.0 * o - 1.0;
}

void COscRack::ApplyFilter(SVoiceState* voice, int f, double m, double* sum) const
{
  const CFilter& filter = voice->filter[f];
  SFilterBuffer* left = voice->filterBuf[index][f][0];
  SFilterBuffer* right = voice->filterBuf[index][f][1];
  const int stages = std::min(std::max(filter.cascade, 0) + 1, kMaxCascade);

  // Equal inputs into equal memories give equal outputs: run the left only.
  bool shared = sum[0] == sum[1];
  for (int k = 0; shared && k < stages; ++k)
    shared = left[k].x1 == right[k].x1 && left[k].x2 == right[k].x2 &&
             left[k].y1 == right[k].y1 && left[k].y2 == right[k].y2;

  const double filteredLeft = filter.ProcessCascade(sum[0], std::span(left, kMaxCascade));
  double filteredRight;
  if (shared)
  {
    std::copy(left, left + stages, right);
    filteredRight = filteredLeft;
  }
  else
    filteredRight = filter.ProcessCascade(sum[1], std::span(right, kMaxCascade));

  sum[0] = m * filteredLeft + (1.0 - m) * sum[0];
  sum[1] = m * filteredRight + (1.0 - m) * sum[1];
}

void COscRack::Process(SVoiceState* voice, double pitchOffset, double* output, double* fmPhase,
                       double* fmFreq, double* ringSignal, double* ringAmount)
{
  const int r = index;
  const int mode = voiceMode;

  // Level; an RM2 rack still runs at level 0, where it silences what it modulates.
  const double rackEnable = owner.enableFade[kEnableOsc1 + r].lastOutput;
  const double lvl = voice->oscLevel[r].Process(ApplyMod(mBase + kOscVol, level)) * rackEnable;
  if (mode == kOscModeRM2 ? rackEnable == 0.0 : lvl == 0.0)
    return;

  const int subMode = subVoiceMode;
  const double subEnable = owner.enableFade[kEnableSub1 + r].lastOutput;
  const double subLvl =
    voice->subLevel[r].Process(ApplyMod(mBase + kOscSubVol, subLevel)) * subEnable;
  const bool subOn = subLvl != 0.0 || (subMode == kOscModeRM2 && subEnable != 0.0);

  const double previousCentre = voice->oscPitch[r].lastOutput;
  const double centre = voice->oscPitch[r].Process(
    voice->note + RealValue(mBase + kOscPitch, pitch) +
    RealValue(mBase + kOscDetune, detune) / 100.0 + pitchOffset);
  const double wide = 2.0 * ApplyMod(mBase + kOscWideDetune, wideDetune) - 1.0;
  // Frequencies: the channels a quarter semitone apart at most each way from the centre.
  const double channelPitch[2] = {centre - wide / 4.0, centre + wide / 4.0};
  const bool valid = IsValidPitch(channelPitch[0]) && IsValidPitch(channelPitch[1]);
  // The rack falls silent outside the playable pitches: when a sweep crosses the
  // border, the voice's output crossfades rather than cutting off.
  if (valid != (IsValidPitch(previousCentre - wide / 4.0) && IsValidPitch(previousCentre + wide / 4.0)))
  {
    for (auto& mixer : voice->outputMixer)
      mixer.SetStart(kBorderFadeMs, owner.internalSampleRate, 0.0);
  }
  if (!valid)
    return;
  lastPitch = centre;

  const double subShift = voice->subPitch[r].Process(
    RealValue(mBase + kOscSubPitch, subPitch) + RealValue(mBase + kOscSubDetune, subDetune) / 100.0);
  const double spread =
    voice->oscWideStereo[r].Process(2.0 * ApplyMod(mBase + kOscWideStereo, wideStereo) - 1.0);
  double freq[2];
  double subFreq[2];
  for (int ch = 0; ch < 2; ++ch)
  {
    freq[ch] = Note2Freq(channelPitch[ch]);
    const double p = channelPitch[ch] + subShift;
    subFreq[ch] = IsValidPitch(p) ? Note2Freq(p) : 0.0;
  }

  const double shift = ProcessPhaseShift(&voice->oscPhaseShift[r]);

  double* phase = voice->oscPhase[r]; // main left, main right, sub left, sub right
  for (int i = 0; i < 4; ++i)
    phase[i] = WrapPhase(phase[i]);

  const bool direct = subDirect;
  const bool subSounds = subOn && subFreq[0] != 0.0;
  // When the channels are bound to be equal up to the lookup, the right one copies the
  // left's phases, lookup, shaping, noise and offsets.
  const bool mono = spread == 0.0 && wide == 0.0 && fmPhase[0] == fmPhase[1] &&
                    phase[0] == phase[1] && (!subSounds || phase[2] == phase[3]);
  const int channels = mono ? 1 : 2;

  double read[2] = {};
  double subRead[2] = {};
  for (int ch = 0; ch < channels; ++ch)
  {
    const double stereo = ch == 0 ? spread / 4.0 : -spread / 4.0;
    read[ch] = WrapPhase(phase[ch] + shift + stereo);
    ProcessSymmetry(read[ch]);
    if (subSounds)
    {
      subRead[ch] = phase[2 + ch];
      if (!direct)
      {
        subRead[ch] = WrapPhase(subRead[ch] + shift + stereo);
        ProcessSymmetry(subRead[ch]);
      }
    }
  }

  double amount[kNumShapes];
  int type[kNumShapes];
  for (int i = 0; i < kNumShapes; ++i)
  {
    amount[i] = ProcessShapeAmount(i, &voice->oscShapeAmount[r][i]);
    type[i] = shapeType[i];
  }
  for (int i = 0; i < kNumShapes; ++i)
  {
    if (amount[i] == 0.0 || IsSaturation(type[i]))
      continue;
    for (int ch = 0; ch < channels; ++ch)
    {
      ProcessShape(i, amount[i], read[ch]);
      if (subSounds && !direct)
        ProcessShape(i, amount[i], subRead[ch]);
    }
  }
  if (mono)
  {
    read[1] = read[0];
    subRead[1] = subRead[0];
  }

  // The shaping after the lookup: noise and saturation (unless direct), the offsets,
  // then the stereo cross-mix and the ring modulation from the bus.
  const double crossMix = (1.0 - std::fabs(spread)) / 2.0;
  const bool ringFromBus = mode == kOscModeVoice;
  const double busRing = *ringAmount;
  auto shapeOutput = [&](double* s, int n, bool shaped, bool isSub) {
    for (int ch = 0; ch < n; ++ch)
    {
      if (shaped)
      {
        ProcessNoise(s[ch], &voice->oscNoise[r], ch == 1);
        for (int i = 0; i < kNumShapes; ++i)
          if (amount[i] != 0.0 && IsSaturation(type[i]))
            ProcessSaturation(i, s[ch], amount[i]);
      }
      ProcessOffset(s[ch], &voice->oscOffset[r], ch == 1);
      if (isSub)
        ProcessSubOffset(s[ch], &voice->subOffset[r], ch == 1);
    }
    if (n == 1)
      s[1] = s[0];
    if (!shaped)
      return;
    const double left = s[0];
    s[0] = (1.0 - crossMix) * s[0] + crossMix * s[1];
    s[1] = (1.0 - crossMix) * s[1] + crossMix * left;
    if (ringFromBus)
      for (int ch = 0; ch < 2; ++ch)
        s[ch] = (1.0 - busRing) * s[ch] + busRing * ringSignal[ch] * s[ch];
  };

  const double k = (127.0 - centre) / 127.0; // FM depth: deeper for lower notes
  double subFMOffset[2] = {0.0, 0.0};
  double subFMMul[2] = {1.0, 1.0};
  double subRing[2] = {0.0, 0.0};
  double subRingAmount = 0.0;
  double sum[2] = {0.0, 0.0};

  if (subSounds)
  {
    const SWaveSet& set = waveSets[subWaveSet];
    const bool bandLimited = subMode == kOscModeVoice;
    double s[2];
    for (int ch = 0; ch < channels; ++ch)
    {
      if (subRead[ch] == -1.0)
        s[ch] = 0.0;
      else
      {
        const double x = direct ? subRead[ch] : WrapPhase(subRead[ch] + fmPhase[ch]);
        s[ch] = bandLimited ? ReadBandLimited(set, x, subFreq[ch]) : ReadFull(set, x);
      }
    }
    shapeOutput(s, channels, !direct, true);
    for (int ch = 0; ch < 2; ++ch)
    {
      switch (subMode)
      {
        case kOscModeVoice:
          sum[ch] += subLvl * s[ch];
          break;
        case kOscModeFM1:
          subFMOffset[ch] += subLvl * s[ch] * k * 8.0;
          break;
        case kOscModeFM2:
          subFMMul[ch] += subLvl * s[ch] * k * 64.0;
          break;
        case kOscModeRM1:
          subRing[ch] = s[ch];
          subRingAmount = subLvl;
          break;
        case kOscModeRM2:
          subRing[ch] = subLvl * s[ch];
          subRingAmount = 1.0;
          break;
        default:
          break;
      }
    }
  }

  {
    const SWaveSet& set = waveSets[waveSet];
    const bool bandLimited = mode == kOscModeVoice;
    // A sub in FM1 may move the channels apart after its ring modulation from the bus.
    const int n = mono && subFMOffset[0] == subFMOffset[1] ? 1 : 2;
    double s[2];
    for (int ch = 0; ch < n; ++ch)
    {
      if (read[ch] == -1.0)
        s[ch] = 0.0;
      else
      {
        const double x = WrapPhase(read[ch] + fmPhase[ch] + subFMOffset[ch]);
        s[ch] = bandLimited ? ReadBandLimited(set, x, freq[ch]) : ReadFull(set, x);
      }
    }
    shapeOutput(s, n, true, false);
    for (int ch = 0; ch < 2; ++ch)
      sum[ch] += (1.0 - subRingAmount) * s[ch] + subRingAmount * s[ch] * subRing[ch];
  }

  // Filter send.
  const double fa =
    voice->filterAmount[r].Process(ApplyMod(mBase + kOscFilterAmount, filterAmount));
  if (fa > 0.0)
  {
    owner.UpdateFilterSettingFlag(0, voice);
    owner.UpdateFilterSettingFlag(1, voice);
    const int route = filterRoute;
    const double e1 = owner.enableFade[kEnableFilter1].lastOutput;
    const double e2 = owner.enableFade[kEnableFilter2].lastOutput;
    if (route == kRouteParallel)
    {
      double first[2] = {sum[0], sum[1]};
      double second[2] = {sum[0], sum[1]};
      if (fa * e1 != 0.0)
        ApplyFilter(voice, 0, fa * e1, first);
      if (fa * e2 != 0.0)
        ApplyFilter(voice, 1, fa * e2, second);
      // With both filters faded out there is nothing to weigh: the sum passes as it is.
      if (e1 + e2 != 0.0)
        for (int ch = 0; ch < 2; ++ch)
          sum[ch] = (e1 * first[ch] + e2 * second[ch]) / (e1 + e2);
    }
    else
    {
      for (const int f : kRouteOrder[std::clamp(route, 0, kRouteParallel - 1)])
      {
        if (f < 0)
          break;
        const double m = fa * (f == 0 ? e1 : e2);
        if (m != 0.0)
          ApplyFilter(voice, f, m, sum);
      }
    }
  }

  const double p = voice->oscPan[r].Process(RealValue(mBase + kOscPan, pan));
  sum[0] *= 1.0 - p;
  sum[1] *= 1.0 + p;

  for (int ch = 0; ch < 2; ++ch)
  {
    switch (mode)
    {
      case kOscModeVoice:
        output[ch] += lvl * sum[ch];
        break;
      case kOscModeFM1:
        fmPhase[ch] += lvl * sum[ch] * k * 8.0;
        break;
      case kOscModeFM2:
        fmFreq[ch] += lvl * sum[ch] * k * 64.0;
        break;
      case kOscModeRM1:
        ringSignal[ch] += sum[ch];
        *ringAmount = lvl;
        break;
      case kOscModeRM2:
        ringSignal[ch] += lvl * sum[ch];
        *ringAmount = 1.0;
        break;
      default:
        break;
    }
  }

  // Advance. A modulator keeps its own pitch; the others follow the bus's FM2 factor,
  // except a direct sub.
  const bool modulator = mode == kOscModeFM1 || mode == kOscModeFM2;
  const double rate = owner.internalSampleRate;
  for (int ch = 0; ch < 2; ++ch)
  {
    const double busFactor = modulator ? 1.0 : fmFreq[ch];
    phase[ch] += freq[ch] / rate * subFMMul[ch] * busFactor;
    if (subFreq[ch] != 0.0)
      phase[2 + ch] += subFreq[ch] / rate * (direct ? 1.0 : busFactor);
  }
}

void COscRack::ProcessPlotDataSub()
{
  const CFixedNoiseScope fixedNoise;
  const bool direct = subDirect;
  const double* table = waveSets[subWaveSet].level[0];
  const double c = direct ? 0.0 : ProcessPhaseShift(nullptr);
  for (int j = 0; j < kPlotPoints; ++j)
  {
    double x = WrapPhase(j / double(kPlotPoints - 1) + c);
    double a[kNumShapes] = {};
    if (!direct)
    {
      ProcessSymmetry(x);
      for (int i = 0; i < kNumShapes; ++i)
      {
        a[i] = ProcessShapeAmount(i, nullptr);
        if (a[i] != 0.0 && !IsSaturation(shapeType[i]))
          ProcessShape(i, a[i], x);
      }
    }
    double v = ReadWaveTable(table, x == -1.0 ? 0.0 : x);
    if (!direct)
    {
      ProcessNoise(v, nullptr, false);
      for (int i = 0; i < kNumShapes; ++i)
        if (a[i] != 0.0 && IsSaturation(shapeType[i]))
          ProcessSaturation(i, v, a[i]);
    }
    ProcessOffset(v, nullptr, false);
    ProcessSubOffset(v, nullptr, false);
    subPlotData[j] = v;
  }
}
