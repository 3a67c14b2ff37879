#include "COscRack.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "CModManager.h"
#include "CSmoother.h"
#include "CStepEndSources.h"
#include "OrvoParams.h"
#include "SVoiceState.h"

namespace {

constexpr double kBorderFadeMs = 4.0;
// Hundredths of the first band of a decade before the richer level blends in.
constexpr int kFirstLevelShareStart = 25;

/** Level and share of the richer level below it, in hundredths, for e in
 *  [1 / scale, 10 / scale): level top - trunc(scale e). */
uint16_t PickLevel(double e, double scale, int top)
{
  // Clamped so that rounding at a band's edge cannot leave the band.
  const int g = std::clamp(static_cast<int>(scale * e), 1, 9);
  int h = std::clamp(static_cast<int>(100.0 * scale * e) - 100 * g, 0, 99);
  // The first level of each decade has half the harmonics of the richer one: just
  // above the band's lower edge the richer level's top harmonics lie near the sample
  // rate and fold back to the lowest frequencies. Its share starts a quarter of the
  // way up the band, where they no longer reach below 5 kHz; the plain level keeps
  // everything up to 17 kHz (at 44.1 kHz) until then.
  if (g == 1)
    h = std::max(h - kFirstLevelShareStart, 0) * 100 / (100 - kFirstLevelShareStart);
  return static_cast<uint16_t>((top - g) << 8 | h);
}

/** A part's band-limited read at a frequency that holds: its table, the richer one it
 *  blends in (none: the table alone) and its gain near half the rate. */
struct SHeldRead
{
  SHeldRead(const SWaveSet& set, const SBandRead& band, bool bandLimited)
  : table(bandLimited ? set.level[band.level] : set.level[0])
  , richer(bandLimited && band.weight != 1.0 ? set.level[band.level - 1] : nullptr)
  , weight(band.weight)
  , gain(band.gain)
  {
  }

  /** The part at phase x in [0, 1]. */
  double At(double x) const
  {
    const STablePosition position(x);
    const double v = ReadWaveTable(table, position);
    return (richer ? weight * v + (1.0 - weight) * ReadWaveTable(richer, position) : v) * gain;
  }

  const double* table;
  const double* richer;
  double weight;
  double gain;
};

/** The phase shapes of a rack's controls that are on, in their order. */
struct SPhaseShapes
{
  explicit SPhaseShapes(const SRackControls& c)
  {
    for (int i = 0; i < kNumShapes; ++i)
      if (c.shapeAmount[i] != 0.0 && !COsc::IsSaturation(c.shapeType[i]))
      {
        type[count] = c.shapeType[i];
        amount[count++] = c.shapeAmount[i];
      }
  }

  /** Bends a read phase by each of them (to -1 where one silences it). */
  void Apply(double& read) const
  {
    for (int i = 0; i < count; ++i)
      if (type[i] == kShapePWM)
        COsc::ProcessPulseWidth(amount[i], read);
      else
        COsc::ProcessShape(type[i], amount[i], read);
  }

  int count = 0;
  int type[kNumShapes] = {};
  double amount[kNumShapes] = {};
};

// The filters of each serial route in order; -1 ends a single route.
constexpr int kRouteOrder[kRouteParallel][2] = {{0, -1}, {1, -1}, {0, 1}, {1, 0}};

} // namespace

/** The shaping after the lookup of one part (the sub or the main): noise and
 *  saturation unless the part is unshaped (a direct sub), the offset, the sub offset
 *  for the sub, then the stereo cross-mix and the ring modulation from the bus. With
 *  n = 1 the right channel copies the left. */
struct COscRack::SPartShaping
{
  const COscRack& rack;
  const SRackControls& c;
  bool saturate[kNumShapes]; // an output shape that is on
  double crossMix;
  double busRing; // 0 unless a ring modulator on the bus reaches this rack
  const double* ringSignal;

  void operator()(double* s, int n, int part, bool shaped) const
  {
    for (int ch = 0; ch < n; ++ch)
    {
      if (shaped)
      {
        if (c.noiseDepth[part] != 0.0)
          rack.AddNoise(s[ch], c.noiseDepth[part], true);
        for (int i = 0; i < kNumShapes; ++i)
          if (saturate[i])
            ProcessSaturation(c.shapeType[i], s[ch], c.shapeAmount[i]);
      }
      // Adding or blending in a neutral value gives the sample back: skipped here and
      // below, the chain from the table read to the output stays short.
      if (c.offset[part] != 0.0)
        s[ch] += c.offset[part];
      if (part == kSubPart)
        s[ch] += c.subOffset;
    }
    if (!shaped)
    {
      if (n == 1)
        s[1] = s[0];
      return;
    }
    if (n == 1)
    {
      // Half and half of a sample is that sample, exactly.
      if (crossMix != 0.5)
        s[0] = (1.0 - crossMix) * s[0] + crossMix * s[0];
      s[1] = s[0];
    }
    else
    {
      const double left = s[0];
      s[0] = (1.0 - crossMix) * s[0] + crossMix * s[1];
      s[1] = (1.0 - crossMix) * s[1] + crossMix * left;
    }
    // At ring amount 0 the blend would give each sample back unchanged.
    if (busRing != 0.0)
      for (int ch = 0; ch < 2; ++ch)
        s[ch] = (1.0 - busRing) * s[ch] + busRing * ringSignal[ch] * s[ch];
  }

  /** The same for count two-channel samples of a part without noise, with nothing
   *  from the bus: each step across the run, its checks made once. */
  void Run(double (*s)[2], int count, int part, bool shaped) const
  {
    if (shaped)
      for (int i = 0; i < kNumShapes; ++i)
        if (saturate[i])
          for (int j = 0; j < count; ++j)
            for (int ch = 0; ch < 2; ++ch)
              ProcessSaturation(c.shapeType[i], s[j][ch], c.shapeAmount[i]);
    const double offset = c.offset[part];
    if (offset != 0.0)
      for (int j = 0; j < count; ++j)
        for (int ch = 0; ch < 2; ++ch)
          s[j][ch] += offset;
    if (part == kSubPart)
      for (int j = 0; j < count; ++j)
        for (int ch = 0; ch < 2; ++ch)
          s[j][ch] += c.subOffset;
    if (!shaped)
      return;
    for (int j = 0; j < count; ++j)
    {
      const double left = s[j][0];
      s[j][0] = (1.0 - crossMix) * s[j][0] + crossMix * s[j][1];
      s[j][1] = (1.0 - crossMix) * s[j][1] + crossMix * left;
    }
  }
};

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

