/*
 * Holds the colours, blends, text styles and vector button styles the editor draws with.
 * EditorText builds every text style with the same white entry background and black entry text, so
 * only font, size, colour and alignment differ between styles. Several names alias one style, so
 * changing the aliased definition changes them all. The icon-font button style copies the
 * transparent style when it is initialised, so it must be defined after it.
 */
#pragma once

/** The editor's colours, blends, text styles and vector styles. */

#include "IControls.h"
#include "IGraphicsStructs.h"

namespace orvo_styles {

using iplug::igraphics::EAlign;
using iplug::igraphics::EBlend;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IBlend;
using iplug::igraphics::IColor;
using iplug::igraphics::IText;
using iplug::igraphics::IVStyle;

// Alpha 180 of 255, about 70 percent white, used by the dimmer plot and label texts.
inline constexpr IColor COLOR_WHITE_ALPHA(180, 255, 255, 255);
// Default-mode blends at 90 and 95 percent opacity.
inline constexpr IBlend BLEND_90(EBlend::Default, 0.9f);
inline constexpr IBlend BLEND_95(EBlend::Default, 0.95f);

/** A text style of the editor; its text field shows black text on white. */
inline IText EditorText(const char* font, float size, const IColor& color, EAlign align, EVAlign valign)
{
  // The trailing arguments are the text angle (0), then the text-entry field's background (white)
  // and text colour (black).
  return IText(size, color, font, align, valign, 0.f, iplug::igraphics::COLOR_WHITE, iplug::igraphics::COLOR_BLACK);
}

// Short names for the library's white and black, used by the controls' draw calls.
constexpr IColor kWhite = iplug::igraphics::COLOR_WHITE;
constexpr IColor kBlack = iplug::igraphics::COLOR_BLACK;

// Only the prompt style draws black, because its text appears on the white entry field.
inline const IText TEXT_PROMPT = EditorText("Ubuntu-Regular", 17.f, kBlack, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_TOGGLE_OSC = EditorText("Ubuntu-Regular-Italic", 20.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_TOGGLE_MODULE = EditorText("Ubuntu-Medium-Italic", 15.f, kWhite, EAlign::Center, EVAlign::Middle);
// These aliases copy the module style when they are initialised, which works because it is defined
// above them.
inline const IText TEXT_TOGGLE_ENV = TEXT_TOGGLE_MODULE;
inline const IText TEXT_TOGGLE_LFO = TEXT_TOGGLE_MODULE;
inline const IText TEXT_TOGGLE_DRIFT = TEXT_TOGGLE_MODULE;
inline const IText TEXT_TOGGLE_FILTER = TEXT_TOGGLE_MODULE;
inline const IText TEXT_TOGGLE_MOD = TEXT_TOGGLE_MODULE;
inline const IText TEXT_TOGGLE = EditorText("Ubuntu-Bold", 12.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_TOGGLE_DIRECT = EditorText("Ubuntu-Bold", 11.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_TOGGLE_SLIDE_MODE = TEXT_TOGGLE_DIRECT;
inline const IText TEXT_FLOAT_VALUE = EditorText("Ubuntu-Regular", 16.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_VAL_LIST = EditorText("Ubuntu-Regular", 13.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_VAL_CENTER = TEXT_VAL_LIST;
// Near alignment places text at the left and Far at the right.
inline const IText TEXT_VAL_LFO_SPEED = EditorText("Ubuntu-Regular", 13.f, kWhite, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_VAL_LEFT = TEXT_VAL_LFO_SPEED;
inline const IText TEXT_VAL_SLIDE_TIME = EditorText("Ubuntu-Regular", 12.f, kWhite, EAlign::Far, EVAlign::Middle);
inline const IText TEXT_VAL_TUNE = EditorText("Ubuntu-Regular", 12.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_INPLOT_LUT =
  EditorText("Ubuntu-Regular", 12.f, COLOR_WHITE_ALPHA, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_INPLOT_LUTSUB =
  EditorText("Ubuntu-Regular", 11.f, COLOR_WHITE_ALPHA, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_INPLOT_OFFSET =
  EditorText("Ubuntu-Regular", 11.f, COLOR_WHITE_ALPHA, EAlign::Far, EVAlign::Middle);
inline const IText TEXT_INPLOT_OFFSET_SUB =
  EditorText("Ubuntu-Regular", 10.f, COLOR_WHITE_ALPHA, EAlign::Far, EVAlign::Middle);
inline const IText TEXT_INPLOT_ENV_AD =
  EditorText("Ubuntu-Regular", 11.f, COLOR_WHITE_ALPHA, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_INPLOT_ENV_R =
  EditorText("Ubuntu-Regular", 11.f, COLOR_WHITE_ALPHA, EAlign::Far, EVAlign::Middle);
inline const IText TEXT_INPLOT_FREQ_L =
  EditorText("Ubuntu-Regular", 11.f, COLOR_WHITE_ALPHA, EAlign::Near, EVAlign::Top);
inline const IText TEXT_INPLOT_MOD_L = TEXT_INPLOT_FREQ_L;
inline const IText TEXT_INPLOT_MOD_R =
  EditorText("Ubuntu-Regular", 11.f, COLOR_WHITE_ALPHA, EAlign::Far, EVAlign::Top);
inline const IText TEXT_INPLOT_MOD_CURVE =
  EditorText("Ubuntu-Regular", 11.f, COLOR_WHITE_ALPHA, EAlign::Center, EVAlign::Top);
inline const IText TEXT_MOD_NOTE_ASSIST =
  EditorText("Ubuntu-Regular", 11.5f, COLOR_WHITE_ALPHA, EAlign::Center, EVAlign::Top);
inline const IText TEXT_LABEL_LEFT =
  EditorText("Ubuntu-Medium", 12.f, COLOR_WHITE_ALPHA, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_KNOB_LABEL =
  EditorText("Ubuntu-Medium", 12.f, COLOR_WHITE_ALPHA, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_KNOB_LABEL_S =
  EditorText("Ubuntu-Medium", 11.f, COLOR_WHITE_ALPHA, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_LABEL_LEFT_ASSIGNED = EditorText("Ubuntu-Medium", 15.f, kWhite, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_SETTINGS_FA = EditorText("ForkAwesome", 20.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_SETTINGS = EditorText("Ubuntu-Regular", 20.f, kWhite, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_VER = EditorText("Ubuntu-Regular-Italic", 20.f, kWhite, EAlign::Near, EVAlign::Middle);
inline const IText TEXT_FORK_AWESOME = EditorText("ForkAwesome", 14.f, kWhite, EAlign::Center, EVAlign::Middle);
inline const IText TEXT_PRESET_NAME = EditorText("Ubuntu-Regular", 12.f, kWhite, EAlign::Near, EVAlign::Middle);

/** Vector buttons with nothing visible but their label. */
inline IVStyle MakeTransparentStyle()
{
  using namespace iplug::igraphics;
  // Starts from the library default and clears the frame, shadow, background, foreground, pressed
  // and highlight colours, leaving only the label visible.
  IVStyle style = DEFAULT_STYLE;
  style.drawFrame = false;
  style.drawShadows = false;
  style.colorSpec.mColors[kBG] = COLOR_TRANSPARENT;
  style.colorSpec.mColors[kFG] = COLOR_TRANSPARENT;
  style.colorSpec.mColors[kPR] = COLOR_TRANSPARENT;
  style.colorSpec.mColors[kHL] = COLOR_TRANSPARENT;
  return style;
}

// Built once at initialisation; STYLE_FORK_AWESOME copies it, so it must stay above that
// definition.
inline const IVStyle STYLE_TRANSPARENT = MakeTransparentStyle();

/** Transparent buttons whose labels are single glyphs of the icon font. */
inline IVStyle MakeForkAwesomeStyle()
{
  IVStyle style = STYLE_TRANSPARENT;
  // Only the label font changes, so these buttons stay invisible apart from their glyph.
  style.labelText = TEXT_FORK_AWESOME;
  return style;
}

inline const IVStyle STYLE_FORK_AWESOME = MakeForkAwesomeStyle();

} // namespace orvo_styles
