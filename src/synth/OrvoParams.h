/*
 * Fixes the synth's parameter index space as constant numbers: a global block at 0 to 13, eight
 * controller indices, then two instances each of the oscillator, envelope, LFO, drift and filter
 * blocks. Per-family offset enums give a parameter's place inside its block, and their last entry
 * is that family's block size. The base constants place each first instance by hand and derive
 * each second one from the stride. EParams spells every index out from those bases and offsets,
 * and the static asserts at the end tie the hand-written bases to the strides, so any change to an
 * offset enum fails the build instead of silently moving saved indices.
 */
#pragma once

// Parameter indices. The index is a parameter's identity everywhere: host
// automation, the state chunk and preset text (values in index order), the
// modulation slots, the editor bindings and the change dispatch. The numbers are
// part of saved projects and presets and must never change.
//
// Layout: a global block, then one block per module instance. Within a family
// every instance has the same layout, and instance n (from 1) starts at
// base + (n - 1) * stride.

// Offsets within an oscillator block.
enum EOscParam
{
  kOscEnable = 0,
  kOscVol,
  kOscType,
  kOscVoiceMode,
  kOscPan,
  kOscPhaseShift,
  kOscFree,
  kOscNoise,
  kOscSymmetry,
  kOscOffset,
  kOscShape1Amount,
  kOscShape1Type,
  kOscShape2Amount,
  kOscShape2Type,
  kOscPitch,
  kOscDetune,
  kOscWideStereo,
  kOscWideDetune,
  kOscSubEnable,
  kOscSubType,
  kOscSubVoiceMode,
  kOscSubDirect,
  kOscSubVol,
  kOscSubOffset,
  kOscSubPitch,
  kOscSubDetune,
  kOscFilterAmount,
  kOscFilterRoute,
  // One past the last offset, so it equals the block size, 28; adding an offset here grows both
  // oscillator blocks and trips the asserts below.
  kOscStride
};

// Offsets within an envelope block.
enum EEnvParam
{
  kEnvEnable = 0,
  kEnvVol,
  kEnvAttackTime,
  kEnvAttackCurve,
  kEnvDecayTime,
  kEnvDecayCurve,
  kEnvSustainLevel,
  kEnvReleaseTime,
  kEnvReleaseCurve,
  // The envelope block size, 9.
  kEnvStride
};

// Offsets within an LFO block. kLFOPolyMode is shown to the host as plain "PolyMode".
enum ELFOParam
{
  kLFOEnable = 0,
  kLFOVol,
  kLFOType,
  kLFOPolyMode,
  kLFOPhaseShift,
  kLFOFree,
  kLFONoise,
  kLFOSymmetry,
  kLFOOffset,
  kLFOShape1Amount,
  kLFOShape1Type,
  kLFOShape2Amount,
  kLFOShape2Type,
  kLFOSpeed,
  kLFOTempoSync,
  // The LFO block size, 15.
  kLFOStride
};

// Offsets within a drift block. kDriftPolyMode is shown to the host as plain "PolyMode".
enum EDriftParam
{
  kDriftEnable = 0,
  kDriftVol,
  kDriftPolyMode,
  kDriftInterval,
  // The drift block size, 4.
  kDriftStride
};

// Offsets within a filter block.
enum EFilterParam
{
  kFilterEnable = 0,
  kFilterType,
  kFilterCascade,
  kFilterFreq,
  kFilterQ,
  kFilterGain,
  // The filter block size, 6.
  kFilterStride
};

// Family sizes, strides and the first index of each instance.
constexpr int kNumCtrls = 8;
// Each controller is a single parameter, so kCtrl1 to kCtrl8 take 14 to 21.
constexpr int kCtrlStride = 1;
constexpr int kNumOscs = 2;
constexpr int kNumEnvs = 2;
constexpr int kNumLFOs = 2;
constexpr int kNumDrifts = 2;
constexpr int kNumFilters = 2;

