/*
 * Implements the base control's value storage, its two value paths, its default event handling and
 * animation timing, and the corner resizer. Values live in mVals, one normalised value per slot
 * with an optional parameter index; the accessors check valIdx and answer -1, 0.0 or null instead
 * of failing. User changes go through SetValueFromUserInput or SnapToMouse into SetDirty(true),
 * which clamps, sends to the delegate, updates peers through the graphics context and runs the
 * action. Plug-in changes go through SetValueFromDelegate, which only marks the control dirty. The
 * delegate and context pointers stay null until the context attaches the control, so each path
 * that uses them checks them first.
 */
#include "IControl.h"

#include <cmath>

#include "IGraphics.h"
#include "IGraphicsEditorDelegate.h"
#include "IPlugParameter.h"

namespace iplug::igraphics {

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
: mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc)), mVals{ParamTuple{paramIdx, 0.0}}
{
}

IControl::IControl(const IRECT& bounds, const std::initializer_list<int>& params, IActionFunction actionFunc)
: mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc))
{
  for (int paramIdx : params)
    mVals.push_back(ParamTuple{paramIdx, 0.0});
  // An empty list still gets one unbound slot, so every constructor leaves NVals() at least 1.
  if (mVals.empty())
    mVals.push_back(ParamTuple{});
}

IControl::IControl(const IRECT& bounds, IActionFunction actionFunc)
: mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc)), mVals{ParamTuple{}}
{
}

// --- Values ---

int IControl::GetParamIdx(int valIdx) const
{
  // An index out of range answers -1, the same as an unbound slot.
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].idx : -1;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals())
    mVals[static_cast<size_t>(valIdx)].idx = paramIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
  const int paramIdx = GetParamIdx(valIdx);
  // Null when the slot is unbound, the control is not attached yet, or the index lies past the
  // delegate's parameter count.
  if (paramIdx < 0 || !mDelegate || paramIdx >= mDelegate->NParams())
    return nullptr;
  return mDelegate->GetParam(paramIdx);
}

int IControl::LinkedToParam(int paramIdx) const
{
  // -1 marks unbound slots; without this check, asking for -1 would match the first unbound slot.
  if (paramIdx < 0)
    return -1;
  for (int v = 0; v < NVals(); v++)
    if (mVals[static_cast<size_t>(v)].idx == paramIdx)
      return v;
  return -1;
}

double IControl::GetValue(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].value : 0.0;
}

void IControl::SetValue(double value, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals())
    mVals[static_cast<size_t>(valIdx)].value = value;
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // While the user drags this control, values echoed back from the plug-in would fight the drag,
  // so they are dropped.
  if (mGraphics && mGraphics->GetCapturedControl() == this)
    return;
  const double current = GetValue(valIdx);
  if (current != value || std::isnan(current) || std::isnan(value))
  {
    SetValue(value, valIdx);
    // Redraws and clamps without triggering the action, so a value that came from the plug-in is
    // not sent back to it.
    SetDirty(false);
  }
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
  // An unchanged value sends nothing, so repeated identical input does not reach the host again.
  if (GetValue(valIdx) != value)
  {
    SetValue(value, valIdx);
    SetDirty(true, valIdx);
  }
}

void IControl::SetValueToDefault(int valIdx)
{
  // With one value, any index (including -1) means slot 0; unbound slots keep their value, but
  // SetDirty still runs the action.
  if (NVals() == 1)
    valIdx = 0;
  ForValIdx(valIdx, [&](int v) {
    if (const IParam* pParam = GetParam(v))
      SetValue(pParam->GetDefault(true), v);
  });
  SetDirty(true, valIdx);
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
  if (NVals() == 1)
    valIdx = 0;
  // Clamps before sending; e.g. 1.3 is stored as 1.0 and NaN as 0.
  ForValIdx(valIdx, [&](int v) {
    const double value = GetValue(v);
    // NaN goes to 0: a control must never send a value the engine cannot use.
    SetValue(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0), v);
  });
  mDirty = true;
  if (!triggerAction)
    return;
  ForValIdx(valIdx, [&](int v) {
    const int paramIdx = GetParamIdx(v);
    // Only slots bound to a parameter the delegate has are sent, and each sent slot is then copied
    // to its peers.
    if (paramIdx >= 0 && mDelegate && paramIdx < mDelegate->NParams())
    {
      mDelegate->SendParameterValueFromUI(paramIdx, GetValue(v));
      if (mGraphics)
        mGraphics->UpdatePeers(this, v);
    }
  });
  if (mActionFunc)
    mActionFunc(this);
}