void COscRack::ApplyFilter(SVoiceState* voice, int f, double m, double (*sums)[2], int count) const
{
  const CFilter& filter = voice->filter[f];
  SFilterBuffer* left = voice->filterBuf[index][f][0];
  SFilterBuffer* right = voice->filterBuf[index][f][1];
  const int stages = std::min(std::max(filter.cascade, 0) + 1, kMaxCascade);

  // Equal inputs into equal memories give equal outputs: run the left only. While
  // the channels stay equal the right memories are not written; they take the left
  // ones over only once the channels part (or the cascade changes).
  int& follows = voice->rackControls[index].filterFollows[f];
  const auto leftAlone = [&](bool shared) {
    if (follows != 0 && (!shared || follows != stages))
    {
      std::copy(left, left + follows, right);
      follows = 0;
    }
    bool equalMemories = shared;
    for (int k = 0; equalMemories && follows == 0 && k < stages; ++k)
      equalMemories = left[k].x1 == right[k].x1 && left[k].x2 == right[k].x2 && left[k].y1 == right[k].y1 &&
                      left[k].y2 == right[k].y2;
    return equalMemories;
  };
  const auto blend = [m](double* sum, double filteredLeft, double filteredRight) {
    sum[0] = m * filteredLeft + (1.0 - m) * sum[0];
    sum[1] = m * filteredRight + (1.0 - m) * sum[1];
  };

  // Samples whose channels are all equal, into memories that are, go through the left
  // cascade in one loop.
  bool shared = true;
  for (int j = 0; shared && j < count; ++j)
    shared = sums[j][0] == sums[j][1];
  if (shared && leftAlone(true))
  {
    double filtered[kMaxControlStep];
    for (int j = 0; j < count; ++j)
      filtered[j] = sums[j][0];
    filter.ProcessCascade(std::span(filtered, count), std::span(left, kMaxCascade));
    for (int j = 0; j < count; ++j)
      blend(sums[j], filtered[j], filtered[j]);
    follows = stages;
    return;
  }
  // Samples whose channels all differ go through both cascades in one loop (a single
  // sample is quicker the plain way below).
  bool apart = count > 1;
  for (int j = 0; apart && j < count; ++j)
    apart = sums[j][0] != sums[j][1];
  if (apart)
  {
    leftAlone(false);
    double filtered[kMaxControlStep][2];
    std::copy(&sums[0][0], &sums[0][0] + 2 * count, &filtered[0][0]);
    filter.ProcessCascade(std::span(filtered, count), std::span(left, kMaxCascade), std::span(right, kMaxCascade));
    for (int j = 0; j < count; ++j)
      blend(sums[j], filtered[j][0], filtered[j][1]);
    return;
  }
  for (int j = 0; j < count; ++j)
  {
    double* sum = sums[j];
    double filtered[2] = {sum[0], sum[1]};
    if (leftAlone(sum[0] == sum[1]))
    {
      filtered[0] = filtered[1] = filter.ProcessCascade(sum[0], std::span(left, kMaxCascade));
      follows = stages;
    }
    else
      filter.ProcessCascade(filtered, std::span(left, kMaxCascade), std::span(right, kMaxCascade));
    blend(sum, filtered[0], filtered[1]);
  }
}

void COscRack::FilterSend(SVoiceState* voice, double (*sums)[2], int count) const
{
  const double fa = voice->rackControls[index].filterAmount;
  if (fa > 0.0)
  {
    const int route = filterRoute;
    // Under another route a filter's memories hold what another chain fed it: kept, a
    // route switched back and forth would pass the signal from filter to filter again
    // and again, each time with the filters' gain, until it overflowed. The voice's
    // output crossfade that a route change starts hides the restart from silence.
    int& memoriesRoute = voice->rackControls[index].filterRoute;
    if (route != memoriesRoute)
    {
      std::fill_n(&voice->filterBuf[index][0][0][0], kNumFilters * 2 * kMaxCascade, SFilterBuffer{});
      memoriesRoute = route;
    }
    const double e1 = owner.enableFade[kEnableFilter1].lastOutput;
    const double e2 = owner.enableFade[kEnableFilter2].lastOutput;
    if (route == kRouteParallel)
    {
      double first[kMaxControlStep][2];
      double second[kMaxControlStep][2];
      std::copy(&sums[0][0], &sums[0][0] + 2 * count, &first[0][0]);
      std::copy(&sums[0][0], &sums[0][0] + 2 * count, &second[0][0]);
      if (fa * e1 != 0.0)
        ApplyFilter(voice, 0, fa * e1, first, count);
      if (fa * e2 != 0.0)
        ApplyFilter(voice, 1, fa * e2, second, count);
      // With both filters faded out there is nothing to weigh: the sum passes as it is.
      if (e1 + e2 != 0.0)
        for (int j = 0; j < count; ++j)
          for (int ch = 0; ch < 2; ++ch)
            sums[j][ch] = (e1 * first[j][ch] + e2 * second[j][ch]) / (e1 + e2);
    }
    else
    {
      for (const int f : kRouteOrder[std::clamp(route, 0, kRouteParallel - 1)])
      {
        if (f < 0)
          break;
        const double m = fa * (f == 0 ? e1 : e2);
        if (m != 0.0)
          ApplyFilter(voice, f, m, sums, count);
      }
    }
  }
}

void COscRack::TakeSettingsNow(uint64_t run)
{
  // Every voice of a run reads the same settings: a change made meanwhile waits for
  // the next run, so that the voices do not part at different samples.
  mSettingsTakenAt = run;
  // A change of what is modulated counts as a change of the settings: controls that a
  // modulation left mid-ramp are derived afresh once it is gone.
  const uint32_t modulated = mods.InUseBits(mBase, kOscStride);
  const uint32_t byEnvelope = mods.EnvelopeBits(mBase, kOscStride);
  if (!SettingsAre(mSettings) || modulated != mModulated || byEnvelope != mByEnvelope)
  {
    mSettings = ReadSettings();
    mModulated = modulated;
    mByEnvelope = byEnvelope;
    mSettingsSerial = NewSettingsSerial();
  }
}

bool COscRack::SettingsAre(const SControlSettings& s) const
{
  return s.pitch == pitch && s.detune == detune && s.wideDetune == wideDetune && s.subPitch == subPitch &&
         s.subDetune == subDetune && s.wideStereo == wideStereo && s.phaseShift == phaseShift &&
         s.shapeAmount[0] == shapeAmount[0] && s.shapeAmount[1] == shapeAmount[1] && s.noise == noise &&
         s.offset == offset && s.subOffset == subOffset && s.filterAmount == filterAmount && s.pan == pan &&
         s.shapeType[0] == shapeType[0] && s.shapeType[1] == shapeType[1] && s.subDirect == subDirect;
}

COscRack::SControlSettings COscRack::ReadSettings() const
{
  return {pitch,
          detune,
          wideDetune,
          subPitch,
          subDetune,
          wideStereo,
          phaseShift,
          {shapeAmount[0], shapeAmount[1]},
          noise,
          offset,
          subOffset,
          filterAmount,
          pan,
          {shapeType[0], shapeType[1]},
          subDirect};
}

bool COscRack::UpdatePitch(SVoiceState* voice, double pitchOffset, const SControlSettings& set, bool subOn,
                           int samples)
{
  const int r = index;
  SRackControls& c = voice->rackControls[r];
  c.pitchSerial = 0;

  CSmoothMixer& pitchMixer = voice->oscPitch[r];
  const double previousCentre = pitchMixer.lastOutput;
  c.centre = pitchMixer.Process(voice->note + RealValue(mBase + kOscPitch, set.pitch) +
                                RealValue(mBase + kOscDetune, set.detune) / 100.0 + pitchOffset);
  c.wide = 2.0 * ApplyMod(mBase + kOscWideDetune, set.wideDetune) - 1.0;
  // Frequencies: the channels a quarter semitone apart at most each way from the centre.
  const double channelPitch[2] = {c.centre - c.wide / 4.0, c.centre + c.wide / 4.0};
  const double nyquist = 0.5 * owner.internalSampleRate;
  auto bothSound = [&](double centre) {
    return Sounds(centre - c.wide / 4.0, nyquist) && Sounds(centre + c.wide / 4.0, nyquist);
  };
  const bool valid = bothSound(c.centre);
  // The rack falls silent outside the playable pitches and from half the internal
  // rate up, where its tone would fold back down: when a sweep crosses a border, the
  // voice's output crossfades rather than cutting off or jumping in.
  const bool wasValid = bothSound(previousCentre);
  if (valid != wasValid)
    StartBorderFade(voice);
  if (!valid)
    return false;

  const double subShift = voice->subPitch[r].Process(RealValue(mBase + kOscSubPitch, set.subPitch) +
                                                     RealValue(mBase + kOscSubDetune, set.subDetune) / 100.0);
  const bool subSounded = c.subFreq[0] != 0.0;
  double freq[2];
  double subFreq[2];
  // Frequencies come in whole cents: a pitch that moves within a cent, as a vibrato's
  // does for many samples on end, leaves them, their ramps and their steps as they are.
  bool standing = c.derived;
  for (int ch = 0; ch < 2; ++ch)
  {
    freq[ch] = Note2Freq(channelPitch[ch]);
    const double p = channelPitch[ch] + subShift;
    subFreq[ch] = Sounds(p, nyquist) ? Note2Freq(p) : 0.0;
    standing = standing && freq[ch] == c.freq[ch] && c.freqRamp[ch].target == freq[ch] &&
               c.freqRamp[ch].step == 0.0 && subFreq[ch] == c.subFreq[ch] &&
               c.subFreqRamp[ch].target == subFreq[ch] && c.subFreqRamp[ch].step == 0.0;
  }
  if (!standing)
  {
    for (int ch = 0; ch < 2; ++ch)
    {
      // Only a sounding tone ramps: one that starts or stops does so at once, within
      // the border fade.
      c.freqRamp[ch].Start(c.derived ? c.freq[ch] : freq[ch], freq[ch], samples);
      c.subFreqRamp[ch].Start(c.subFreq[ch] != 0.0 && subFreq[ch] != 0.0 ? c.subFreq[ch] : subFreq[ch], subFreq[ch],
                              samples);
    }
    FollowPitch(c, static_cast<uint64_t>(samples - 1));
  }
  c.pitchRampEnd = RampEnd(samples);
  // The sub crosses its borders on its own: the same fade, once the voice has a
  // sound to fade from.
  if (subOn && c.derived && subSounded != (c.subFreq[0] != 0.0))
    StartBorderFade(voice);
  c.derived = true;
  c.fmDepth = (127.0 - c.centre) / 127.0; // deeper for lower notes

  c.note = voice->note;
  c.pitchOffset = pitchOffset;
  if (PitchMixersIdle(voice))
    c.pitchSerial = mSettingsSerial;
  return true;
}