// Hand-written: one past kDCFilter, which is 13 because the global entries count up from 0.
constexpr int kCtrlBase = 14;
// 14 + 8 controllers = 22.
constexpr int kOsc1Base = 22;
// 22 + 28 = 50.
constexpr int kOsc2Base = kOsc1Base + kOscStride;
// Written by hand rather than from kOsc2Base: 50 + 28 = 78, which the assert below confirms.
constexpr int kEnv1Base = 78;
constexpr int kEnv2Base = kEnv1Base + kEnvStride;
// 78 + 2 * 9 = 96.
constexpr int kLFO1Base = 96;
constexpr int kLFO2Base = kLFO1Base + kLFOStride;
// 96 + 2 * 15 = 126.
constexpr int kDrift1Base = 126;
constexpr int kDrift2Base = kDrift1Base + kDriftStride;
// 126 + 2 * 4 = 134; the second filter starts at 140.
constexpr int kFilter1Base = 134;
constexpr int kFilter2Base = kFilter1Base + kFilterStride;

// Every parameter index, in index order.
enum EParams
{
  kInternalSampleRate = 0,
  kRenderingSampleRate,
  kPolyMode,
  kPolyphony,
  kSlide,
  kSlideTime,
  kSlideCurve,
  kSlideMode,
  kMasterVol,
  kMasterPan,
  kMasterPitch,
  kMasterDetune,
  kMasterTune,
  kDCFilter,

  // Re-anchors the implicit count at the controller base; the seven entries after it follow by
  // increment.
  kCtrl1 = kCtrlBase,
  kCtrl2,
  kCtrl3,
  kCtrl4,
  kCtrl5,
  kCtrl6,
  kCtrl7,
  kCtrl8,

  // Each instance entry is base + offset, e.g. kOsc1Pitch = 22 + 14 = 36.
  kOsc1Enable = kOsc1Base + kOscEnable,
  kOsc1Vol = kOsc1Base + kOscVol,
  kOsc1Type = kOsc1Base + kOscType,
  kOsc1VoiceMode = kOsc1Base + kOscVoiceMode,
  kOsc1Pan = kOsc1Base + kOscPan,
  kOsc1PhaseShift = kOsc1Base + kOscPhaseShift,
  kOsc1Free = kOsc1Base + kOscFree,
  kOsc1Noise = kOsc1Base + kOscNoise,
  kOsc1Symmetry = kOsc1Base + kOscSymmetry,
  kOsc1Offset = kOsc1Base + kOscOffset,
  kOsc1Shape1Amount = kOsc1Base + kOscShape1Amount,
  kOsc1Shape1Type = kOsc1Base + kOscShape1Type,
  kOsc1Shape2Amount = kOsc1Base + kOscShape2Amount,
  kOsc1Shape2Type = kOsc1Base + kOscShape2Type,
  kOsc1Pitch = kOsc1Base + kOscPitch,
  kOsc1Detune = kOsc1Base + kOscDetune,
  kOsc1WideStereo = kOsc1Base + kOscWideStereo,
  kOsc1WideDetune = kOsc1Base + kOscWideDetune,
  kOsc1SubEnable = kOsc1Base + kOscSubEnable,
  kOsc1SubType = kOsc1Base + kOscSubType,
  kOsc1SubVoiceMode = kOsc1Base + kOscSubVoiceMode,
  kOsc1SubDirect = kOsc1Base + kOscSubDirect,
  kOsc1SubVol = kOsc1Base + kOscSubVol,
  kOsc1SubOffset = kOsc1Base + kOscSubOffset,
  kOsc1SubPitch = kOsc1Base + kOscSubPitch,
  kOsc1SubDetune = kOsc1Base + kOscSubDetune,
  kOsc1FilterAmount = kOsc1Base + kOscFilterAmount,
  kOsc1FilterRoute = kOsc1Base + kOscFilterRoute,

