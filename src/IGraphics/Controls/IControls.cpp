/*
 * Implements the framework's text, text-toggle, picture, knob, button and slider controls, plus
 * the vector button and slider built on IVectorBase. A value change goes through SetValue and then
 * SetDirty. The toggle and the vector slider override SetDirty so that their shown string follows
 * the value. The vector controls run MakeRects from OnResize. It stores the label, value and
 * widget rectangles, which Draw, IsHit and the mouse handlers read later. Until OnResize has run,
 * those rectangles are default-constructed.
 */
#include "IControls.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "IGraphics.h"
#include "IPlugParameter.h"

namespace iplug::igraphics {

// =======================================================================================
// ITextControl

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor,
                           bool setBoundsBasedOnStr)
: IControl(bounds), mStr(str ? str : ""), mBGColor(bgColor), mSetBoundsBasedOnStr(setBoundsBasedOnStr)
{
  // A plain text control takes no clicks; ITextToggleControl turns this back on in its
  // constructor.
  mIgnoreMouse = true;
  // mText belongs to a base class, so the language lets it be set only here in the body, not in
  // the initializer list.
  mText = text;
}

void ITextControl::Draw(IGraphics& g)
{
  // The background is filled on every draw, before the text, even with the transparent default.
  g.FillRect(mBGColor, mRECT);
  if (!mStr.empty())
    g.DrawText(mText, mStr.c_str(), mRECT);
}

void ITextControl::OnInit()
{
  if (mSetBoundsBasedOnStr)
    SetBoundsBasedOnStr();
}

void ITextControl::SetStr(const char* str)
{
  // A null string is treated as empty, as in the constructor.
  const char* newStr = str ? str : "";
  // This early return also ends a recursion: ITextToggleControl::SetDirty calls SetStr, which
  // calls SetDirty(false) again, and the second SetStr finds the same string and stops here.
  if (mStr == newStr)
    return;
  mStr = newStr;
  if (mSetBoundsBasedOnStr)
    SetBoundsBasedOnStr();
  // This redraws without firing the action.
  SetDirty(false);
}

void ITextControl::SetStrFmt(int maxLength, const char* fmt, ...)
{
  // The buffer holds maxLength characters plus the terminator; a negative maxLength gives a
  // one-byte buffer and so an empty string. Example: maxLength 4 with "%d" and 12345 yields
  // "1234".
  std::vector<char> buffer(static_cast<size_t>(std::max(maxLength, 0)) + 1, '\0');
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
  va_end(args);
  // mStr is assigned directly, so SetStr's equality check and its bounds resizing do not run here.
  mStr = buffer.data();
  SetDirty(false);
}

void ITextControl::SetBoundsBasedOnStr()
{
  IGraphics* pGraphics = GetUI();
  // Measuring needs the graphics context; without one the rectangles are left as they are.
  if (!pGraphics)
    return;
  IRECT measured = mRECT;
  pGraphics->MeasureText(mText, mStr.c_str(), measured);
  // The measured size is centred inside the current rectangle, and both the target and the draw
  // rectangles take it.
  SetTargetAndDrawRECTs(mRECT.GetCentredInside(measured.W(), measured.H()));
}

// =======================================================================================
// ITextToggleControl

ITextToggleControl::ITextToggleControl(const IRECT& bounds, int paramIdx, const char* offText, const char* onText,
                                       const IText& text, const IColor& bgColor)
: ITextControl(bounds, offText, text, bgColor), mOffText(offText ? offText : ""), mOnText(onText ? onText : "")
{
  // paramIdx is -1 when the action-function constructor delegates here.
  SetParamIdx(paramIdx);
  // The base ITextControl ignores the mouse, so the toggle turns it back on.
  mIgnoreMouse = false;
  mDblAsSingleClick = true;
}

ITextToggleControl::ITextToggleControl(const IRECT& bounds, IActionFunction actionFunc, const char* offText,
                                       const char* onText, const IText& text, const IColor& bgColor)
: ITextToggleControl(bounds, -1, offText, onText, text, bgColor)
{
  SetActionFunction(std::move(actionFunc));
}

void ITextToggleControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // The flip uses a 0.5 threshold: a value of 0.3 becomes 1.0, and 0.5 or 0.7 becomes 0.0.
  SetValue(GetValue() < 0.5 ? 1.0 : 0.0);
  // SetDirty(true) fires the action, and through the override below it also swaps the string.
  SetDirty(true);
}

void ITextToggleControl::SetDirty(bool triggerAction, int /*valIdx*/)
{
  // Any valIdx passed in is dropped; the base always gets kNoValIdx.
  IControl::SetDirty(triggerAction, kNoValIdx);
  SetStr(GetValue() > 0.5 ? mOnText.c_str() : mOffText.c_str());
}

