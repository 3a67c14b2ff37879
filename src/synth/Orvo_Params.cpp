// The parameter table: name, kind, range, default, step, label and shape of
// every index. Runs once, from the constructor, before anything reads a value.
#include <initializer_list>
#include <string>

#include "Orvo.h"

using iplug::IParam;

namespace {

// Family members are named prefix + instance number (from 1) + suffix, e.g. "Osc2SubVol.".
std::string MemberName(const char* prefix, int instance, const char* suffix)
{
  // The instance is zero-based, so instance 0 yields a name ending in 1.
  return prefix + std::to_string(instance + 1) + suffix;
}

void AddDisplayTexts(IParam* param, std::initializer_list<const char*> texts)
{
  // Texts bind to enum values 0, 1, 2 and so on in list order. A list must therefore follow the
  // value order the engine reads and hold as many entries as the count given to InitEnum.
  int value = 0;
  for (const char* text : texts)
    param->SetDisplayText(value++, text);
}

// Bounds of MasterTune: one equal-tempered semitone either side of 440 Hz,
// 440 * 2^(-1/12) and 440 * 2^(1/12).
constexpr double kMasterTuneMin = 415.3046975799451;
constexpr double kMasterTuneMax = 466.1637615180899;

// Time range of slide and envelope stages, in ms.
constexpr double kTimeMin = 0.01;
// The exponential shape takes a logarithm of the bounds, so the minimum must stay above zero. The
// normalised midpoint maps to the geometric mean: sqrt(0.01 * 32000) ≈ 17.9 ms.
constexpr double kTimeMax = 32000.0;

// Hosts keep automation in normalised form, so the exact start of the Q curve
// matters: it is the single-precision value nearest 0.1, not the double 0.1.
constexpr double kFilterQMin = static_cast<double>(0.1f);

// Envelope defaults per instance, in ms (sustain as a level). Release uses the
// attack default of the same instance.
constexpr double kEnvAttackDefault[kNumEnvs] = {4.0, 4.0};
constexpr double kEnvDecayDefault[kNumEnvs] = {8.0, 8.0};
// Sustain is a level on the 0 to 1 range of the Sustain parameter.
constexpr double kEnvSustainDefault[kNumEnvs] = {0.5, 0.5};

} // namespace