  // Same offsets from base 50, e.g. kOsc2Pitch = 50 + 14 = 64.
  kOsc2Enable = kOsc2Base + kOscEnable,
  kOsc2Vol = kOsc2Base + kOscVol,
  kOsc2Type = kOsc2Base + kOscType,
  kOsc2VoiceMode = kOsc2Base + kOscVoiceMode,
  kOsc2Pan = kOsc2Base + kOscPan,
  kOsc2PhaseShift = kOsc2Base + kOscPhaseShift,
  kOsc2Free = kOsc2Base + kOscFree,
  kOsc2Noise = kOsc2Base + kOscNoise,
  kOsc2Symmetry = kOsc2Base + kOscSymmetry,
  kOsc2Offset = kOsc2Base + kOscOffset,
  kOsc2Shape1Amount = kOsc2Base + kOscShape1Amount,
  kOsc2Shape1Type = kOsc2Base + kOscShape1Type,
  kOsc2Shape2Amount = kOsc2Base + kOscShape2Amount,
  kOsc2Shape2Type = kOsc2Base + kOscShape2Type,
  kOsc2Pitch = kOsc2Base + kOscPitch,
  kOsc2Detune = kOsc2Base + kOscDetune,
  kOsc2WideStereo = kOsc2Base + kOscWideStereo,
  kOsc2WideDetune = kOsc2Base + kOscWideDetune,
  kOsc2SubEnable = kOsc2Base + kOscSubEnable,
  kOsc2SubType = kOsc2Base + kOscSubType,
  kOsc2SubVoiceMode = kOsc2Base + kOscSubVoiceMode,
  kOsc2SubDirect = kOsc2Base + kOscSubDirect,
  kOsc2SubVol = kOsc2Base + kOscSubVol,
  kOsc2SubOffset = kOsc2Base + kOscSubOffset,
  kOsc2SubPitch = kOsc2Base + kOscSubPitch,
  kOsc2SubDetune = kOsc2Base + kOscSubDetune,
  kOsc2FilterAmount = kOsc2Base + kOscFilterAmount,
  kOsc2FilterRoute = kOsc2Base + kOscFilterRoute,

  kEnv1Enable = kEnv1Base + kEnvEnable,
  kEnv1Vol = kEnv1Base + kEnvVol,
  kEnv1AttackTime = kEnv1Base + kEnvAttackTime,
  kEnv1AttackCurve = kEnv1Base + kEnvAttackCurve,
  kEnv1DecayTime = kEnv1Base + kEnvDecayTime,
  kEnv1DecayCurve = kEnv1Base + kEnvDecayCurve,
  // Named Sustain but built from kEnvSustainLevel: 78 + 6 = 84.
  kEnv1Sustain = kEnv1Base + kEnvSustainLevel,
  kEnv1ReleaseTime = kEnv1Base + kEnvReleaseTime,
  kEnv1ReleaseCurve = kEnv1Base + kEnvReleaseCurve,

  kEnv2Enable = kEnv2Base + kEnvEnable,
  kEnv2Vol = kEnv2Base + kEnvVol,
  kEnv2AttackTime = kEnv2Base + kEnvAttackTime,
  kEnv2AttackCurve = kEnv2Base + kEnvAttackCurve,
  kEnv2DecayTime = kEnv2Base + kEnvDecayTime,
  kEnv2DecayCurve = kEnv2Base + kEnvDecayCurve,
  // 87 + 6 = 93.
  kEnv2Sustain = kEnv2Base + kEnvSustainLevel,
  kEnv2ReleaseTime = kEnv2Base + kEnvReleaseTime,
  kEnv2ReleaseCurve = kEnv2Base + kEnvReleaseCurve,

  kLFO1Enable = kLFO1Base + kLFOEnable,
  kLFO1Vol = kLFO1Base + kLFOVol,
  kLFO1Type = kLFO1Base + kLFOType,
  kLFO1PolyMode = kLFO1Base + kLFOPolyMode,
  kLFO1PhaseShift = kLFO1Base + kLFOPhaseShift,
  kLFO1Free = kLFO1Base + kLFOFree,
  kLFO1Noise = kLFO1Base + kLFONoise,
  kLFO1Symmetry = kLFO1Base + kLFOSymmetry,
  kLFO1Offset = kLFO1Base + kLFOOffset,
  kLFO1Shape1Amount = kLFO1Base + kLFOShape1Amount,
  kLFO1Shape1Type = kLFO1Base + kLFOShape1Type,
  kLFO1Shape2Amount = kLFO1Base + kLFOShape2Amount,
  kLFO1Shape2Type = kLFO1Base + kLFOShape2Type,
  kLFO1Speed = kLFO1Base + kLFOSpeed,
  kLFO1TempoSync = kLFO1Base + kLFOTempoSync,