void COscRack::StartBorderFade(SVoiceState* voice) const
{
  for (auto& mixer : voice->outputMixer)
    mixer.SetStart(kBorderFadeMs, owner.internalSampleRate, 0.0);
}

void COscRack::UpdateShaping(SVoiceState* voice, bool subSounds, const SControlSettings& set, int samples)
{
  const int r = index;
  SRackControls& c = voice->rackControls[r];
  c.shapingSerial = 0;

  double level[kNumRampedLevels];
  level[kLevelSpread] = voice->oscWideStereo[r].Process(2.0 * ApplyMod(mBase + kOscWideStereo, set.wideStereo) - 1.0);
  level[kLevelShift] = ProcessPhaseShift(&voice->oscPhaseShift[r]);
  for (int i = 0; i < kNumShapes; ++i)
  {
    c.shapeType[i] = set.shapeType[i];
    c.shapeAmount[i] = ProcessShapeAmount(i, c.shapeType[i], &voice->oscShapeAmount[r][i]);
  }

  // Noise and the offsets step their mixers once for each part that sounds, the sub
  // first (the right channel reuses what the left stepped). A part that does not sound
  // keeps what it had.
  c.subSounds = subSounds;
  auto noiseDepth = [&] {
    const double n = ApplyMod(noiseIdx, set.noise);
    return voice->oscNoise[r].Process(n * n);
  };
  auto offsetAdd = [&] { return 2.0 * voice->oscOffset[r].Process(ApplyMod(offsetIdx, set.offset)) - 1.0; };
  level[kLevelSubNoise] = c.noiseDepth[kSubPart];
  level[kLevelSubOffset] = c.offset[kSubPart];
  level[kLevelSubPartOffset] = c.subOffset;
  if (subSounds)
  {
    if (!set.subDirect)
      level[kLevelSubNoise] = noiseDepth();
    level[kLevelSubOffset] = offsetAdd();
    level[kLevelSubPartOffset] =
      2.0 * voice->subOffset[r].Process(ApplyMod(mBase + kOscSubOffset, set.subOffset)) - 1.0;
  }
  level[kLevelMainNoise] = noiseDepth();
  level[kLevelMainOffset] = offsetAdd();
  level[kLevelFilterAmount] = voice->filterAmount[r].Process(ApplyMod(mBase + kOscFilterAmount, set.filterAmount));
  level[kLevelPan] = voice->oscPan[r].Process(RealValue(mBase + kOscPan, set.pan));

  // The first derivation for a voice starts where it lands.
  const bool ramps = c.shapingRampEnd != 0;
  const double current[kNumRampedLevels] = {c.spread, c.shift, c.noiseDepth[kSubPart], c.noiseDepth[kMainPart],
                                            c.offset[kSubPart], c.offset[kMainPart], c.subOffset, c.filterAmount,
                                            c.pan};
  c.levelsMove = false;
  for (int i = 0; i < kNumRampedLevels; ++i)
  {
    c.levelRamp[i].Start(ramps ? current[i] : level[i], level[i], samples);
    c.levelsMove |= c.levelRamp[i].step != 0.0;
  }
  c.shapingRampEnd = RampEnd(samples);
  FollowLevels(c, static_cast<uint64_t>(samples - 1));

  if (ShapingMixersIdle(voice))
    c.shapingSerial = mSettingsSerial;
}

void COscRack::FollowLevels(SRackControls& c, uint64_t left)
{
  c.spread = c.levelRamp[kLevelSpread].At(left);
  c.crossMix = (1.0 - std::fabs(c.spread)) / 2.0;
  c.shift = c.levelRamp[kLevelShift].At(left);
  c.noiseDepth[kSubPart] = c.levelRamp[kLevelSubNoise].At(left);
  c.noiseDepth[kMainPart] = c.levelRamp[kLevelMainNoise].At(left);
  c.offset[kSubPart] = c.levelRamp[kLevelSubOffset].At(left);
  c.offset[kMainPart] = c.levelRamp[kLevelMainOffset].At(left);
  c.subOffset = c.levelRamp[kLevelSubPartOffset].At(left);
  c.filterAmount = c.levelRamp[kLevelFilterAmount].At(left);
  c.pan = c.levelRamp[kLevelPan].At(left);
}

bool COscRack::PitchStands(const SRackControls& c)
{
  for (int ch = 0; ch < 2; ++ch)
    if (c.freqRamp[ch].step != 0.0 || c.subFreqRamp[ch].step != 0.0)
      return false;
  return true;
}

void COscRack::FollowPitch(SRackControls& c, uint64_t left, int channels) const
{
  const double rate = owner.internalSampleRate;
  for (int ch = 0; ch < channels; ++ch)
  {
    c.freq[ch] = c.freqRamp[ch].At(left);
    c.subFreq[ch] = c.subFreqRamp[ch].At(left);
    c.freqStep[ch] = c.freq[ch] / rate;
    c.subFreqStep[ch] = c.subFreq[ch] / rate;
  }
}