bool IControl::IsDirty()
{
  // While an animation runs, the control reports dirty on every poll, so it is redrawn every frame
  // until the function ends it.
  if (mAnimationFunc)
  {
    // Copied: the function may end the animation, which clears the member.
    IAnimationFunction func = mAnimationFunc;
    func(this);
    return true;
  }
  return mDirty;
}

// --- State ---

void IControl::Hide(bool hide)
{
  mHide = hide;
  SetDirty(false);
}

void IControl::GrayOut(bool gray)
{
  mGrayed = gray;
  SetDirty(false);
}

void IControl::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  const bool was = mMouseIsOver;
  mMouseIsOver = true;
  if (!was)
    SetDirty(false);
}

void IControl::OnMouseOut()
{
  const bool was = mMouseIsOver;
  mMouseIsOver = false;
  if (was)
    SetDirty(false);
}

bool IControl::GetPromptShowing() const
{
  return mGraphics && (mGraphics->mInTextEntry == this || mGraphics->mInPopupMenu == this);
}

// --- Events ---

void IControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Right press only; on a control with several values GetValIdxForPos gives -1, and
  // PromptUserInput then does nothing.
  if (mod.R)
    PromptUserInput(GetValIdxForPos(x, y));
}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod& /*mod*/)
{
  SetValueToDefault(GetValIdxForPos(x, y));
}

void IControl::OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx)
{
  const IParam* pParam = GetParam(valIdx);
  if (!pSelectedMenu || valIdx < 0 || !pParam || mDisablePrompt)
    return;
  // The chosen item's index is used as a plain parameter value; e.g. with step 0.5, index 3 gives
  // round(6) * 0.5 = 3, which is then clamped to min..max and normalised.
  double value = pSelectedMenu->GetChosenItemIdx();
  if ((pParam->GetFlags() & IParam::kFlagStepped) && pParam->GetStep() > 0.0)
    value = std::round(value / pParam->GetStep()) * pParam->GetStep();
  value = std::clamp(value, pParam->GetMin(), pParam->GetMax());
  const int paramIdx = GetParamIdx(valIdx);
  // A choice is one gesture for the host.
  mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  SetValueFromUserInput(pParam->ToNormalized(value), valIdx);
  mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

void IControl::PromptUserInput(int valIdx)
{
  // mDisablePrompt starts true, so prompts do nothing until DisablePrompt(false) is called.
  if (valIdx < 0 || mDisablePrompt || !GetParam(valIdx) || !mGraphics)
    return;
  // A parameter with display texts gets the whole rectangle for its menu; any other gets a 40 by
  // 16 field centred on the control.
  if (GetParam(valIdx)->NDisplayTexts() > 0)
    mGraphics->PromptUserInput(*this, mRECT, valIdx);
  else
    mGraphics->PromptUserInput(*this, mRECT.GetCentredInside(40.f, 16.f), valIdx);
  SetDirty(false);
}

void IControl::PromptUserInput(const IRECT& bounds, int valIdx)
{
  if (valIdx < 0 || mDisablePrompt || !GetParam(valIdx) || !mGraphics)
    return;
  mGraphics->PromptUserInput(*this, bounds, valIdx);
}

void IControl::SetPTParameterHighlight(bool isHighlighted, int color)
{
  // Codes 0 to 3 pick a colour; any other code keeps the previous colour but still sets the
  // highlight state.
  switch (color)
  {
    case 0: mPTHighlightColor = COLOR_RED; break;
    case 1: mPTHighlightColor = COLOR_BLUE; break;
    case 2: mPTHighlightColor = COLOR_GREEN; break;
    case 3: mPTHighlightColor = COLOR_YELLOW; break;
    default: break;
  }
  mPTisHighlighted = isHighlighted;
  SetDirty(false);
}

void IControl::DrawPTHighlight(IGraphics& g)
{
  if (mPTisHighlighted)
    g.FillCircle(mPTHighlightColor, mRECT.R - 5.f, mRECT.T + 5.f, 2.f);
}

void IControl::SnapToMouse(float x, float y, EDirection direction, const IRECT& bounds, int valIdx,
                           double /*scalar*/, double minClip, double maxClip)
{
  // A track of zero size or a non-finite point changes nothing.
  if (bounds.W() <= 0.f || bounds.H() <= 0.f || !std::isfinite(x) || !std::isfinite(y))
    return;
  x = std::clamp(x, bounds.L, bounds.R);
  y = std::clamp(y, bounds.T, bounds.B);
  // Vertical tracks run from the bottom up; e.g. T 0, H 100, y 25 gives 1 - 0.25 = 0.75, then
  // rounded to thousandths and clipped to minClip..maxClip.
  double value = direction == EDirection::Vertical ? 1.0 - (y - bounds.T) / bounds.H() : (x - bounds.L) / bounds.W();
  value = std::round(value / 0.001) * 0.001;
  value = std::clamp(value, minClip, maxClip);
  // -1 on a control with several values sets all of them; otherwise a negative index falls back to
  // slot 0.
  if (valIdx < 0 && NVals() > 1)
  {
    for (int v = 0; v < NVals(); v++)
      SetValue(value, v);
  }
  else
  {
    SetValue(value, std::max(valIdx, 0));
  }
  SetDirty(true, valIdx);
}

// --- Animation ---

void IControl::SetAnimation(IAnimationFunction func, double duration)
{
  mAnimationFunc = std::move(func);
  // Progress is measured from this moment.
  mAnimationStartTime = std::chrono::steady_clock::now();
  mAnimationDuration = duration;
}

double IControl::GetAnimationProgress() const
{
  // With no animation or no positive duration, progress reads as complete.
  if (!mAnimationFunc || mAnimationDuration <= 0.0)
    return 1.0;
  const auto elapsed = std::chrono::steady_clock::now() - mAnimationStartTime;
  // Duration is in milliseconds; e.g. 150 ms into a 100 ms animation gives 1.5.
  return std::chrono::duration<double, std::milli>(elapsed).count() / mAnimationDuration;
}

void IControl::OnEndAnimation()
{
  mAnimationFunc = nullptr;
  // One more redraw, so the final state is drawn after the animation stops.
  SetDirty(false);
}

void IControl::DefaultAnimationFunc(IControl* pCaller)
{
  if (pCaller->GetAnimationProgress() > 1.0)
    pCaller->OnEndAnimation();
}

void IControl::DefaultClickActionFunc(IControl* pCaller)
{
  // A 100 ms animation, ended by DefaultAnimationFunc.
  pCaller->SetAnimation(DefaultAnimationFunc, 100.0);
}

// =======================================================================================
// Corner resizer

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size)
: IControl(IRECT(graphicsBounds.R - size + 1.f, graphicsBounds.B - size + 1.f, graphicsBounds.R - 1.f,
                 graphicsBounds.B - 1.f))