// =======================================================================================
// IBitmapControl

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EBlend blend)
: IControl(bounds, paramIdx), IBitmapBase(bitmap)
{
  // Full weight means opaque; GrayOut drops it to 0.25.
  mBlend = IBlend(blend, 1.f);
}

// The control is one frame tall. Example: a 50×300 strip with 6 frames gives a 50×50 rectangle at
// (x, y).
IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
: IBitmapControl(IRECT(x, y, x + bitmap.W(), y + bitmap.H() / static_cast<float>(bitmap.N())), bitmap, paramIdx,
                 blend)
{
}

int IBitmapControl::FrameForValue() const
{
  const int n = mBitmap.N();
  // With 0 or 1 frames there is nothing to choose, so frame 1 is used.
  if (n < 2)
    return 1;
  // (n-1)·value is rounded to the nearest whole number and shifted to 1-based. Example: n=5, value
  // 0.6 → 2.4+0.5 → 2 → frame 3; value 1 → frame 5. The min caps values above 1.
  return std::min(n, 1 + static_cast<int>((n - 1) * GetValue() + 0.5));
}

void IBitmapControl::Draw(IGraphics& g)
{
  g.DrawBitmap(mBitmap, mRECT, FrameForValue(), &mBlend);
}

void IBitmapControl::GrayOut(bool gray)
{
  // Graying out also lowers the drawing opacity.
  mBlend.mWeight = gray ? 0.25f : 1.f;
  IControl::GrayOut(gray);
}

void IBitmapControl::OnRescale()
{
  // The picture is swapped for the copy matching the current screen scale. This is skipped without
  // a UI or with an invalid bitmap.
  if (GetUI() && mBitmap.IsValid())
    mBitmap = GetUI()->GetScaledBitmap(mBitmap);
}

// =======================================================================================
// IKnobControlBase

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
: IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing)
{
}

void IKnobControlBase::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  mMouseDown = true;
}

void IKnobControlBase::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  mMouseDown = false;
}

void IKnobControlBase::OnMouseDrag(float /*x*/, float /*y*/, float dX, float dY, const IMouseMod& mod)
{
  // A fine drag multiplies the gearing by ten, so the drag moves the value ten times slower. A
  // gearing of zero or less ignores drags, which also avoids dividing by it.
  double gearing = IsFineControl(mod) ? mGearing * 10.0 : mGearing;
  if (gearing <= 0.0)
    return;
  double delta = 0.0;
  // The divisor T−B is minus the height, so dragging up (negative dY) raises the value. Example:
  // height 100, gearing 4, dY −40 → 0.1. A zero-size rectangle gives no change.
  if (mDirection == EDirection::Vertical)
    delta = mRECT.H() > 0.f ? dY / static_cast<double>(mRECT.T - mRECT.B) / gearing : 0.0;
  else
    delta = mRECT.W() > 0.f ? dX / static_cast<double>(mRECT.R - mRECT.L) / gearing : 0.0;
  SetValue(GetValue() + delta);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& mod, float d)
{
  // Each wheel unit moves the value 0.01, or 0.001 for fine control; gearing plays no part.
  SetValue(GetValue() + d * (IsFineControl(mod) ? 0.001 : 0.01));
  SetDirty(true);
}

// =======================================================================================
// IButtonControlBase

IButtonControlBase::IButtonControlBase(const IRECT& bounds, IActionFunction actionFunc)
: IControl(bounds, std::move(actionFunc))
{
}

void IButtonControlBase::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // The value stays at 1 until OnEndAnimation resets it; SetDirty(true) fires the action.
  SetValue(1.0);
  SetDirty(true);
}

void IButtonControlBase::OnEndAnimation()
{
  // The value is reset to 0 and the animation cleared. SetDirty(false) then redraws without firing
  // the action a second time.
  SetValue(0.0);
  SetAnimation(nullptr);
  SetDirty(false);
}

// =======================================================================================
// ISliderControlBase

ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection direction, bool onlyHandle,
                                       float handleSize)
: IControl(bounds, paramIdx), mDirection(direction), mTrackBounds(bounds), mOnlyHandle(onlyHandle)
, mHandleSize(handleSize > 0.f ? handleSize : bounds.W())
{
}

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod& /*mod*/)
{
  mMouseDown = true;
  // The press itself snaps the value, so a click anywhere on the track jumps the handle there.
  SnapToMouse(x, y, mDirection, mTrackBounds, -1, 1.0, 0.0, 1.0);
}