bool COscRack::DeriveControls(SVoiceState* voice, double pitchOffset, bool subOn, bool& subSounds)
{
  const SControlSettings& set = mSettings;
  const uint32_t modulated = mModulated;
  const uint64_t now = owner.renderSerial;
  SRackControls& c = voice->rackControls[index];
  // An LFO followed at every sample makes every modulated control follow it too, and
  // so does an envelope while it neither holds nor ramps: one that held at the last
  // sample as well gave the same output then, so the controls derived then stand, and
  // ramp from there; one that ramps gives the value to ramp to at the step's end. The
  // shape amounts do not ramp: an envelope sweeping one would leave stairs in it, so
  // they follow it at every sample until it holds.
  const bool envelopesHold = voice->env[0].holding && voice->env[1].holding;
  const uint32_t byMovingEnvelope =
    envelopesHold ? 0 : (owner.EnvelopesSlow(*voice) ? mByEnvelope & kSteppedShapingParams : mByEnvelope);
  const uint32_t perSample = byMovingEnvelope | (voice->lfoPerSample ? modulated : 0);
  // Modulated controls hold to the run's end when their ramps stand, and follow them
  // to it without a derivation when the ramps reach it.
  const uint64_t runEnd = owner.runEnd;
  bool held = true;
  bool follows = true;
  bool levelsRamp = false;
  // A master pitch offset that ramps is the one to reach at the step's end: the racks
  // ramp to it from the step's start. Moved within the step (a bend), the racks follow
  // the offset of each sample to the step's end, as one that does not ramp.
  const bool offsetRamps = voice->master.pitchOffsetRamps;
  const bool stepStarts = owner.controlSamplesLeft == owner.controlStep;
  const bool offsetJumps = c.pitchOffset != pitchOffset && !(offsetRamps && stepStarts);
  if (!(c.pitchSerial == mSettingsSerial && c.note == voice->note && !offsetJumps && PitchMixersIdle(voice)) ||
      (perSample & kPitchParams))
  {
    held = follows = false;
    if (!UpdatePitch(voice, offsetRamps ? voice->master.pitchOffset : pitchOffset, set, subOn, 1))
      return false;
  }
  else if ((modulated & kPitchParams) || offsetRamps)
  {
    if (now >= c.pitchRampEnd)
    {
      const CStepEndSources stepEnd(*owner.modManager, *voice);
      if (!UpdatePitch(voice, pitchOffset, set, subOn, owner.controlSamplesLeft))
        return false;
    }
    else
      FollowPitch(c, c.pitchRampEnd - 1 - now);
    follows = c.pitchRampEnd >= runEnd;
    held = follows && PitchStands(c);
  }
  lastPitch = c.centre;
  subSounds = subOn && c.subFreq[0] != 0.0;
  const bool pitchHeld = held;
  if (!(c.shapingSerial == mSettingsSerial && c.subSounds == subSounds && ShapingMixersIdle(voice)) ||
      (perSample & kShapingParams))
  {
    held = follows = false;
    UpdateShaping(voice, subSounds, set, 1);
  }
  else if (modulated & kShapingParams)
  {
    if (now >= c.shapingRampEnd)
    {
      const CStepEndSources stepEnd(*owner.modManager, *voice);
      UpdateShaping(voice, subSounds, set, owner.controlSamplesLeft);
    }
    else if (c.levelsMove) // levels that stand are at their targets already
      FollowLevels(c, c.shapingRampEnd - 1 - now);
    const bool toRunEnd = c.shapingRampEnd >= runEnd;
    const bool shapingHeld = toRunEnd && !c.levelsMove;
    levelsRamp = toRunEnd && c.levelsMove && c.levelRamp[kLevelFilterAmount].step == 0.0 &&
                 c.levelRamp[kLevelPan].step == 0.0;
    held = held && shapingHeld;
    follows = follows && shapingHeld;
  }
  if (held)
    c.heldRun = owner.runSerial;
  else if (follows)
    c.rampRun = owner.runSerial;
  else if (pitchHeld && levelsRamp)
    c.levelsRampRun = owner.runSerial;
  return true;
}

void COscRack::ReadSub(const SWaveSet& set, bool bandLimited, bool direct, const SBandRead* band, const double* read,
                       const double* busFM, int n, double* s)
{
  for (int ch = 0; ch < n; ++ch)
  {
    if (read[ch] == -1.0)
      s[ch] = 0.0;
    else
    {
      const double x = direct ? read[ch] : WrapPhase(read[ch] + busFM[ch]);
      s[ch] = (bandLimited ? ReadBandLimited(set, x, band[ch]) : ReadFull(set, x)) * band[ch].gain;
    }
  }
}

COscRack::SPartShaping COscRack::PartShaping(const SRackControls& c, double busRing, const double* ringSignal) const
{
  SPartShaping shaping{*this, c, {}, c.crossMix, busRing, ringSignal};
  for (int i = 0; i < kNumShapes; ++i)
    shaping.saturate[i] = c.shapeAmount[i] != 0.0 && IsSaturation(c.shapeType[i]);
  return shaping;
}

void COscRack::ReadPhases(const SRackControls& c, const double* phase, int channels, bool subSounds, double* read,
                          double* subRead) const
{
  const bool direct = mSettings.subDirect;
  for (int ch = 0; ch < channels; ++ch)
  {
    const double stereo = ch == 0 ? c.spread / 4.0 : -c.spread / 4.0;
    read[ch] = WrapPhase(phase[ch] + c.shift + stereo);
    ProcessSymmetry(read[ch]);
    if (subSounds)
    {
      subRead[ch] = phase[2 + ch];
      if (!direct)
      {
        subRead[ch] = WrapPhase(subRead[ch] + c.shift + stereo);
        ProcessSymmetry(subRead[ch]);
      }
    }
  }
  for (int i = 0; i < kNumShapes; ++i)
  {
    const double amount = c.shapeAmount[i];
    if (amount == 0.0 || IsSaturation(c.shapeType[i]))
      continue;
    for (int ch = 0; ch < channels; ++ch)
    {
      ProcessShape(c.shapeType[i], amount, read[ch]);
      if (subSounds && !direct)
        ProcessShape(c.shapeType[i], amount, subRead[ch]);
    }
  }
  if (channels == 1)
  {
    read[1] = read[0];
    subRead[1] = subRead[0];
  }
}

void COscRack::ReadMain(const SWaveSet& set, bool bandLimited, const SBandRead* band, const double* read,
                        const double* busFM, const double* subFM, int n, double* s)
{
  for (int ch = 0; ch < n; ++ch)
  {
    if (read[ch] == -1.0)
      s[ch] = 0.0;
    else
    {
      const double x = WrapPhase(read[ch] + busFM[ch] + subFM[ch]);
      s[ch] = bandLimited ? ReadBandLimited(set, x, band[ch]) : ReadFull(set, x);
      if (band[ch].gain != 1.0)
        s[ch] *= band[ch].gain;
    }
  }
}

void COscRack::Generate(SVoiceState* voice, double pitchOffset, SOscBus& bus, int mode, double lvl)
{
  const int r = index;

  const int subMode = subVoiceMode;
  bool subOn;
  const double subLvl = StepSubLevel(voice, subMode, owner.renderSerial, subOn);

  // The controls of the last sample still hold while nothing they come from has moved:
  // the mixers would only pass the same inputs through again. While only slow
  // modulation moves them, they are derived once per control step, for the step's
  // last sample, and ramp there; a fading mixer, a new note or setting, or an
  // envelope among the sources that does not hold derives them at every sample.
  TakeSettings();
  SRackControls& c = voice->rackControls[r];
  const uint64_t run = owner.runSerial;
  const uint64_t now = owner.renderSerial;
  bool subSounds;
  // Within a run the settings and the note stand and no mixer starts to fade: controls
  // that held at an earlier sample of the run, unmodulated, hold while the master
  // pitch offset and whether the sub sounds do, and a pitch that followed its ramp
  // without a derivation follows it on.
  if (run != 0 && (c.heldRun == run || c.rampRun == run) && c.pitchOffset == pitchOffset &&
      c.subSounds == (subOn && c.subFreq[0] != 0.0))
  {
    if (c.rampRun == run)
      FollowPitch(c, c.pitchRampEnd - 1 - now);
    lastPitch = c.centre;
    subSounds = c.subSounds;
  }
  else
  {
    c.heldRun = c.rampRun = c.levelsRampRun = 0;
    if (!DeriveControls(voice, pitchOffset, subOn, subSounds))
      return;
  }

  double sum[2] = {0.0, 0.0};
  double subFMMul[2] = {1.0, 1.0};
  const bool plain = TakesAhead(voice, bus, mode, subMode, subSounds);
  if (plain)
    TakeAhead(voice, mode, subSounds, subLvl, sum);
  else
    ReadSample(voice, bus, mode, subMode, subSounds, subLvl, sum, subFMMul);
  FilterSend(voice, &sum, 1);
  Send(c, mode, lvl, sum, bus);
  // Unless the phases came with the samples read ahead.
  if (!plain)
    Advance(voice, bus, mode, subFMMul);
}

