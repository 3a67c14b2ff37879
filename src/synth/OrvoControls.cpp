/*
 * Implements the editor's value controls on top of iPlug2's knob, slider and toggle bases. Each
 * press goes through one shared handler that does one of three things: it resets the value, opens
 * the modulation panel through the manager, or runs the base action and then shows a value
 * read-out. Drags on pitch, detune and LFO speed parameters skip the base drag and step in whole
 * units, and each release removes the read-out. The draw methods ask GetModMarks for the
 * parameter's modulation slots and paint one coloured mark per slot, and the blank area control
 * repaints every control when the manager reports changed modulation.
 */
#include "OrvoControls.h"

#include <cmath>

#include "CControlManager.h"
#include "CModManager.h"
#include "IGraphics.h"
#include "Orvo.h"
#include "OrvoEditorStyles.h"
#include "OrvoParams.h"

using namespace orvo_styles;

namespace orvo_controls {

namespace {

/** A plain value from a control's normalised one: the parameter's shape, step and range. */
double RealValue(const iplug::IParam& param, double normalized)
{
  // The clamp comes first so an out-of-range control value never reaches FromNormalized; Constrain
  // then holds the result to the parameter's limits. For example, 1.2 is read as 1.0, the
  // parameter's maximum.
  return param.Constrain(param.FromNormalized(std::clamp(normalized, 0.0, 1.0)));
}

/** The parameter's display text with its unit. */
std::string DisplayWithUnit(const iplug::IParam& param)
{
  std::string text;
  // Fills the string with the host display text followed by the parameter's label, which is why
  // the read-outs show a unit.
  param.GetDisplayForHostWithLabel(text);
  return text;
}

} // namespace

// =======================================================================================
// IOrvoGUIControlBase

IOrvoGUIControlBase::IOrvoGUIControlBase(CControlManager* pManager, const IRECT& bounds, bool noAssignment)
: IOrvoControlBase(pManager)
, mFloatValueRECT(bounds.MW() - 40.f, bounds.T - 26.f, bounds.MW() + 40.f, bounds.T - 2.f)
, mAssignmentRECT(bounds.L + 45.f, bounds.T + 10.f, bounds.L + 309.f, bounds.T + 273.f)
, mNoAssignment(noAssignment)
{
}

void IOrvoGUIControlBase::OnMouseDown(IControl& control, const std::function<void()>& mouseDownAction,
                                      const IMouseMod& mod)
{
  // Checked before mNoAssignment, so the both-button reset also works on controls without a
  // modulation panel; iPlug2 reads -1 as every value of the control.
  if (mod.L && mod.R)
  {
    control.SetValueToDefault(-1);
    return;
  }
  // Controls without assignment skip both the panel and the read-out, so every other button
  // combination only runs the action.
  if (mNoAssignment)
  {
    mouseDownAction();
    return;
  }
  // The panel opens at mAssignmentRECT for this control and the value itself is left unchanged.
  if (mod.R || (mod.L && mod.C))
  {
    mManager->CreateAssignmentControl(mAssignmentRECT, control);
    return;
  }
  // Returns before the action, so the value neither changes nor shows a read-out.
  if (mod.L && mod.A)
    return;
  // The action runs first, so the read-out opened at mFloatValueRECT shows the value after the
  // press, for example a slider value that has already snapped to the mouse.
  mouseDownAction();
  mManager->FloatValueOn(mFloatValueRECT, control.GetParamIdx());
}

// Both tests membership and adjusts the caller's gearing. For the listed parameters a gearing of
// 1.0 becomes 0.1 with Shift or Control held; any other parameter leaves gearing untouched and
// returns false, so callers fall back to the base drag.
bool IOrvoGUIControlBase::CustomGearing(int paramIdx, double& gearing, const IMouseMod& mod)
{
  switch (paramIdx)
  {
    case kMasterPitch:
    case kMasterDetune:
    case kOsc1Base + kOscPitch:
    case kOsc1Base + kOscDetune:
    case kOsc1Base + kOscSubPitch:
    case kOsc1Base + kOscSubDetune:
    case kOsc2Base + kOscPitch:
    case kOsc2Base + kOscDetune:
    case kOsc2Base + kOscSubPitch:
    case kOsc2Base + kOscSubDetune:
    case kLFO1Base + kLFOSpeed:
    case kLFO2Base + kLFOSpeed:
      if (mod.C || mod.S)
        gearing *= 0.1;
      return true;
    default:
      return false;
  }
}

// Called from each control's mouse-up, pairing with the FloatValueOn call at the end of
// OnMouseDown.
void IOrvoGUIControlBase::EndFloatValue()
{
  mManager->FloatValueOff();
}

// =======================================================================================
// Modulation marks

bool GetModMarks(CControlManager& manager, int paramIdx, double v, double threshold, std::vector<SModMark>& marks)
{
  // Cleared first so that a false return leaves the caller with no marks from an earlier call.
  marks.clear();
  CModManager& mods = *manager.Plugin().modManager;
  // A negative index, as on a control without a parameter, is treated like a parameter with no
  // modulation group.
  SModAssigned* pGroup = paramIdx >= 0 ? mods.GetModAssigned(paramIdx) : nullptr;
  if (!pGroup)
    return false;
  // Read once for the whole group. A slot is dimmed to a third of full opacity (85) when the group
  // is inactive, the slot is disabled, or its source is unused.
  const bool groupActive = pGroup->active.load();
  mods.ForEachMod(paramIdx, [&](SMod& mod) {
    IColor color = CControlManager::GetModColor(mod.source.load());
    color.A = 255;
    if (!groupActive || !mod.enabled.load() || !mods.GetModUsedFlag(mod.source.load()))
      color.A = 255 / 3;
    // The amounts are mapped from 0..1 to -1..1 by 2x - 1. Taking min and max keeps lo at or below
    // hi whatever the left and right order, since map never decreases.
    const double l = mod.amountL.load(), r = mod.amountR.load();
    const auto map = [&](double x) {
      // Absolute mode offsets v by the depth and clamps to 0..1. Relative mode scales the depth by
      // the room left above or below v: with v = 0.5, x = 0.5 gives 0.75 and x = -0.5 gives 0.25.
      if (mod.scaleMode.load() == kModScaleAbsolute)
        return std::clamp(v + x, 0.0, 1.0);
      return x >= 0.0 ? v + x * (1.0 - v) : v + x * v;
    };
    double lo = map(2.0 * std::min(l, r) - 1.0);
    double hi = map(2.0 * std::max(l, r) - 1.0);
    // A mark narrower than threshold is widened by the shortfall on both sides, so a zero-depth
    // slot stays visible. For example, lo = hi = 0.4 with threshold 0.1 becomes 0.3..0.5.
    if (hi - lo < threshold)
    {
      const double widen = threshold - (hi - lo);
      lo -= widen;
      hi += widen;
    }
    marks.push_back(SModMark{color, lo, hi});
  });
  // Returns true even when the group has no slots, so the return only says that a group exists.
  return true;
}

// =======================================================================================
// IKnobControl

IKnobControl::IKnobControl(CControlManager* pManager, const IRECT& bounds, int paramIdx, float radius)
: IOrvoGUIControlBase(pManager, bounds), IKnobControlBase(bounds, paramIdx, EDirection::Vertical, 4.0)
, mRadius(radius)
{
  // The prompt opened by a double click uses the black-on-white prompt style and takes up to 8
  // characters.
  mText = TEXT_PROMPT;
  mTextEntryLength = 8;
  mDisablePrompt = false;
}

void IKnobControl::OnResize()
{
  // Shrinks the 50-pixel layout square to the knob's circle; radius 20 gives an inset of 5 on each
  // side. A radius over 25 gives a negative inset, which enlarges the area.
  const float inset = (50.f - 2.f * mRadius) / 2.f;
  SetTargetRECT(mRECT.GetPadded(-inset));
  mMouseIsOver = false;
}

void IKnobControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  // The read-out is removed before the base release handler runs.
  EndFloatValue();
  IKnobControlBase::OnMouseUp(x, y, mod);
}

void IKnobControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IOrvoGUIControlBase::OnMouseDown(*this, [&] { IKnobControlBase::OnMouseDown(x, y, mod); }, mod);
}

void IKnobControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // The value is typed into the box above the knob, not over the knob itself.
  PromptUserInput(GetPromptRECT(), 0);
}

void IKnobControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  // Right-button drags are ignored, because a right press opened the modulation panel instead of
  // starting a value change.
  if (mod.R)
    return;
  const iplug::IParam* pParam = GetParam();
  // Expresses one whole unit in normalised terms: a -24..24 range gives 1/48. A missing or
  // zero-width parameter gives 0.
  double gearing = pParam && pParam->GetMax() > pParam->GetMin() ? 1.0 / (pParam->GetMax() - pParam->GetMin()) : 0.0;
  if (!pParam || !CustomGearing(GetParamIdx(), gearing, mod))
  {
    IKnobControlBase::OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  // Whole units (semitones, cents, Hz) per step, more steps for a faster move.
  const int steps = static_cast<int>(std::pow(std::fabs(dY), 0.77f));
  for (int i = 0; i < steps; i++)
  {
    // Upward mouse motion (negative dY) raises the value, one unit per step.
    SetValue(GetValue() + (dY >= 0.f ? -gearing : gearing));
    SetDirty(true);
  }
}