void ISliderControlBase::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  mMouseDown = false;
}

void ISliderControlBase::OnMouseDrag(float x, float y, float /*dX*/, float /*dY*/, const IMouseMod& /*mod*/)
{
  // Drags use the pointer's absolute position; unlike the knob, dX and dY are ignored.
  SnapToMouse(x, y, mDirection, mTrackBounds, -1, 1.0, 0.0, 1.0);
}

// =======================================================================================
// IVectorBase

IVectorBase::IVectorBase(const IVStyle& style, bool labelInWidget, bool valueInWidget)
: mStyle(style), mLabelInWidget(labelInWidget), mValueInWidget(valueInWidget)
{
}

IRECT IVectorBase::MakeRects(IControl& control, const IRECT& parent, bool handleAdjustment)
{
  IGraphics* pGraphics = control.GetUI();
  IRECT remaining = parent;

  // The label gets a rectangle only when it is shown outside the widget, is non-empty and a UI
  // exists. Otherwise it stays empty, and DrawLabel skips it through its height check.
  mLabelBounds = IRECT();
  if (mStyle.showLabel && !mLabelInWidget && !mLabelStr.empty() && pGraphics)
  {
    IRECT measured = parent;
    pGraphics->MeasureText(mStyle.labelText, mLabelStr.c_str(), measured);
    // The label is centred horizontally at the top, as wide as its text, and the widget loses its
    // height.
    mLabelBounds = IRECT(parent.MW() - 0.5f * measured.W(), parent.T, parent.MW() + 0.5f * measured.W(),
                         parent.T + measured.H());
    remaining = parent.GetReducedFromTop(measured.H());
  }

  IRECT widget = remaining;
  mValueBounds = IRECT();
  if (mStyle.showValue && !mValueInWidget && pGraphics)
  {
    // An empty value takes no room.
    IRECT measured = remaining;
    // An empty value string is given a zero-size rectangle, so the widget keeps all the room.
    if (mValueStr.empty())
      measured = IRECT();
    else
      pGraphics->MeasureText(mStyle.valueText, mValueStr.c_str(), measured);
    const float w = measured.W(), h = measured.H();
    // Top and Bottom take the value's height from that edge of the widget. Middle centres the
    // value over the widget without shrinking it.
    switch (mStyle.valueText.mVAlign)
    {
      case EVAlign::Top:
        mValueBounds = IRECT(remaining.MW() - 0.5f * w, remaining.T, remaining.MW() + 0.5f * w, remaining.T + h);
        widget = remaining.GetReducedFromTop(h);
        break;
      case EVAlign::Bottom:
        mValueBounds = IRECT(remaining.MW() - 0.5f * w, remaining.B - h, remaining.MW() + 0.5f * w, remaining.B);
        widget = remaining.GetReducedFromBottom(h);
        break;
      case EVAlign::Middle:
        mValueBounds = remaining.GetCentredInside(w, h);
        break;
    }
  }

  // The frame adjustment keeps half the stroke inside the rectangle, and the shadow adjustment
  // keeps the offset shadow inside on the right and bottom.
  if (handleAdjustment)
  {
    if (mStyle.drawFrame)
      widget = widget.GetPadded(-0.5f * mStyle.frameThickness);
    if (mStyle.drawShadows)
      widget = widget.GetPadded(0.f, 0.f, -mStyle.shadowOffset, -mStyle.shadowOffset);
  }
  // widgetFrac shrinks the widget about its centre. A label or value drawn inside the widget then
  // shares its final rectangle.
  mWidgetBounds = widget.GetScaledAboutCentre(mStyle.widgetFrac);
  if (mLabelInWidget)
    mLabelBounds = mWidgetBounds;
  if (mValueInWidget)
    mValueBounds = mWidgetBounds;
  return mWidgetBounds;
}

void IVectorBase::DrawBackground(IGraphics& g, const IRECT& r)
{
  // kBG is transparent in the default colour spec.
  g.FillRect(GetColor(kBG), r);
}

void IVectorBase::DrawLabel(IGraphics& g)
{
  if (mStyle.showLabel && mLabelBounds.H() > 0.f && !mLabelStr.empty())
    g.DrawText(mStyle.labelText, mLabelStr.c_str(), mLabelBounds);
}

void IVectorBase::DrawValue(IGraphics& g, bool mouseOver)
{
  if (!mStyle.showValue)
    return;
  // The hover tint is drawn even when the value string is empty.
  if (mouseOver)
    g.FillRect(COLOR_TRANSLUCENT, mValueBounds);
  if (!mValueStr.empty())
    g.DrawText(mStyle.valueText, mValueStr.c_str(), mValueBounds);
}