  // From base 111, e.g. kLFO2Speed = 111 + 13 = 124.
  kLFO2Enable = kLFO2Base + kLFOEnable,
  kLFO2Vol = kLFO2Base + kLFOVol,
  kLFO2Type = kLFO2Base + kLFOType,
  kLFO2PolyMode = kLFO2Base + kLFOPolyMode,
  kLFO2PhaseShift = kLFO2Base + kLFOPhaseShift,
  kLFO2Free = kLFO2Base + kLFOFree,
  kLFO2Noise = kLFO2Base + kLFONoise,
  kLFO2Symmetry = kLFO2Base + kLFOSymmetry,
  kLFO2Offset = kLFO2Base + kLFOOffset,
  kLFO2Shape1Amount = kLFO2Base + kLFOShape1Amount,
  kLFO2Shape1Type = kLFO2Base + kLFOShape1Type,
  kLFO2Shape2Amount = kLFO2Base + kLFOShape2Amount,
  kLFO2Shape2Type = kLFO2Base + kLFOShape2Type,
  kLFO2Speed = kLFO2Base + kLFOSpeed,
  kLFO2TempoSync = kLFO2Base + kLFOTempoSync,

  kDrift1Enable = kDrift1Base + kDriftEnable,
  kDrift1Vol = kDrift1Base + kDriftVol,
  kDrift1PolyMode = kDrift1Base + kDriftPolyMode,
  kDrift1Interval = kDrift1Base + kDriftInterval,

  // From base 130, e.g. kDrift2Interval = 130 + 3 = 133.
  kDrift2Enable = kDrift2Base + kDriftEnable,
  kDrift2Vol = kDrift2Base + kDriftVol,
  kDrift2PolyMode = kDrift2Base + kDriftPolyMode,
  kDrift2Interval = kDrift2Base + kDriftInterval,

  kFilter1Enable = kFilter1Base + kFilterEnable,
  kFilter1Type = kFilter1Base + kFilterType,
  kFilter1Cascade = kFilter1Base + kFilterCascade,
  kFilter1Freq = kFilter1Base + kFilterFreq,
  kFilter1Q = kFilter1Base + kFilterQ,
  kFilter1Gain = kFilter1Base + kFilterGain,

  kFilter2Enable = kFilter2Base + kFilterEnable,
  kFilter2Type = kFilter2Base + kFilterType,
  kFilter2Cascade = kFilter2Base + kFilterCascade,
  kFilter2Freq = kFilter2Base + kFilterFreq,
  kFilter2Q = kFilter2Base + kFilterQ,
  kFilter2Gain = kFilter2Base + kFilterGain,

  // One past the last index, 146; since indices run from 0 without gaps, it is also the count.
  kNumParams
};

// The blocks must tile the index space without gaps or overlaps.
static_assert(kDCFilter + 1 == kCtrlBase);
static_assert(kCtrlBase + kNumCtrls * kCtrlStride == kOsc1Base);
static_assert(kOsc1Base + kNumOscs * kOscStride == kEnv1Base);
static_assert(kEnv1Base + kNumEnvs * kEnvStride == kLFO1Base);
static_assert(kLFO1Base + kNumLFOs * kLFOStride == kDrift1Base);
static_assert(kDrift1Base + kNumDrifts * kDriftStride == kFilter1Base);
static_assert(kFilter1Base + kNumFilters * kFilterStride == kNumParams);
// Pins each block size, so adding or removing an offset fails here even if the bases were moved to
// match.
static_assert(kOscStride == 28 && kEnvStride == 9 && kLFOStride == 15 && kDriftStride == 4 &&
              kFilterStride == 6);
// Pins the last index and the total, so the whole space cannot grow or shrink unnoticed.
static_assert(kFilter2Gain == 145 && kNumParams == 146);