void IKnobControl::Draw(IGraphics& g)
{
  const float cx = mRECT.MW(), cy = mRECT.MH(), r = mRadius;
  const float v = static_cast<float>(GetValue());
  // The track and its inner hairline span 270 degrees, from -135 to 135, with 0 at the top.
  g.DrawArc(kWhite, cx, cy, r, -135.f, 135.f, &iplug::igraphics::BLEND_25, 3.f);
  g.DrawArc(kWhite, cx, cy, r - 3.f, -135.f, 135.f, &iplug::igraphics::BLEND_25, 0.5f);

  const iplug::IParam* pParam = GetParam();
  // A negative minimum marks a bipolar parameter, whose arc starts at the top (normalised 0.5)
  // instead of at the -135 end.
  const bool bipolar = pParam && pParam->GetMin() < 0.0;
  // Maps 0..1 onto -135..135; for example, 0.25 gives -67.5.
  const float a = v * 270.f - 135.f;
  float from = bipolar ? 0.f : -135.f, to = a;
  // Below the middle the ends are swapped, so the arc is always given from the smaller angle to
  // the larger.
  if (bipolar && v < 0.5f)
    std::swap(from, to);
  g.DrawArc(kWhite, cx, cy, r, from, to, nullptr, 3.f);
  g.DrawArc(kWhite, cx, cy, r - 3.f, from, to, nullptr, 0.5f);
  // A pointer 6 degrees wide, centred on the value angle.
  g.DrawArc(kWhite, cx, cy, r, a - 3.f, a + 3.f, &iplug::igraphics::BLEND_50, 3.f);

  std::vector<SModMark> marks;
  // Threshold 0.1 keeps even a zero-depth slot 0.2 of the range wide, which is 54 degrees of arc.
  if (GetModMarks(*mManager, GetParamIdx(), GetValue(), 0.1, marks))
  {
    for (size_t i = 0; i < marks.size(); i++)
    {
      // Converts the mark ends from 0..1 to -1..1, so multiplying by 135 gives the same angles as
      // the value arc.
      const float lo = static_cast<float>(2.0 * marks[i].lo - 1.0), hi = static_cast<float>(2.0 * marks[i].hi - 1.0);
      // Each slot's arc sits 3 pixels further out than the one before, starting at 0.3 times the
      // control width.
      g.DrawArc(marks[i].color, cx, cy, 3.f * static_cast<float>(i) + 0.3f * mRECT.W(), 135.f * lo, 135.f * hi,
                nullptr, 4.f);
    }
  }
}

// =======================================================================================
// IKnobTextControl