void IVectorBase::DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                                     bool disabled)
{
  const IColor& fill = pressed ? GetColor(kPR) : GetColor(kFG);
  // A disabled shape is drawn at half opacity.
  const IBlend blend(EBlend::Default, disabled ? 0.5f : 1.f);
  // Unpressed, the shape moves half a unit up-left and its shadow falls shadowOffset down-right.
  // Pressed, it stays at bounds with no shadow, so it looks pushed in.
  const IRECT r = pressed || !mStyle.drawShadows ? bounds : bounds.GetTranslated(-0.5f, -0.5f);
  if (mStyle.drawShadows && !pressed)
  {
    const IRECT shadow = r.GetTranslated(mStyle.shadowOffset, mStyle.shadowOffset);
    if (shape == EVShape::Ellipse)
      g.FillEllipse(GetColor(kSH), shadow, &blend);
    else
      g.FillRoundRect(GetColor(kSH), shadow, mStyle.roundness * 0.5f * std::min(r.W(), r.H()), &blend);
  }
  // Each shape is layered as fill, then the hover highlight, then the frame.
  switch (shape)
  {
    case EVShape::Ellipse:
      g.FillEllipse(fill, r, &blend);
      if (mouseOver)
        g.FillEllipse(GetColor(kHL), r, &blend);
      if (mStyle.drawFrame)
        g.DrawEllipse(GetColor(kFR), r, &blend, mStyle.frameThickness);
      break;
    case EVShape::Triangle:
      // The triangle points up: bottom-left, top-middle, bottom-right.
      g.FillTriangle(fill, r.L, r.B, r.MW(), r.T, r.R, r.B, &blend);
      if (mouseOver)
        g.FillTriangle(GetColor(kHL), r.L, r.B, r.MW(), r.T, r.R, r.B, &blend);
      if (mStyle.drawFrame)
        g.DrawTriangle(GetColor(kFR), r.L, r.B, r.MW(), r.T, r.R, r.B, &blend, mStyle.frameThickness);
      break;
    default:
    {
      // Example with a 40×20 rectangle: a Rectangle with roundness 0.5 gets radius 5. The other
      // shapes get half the shorter side (10), which rounds the ends fully.
      const float radius = shape == EVShape::Rectangle ? mStyle.roundness * 0.5f * std::min(r.W(), r.H())
                                                       : 0.5f * std::min(r.W(), r.H());
      g.FillRoundRect(fill, r, radius, &blend);
      if (mouseOver)
        g.FillRoundRect(GetColor(kHL), r, radius, &blend);
      if (mStyle.drawFrame)
        g.DrawRoundRect(GetColor(kFR), r, radius, &blend, mStyle.frameThickness);
      break;
    }
  }
}

// =======================================================================================
// IVButtonControl

IVButtonControl::IVButtonControl(const IRECT& bounds, IActionFunction actionFunc, const char* label,
                                 const IVStyle& style, bool labelInButton, bool valueInButton, EVShape shape)
: IButtonControlBase(bounds, std::move(actionFunc)), IVectorBase(style, labelInButton, valueInButton)
{
  mShape = shape;
  mText = style.valueText;
  SetLabelStr(label);
}

void IVButtonControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawPressableShape(g, mShape, mWidgetBounds, GetValue() > 0.5, mMouseIsOver, IsGrayed());
  DrawLabel(g);
  DrawValue(g, false);
}

void IVButtonControl::OnResize()
{
  // Clicks are limited to the laid-out widget, because it becomes the target rectangle.
  SetTargetRECT(MakeRects(*this, mRECT, true));
  SetDirty(false);
}

bool IVButtonControl::IsHit(float x, float y) const
{
  // Only the widget counts as a hit, so the label area does not press the button.
  return mWidgetBounds.Contains(x, y);
}

// =======================================================================================
// IVSliderControl

IVSliderControl::IVSliderControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                                 bool valueIsEditable, EDirection direction, bool onlyHandle, float handleSize,
                                 float trackSize)
: ISliderControlBase(bounds, paramIdx, direction, onlyHandle, handleSize), IVectorBase(style)
, mTrackSize(trackSize)
{
  mShape = EVShape::Ellipse;
  // The value can be typed in only when valueIsEditable was set.
  mDisablePrompt = !valueIsEditable;
  mText = style.valueText;
  SetLabelStr(label);
}

void IVSliderControl::OnInit()
{
  // The parameter's name is used only when no label was given.
  if (mLabelStr.empty())
    if (const IParam* pParam = GetParam())
      SetLabelStr(pParam->GetNameForHost());
  RefreshValueStr();
}