bool COscRack::TakesAhead(const SVoiceState* voice, const SOscBus& bus, int mode, int subMode, bool subSounds) const
{
  // With the controls holding (or the pitch following its ramp) to the end of the run,
  // nothing from the bus, a sub, if it sounds, that is heard, and no noise but what the
  // rack may draw ahead (DrawsNoiseAlone), the parts' samples depend on their phases
  // alone: they are read for the rest of the run in one go, and taken one by one, with
  // the phases as each sample leaves them, while the rack goes on so. Only a heard rack
  // takes the ring modulation from the bus.
  const SRackControls& c = voice->rackControls[index];
  const uint64_t run = owner.runSerial;
  const bool drawsNoise =
    c.noiseDepth[kMainPart] != 0.0 || (subSounds && !mSettings.subDirect && c.noiseDepth[kSubPart] != 0.0);
  return run != 0 && (c.heldRun == run || c.rampRun == run) && BusBringsNothing(bus, mode) &&
         (!subSounds || subMode == kOscModeVoice) && (!drawsNoise || DrawsNoiseAlone(voice));
}

bool COscRack::BusBringsNothing(const SOscBus& bus, int mode)
{
  return (mode != kOscModeVoice || bus.ringAmount == 0.0) && bus.fmPhase[0] == 0.0 && bus.fmPhase[1] == 0.0 &&
         bus.fmFreq[0] == 1.0 && bus.fmFreq[1] == 1.0;
}

void COscRack::TakeAhead(SVoiceState* voice, int mode, bool subSounds, double subLvl, double* sum)
{
  SRackControls& c = voice->rackControls[index];
  SRackAhead& ahead = voice->rackAhead[index];
  double* phase = voice->oscPhase[index];
  const uint64_t now = owner.renderSerial;
  if (ahead.next != now || now >= ahead.end || ahead.mode != mode || ahead.withSub != subSounds)
  {
    for (int i = 0; i < 4; ++i)
      phase[i] = WrapPhase(phase[i]);
    for (int ch = 0; ch < 2; ++ch)
    {
      BandAt(c.band[ch], c.freq[ch]);
      if (subSounds)
        BandAt(c.subBand[ch], c.subFreq[ch]);
    }
    RenderAhead(voice, mode, subSounds);
  }
  const int i = static_cast<int>(now - ahead.first);
  ahead.next = now + 1;
  if (subSounds)
    for (int ch = 0; ch < 2; ++ch)
      sum[ch] += subLvl * ahead.subSamples[i][ch];
  for (int ch = 0; ch < 2; ++ch)
    sum[ch] += ahead.samples[i][ch];
  std::copy(ahead.phases[i], ahead.phases[i] + 4, phase);
}