IKnobTextControl::IKnobTextControl(CControlManager* pManager, const IRECT& bounds, const IText& displayText,
                                   int paramIdx, bool noAssignment, float underline)
: IOrvoGUIControlBase(pManager, bounds, noAssignment), IKnobControlBase(bounds, paramIdx, EDirection::Vertical, 10.0)
, mDisplayText(displayText)
, mUnderline(underline)
{
  mText = TEXT_PROMPT;
  mTextEntryLength = 8;
  mDisablePrompt = false;
}

void IKnobTextControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  EndFloatValue();
  IKnobControlBase::OnMouseUp(x, y, mod);
}

void IKnobTextControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IOrvoGUIControlBase::OnMouseDown(*this, [&] { IKnobControlBase::OnMouseDown(x, y, mod); }, mod);
}

void IKnobTextControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // Prompts over the text itself, whereas the knob and slider prompt in the box above them.
  PromptUserInput(mRECT, 0);
}

void IKnobTextControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (mod.R)
    return;
  const iplug::IParam* pParam = GetParam();
  // Here gearing is a unit in the parameter's own values (1.0, or 0.1 with Shift or Control), not
  // a normalised step.
  double unit = 1.0;
  if (!pParam || !CustomGearing(GetParamIdx(), unit, mod))
  {
    IKnobControlBase::OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  // Works in real values: reads the current value, moves it by dY units, then converts the result
  // back to normalised.
  const double current = RealValue(*pParam, GetValue());
  double target;
  const int paramIdx = GetParamIdx();
  if (paramIdx == kLFO1Base + kLFOSpeed || paramIdx == kLFO2Base + kLFOSpeed)
  {
    // Below 1 Hz (or beat) the speed moves in tenths.
    if ((dY > 0.f && current <= 1.1) || (dY < 0.f && current < 1.0))
      unit *= 0.1;
    target = current - dY * unit;
    // Without Shift the target snaps to whole numbers above 1 and to tenths at or below 1, so 2.4
    // becomes 2 and 0.84 becomes 0.8.
    if (!mod.S)
      target = target > 1.0 ? std::round(target) : std::round(target * 10.0) / 10.0;
  }
  else
  {
    target = current - dY * unit;
    // Rounds to whole units unless Shift is held; Shift also sets a gearing of 0.1, so the value
    // moves in unrounded tenths.
    if (!mod.S)
      target = std::round(target);
  }
  // Constrain applies the parameter's limits before normalising, and the clamp keeps the
  // normalised value within 0..1.
  SetValue(std::clamp(pParam->ToNormalized(pParam->Constrain(target)), 0.0, 1.0));
  SetDirty(true);
}

void IKnobTextControl::Draw(IGraphics& g)
{
  // Controls without a modulation panel show no marks.
  if (!mNoAssignment)
  {
    std::vector<SModMark> marks;
    // Threshold 0 is enough because these marks are fixed-size squares: their ends are not used,
    // and only their count and colours show.
    if (GetModMarks(*mManager, GetParamIdx(), GetValue(), 0.0, marks))
    {
      for (size_t i = 0; i < marks.size(); i++)
      {
        // Draws one 8.5-pixel square per slot, left to right along the top edge.
        const float x = mRECT.L + 8.5f * static_cast<float>(i);
        g.FillRect(marks[i].color, IRECT(x, mRECT.T, x + 8.5f, mRECT.T + 8.5f));
      }
    }
  }
  if (const iplug::IParam* pParam = GetParam())
    g.DrawText(mDisplayText, DisplayWithUnit(*pParam).c_str(), mRECT.GetTranslated(0.f, -0.5f));
  // mUnderline only switches the 1-pixel line on; its value does not set the thickness.
  if (mUnderline > 0.f)
    g.FillRect(kWhite, IRECT(mRECT.L, mRECT.B - 1.f, mRECT.R, mRECT.B));
}

// =======================================================================================
// ISliderControl

