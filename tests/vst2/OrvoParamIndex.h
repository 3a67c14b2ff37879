#pragma once

// Indices of Orvo's parameters that the host-side tests use. These tests link no synth
// code: they know the plug-in only through its ABI, as a host does.

namespace orvo_index {

inline constexpr int kInternalRate = 0;  // enum "1/4" "1/2" "x1" "x2" "x4"
inline constexpr int kRenderingRate = 1;
inline constexpr int kPolyMode = 2;      // enum of 3
inline constexpr int kPolyphony = 3;     // int 1..128
inline constexpr int kSlide = 4;         // bool
inline constexpr int kSlideMode = 7;     // enum of 2
inline constexpr int kMasterVol = 8;     // double 0..1, step 0.01
inline constexpr int kMasterPitch = 10;  // double, label "st."
inline constexpr int kDCFilter = 13;
inline constexpr int kOsc1Type = 24;
inline constexpr int kOsc1Pitch = 36;
inline constexpr int kOsc1SubEnable = 40;
inline constexpr int kOsc1SubPitch = 46;
inline constexpr int kLastParam = 145;

} // namespace orvo_index
