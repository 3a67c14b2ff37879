#pragma once

/** The editor's geometry in user-interface units: window sizes, the module areas and
 *  the places of the preset bar, the buttons and the logo. The layout places its
 *  controls by these numbers and the artwork generator draws the background pictures
 *  by them, so that panels and frames sit exactly under the controls. Plain numbers:
 *  no graphics code depends on this header or is needed to read it. */

namespace OrvoLayout {

struct SRect
{
  float l, t, r, b;
};

/** The full window and its cropped form, which hides the background's outer margin. */
constexpr float kFullWidth = 874.f;
constexpr float kFullHeight = 631.f;
constexpr float kCroppedWidth = 728.f;
constexpr float kCroppedHeight = 531.f;
/** Every rectangle of the full layout moves by this in the cropped one. */
constexpr float kCropShiftX = -73.f;
constexpr float kCropShiftY = -50.f;
/** Where the layout starts: the top-left corner of the first oscillator area. */
constexpr float kOriginX = 78.f;
constexpr float kOriginY = 55.f;

/** A module area: its box, and where its shaded lower part starts (0: none). */
struct SArea
{
  const char* name;
  SRect rect;
  float lowerShading;
};

/** The module areas in the full layout, in the order the layout builds them. */
constexpr SArea kAreas[] = {
  {"Osc1", {78, 55, 373, 275}, 113},
  {"Osc2", {383, 55, 678, 275}, 113},
  {"Env1", {78, 285, 235, 425}, 79},
  {"Env2", {78, 435, 235, 575}, 79},
  {"LFO1", {245, 285, 441, 425}, 79},
  {"LFO2", {245, 435, 441, 575}, 79},
  {"Drift1", {451, 285, 560, 350}, 0},
  {"Drift2", {451, 360, 560, 425}, 0},
  {"Ctrl", {451, 435, 560, 575}, 0},
  {"Filter1", {570, 285, 679, 425}, 79},
  {"Filter2", {570, 435, 679, 575}, 79},
  {"Master", {689, 55, 796, 274}, 113},
  {"Output", {689, 284, 796, 576}, 151},
};

/** Offsets between the two instances of a module. */
constexpr float kOsc2ShiftX = 305.f;
constexpr float kEnv2ShiftY = 150.f;
constexpr float kLFO2ShiftY = 150.f;
constexpr float kDrift2ShiftY = 75.f;
constexpr float kFilter2ShiftY = 150.f;

/** In the lower master box: the preset bar's name and buttons, the light and settings
 *  buttons, the logo. */
constexpr SRect kPresetName = {694, 468, 792, 485};
constexpr SRect kPresetButtons = {699, 446, 786, 463};
constexpr SRect kLightButton = {752, 494, 769, 511};
constexpr SRect kSettingsButton = {774, 494, 791, 511};
constexpr SRect kLogo = {689, 550, 796, 571};

} // namespace OrvoLayout