void COscRack::ReadSample(SVoiceState* voice, const SOscBus& bus, int mode, int subMode, bool subSounds,
                          double subLvl, double* sum, double* subFMMul)
{
  SRackControls& c = voice->rackControls[index];
  double* phase = voice->oscPhase[index]; // main left, main right, sub left, sub right
  const bool direct = mSettings.subDirect;
  const double busRing = mode == kOscModeVoice ? bus.ringAmount : 0.0;
  const double k = c.fmDepth;
  for (int i = 0; i < 4; ++i)
    phase[i] = WrapPhase(phase[i]);
  voice->rackAhead[index].next = 0;
  // When the channels are bound to be equal up to the lookup, the right one copies
  // the left's phases, lookup, shaping, noise and offsets.
  const bool mono = c.spread == 0.0 && c.wide == 0.0 && bus.fmPhase[0] == bus.fmPhase[1] && phase[0] == phase[1] &&
                    (!subSounds || phase[2] == phase[3]);
  const int channels = mono ? 1 : 2;
  const SPartShaping shapeOutput = PartShaping(c, busRing, bus.ringSignal);
  double read[2] = {};
  double subRead[2] = {};
  ReadPhases(c, phase, channels, subSounds, read, subRead);

  double subFMOffset[2] = {0.0, 0.0};
  double subRing[2] = {0.0, 0.0};
  double subRingAmount = 0.0;
  if (subSounds)
  {
    double s[2];
    for (int ch = 0; ch < channels; ++ch)
      BandAt(c.subBand[ch], c.subFreq[ch]);
    ReadSub(waveSets[subWaveSet], subMode == kOscModeVoice, direct, c.subBand, subRead, bus.fmPhase, channels, s);
    shapeOutput(s, channels, kSubPart, !direct);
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

  // A sub in FM1 may move the channels apart after its ring modulation from the bus.
  const int n = mono && subFMOffset[0] == subFMOffset[1] ? 1 : 2;
  double s[2];
  for (int ch = 0; ch < n; ++ch)
    BandAt(c.band[ch], c.freq[ch]);
  ReadMain(waveSets[waveSet], mode == kOscModeVoice, c.band, read, bus.fmPhase, subFMOffset, n, s);
  shapeOutput(s, n, kMainPart, true);
  for (int ch = 0; ch < 2; ++ch)
  {
    if (subRingAmount == 0.0)
      sum[ch] += s[ch];
    else
      sum[ch] += (1.0 - subRingAmount) * s[ch] + subRingAmount * s[ch] * subRing[ch];
  }
}

void COscRack::Send(const SRackControls& c, int mode, double lvl, double* sum, SOscBus& bus)
{
  if (c.pan != 0.0)
  {
    sum[0] *= 1.0 - c.pan;
    sum[1] *= 1.0 + c.pan;
  }
  const double k = c.fmDepth;
  switch (mode)
  {
    case kOscModeVoice:
      for (int ch = 0; ch < 2; ++ch)
        bus.output[ch] += lvl * sum[ch];
      break;
    case kOscModeFM1:
      for (int ch = 0; ch < 2; ++ch)
        bus.fmPhase[ch] += lvl * sum[ch] * k * 8.0;
      break;
    case kOscModeFM2:
      for (int ch = 0; ch < 2; ++ch)
        bus.fmFreq[ch] += lvl * sum[ch] * k * 64.0;
      break;
    case kOscModeRM1:
      for (int ch = 0; ch < 2; ++ch)
        bus.ringSignal[ch] += sum[ch];
      bus.ringAmount = lvl;
      break;
    case kOscModeRM2:
      for (int ch = 0; ch < 2; ++ch)
        bus.ringSignal[ch] += lvl * sum[ch];
      bus.ringAmount = 1.0;
      break;
    default:
      break;
  }
}

void COscRack::Advance(SVoiceState* voice, const SOscBus& bus, int mode, const double* subFMMul) const
{
  // A modulator keeps its own pitch; the others follow the bus's FM2 factor, except a
  // direct sub.
  const SRackControls& c = voice->rackControls[index];
  double* phase = voice->oscPhase[index];
  const bool direct = mSettings.subDirect;
  const bool modulator = mode == kOscModeFM1 || mode == kOscModeFM2;
  for (int ch = 0; ch < 2; ++ch)
  {
    const double busFactor = modulator ? 1.0 : bus.fmFreq[ch];
    phase[ch] += c.freqStep[ch] * subFMMul[ch] * busFactor;
    if (c.subFreq[ch] != 0.0)
      phase[2 + ch] += c.subFreqStep[ch] * (direct ? 1.0 : busFactor);
  }
}

void COscRack::RenderInRest(SVoiceState* voice, int count, const double* lvl, const double* subLvl, SOscBus* buses)
{
  TakeSettings();
  SRackControls& c = voice->rackControls[index];
  const int mode = voiceMode;
  const int subMode = subVoiceMode;
  const bool subSounds = c.subSounds;
  const uint64_t from = owner.renderSerial;
  const bool pitchRamps = c.rampRun == owner.runSerial;
  const bool levelsRamp = c.levelsRampRun == owner.runSerial;
  double sums[kMaxControlStep][2];
  std::fill_n(&sums[0][0], 2 * count, 0.0);
  // Read ahead to the run's end already, noise-free, and nothing on the buses for it:
  // every sample comes from what was read, as it would one by one.
  const SRackAhead& ahead = voice->rackAhead[index];
  bool bulk = !levelsRamp && ahead.next == from && ahead.end >= from + static_cast<uint64_t>(count) &&
              ahead.mode == mode && ahead.withSub == subSounds && c.noiseDepth[kMainPart] == 0.0 &&
              c.noiseDepth[kSubPart] == 0.0 && TakesAhead(voice, buses[0], mode, subMode, subSounds);
  for (int j = 1; bulk && j < count; ++j)
    bulk = BusBringsNothing(buses[j], mode);
  if (bulk)
    TakeAheadRun(voice, count, subLvl, sums);
  else if (mode == kOscModeVoice && !subSounds && !levelsRamp)
    // A heard rack without a sub that sounds: its reads at the buses' modulation in a
    // loop of its own.
    ReadModulated(voice, count, buses, sums);
  else
  {
    for (int j = 0; j < count; ++j)
    {
      // As Generate at each sample; the bus brings only what the racks before this one
      // sent, so the phases may move on before this rack sends its own.
      owner.renderSerial = from + static_cast<uint64_t>(j);
      if (pitchRamps)
        FollowPitch(c, c.pitchRampEnd - 1 - owner.renderSerial);
      if (levelsRamp)
        FollowLevels(c, c.shapingRampEnd - 1 - owner.renderSerial);
      const SOscBus& bus = buses[j];
      double subFMMul[2] = {1.0, 1.0};
      if (TakesAhead(voice, bus, mode, subMode, subSounds))
        TakeAhead(voice, mode, subSounds, subLvl[j], sums[j]);
      else
      {
        ReadSample(voice, bus, mode, subMode, subSounds, subLvl[j], sums[j], subFMMul);
        Advance(voice, bus, mode, subFMMul);
      }
    }
    owner.renderSerial = from;
  }
  lastPitch = c.centre;
  FilterSend(voice, sums, count);
  for (int j = 0; j < count; ++j)
    Send(c, mode, lvl[j], sums[j], buses[j]);
}

void COscRack::ReadModulated(SVoiceState* voice, int count, const SOscBus* buses, double (*sums)[2])
{
  // ReadSample's and Advance's steps for such a rack, with what they check made once.
  // Reading every sample, rather than taking some from what was read ahead, gives the
  // same samples: noise, if the rack has any, is drawn sample by sample either way.
  SRackControls& c = voice->rackControls[index];
  double* voicePhase = voice->oscPhase[index];
  double phase[4] = {voicePhase[0], voicePhase[1], voicePhase[2], voicePhase[3]};
  const uint64_t from = owner.renderSerial;
  const bool pitchRamps = c.rampRun == owner.runSerial;
  const SWaveSet& set = waveSets[waveSet];
  const bool fold = symmetry;
  const bool direct = mSettings.subDirect;
  const double shift = c.shift;
  const double stereo[2] = {c.spread / 4.0, -c.spread / 4.0};
  const bool apart = c.spread != 0.0 || c.wide != 0.0;
  const SPhaseShapes phaseShapes(c);
  SPartShaping shaping = PartShaping(c, 0.0, nullptr);
  voice->rackAhead[index].next = 0;
  for (int j = 0; j < count; ++j)
  {
    if (pitchRamps)
      FollowPitch(c, c.pitchRampEnd - 1 - (from + static_cast<uint64_t>(j)));
    const SOscBus& bus = buses[j];
    for (int i = 0; i < 4; ++i)
      phase[i] = WrapPhase(phase[i]);
    const int n = !apart && bus.fmPhase[0] == bus.fmPhase[1] && phase[0] == phase[1] ? 1 : 2;
    double s[2];
    for (int ch = 0; ch < n; ++ch)
    {
      double read = WrapPhase(phase[ch] + shift + stereo[ch]);
      if (fold)
        read = 1.0 - std::fabs(2.0 * read - 1.0);
      phaseShapes.Apply(read);
      const SBandRead& band = BandAt(c.band[ch], c.freq[ch]);
      if (read == -1.0)
        s[ch] = 0.0;
      else
      {
        s[ch] = ReadBandLimited(set, WrapPhase(read + bus.fmPhase[ch] + 0.0), band);
        if (band.gain != 1.0)
          s[ch] *= band.gain;
      }
    }
    shaping.busRing = bus.ringAmount;
    shaping.ringSignal = bus.ringSignal;
    shaping(s, n, kMainPart, true);
    for (int ch = 0; ch < 2; ++ch)
    {
      sums[j][ch] = 0.0 + s[ch];
      phase[ch] += c.freqStep[ch] * bus.fmFreq[ch];
      if (c.subFreq[ch] != 0.0)
        phase[2 + ch] += c.subFreqStep[ch] * (direct ? 1.0 : bus.fmFreq[ch]);
    }
  }
  std::copy(phase, phase + 4, voicePhase);
}

bool COscRack::ContinuesAhead(const SVoiceState* voice, uint64_t from) const
{
  const SRackControls& c = voice->rackControls[index];
  const SRackAhead& ahead = voice->rackAhead[index];
  const uint64_t run = owner.runSerial;
  return run != 0 && (c.heldRun == run || c.rampRun == run) && ahead.next == from && ahead.end >= owner.runEnd &&
         ahead.mode == kOscModeVoice && ahead.withSub == c.subSounds;
}

double COscRack::DeriveRampedLevel(SVoiceState* voice, SSourceRamp& ramp, int param, double setting,
                                   uint64_t now) const
{
  const double value = ApplyMod(param, setting);
  ramp.end = 0;
  const uint64_t stepEnd = owner.StepEnd();
  const uint32_t sources = mods.SourcesOf(param);
  if (stepEnd > now + 1 && owner.SourcesSlow(*voice, sources))
  {
    // Held envelopes, the note and the velocity stand: so does the level.
    constexpr uint32_t kRamped =
      1u << kModSrcLFO1 | 1u << kModSrcLFO2 | 1u << kModSrcDrift1 | 1u << kModSrcDrift2;
    const bool moves = (sources & kRamped) || ((sources >> kModSrcEnv1 & 1u) && !voice->env[0].holding) ||
                       ((sources >> kModSrcEnv2 & 1u) && !voice->env[1].holding);
    double end = value;
    if (moves)
    {
      const CStepEndSources stepEndSources(*owner.modManager, *voice);
      end = ApplyMod(param, setting);
    }
    ramp.ramp.Through(value, end, static_cast<int>(stepEnd - now));
    ramp.end = stepEnd;
    // As every later sample of the ramp reads it (within a rounding of value).
    return ramp.At(now);
  }
  return value;
}

bool COscRack::DrawsNoiseAlone(const SVoiceState* voice) const
{
  const int other = 1 - index;
  const SRackControls& o = voice->rackControls[other];
  if (voice->lfoPerSample != 0 || !owner.rackNoiseOff[other] || !voice->oscNoise[other].IsIdle() ||
      o.noiseDepth[kMainPart] != 0.0 || o.noiseDepth[kSubPart] != 0.0)
    return false;
  // Noise drawn for a sample that is then not taken would shift every later draw.
  const uint64_t run = owner.runSerial, end = owner.runEnd, now = owner.renderSerial;
  for (const SEnvState& env : voice->env)
    if (!env.Slow(end))
      return false;
  const SMasterControls& m = voice->master;
  if (m.heldRun != run && !(m.pitchOffsetRamps && m.rampCheckedRun == run))
    return false;
  // Levels that ramp to the run's end between values of one sign keep it, or stand at 0.
  const auto keepsSign = [&](const CSmoothMixer& mixer, const SSourceRamp& input, bool zeroStands) {
    if (!mixer.IsIdle() || input.end < end)
      return false;
    const double first = input.At(now), last = input.ramp.target;
    return (first > 0.0 && last > 0.0) || (first < 0.0 && last < 0.0) ||
           (zeroStands && first == 0.0 && last == 0.0 && input.ramp.step == 0.0);
  };
  const double subEnable = owner.enableFade[kEnableSub1 + index].lastOutput;
  const bool subOff = subEnable == 0.0 && voice->subLevel[index].IsIdle();
  return keepsSign(voice->oscLevel[index], voice->levelInput[index], false) &&
         (subOff || keepsSign(voice->subLevel[index], voice->subLevelInput[index], true));
}

bool COscRack::LevelsRampTo(const SVoiceState* voice, uint64_t end) const
{
  const bool subMayTakePart =
    owner.enableFade[kEnableSub1 + index].lastOutput != 0.0 || !voice->subLevel[index].IsIdle();
  return voice->levelInput[index].end >= end && (!subMayTakePart || voice->subLevelInput[index].end >= end);
}

bool COscRack::StepLevels(SVoiceState* voice, uint64_t now, double& lvl, double& subLvl) const
{
  lvl = StepLevel(voice, owner.enableFade[kEnableOsc1 + index].lastOutput, now);
  bool subOn;
  subLvl = StepSubLevel(voice, subVoiceMode, now, subOn);
  const SRackControls& c = voice->rackControls[index];
  return lvl != 0.0 && c.subSounds == (subOn && c.subFreq[0] != 0.0);
}

void COscRack::AddAhead(SVoiceState* voice, int count, const double* lvl, const double* subLvl, double (*out)[2])
{
  const SRackControls& c = voice->rackControls[index];
  const SRackAhead& ahead = voice->rackAhead[index];
  if (!ahead.withSub && !(c.filterAmount > 0.0) && c.pan == 0.0)
  {
    // Nothing between the table reads and the level (the sum Generate starts from 0
    // turns a -0 sample into +0, as here).
    const int first = static_cast<int>(ahead.next - ahead.first);
    for (int j = 0; j < count; ++j)
      for (int ch = 0; ch < 2; ++ch)
        out[j][ch] += lvl[j] * (0.0 + ahead.samples[first + j][ch]);
    PassAhead(voice, count);
    return;
  }
  double sums[kMaxControlStep][2];
  TakeAheadRun(voice, count, subLvl, sums);
  FilterSend(voice, sums, count);
  for (int j = 0; j < count; ++j)
  {
    double* sum = sums[j];
    if (c.pan != 0.0)
    {
      sum[0] *= 1.0 - c.pan;
      sum[1] *= 1.0 + c.pan;
    }
    for (int ch = 0; ch < 2; ++ch)
      out[j][ch] += lvl[j] * sum[ch];
  }
}

void COscRack::TakeAheadRun(SVoiceState* voice, int count, const double* subLvl, double (*sums)[2])
{
  const SRackAhead& ahead = voice->rackAhead[index];
  const int first = static_cast<int>(ahead.next - ahead.first);
  for (int j = 0; j < count; ++j)
  {
    const int i = first + j;
    double* sum = sums[j];
    sum[0] = sum[1] = 0.0;
    if (ahead.withSub)
      for (int ch = 0; ch < 2; ++ch)
        sum[ch] += subLvl[j] * ahead.subSamples[i][ch];
    for (int ch = 0; ch < 2; ++ch)
      sum[ch] += ahead.samples[i][ch];
  }
  PassAhead(voice, count);
}

void COscRack::PassAhead(SVoiceState* voice, int count) const
{
  SRackControls& c = voice->rackControls[index];
  SRackAhead& ahead = voice->rackAhead[index];
  const int first = static_cast<int>(ahead.next - ahead.first);
  ahead.next += static_cast<uint64_t>(count);
  const double* phases = ahead.phases[first + count - 1];
  std::copy(phases, phases + 4, voice->oscPhase[index]);
  // A ramping pitch stands where the last sample taken left it.
  if (c.rampRun == owner.runSerial)
    FollowPitch(c, c.pitchRampEnd - ahead.next);
}

void COscRack::RenderAhead(SVoiceState* voice, int mode, bool withSub) const
{
  const SRackControls& c = voice->rackControls[index];
  SRackAhead& ahead = voice->rackAhead[index];
  const uint64_t now = owner.renderSerial;
  const int count = static_cast<int>(std::clamp<uint64_t>(owner.runEnd - now, 1, kMaxControlStep));
  ahead.first = now;
  ahead.end = now + static_cast<uint64_t>(count);
  ahead.mode = mode;
  ahead.withSub = withSub;

  const SWaveSet& set = waveSets[waveSet];
  const bool bandLimited = mode == kOscModeVoice;
  const double* voicePhase = voice->oscPhase[index];
  double phase[4] = {voicePhase[0], voicePhase[1], voicePhase[2], voicePhase[3]};
  const bool direct = mSettings.subDirect;
  // A pitch that follows its ramp moves at every sample: the general loop, with the
  // frequencies and bands of each sample. Noise goes through the shaping of the other
  // loops, which draw it in the order Generate does.
  const bool pitchRamps = c.rampRun == owner.runSerial;
  const bool noisy = c.noiseDepth[kMainPart] != 0.0 || (withSub && !direct && c.noiseDepth[kSubPart] != 0.0);
  // The usual case, unshaped noise-free parts with equal channels, in a loop of its
  // own: the channels stay equal, and nothing can mark a silent phase.
  if (!pitchRamps && !noisy && c.shapeAmount[0] == 0.0 && c.shapeAmount[1] == 0.0 && c.spread == 0.0 &&
      c.wide == 0.0 && phase[0] == phase[1] && c.freqStep[0] == c.freqStep[1] &&
      phase[2] == phase[3] && c.subFreq[0] == c.subFreq[1] && c.subFreqStep[0] == c.subFreqStep[1])
  {
    const bool fold = symmetry;
    const double shift = c.shift;
    const SHeldRead main(set, c.band[0], bandLimited);
    const double step = c.freqStep[0];
    const double offset = c.offset[kMainPart];
    const SHeldRead sub(waveSets[subWaveSet], withSub ? c.subBand[0] : SBandRead{}, true);
    const bool subAdvances = c.subFreq[0] != 0.0;
    const double subStep = c.subFreqStep[0];
    const double subOffset = c.offset[kSubPart];
    const double subPartOffset = c.subOffset;
    // Straight into the voice's record: every setting the loops read is a copy here.
    double(*const out)[2] = ahead.samples;
    double(*const subOut)[2] = ahead.subSamples;
    double(*const advanced)[4] = ahead.phases; // the phases after each sample's advance
    // The read phase of a part's phase, in [0, 1] (1 only from a tiny negative phase,
    // which the read wraps). Without a spread the channels' cross-mix is half and
    // half, which gives equal channels back as they are.
    auto bend = [&](double x) {
      const double read = WrapPhase(x + shift);
      return fold ? 1.0 - std::fabs(2.0 * read - 1.0) : read;
    };
    double x = phase[0];
    double subX = phase[2];
    const auto advance = [&](int j) {
      const double next = x + step;
      const double subNext = subAdvances ? subX + subStep : subX;
      advanced[j][0] = advanced[j][1] = next;
      advanced[j][2] = advanced[j][3] = subNext;
      x = WrapPhase(next);
      subX = WrapPhase(subNext);
    };
    if (!withSub && shift == 0.0 && !fold)
    {
      // A phase in [0, 1] reads as it stands (a read at 1 gives what one at 0 does).
      for (int j = 0; j < count; ++j)
      {
        double v = main.At(x);
        if (offset != 0.0)
          v += offset;
        out[j][0] = out[j][1] = v;
        advance(j);
      }
      return;
    }
    for (int j = 0; j < count; ++j)
    {
      if (withSub)
      {
        double v = sub.At(direct ? subX : bend(subX));
        if (subOffset != 0.0)
          v += subOffset;
        v += subPartOffset;
        subOut[j][0] = subOut[j][1] = v;
      }
      double v = main.At(bend(x));
      if (offset != 0.0)
        v += offset;
      out[j][0] = out[j][1] = v;
      advance(j);
    }
    return;
  }

  // Written here and copied once: stores into the voice's record would make the loops
  // below load the controls again at every sample.
  double out[kMaxControlStep][2];
  double subOut[kMaxControlStep][2];
  double advanced[kMaxControlStep][4]; // the phases after each sample's advance
  if (!pitchRamps && (c.spread != 0.0 || c.wide != 0.0))
  {
    // Channels apart, by a spread or a wide detune: each channel in a loop of its own,
    // the same steps as Generate's, then the shaping across both.
    const SPhaseShapes phaseShapes(c);
    const double shift = c.shift;
    double channel[2][kMaxControlStep];
    double subChannel[2][kMaxControlStep];
    for (int ch = 0; ch < 2; ++ch)
    {
      const double stereo = ch == 0 ? c.spread / 4.0 : -c.spread / 4.0;
      // The phase a part reads: shifted, folded and shaped, or -1 where a shape
      // silences it.
      auto bend = [&](double x) {
        double read = WrapPhase(x + shift + stereo);
        ProcessSymmetry(read);
        phaseShapes.Apply(read);
        return read;
      };
      const SHeldRead main(set, c.band[ch], bandLimited);
      const SHeldRead sub(waveSets[subWaveSet], withSub ? c.subBand[ch] : SBandRead{}, true);
      const double step = c.freqStep[ch];
      const bool subAdvances = c.subFreq[ch] != 0.0;
      const double subStep = c.subFreqStep[ch];
      double x = phase[ch];
      double subX = phase[2 + ch];
      // Both parts' phases on by sample j, as Generate advances them.
      const auto advance = [&](int j) {
        const double next = x + step;
        const double subNext = subAdvances ? subX + subStep : subX;
        advanced[j][ch] = next;
        advanced[j][2 + ch] = subNext;
        x = WrapPhase(next);
        subX = WrapPhase(subNext);
      };
      if (!withSub && phaseShapes.count == 0 && !symmetry)
      {
        // The main part alone, unbent: its read phase is in [0, 1] once shifted (a read
        // at 1 gives what one at 0 does), and no shape can silence it.
        for (int j = 0; j < count; ++j)
        {
          channel[ch][j] = main.At(WrapPhase(x + shift + stereo));
          advance(j);
        }
        continue;
      }
      for (int j = 0; j < count; ++j)
      {
        if (withSub)
        {
          const double read = direct ? subX : bend(subX);
          subChannel[ch][j] = read == -1.0 ? 0.0 : sub.At(direct ? read : WrapPhase(read));
        }
        const double read = bend(x);
        channel[ch][j] = read == -1.0 ? 0.0 : main.At(WrapPhase(read));
        advance(j);
      }
    }
    const SPartShaping shaping = PartShaping(c, 0.0, nullptr);
    for (int j = 0; j < count; ++j)
    {
      if (withSub)
      {
        subOut[j][0] = subChannel[0][j];
        subOut[j][1] = subChannel[1][j];
      }
      out[j][0] = channel[0][j];
      out[j][1] = channel[1][j];
    }
    if (!noisy)
    {
      if (withSub)
        shaping.Run(subOut, count, kSubPart, !direct);
      shaping.Run(out, count, kMainPart, true);
    }
    else
      // Noise is drawn in Generate's order: sample by sample, the sub before the main.
      for (int j = 0; j < count; ++j)
      {
        if (withSub)
          shaping(subOut[j], 2, kSubPart, !direct);
        shaping(out[j], 2, kMainPart, true);
      }
  }
  else
  {
    const SPartShaping shaping = PartShaping(c, 0.0, nullptr);
    const SWaveSet& subSet = waveSets[subWaveSet];
    const double noFM[2] = {0.0, 0.0};
    // The pitch controls of each sample: the rack's, or its ramps' values.
    SRackControls pitch = c;
    // Equal channels that move alike stay equal: the left is worked out, the right
    // copies it.
    const bool mono = c.spread == 0.0 && c.wide == 0.0 && phase[0] == phase[1] && phase[2] == phase[3] &&
                      (pitchRamps ? c.freqRamp[0] == c.freqRamp[1] && c.subFreqRamp[0] == c.subFreqRamp[1]
                                  : c.freqStep[0] == c.freqStep[1] && c.subFreqStep[0] == c.subFreqStep[1]) &&
                      c.subFreq[0] == c.subFreq[1];
    const int moving = mono ? 1 : 2;
    for (int j = 0; j < count; ++j)
    {
      if (pitchRamps)
      {
        FollowPitch(pitch, c.pitchRampEnd - 1 - (now + static_cast<uint64_t>(j)), moving);
        for (int ch = 0; ch < moving; ++ch)
        {
          BandAt(pitch.band[ch], pitch.freq[ch]);
          if (withSub)
            BandAt(pitch.subBand[ch], pitch.subFreq[ch]);
        }
      }
      // The same steps as Generate's, sample by sample.
      const int channels =
        mono || (c.spread == 0.0 && c.wide == 0.0 && phase[0] == phase[1] && (!withSub || phase[2] == phase[3]))
          ? 1
          : 2;
      double read[2];
      double subRead[2];
      ReadPhases(c, phase, channels, withSub, read, subRead);
      if (withSub)
      {
        ReadSub(subSet, true, direct, pitch.subBand, subRead, noFM, channels, subOut[j]);
        shaping(subOut[j], channels, kSubPart, !direct);
      }
      ReadMain(set, bandLimited, pitch.band, read, noFM, noFM, channels, out[j]);
      shaping(out[j], channels, kMainPart, true);
      for (int ch = 0; ch < moving; ++ch)
      {
        phase[ch] += pitch.freqStep[ch];
        if (pitch.subFreq[ch] != 0.0)
          phase[2 + ch] += pitch.subFreqStep[ch];
        advanced[j][ch] = phase[ch];
        advanced[j][2 + ch] = phase[2 + ch];
        phase[ch] = WrapPhase(phase[ch]);
        phase[2 + ch] = WrapPhase(phase[2 + ch]);
      }
      if (mono)
      {
        advanced[j][1] = advanced[j][0];
        advanced[j][3] = advanced[j][2];
        phase[1] = phase[0];
        phase[3] = phase[2];
      }
    }
  }
  std::copy(&out[0][0], &out[0][0] + 2 * count, &ahead.samples[0][0]);
  std::copy(&advanced[0][0], &advanced[0][0] + 4 * count, &ahead.phases[0][0]);
  if (withSub)
    std::copy(&subOut[0][0], &subOut[0][0] + 2 * count, &ahead.subSamples[0][0]);
}

void COscRack::ProcessPlotDataSub()
{
  const CFixedNoiseScope fixedNoise(NoiseGenerator());
  const bool direct = subDirect;
  const double* table = waveSets[subWaveSet].level[0];
  const double c = direct ? 0.0 : ProcessPhaseShift(nullptr);
  const int types[kNumShapes] = {shapeType[0], shapeType[1]};
  for (int j = 0; j < kPlotPoints; ++j)
  {
    double x = WrapPhase(j / double(kPlotPoints - 1) + c);
    double a[kNumShapes] = {};
    if (!direct)
    {
      ProcessSymmetry(x);
      for (int i = 0; i < kNumShapes; ++i)
      {
        a[i] = ProcessShapeAmount(i, types[i], nullptr);
        if (a[i] != 0.0 && !IsSaturation(types[i]))
          ProcessShape(types[i], a[i], x);
      }
    }
    double v = ReadWaveTable(table, x == -1.0 ? 0.0 : x);
    if (!direct)
    {
      ProcessNoise(v, nullptr, false);
      for (int i = 0; i < kNumShapes; ++i)
        if (a[i] != 0.0 && IsSaturation(types[i]))
          ProcessSaturation(types[i], v, a[i]);
    }
    ProcessOffset(v, nullptr, false);
    ProcessSubOffset(v, nullptr, false);
    subPlotData[j] = v;
  }
}