namespace {

// Builds a vector slider with no label, value, frame or shadow, a transparent background and a
// white handle and track; the cursor is hidden while dragging.
IVStyle SliderStyle()
{
  IVStyle style = DEFAULT_STYLE;
  style.hideCursor = true;
  style.showLabel = false;
  style.showValue = false;
  style.drawFrame = false;
  style.drawShadows = false;
  style.colorSpec.mColors[kBG] = COLOR_TRANSPARENT;
  style.colorSpec.mColors[kFG] = COLOR_WHITE;
  style.colorSpec.mColors[kPR] = COLOR_WHITE;
  style.colorSpec.mColors[kFR] = IColor(255, 70, 70, 70);
  style.colorSpec.mColors[kHL] = COLOR_WHITE;
  style.colorSpec.mColors[kSH] = IColor(60, 0, 0, 0);
  style.colorSpec.mColors[kX1] = COLOR_WHITE;
  style.colorSpec.mColors[kX2] = IColor(255, 0, 255, 0);
  style.colorSpec.mColors[kX3] = IColor(255, 0, 0, 255);
  return style;
}

} // namespace

ISliderControl::ISliderControl(CControlManager* pManager, const IRECT& bounds, int paramIdx, float handleSize,
                               bool noAssignment)
: IOrvoGUIControlBase(pManager, bounds, noAssignment)
, IVSliderControl(bounds, paramIdx, "", SliderStyle(), false, EDirection::Vertical, false, handleSize, 2.f)
{
  mDisablePrompt = false;
  mTextEntryLength = 8;
  mText = TEXT_PROMPT;
}

void ISliderControl::OnResize()
{
  // The base layout runs first so mTrackBounds is set before the target and widget areas are made
  // from it, 2 pixels larger on each side.
  IVSliderControl::OnResize();
  const IRECT target = mTrackBounds.GetPadded(2.f);
  SetTargetRECT(target);
  mWidgetBounds = target;
  mMouseIsOver = false;
}

void ISliderControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IOrvoGUIControlBase::OnMouseDown(*this, [&] {
    mMouseDown = true;
    // A press sets the value straight from the mouse position along the track.
    SnapToMouse(x, y, mDirection, mTrackBounds, -1, 1.0, 0.0, 1.0);
  }, mod);
}

void ISliderControl::OnMouseDrag(float x, float y, float /*dX*/, float dY, const IMouseMod& mod)
{
  if (mod.R)
    return;
  // With Shift, a drag moves the value by a quarter of the mouse travel relative to the control
  // height. For example, 40 pixels up on a 160-pixel control adds 0.0625.
  if (!mod.S)
  {
    SnapToMouse(x, y, mDirection, mTrackBounds, -1, 1.0, 0.0, 1.0);
    return;
  }
  // Guards the division by the control height.
  if (mRECT.H() > 0.f)
  {
    SetValue(GetValue() + dY / static_cast<double>(mRECT.T - mRECT.B) * 0.25);
    SetDirty(true);
  }
}

// Clears mMouseDown itself instead of calling the base release.
void ISliderControl::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  EndFloatValue();
  mMouseDown = false;
}

void ISliderControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  PromptUserInput(GetPromptRECT(), 0);
}

void ISliderControl::Draw(IGraphics& g)
{
  IVSliderControl::Draw(g);
  const IRECT& track = mTrackBounds;
  // Draws a half-blend outline 2 pixels inside the track's sides, over what the base has drawn.
  g.DrawRect(kWhite, IRECT(track.L + 2.f, track.T, track.R - 2.f, track.B), &iplug::igraphics::BLEND_50, 1.f);

  std::vector<SModMark> marks;
  if (GetModMarks(*mManager, GetParamIdx(), GetValue(), 0.05, marks))
  {
    for (size_t i = 0; i < marks.size(); i++)
    {
      // Bars step 4 pixels leftwards per slot, starting from 0.3 of the control width.
      const float x = mRECT.L + 0.3f * mRECT.W() - 4.f * static_cast<float>(i);
      // Values map bottom-up, with 0 at the bottom of the track and 1 at its top.
      const float yLo = track.B - static_cast<float>(marks[i].lo) * track.H();
      const float yHi = track.B - static_cast<float>(marks[i].hi) * track.H();
      g.FillRect(marks[i].color, IRECT(x, yHi, x + 4.f, yLo));
    }
  }
}