void IVSliderControl::RefreshValueStr()
{
  if (const IParam* pParam = GetParam())
  {
    std::string display;
    pParam->GetDisplayForHost(GetValue(), true, display);
    const char* label = pParam->GetLabel();
    // A non-empty unit is appended after a space, such as "440.0" plus " Hz".
    if (label && *label)
      display += std::string(" ") + label;
    SetValueStr(display.c_str());
  }
}

void IVSliderControl::Draw(IGraphics& g)
{
  DrawBackground(g, mRECT);
  DrawWidget(g);
  DrawLabel(g);
  DrawValue(g, mValueMouseOver);
}

void IVSliderControl::DrawWidget(IGraphics& g)
{
  const IRECT& track = mTrackBounds;
  const bool vertical = mDirection == EDirection::Vertical;
  const float v = static_cast<float>(GetValue());
  // The handle position is measured from the bottom when vertical and from the left when
  // horizontal. Example: track T=10, B=110, value 0.25 → handleY 85.
  const float handleX = vertical ? track.MW() : track.L + track.W() * v;
  const float handleY = vertical ? track.B - track.H() * v : track.MH();

  if (!mOnlyHandle)
  {
    g.FillRect(GetColor(kSH), track);
    // The filled part runs from the track's bottom or left end up to the handle.
    const IRECT filled = vertical ? IRECT(track.L, handleY, track.R, track.B) : IRECT(track.L, track.T, handleX, track.B);
    g.FillRect(GetColor(kX1), filled);
    if (mStyle.drawFrame)
      g.DrawRect(GetColor(kFR), track, nullptr, mStyle.frameThickness);
  }
  // The handle is a square of side 2·mHandleSize centred on the value's point, drawn pressed while
  // the mouse is down.
  const IRECT handle(handleX - mHandleSize, handleY - mHandleSize, handleX + mHandleSize, handleY + mHandleSize);
  DrawPressableShape(g, mShape, handle, mMouseDown, mMouseIsOver, IsGrayed());
}

void IVSliderControl::OnResize()
{
  // No frame or shadow adjustment is made here; the track is laid out by hand below.
  MakeRects(*this, mRECT, false);
  const IRECT& w = mWidgetBounds;
  // The track is inset by the handle size at both ends, so the handle stays inside the widget at 0
  // and 1. Example: a vertical widget from 0 to 100 with handleSize 8 gives a track from 8 to 92,
  // 2·mTrackSize thick.
  if (mDirection == EDirection::Vertical)
    mTrackBounds = IRECT(w.MW() - mTrackSize, w.T + mHandleSize, w.MW() + mTrackSize, w.B - mHandleSize);
  else
    mTrackBounds = IRECT(w.L + mHandleSize, w.MH() - mTrackSize, w.R - mHandleSize, w.MH() + mTrackSize);
  SetDirty(false);
}

bool IVSliderControl::IsHit(float x, float y) const
{
  // The value text counts as a hit only when it is editable, so a click there can open the prompt.
  if (!mDisablePrompt && mValueBounds.Contains(x, y))
    return true;
  return mWidgetBounds.Contains(x, y);
}

void IVSliderControl::SetDirty(bool triggerAction, int /*valIdx*/)
{
  ISliderControlBase::SetDirty(triggerAction, kNoValIdx);
  // The value text is refreshed on every SetDirty, so it follows value changes from any source.
  RefreshValueStr();
}

void IVSliderControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // When the value is hidden or not editable, the hover flag keeps its last value (false from the
  // start).
  if (mStyle.showValue && !mDisablePrompt)
    mValueMouseOver = mValueBounds.Contains(x, y);
  ISliderControlBase::OnMouseOver(x, y, mod);
}

void IVSliderControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mDisablePrompt && mValueBounds.Contains(x, y))
  {
    // Returning here keeps the click on the value from also snapping the slider.
    PromptUserInput(mValueBounds, 0);
    return;
  }
  if (mStyle.hideCursor && GetUI())
  {
    GetUI()->HideMouseCursor(true, false);
    // The cursor is hidden during the drag, and the flag lets OnMouseUp show it again.
    mHidingCursor = true;
  }
  ISliderControlBase::OnMouseDown(x, y, mod);
}

void IVSliderControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (mHidingCursor && GetUI())
    GetUI()->HideMouseCursor(false);
  mHidingCursor = false;
  ISliderControlBase::OnMouseUp(x, y, mod);
  // On release the action fires and the value text is refreshed.
  SetDirty(true);
}

} // namespace iplug::igraphics