, mSize(size)
, mInitialGraphicsBounds(graphicsBounds)
{
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  const bool active = mMouseOver || g.IsResizing();
  // A triangle filling the lower-right half of the rectangle, black while hovered or during a
  // resize.
  g.FillTriangle(active ? COLOR_BLACK : COLOR_TRANSLUCENT, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}

void ICornerResizerControl::OnRescale()
{
  IGraphics* pGraphics = GetUI();
  if (!pGraphics)
    return;
  // The size is divided by the draw scale, so that once drawn at that scale the corner covers
  // mSize units.
  const float size = mSize / pGraphics->GetDrawScale();
  const float w = static_cast<float>(pGraphics->Width()), h = static_cast<float>(pGraphics->Height());
  SetTargetAndDrawRECTs(IRECT(w - size, h - size, w, h));
}

void ICornerResizerControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& mod)
{
  IGraphics* pGraphics = GetUI();
  // Shift or right press restores the initial size at scale 1; otherwise the press marks a resize
  // as under way.
  if (mod.S || mod.R)
    pGraphics->Resize(static_cast<int>(mInitialGraphicsBounds.W()), static_cast<int>(mInitialGraphicsBounds.H()), 1.f);
  else
    pGraphics->SetResizing(true);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // The cursor is saved only on entry, so repeated over events do not overwrite the saved cursor
  // with the resize cursor.
  if (!mMouseOver)
    mPrevCursorType = GetUI()->SetMouseCursor(ECursor::SIZENWSE);
  mMouseOver = true;
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut()
{
  // Restored only when the pointer was over the corner, matching the save on entry.
  if (mMouseOver)
    GetUI()->SetMouseCursor(mPrevCursorType);
  mMouseOver = false;
  IControl::OnMouseOut();
}

} // namespace iplug::igraphics