// InitEnum takes a default value and a count of values. The display texts added after each one
// label those values.
void Orvo::InitParameters()
{
  // One exponential shape object serves the slide time, every envelope time and the filter Q.
  const IParam::ShapeExp expShape;

  // Global block.
  GetParam(kInternalSampleRate)->InitEnum("InternalSampleRate", 2, 5);
  SetDisplayTextSampleRate(kInternalSampleRate);
  GetParam(kRenderingSampleRate)->InitEnum("RenderingSampleRate", 2, 5);
  SetDisplayTextSampleRate(kRenderingSampleRate);
  // Three modes with a default of 0, "Poly". NoteOn and NoteOff branch on values 1 and 2.
  GetParam(kPolyMode)->InitEnum("PolyMode", 0, 3);
  AddDisplayTexts(GetParam(kPolyMode), {"Poly", "Mono", "Legato"});
  // A whole number from 1 to 128, default 16. LimitPolyphony reads it when a note starts.
  GetParam(kPolyphony)->InitInt("Polyphony", 16, 1, 128);
  GetParam(kSlide)->InitBool("Slide", false);
  // Slide time in ms over the shared time range, with a default of 100 ms.
  GetParam(kSlideTime)->InitDouble("SlideTime", 100.0, kTimeMin, kTimeMax, 0.01, "ms", 0, "",
                                   expShape, IParam::kUnitMilliseconds);
  // Slide curve from -1 to 1. NoteOn turns it into an exponent when Slide is on.
  GetParam(kSlideCurve)->InitDouble("SlideCurve", 0.0, -1.0, 1.0, 0.01);
  // Two modes. Value 1 lets a new voice slide from the last pitch even when no other voice sounds.
  GetParam(kSlideMode)->InitEnum("SlideMode", 0, 2);
  AddDisplayTexts(GetParam(kSlideMode), {"Normal", "Always"});
  GetParam(kMasterVol)->InitDouble("MasterVol", 0.5, 0.0, 1.0, 0.01);
  GetParam(kMasterPan)->InitDouble("MasterPan", 0.0, -1.0, 1.0, 0.01);
  // Pitch offset in semitones, up to 127 either way.
  GetParam(kMasterPitch)->InitDouble("MasterPitch", 0.0, -127.0, 127.0, 0.01, "st.");
  GetParam(kMasterDetune)->InitDouble("MasterDetune", 0.0, -100.0, 100.0, 0.01, "cent");
  GetParam(kMasterTune)
    ->InitDouble("MasterTune", 440.0, kMasterTuneMin, kMasterTuneMax, 0.01, "Hz");
  GetParam(kDCFilter)->InitBool("DCFilter", false);

  // The control parameters sit kCtrlStride apart from kCtrlBase and are named Ctrl1, Ctrl2 and so
  // on.
  for (int i = 0; i < kNumCtrls; ++i)
  {
    GetParam(kCtrlBase + i * kCtrlStride)
      ->InitDouble(MemberName("Ctrl", i, "").c_str(), 0.0, -1.0, 1.0, 0.01);
  }

  for (int i = 0; i < kNumOscs; ++i)
  {
    // Each oscillator owns a block of kOscStride indices, and each kOsc offset addresses within
    // it. Oscillator 2's volume, for example, sits at kOsc1Base + kOscStride + kOscVol.
    const int base = kOsc1Base + i * kOscStride;
    auto param = [&](int offset) { return GetParam(base + offset); };
    auto name = [&](const char* suffix) { return MemberName("Osc", i, suffix); };

    // Only the first oscillator is enabled by default.
    param(kOscEnable)->InitBool(name("Enable").c_str(), i == 0);
    param(kOscVol)->InitDouble(name("Vol.").c_str(), 0.5, 0.0, 1.0, 0.01);
    param(kOscType)->InitEnum(name("Type").c_str(), 0, 4);
    // Type and SubType share the four waveform texts, and VoiceMode and SubVoiceMode share the
    // five mode texts.
    SetDisplayTextOscType(base + kOscType);
    param(kOscVoiceMode)->InitEnum(name("VoiceMode").c_str(), 0, 5);
    SetDisplayTextOscMode(base + kOscVoiceMode);
    param(kOscPan)->InitDouble(name("Pan").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kOscPhaseShift)->InitDouble(name("PhaseShift").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kOscFree)->InitBool(name("Free").c_str(), false);
    param(kOscNoise)->InitDouble(name("Noise").c_str(), 0.0, 0.0, 1.0, 0.01);
    param(kOscSymmetry)->InitBool(name("Symmetry").c_str(), false);
    param(kOscOffset)->InitDouble(name("Offset").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kOscShape1Amount)->InitDouble(name("Shape1Amount").c_str(), 0.0, -1.0, 1.0, 0.01);
    // Eight shape types, matching the eight texts of SetDisplayTextShapeType. Both shape slots use
    // the same list.
    param(kOscShape1Type)->InitEnum(name("Shape1Type").c_str(), 0, 8);
    SetDisplayTextShapeType(base + kOscShape1Type);
    param(kOscShape2Amount)->InitDouble(name("Shape2Amount").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kOscShape2Type)->InitEnum(name("Shape2Type").c_str(), 0, 8);
    SetDisplayTextShapeType(base + kOscShape2Type);
    param(kOscPitch)->InitDouble(name("Pitch").c_str(), 0.0, -127.0, 127.0, 0.01, "st.");
    param(kOscDetune)->InitDouble(name("Detune").c_str(), 0.0, -100.0, 100.0, 0.01, "cent");
    param(kOscWideStereo)->InitDouble(name("WideStereo").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kOscWideDetune)->InitDouble(name("WideDetune").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kOscSubEnable)->InitBool(name("SubEnable").c_str(), false);
    param(kOscSubType)->InitEnum(name("SubType").c_str(), 0, 4);
    SetDisplayTextOscType(base + kOscSubType);
    param(kOscSubVoiceMode)->InitEnum(name("SubVoiceMode").c_str(), 0, 5);
    SetDisplayTextOscMode(base + kOscSubVoiceMode);
    param(kOscSubDirect)->InitBool(name("SubDirect").c_str(), false);
    param(kOscSubVol)->InitDouble(name("SubVol.").c_str(), 0.5, 0.0, 1.0, 0.01);
    param(kOscSubOffset)->InitDouble(name("SubOffset").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kOscSubPitch)->InitDouble(name("SubPitch").c_str(), 0.0, -127.0, 127.0, 0.01, "st.");
    param(kOscSubDetune)->InitDouble(name("SubDetune").c_str(), 0.0, -100.0, 100.0, 0.01, "cent");
    param(kOscFilterAmount)->InitDouble(name("FilterAmount").c_str(), 0.0, 0.0, 1.0, 0.01);
    // Five routes, matching the five texts of SetDisplayTextFilterRoute.
    param(kOscFilterRoute)->InitEnum(name("FilterRoute").c_str(), 0, 5);
    SetDisplayTextFilterRoute(base + kOscFilterRoute);
  }

  for (int i = 0; i < kNumEnvs; ++i)
  {
    // Envelopes, LFOs, drifts and filters follow the same block scheme as oscillators, each with
    // its own base and stride.
    const int base = kEnv1Base + i * kEnvStride;
    auto param = [&](int offset) { return GetParam(base + offset); };
    auto name = [&](const char* suffix) { return MemberName("Env", i, suffix); };

    param(kEnvEnable)->InitBool(name("Enable").c_str(), true);
    param(kEnvVol)->InitDouble(name("Vol.").c_str(), 1.0, 0.0, 1.0, 0.01);
    // Time parameters use the shared exponential shape and the millisecond unit, with per-instance
    // defaults from the tables above.
    param(kEnvAttackTime)->InitDouble(name("AttackTime").c_str(), kEnvAttackDefault[i], kTimeMin,
                                      kTimeMax, 0.01, "ms", 0, "", expShape,
                                      IParam::kUnitMilliseconds);
    param(kEnvAttackCurve)->InitDouble(name("AttackCurve").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kEnvDecayTime)->InitDouble(name("DecayTime").c_str(), kEnvDecayDefault[i], kTimeMin,
                                     kTimeMax, 0.01, "ms", 0, "", expShape,
                                     IParam::kUnitMilliseconds);
    param(kEnvDecayCurve)->InitDouble(name("DecayCurve").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kEnvSustainLevel)->InitDouble(name("Sustain").c_str(), kEnvSustainDefault[i], 0.0, 1.0, 0.01);
    param(kEnvReleaseTime)->InitDouble(name("ReleaseTime").c_str(), kEnvAttackDefault[i], kTimeMin,
                                       kTimeMax, 0.01, "ms", 0, "", expShape,
                                       IParam::kUnitMilliseconds);
    param(kEnvReleaseCurve)->InitDouble(name("ReleaseCurve").c_str(), 0.0, -1.0, 1.0, 0.01);
  }

  for (int i = 0; i < kNumLFOs; ++i)
  {
    const int base = kLFO1Base + i * kLFOStride;
    auto param = [&](int offset) { return GetParam(base + offset); };
    auto name = [&](const char* suffix) { return MemberName("LFO", i, suffix); };

    param(kLFOEnable)->InitBool(name("Enable").c_str(), true);
    param(kLFOVol)->InitDouble(name("Vol.").c_str(), 1.0, 0.0, 1.0, 0.01);
    // LFO waveforms use the same four texts as oscillators.
    param(kLFOType)->InitEnum(name("Type").c_str(), 0, 4);
    SetDisplayTextOscType(base + kLFOType);
    param(kLFOPolyMode)->InitEnum("PolyMode", 0, 3);
    AddDisplayTexts(param(kLFOPolyMode), {"Poly", "Mono", "Legato"});
    param(kLFOPhaseShift)->InitDouble(name("PhaseShift").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kLFOFree)->InitBool(name("Free").c_str(), false);
    param(kLFONoise)->InitDouble(name("Noise").c_str(), 0.0, 0.0, 1.0, 0.01);
    param(kLFOSymmetry)->InitBool(name("Symmetry").c_str(), false);
    param(kLFOOffset)->InitDouble(name("Offset").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kLFOShape1Amount)->InitDouble(name("Shape1Amount").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kLFOShape1Type)->InitEnum(name("Shape1Type").c_str(), 0, 8);
    SetDisplayTextShapeType(base + kLFOShape1Type);
    param(kLFOShape2Amount)->InitDouble(name("Shape2Amount").c_str(), 0.0, -1.0, 1.0, 0.01);
    param(kLFOShape2Type)->InitEnum(name("Shape2Type").c_str(), 0, 8);
    SetDisplayTextShapeType(base + kLFOShape2Type);
    // The label follows TempoSync ("Hz" or "beat") once the engine sees its value.
    param(kLFOSpeed)->InitDouble(name("Speed").c_str(), 4.0, 0.0, 20000.0, 0.01);
    param(kLFOTempoSync)->InitBool(name("TempoSync").c_str(), true);
  }

  for (int i = 0; i < kNumDrifts; ++i)
  {
    const int base = kDrift1Base + i * kDriftStride;
    auto param = [&](int offset) { return GetParam(base + offset); };
    auto name = [&](const char* suffix) { return MemberName("Drift", i, suffix); };

    param(kDriftEnable)->InitBool(name("Enable").c_str(), true);
    param(kDriftVol)->InitDouble(name("Vol.").c_str(), 1.0, 0.0, 1.0, 0.01);
    // Drifts offer two modes, Poly and Mono.
    param(kDriftPolyMode)->InitEnum("PolyMode", 0, 2);
    AddDisplayTexts(param(kDriftPolyMode), {"Poly", "Mono"});
    param(kDriftInterval)->InitDouble(name("Interval").c_str(), 0.0, -1.0, 1.0, 0.01);
  }

  for (int i = 0; i < kNumFilters; ++i)
  {
    const int base = kFilter1Base + i * kFilterStride;
    auto param = [&](int offset) { return GetParam(base + offset); };
    auto name = [&](const char* suffix) { return MemberName("Filter", i, suffix); };

    param(kFilterEnable)->InitBool(name("Enable").c_str(), true);
    // Seven filter types, in the order of their texts.
    param(kFilterType)->InitEnum(name("Type").c_str(), 0, 7);
    AddDisplayTexts(param(kFilterType), {"Lowpass", "Highpass", "Bandpass", "Notch", "Lowshelf",
                                         "Highshelf", "Peaking"});
    // Cascade values 0 to 4 are labelled x1 to x5.
    param(kFilterCascade)->InitEnum(name("Cascade").c_str(), 0, 5);
    AddDisplayTexts(param(kFilterCascade), {"x1", "x2", "x3", "x4", "x5"});
    param(kFilterFreq)->InitFrequency(name("Freq").c_str(), 1000.0, 10.0, 20000.0, 1.0);
    // Q defaults to 0.75. With the exponential shape its normalised midpoint is sqrt(kFilterQMin *
    // 32), about 1.79.
    param(kFilterQ)->InitDouble(name("Q").c_str(), 0.75, kFilterQMin, 32.0, 0.01, "", 0, "",
                                expShape);
    // Gain runs from -24 to 24 with a default of 0.
    param(kFilterGain)->InitGain(name("Gain").c_str(), 0.0, -24.0, 24.0, 0.01);
  }
}

void Orvo::SetDisplayTextSampleRate(int paramIdx)
{
  // Five rate ratios for both sample-rate parameters, where value 2 is "x1".
  AddDisplayTexts(GetParam(paramIdx), {"1/4", "1/2", "x1", "x2", "x4"});
}

void Orvo::SetDisplayTextOscType(int paramIdx)
{
  AddDisplayTexts(GetParam(paramIdx), {"Sine", "Triangle", "Square", "Saw"});
}

void Orvo::SetDisplayTextOscMode(int paramIdx)
{
  AddDisplayTexts(GetParam(paramIdx), {"Voice", "FM1", "FM2", "RM1", "RM2"});
}

void Orvo::SetDisplayTextShapeType(int paramIdx)
{
  // Eight labels, one for each value of the two shape-type enums.
  AddDisplayTexts(GetParam(paramIdx), {"PWM", "Sync", "Asym.", "Bend", "Rev.", "Bit", "Satu-A.",
                                       "Satu-B."});
}

void Orvo::SetDisplayTextFilterRoute(int paramIdx)
{
  // Five labels for routing, one for each value of FilterRoute.
  AddDisplayTexts(GetParam(paramIdx), {"Filter 1", "Filter 2", "1 > 2", "2 > 1", "Parallel"});
}