// =======================================================================================
// IToggleTextControl

IToggleTextControl::IToggleTextControl(CControlManager* pManager, const IRECT& bounds, const IText& text,
                                       int paramIdx, const char* caption, bool noAssignment, bool onMarker)
: IOrvoGUIControlBase(pManager, bounds, noAssignment), ITextToggleControl(bounds, paramIdx, "OFF", "ON")
, mCaption(caption ? caption : "")
, mOnMarker(onMarker)
{
  // Sets the caption's text style, overriding the one the base constructor set.
  mText = text;
}

void IToggleTextControl::Draw(IGraphics& g)
{
  // A value of exactly 0 draws the caption and marker at a quarter blend; any other value draws
  // them opaque.
  const IBlend* pBlend = GetValue() == 0.0 ? &iplug::igraphics::BLEND_25 : nullptr;
  g.DrawText(mText, mCaption.c_str(), IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.B - 1.f), pBlend);
  if (mOnMarker)
  {
    // Together with the next line, draws an L-shaped corner mark: the right third of the bottom
    // edge, and a line up the right edge to the middle.
    g.FillRect(kWhite, IRECT(mRECT.R - mRECT.W() / 3.f, mRECT.B - 1.f, mRECT.R, mRECT.B), pBlend);
    g.FillRect(kWhite, IRECT(mRECT.R - 1.f, mRECT.MH(), mRECT.R, mRECT.B - 1.f), pBlend);
  }
}

// =======================================================================================
// IFloatValueControl, IModuleBGControl, IBlankAreaControl

IFloatValueControl::IFloatValueControl(CControlManager* pManager, const IRECT& bounds, int paramIdx)
: IOrvoControlBase(pManager), IControl(bounds, paramIdx)
{
  // Takes no mouse events, so presses reach the control beneath it.
  mIgnoreMouse = true;
}

void IFloatValueControl::Draw(IGraphics& g)
{
  // A translucent black rounded box behind the value text.
  g.FillRoundRect(IColor(200, 0, 0, 0), mRECT, 5.f);
  if (const iplug::IParam* pParam = GetParam())
    g.DrawText(TEXT_FLOAT_VALUE, DisplayWithUnit(*pParam).c_str(), mRECT);
}

IModuleBGControl::IModuleBGControl(CControlManager* pManager, const IRECT& bounds, float lowerShading)
: IOrvoControlBase(pManager), IControl(bounds)
, mLowerShading(lowerShading)
{
  mIgnoreMouse = true;
}

void IModuleBGControl::Draw(IGraphics& g)
{
  g.FillRoundRect(COLOR_MID_GRAY, mRECT, 5.f, &iplug::igraphics::BLEND_05);
  g.DrawRoundRect(kWhite, mRECT, 5.f, &iplug::igraphics::BLEND_05, 0.5f);
  // mLowerShading is the offset from the top where the shaded lower part begins; 0 or less draws
  // none.
  if (mLowerShading > 0.f)
  {
    const IRECT lower(mRECT.L, mRECT.T + mLowerShading, mRECT.R, mRECT.B);
    g.FillRect(COLOR_MID_GRAY, lower, &iplug::igraphics::BLEND_10);
    g.DrawRect(kWhite, lower, &iplug::igraphics::BLEND_10, 0.5f);
  }
}

IBlankAreaControl::IBlankAreaControl(CControlManager* pManager, const IRECT& bounds)
: IOrvoControlBase(pManager), IControl(bounds)
{
}

void IBlankAreaControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // A click on the background removes the dynamic controls the manager has opened.
  mManager->RemoveDynamicControls();
}

bool IBlankAreaControl::IsDirty()
{
  // Uses the graphics' per-frame IsDirty poll to repaint every control when modulation changes,
  // even when no parameter has moved.
  if (GetUI() && mManager->ModulationChanged())
    GetUI()->SetAllControlsDirty();
  return IControl::IsDirty();
}

} // namespace orvo_controls
