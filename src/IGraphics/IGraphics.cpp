/*
 * Implements the platform-independent part of the graphics context: the control list and its
 * separate corner resizer, routing of mouse and key events, parameter gestures for the host, size
 * and scale limits, the dirty-rectangle redraw cycle, and the in-place editors (menu or text
 * field) for parameter values. A press hit-tests controls from the top of the list down, captures
 * the control it finds, and brackets the interaction with begin and end gesture calls to the
 * delegate for each bound parameter. Redrawing first polls IsDirty for padded rectangles, then
 * Draw clips each control to them. A prompted editor records its control in mInTextEntry or
 * mInPopupMenu until a result is delivered; ForgetControl and RemoveAllControls clear these, so no
 * result reaches a removed control.
 */
#include "IGraphics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "IControl.h"
#include "IGraphicsEditorDelegate.h"
#include "IPlugParameter.h"

namespace iplug::igraphics {

namespace {

/** How far a control's drawing reaches beyond its rectangle (anti-aliased edges). */
constexpr float kDirtyPadding = 0.75f;

/** Bounds of the draw scale and the screen scale any caller can ask for. */
constexpr float kMinDrawScale = 0.1f;
constexpr float kMaxDrawScale = 8.f;
constexpr int kMaxScreenScale = 4;

} // namespace

// Width and height are at least 1, a non-positive frame rate becomes 25 and a non-finite scale
// becomes 1; the limits are half and double the start values, e.g. width 600 allows 300 to 1200
// and scale 1 allows 0.5 to 2.
IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
: mWidth(std::max(w, 1))
, mHeight(std::max(h, 1))
, mFPS(fps > 0 ? fps : 25)
, mDrawScale(std::isfinite(scale) ? std::clamp(scale, kMinDrawScale, kMaxDrawScale) : 1.f)
, mMinScale(mDrawScale * 0.5f)
, mMaxScale(mDrawScale * 2.f)
, mMinWidth(mWidth / 2)
, mMaxWidth(mWidth * 2)
, mMinHeight(mHeight / 2)
, mMaxHeight(mHeight * 2)
, mDelegate(dlg)
{
  RetainResourceCaches();
}

IGraphics::~IGraphics()
{
  // The window host is gone already: no editor or menu of it is left to close.
  mInTextEntry = nullptr;
  mInPopupMenu = nullptr;
  RemoveAllControls();
  // Layers are deleted from the top of the stack down.
  while (!mLayers.empty())
  {
    delete mLayers.top();
    mLayers.pop();
  }
  ReleaseResourceCaches();
}

// =======================================================================================
// Drawing helpers

void IGraphics::BeginFrame()
{
  // The frame-time display is never attached here: nothing to time.
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* pBlend)
{
  if (!bitmap.IsValid())
    return;
  // Frames are numbered from 1 and clamped into range; e.g. a horizontal strip 300 wide with 3
  // frames, frame 3 gives srcX = 2 * 300 / 3 = 200.
  const int nFrames = bitmap.N();
  frame = std::clamp(frame, 1, nFrames);
  int srcX = 0, srcY = 0;
  if (nFrames > 1 && frame > 1)
  {
    if (bitmap.GetFramesAreHorizontal())
      srcX = static_cast<int>((frame - 1) * static_cast<int>(bitmap.W()) / nFrames);
    else
      srcY = static_cast<int>((frame - 1) * static_cast<int>(bitmap.H()) / nFrames);
  }
  DrawBitmap(bitmap, bounds, srcX, srcY, pBlend);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend)
{
  // A null or empty string, or non-finite bounds, draws nothing.
  if (!str || !*str || !bounds.IsFinite())
    return;
  DoDrawText(text, str, bounds, pBlend);
}

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  if (!str || !*str || !bounds.IsFinite())
    return 0.f;
  return DoMeasureText(text, str, bounds);
}

// =======================================================================================
// Window host defaults

ECursor IGraphics::SetMouseCursor(ECursor cursorType)
{
  // Returns the previous cursor, so that a caller can restore it, as the corner resizer does.
  const ECursor previous = mCursorType;
  mCursorType = cursorType;
  return previous;
}

void IGraphics::PromptForDirectory(std::string& dir, IFileDialogCompletionHandlerFunc completion)
{
  // By default there is no directory chooser: the result is empty and the completion gets empty
  // strings.
  dir.clear();
  if (completion)
    completion("", "");
}

bool IGraphics::RevealPathInExplorerOrFinder(std::string& path, bool /*select*/)
{
  // By default, revealing a path opens it as a URL.
  return OpenURL(path.c_str());
}

void IGraphics::OnWindowOpened()
{
  // Layout comes first, so that tooltips and the delegate's open handler see the attached
  // controls.
  mDelegate.LayoutUI(this);
  UpdateTooltips();
  mDelegate.OnUIOpen();
}

// =======================================================================================
// Controls

IControl* IGraphics::AttachControl(IControl* pControl, int ctrlTag, const char* group)
{
  if (!pControl)
    return nullptr;
  // The pointers are set first, so that OnInit and the resize hooks can use the delegate and
  // context; the control enters the list only after they have run, and the list takes ownership.
  pControl->SetDelegateAndGraphics(&mDelegate, this);
  pControl->OnInit();
  pControl->OnResize();
  pControl->OnRescale();
  pControl->SetTagAndGroup(ctrlTag, group);
  mControls.emplace_back(pControl);
  return pControl;
}

void IGraphics::ForgetControl(const IControl* pControl)
{
  // Clears every reference the context holds to the control, so nothing later touches it; a
  // captured control's gesture is ended before the capture is dropped.
  if (mMouseCapture == pControl)
  {
    EndParamGesture();
    mMouseCapture = nullptr;
    HideMouseCursor(false, true);
  }
  if (mMouseOver == pControl)
  {
    mMouseOver = nullptr;
    mMouseOverIdx = -1;
  }
  if (mInTextEntry == pControl)
  {
    mInTextEntry = nullptr;
    ForceEndUserEdit();
  }
  if (mInPopupMenu == pControl)
  {
    mInPopupMenu = nullptr;
    ClosePlatformPopupMenu();
  }
}

void IGraphics::RemoveControls(int startIdx)
{
  startIdx = std::max(startIdx, 0);
  // Controls go from the top of the list down, each forgotten before it is destroyed.
  while (NControls() > startIdx)
  {
    ForgetControl(mControls.back().get());
    mControls.pop_back();
  }
  // The mouse-over index may have pointed into the removed range.
  if (mMouseOverIdx >= NControls())
    mMouseOverIdx = -1;
  SetAllControlsDirty();
}

void IGraphics::RemoveAllControls()
{
  // Ends any open gesture, editor or menu, then also destroys the corner resizer.
  if (mMouseCapture)
    EndParamGesture();
  mMouseCapture = nullptr;
  mMouseOver = nullptr;
  mMouseOverIdx = -1;
  if (mInTextEntry)
    ForceEndUserEdit();
  mInTextEntry = nullptr;
  if (mInPopupMenu)
    ClosePlatformPopupMenu();
  mInPopupMenu = nullptr;
  mCornerResizer.reset();
  while (!mControls.empty())
    mControls.pop_back();
}

IControl* IGraphics::GetControl(int idx) const
{
  return idx >= 0 && idx < NControls() ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int ctrlTag) const
{
  for (const auto& control : mControls)
    if (control->GetTag() == ctrlTag)
      return control.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* pControl) const
{
  for (int i = 0; i < NControls(); i++)
    if (mControls[static_cast<size_t>(i)].get() == pControl)
      return i;
  return -1;
}

void IGraphics::ForAllControlsFunc(const std::function<void(IControl& control)>& func)
{
  // The corner resizer comes after the standard controls, so it is drawn on top of them.
  ForStandardControlsFunc(func);
  if (mCornerResizer)
    func(*mCornerResizer);
}

void IGraphics::ForStandardControlsFunc(const std::function<void(IControl& control)>& func)
{
  // By index: a function may attach controls (never remove them) while the walk runs.
  for (size_t i = 0; i < mControls.size(); i++)
    func(*mControls[i]);
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl& control)>& func)
{
  ForStandardControlsFunc([&](IControl& control) {
    // A control matches when any of its slots is bound to the parameter.
    if (control.LinkedToParam(paramIdx) >= 0)
      func(control);
  });
}

void IGraphics::ForControlInGroup(const char* group, const std::function<void(IControl& control)>& func)
{
  // A null or empty group matches nothing, so ungrouped controls are never treated as one group.
  if (!group || !*group)
    return;
  ForStandardControlsFunc([&](IControl& control) {
    if (control.mGroup == group)
      func(control);
  });
}

void IGraphics::HideControl(int paramIdx, bool hide)
{
  ForControlWithParam(paramIdx, [hide](IControl& control) { control.Hide(hide); });
}

void IGraphics::GrayOutControl(int paramIdx, bool gray)
{
  ForControlWithParam(paramIdx, [gray](IControl& control) { control.GrayOut(gray); });
}

void IGraphics::SetAllControlsDirty()
{
  ForAllControlsFunc([](IControl& control) { control.SetDirty(false); });
}

void IGraphics::SetAllControlsClean()
{
  ForAllControlsFunc([](IControl& control) { control.SetClean(); });
}

void IGraphics::UpdatePeers(IControl* pCaller, int valIdx)
{
  // Every other control with a slot bound to the same parameter gets the value through
  // SetValueFromDelegate: it redraws without sending again. Only the first matching slot of each
  // peer is updated.
  const int paramIdx = pCaller->GetParamIdx(valIdx);
  if (paramIdx < 0)
    return;
  const double value = pCaller->GetValue(valIdx);
  ForStandardControlsFunc([&](IControl& control) {
    if (&control == pCaller)
      return;
    const int peerValIdx = control.LinkedToParam(paramIdx);
    if (peerValIdx >= 0)
      control.SetValueFromDelegate(value, peerValIdx);
  });
}

void IGraphics::AttachCornerResizer(EUIResizerMode sizeMode, bool layoutOnResize)
{
  // A 20-unit corner in the lower right of the current bounds.
  AttachCornerResizer(new ICornerResizerControl(GetBounds(), 20.f), sizeMode, layoutOnResize);
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* pResizer, EUIResizerMode sizeMode, bool layoutOnResize)
{
  // Held in a unique_ptr first, so a resizer refused because one is already attached is deleted.
  std::unique_ptr<ICornerResizerControl> resizer(pResizer);
  if (mCornerResizer || !resizer)
    return;
  mCornerResizer = std::move(resizer);
  mResizerMode = sizeMode;
  mLayoutOnResize = layoutOnResize;
  mCornerResizer->SetDelegateAndGraphics(&mDelegate, this);
  mCornerResizer->OnInit();
  mCornerResizer->OnResize();
  mCornerResizer->OnRescale();
}

void IGraphics::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  // Tooltips need mouse-over tracking; disabling tooltips leaves tracking on.
  if (enable)
    mEnableMouseOver = true;
}

void IGraphics::SetStrictDrawing(bool strict)
{
  mStrict = strict;
  SetAllControlsDirty();
}

int IGraphics::GetParamIdxForPTAutomation(float x, float y)
{
  const int idx = GetMouseControlIdx(x, y);
  IControl* pControl = GetControl(idx);
  // Stored so that GetLastClickedParamForPTAutomation can hand it out once.
  mLastClickedParam = pControl ? pControl->GetParamIdx() : -1;
  return mLastClickedParam;
}

int IGraphics::GetLastClickedParamForPTAutomation()
{
  const int param = mLastClickedParam;
  // Reading resets it to -1, so each click is reported only once.
  mLastClickedParam = -1;
  return param;
}

void IGraphics::SetPTParameterHighlight(int paramIdx, bool isHighlighted, int color)
{
  ForControlWithParam(paramIdx, [=](IControl& control) { control.SetPTParameterHighlight(isHighlighted, color); });
}

// =======================================================================================
// Size and scale

void IGraphics::Resize(int w, int h, float scale)
{
  if (!std::isfinite(scale))
    return;
  // Requests are clamped to the limits set at construction; if nothing changes after clamping,
  // nothing happens.
  w = std::clamp(w, mMinWidth, mMaxWidth);
  h = std::clamp(h, mMinHeight, mMaxHeight);
  scale = std::clamp(scale, mMinScale, mMaxScale);
  if (w == mWidth && h == mHeight && scale == mDrawScale)
    return;
  // Capture is released first, so no drag continues against the old geometry; the resizer is
  // repositioned before the platform resize and the controls' OnResize, and layout runs last when
  // enabled.
  ReleaseMouseCapture();
  mDrawScale = scale;
  mWidth = w;
  mHeight = h;
  if (mCornerResizer)
    mCornerResizer->OnRescale();
  PlatformResize(mDelegate.EditorResize());
  ForAllControlsFunc([](IControl& control) { control.OnResize(); });
  SetAllControlsDirty();
  DrawResize();
  if (mLayoutOnResize)
    mDelegate.LayoutUI(this);
}

void IGraphics::SetScreenScale(int scale)
{
  // Screen scale is kept within 1 to 4.
  mScreenScale = std::clamp(scale, 1, kMaxScreenScale);
  PlatformResize(mDelegate.EditorResize());
  ForAllControlsFunc([](IControl& control) { control.OnRescale(); });
  SetAllControlsDirty();
  DrawResize();
}

void IGraphics::OnResizeGesture(float x, float y)
{
  if (!std::isfinite(x) || !std::isfinite(y))
    return;
  // In Size mode the pointer position becomes the new width and height; in scale mode the ratio to
  // the press point scales the draw scale, e.g. press at (400, 300), drag to (600, 330): min(1.5,
  // 1.1) = 1.1.
  if (mResizerMode == EUIResizerMode::Size)
  {
    Resize(static_cast<int>(x), static_cast<int>(y), mDrawScale);
  }
  else if (mMouseDownX > 0.f && mMouseDownY > 0.f)
  {
    Resize(mWidth, mHeight, mDrawScale * std::min(x / mMouseDownX, y / mMouseDownY));
  }
}

// =======================================================================================
// Events

int IGraphics::GetMouseControlIdx(float x, float y, bool mouseOver)
{
  if (mouseOver && !mEnableMouseOver)
    return -1;
  // Mouse-over never considers control 0, while presses do; searching from the end means the last
  // attached control, drawn on top, wins.
  const int lowest = mouseOver ? 1 : 0;
  for (int i = NControls() - 1; i >= lowest; i--)
  {
    IControl& control = *mControls[static_cast<size_t>(i)];
    if (control.IsHidden() || control.GetIgnoreMouse())
      continue;
    if (control.IsGrayed())
    {
      const bool allowed = mouseOver ? control.GetMouseOverWhenDisabled() : control.GetMouseEventsWhenDisabled();
      if (!allowed)
        continue;
    }
    if (control.IsHit(x, y))
      return i;
  }
  return -1;
}

IControl* IGraphics::GetMouseControl(float x, float y, bool capture, bool mouseOver)
{
  // While a control is captured, it receives every event wherever the pointer is.
  if (mMouseCapture)
    return mMouseCapture;

  IControl* pControl = nullptr;
  int idx = -1;
  // The corner resizer wins over controls beneath it; its index stays -1.
  if (mCornerResizer && mCornerResizer->GetRECT().Contains(x, y))
    pControl = mCornerResizer.get();
  else
  {
    idx = GetMouseControlIdx(x, y, mouseOver);
    pControl = GetControl(idx);
  }

  if (capture)
    mMouseCapture = pControl;
  if (mouseOver)
    mMouseOverIdx = idx;
  return pControl;
}

void IGraphics::ReleaseMouseCapture()
{
  if (mMouseCapture)
    EndParamGesture();
  mMouseCapture = nullptr;
  HideMouseCursor(false, true);
}

void IGraphics::BeginParamGesture(IControl& control)
{
  mGestureParams.clear();
  for (int v = 0; v < control.NVals(); v++)
  {
    const int paramIdx = control.GetParamIdx(v);
    // Each distinct bound parameter begins once; e.g. slots bound to 3, 3 and 5 begin 3 and 5.
    if (paramIdx >= 0 && std::find(mGestureParams.begin(), mGestureParams.end(), paramIdx) == mGestureParams.end())
    {
      mGestureParams.push_back(paramIdx);
      mDelegate.BeginInformHostOfParamChangeFromUI(paramIdx);
    }
  }
}

void IGraphics::EndParamGesture()
{
  // Taken first: ending a gesture may call back into the context.
  const std::vector<int> params = std::move(mGestureParams);
  mGestureParams.clear();
  for (int paramIdx : params)
    mDelegate.EndInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!std::isfinite(x) || !std::isfinite(y))
    return;
  // A press while a control is still captured (a lost release) ends that gesture first.
  if (mMouseCapture)
    ReleaseMouseCapture();
  IControl* pControl = GetMouseControl(x, y, true);
  // The press point is kept for scale-mode resizing.
  mMouseDownX = x;
  mMouseDownY = y;
  if (!pControl)
    return;
  // The gesture begins before the control's handler, so changes it makes fall inside the gesture.
  BeginParamGesture(*pControl);
  pControl->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (!std::isfinite(x) || !std::isfinite(y))
    return;
  if (IControl* pControl = mMouseCapture)
  {
    pControl->OnMouseUp(x, y, mod);
    ReleaseMouseCapture();
  }
  if (mResizingInProcess)
  {
    mResizingInProcess = false;
    // In scale mode, controls are rescaled once on release rather than on every drag step.
    if (mResizerMode == EUIResizerMode::Scale)
    {
      ForAllControlsFunc([](IControl& control) { control.OnRescale(); });
      SetAllControlsDirty();
    }
  }
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dX) || !std::isfinite(dY))
    return;
  // Drags during a resize go to the resize; drags without movement are not delivered.
  if (mResizingInProcess)
    OnResizeGesture(x, y);
  else if (mMouseCapture && (dX != 0.f || dY != 0.f))
    mMouseCapture->OnMouseDrag(x, y, dX, dY, mod);
}

bool IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  if (!std::isfinite(x) || !std::isfinite(y))
    return false;
  if (mMouseCapture)
    ReleaseMouseCapture();
  IControl* pControl = GetMouseControl(x, y, true);
  if (!pControl)
    return false;
  // A double click treated as a single one is a press: capture is kept until the mouse-up.
  if (pControl->GetMouseDblAsSingleClick())
  {
    mMouseDownX = x;
    mMouseDownY = y;
    BeginParamGesture(*pControl);
    pControl->OnMouseDown(x, y, mod);
  }
  else
  {
    // Bracketed like a press, so that hosts recording automation see the reset.
    BeginParamGesture(*pControl);
    pControl->OnMouseDblClick(x, y, mod);
    ReleaseMouseCapture();
  }
  return true;
}

bool IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!std::isfinite(x) || !std::isfinite(y))
    return false;
  IControl* pControl = GetMouseControl(x, y, false, true);
  // The old control gets its mouse-out before the new one gets its mouse-over.
  if (pControl != mMouseOver)
  {
    if (mMouseOver)
      mMouseOver->OnMouseOut();
    mMouseOver = pControl;
  }
  if (pControl)
    pControl->OnMouseOver(x, y, mod);
  return pControl != nullptr;
}

void IGraphics::OnMouseOut()
{
  mCursorType = SetMouseCursor(ECursor::ARROW);
  // Every control gets the mouse-out, not only the one under the pointer.
  ForAllControlsFunc([](IControl& control) { control.OnMouseOut(); });
  mMouseOver = nullptr;
  mMouseOverIdx = -1;
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
  // The wheel is ignored while a control is captured.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(delta) || mMouseCapture)
    return;
  IControl* pControl = GetMouseControl(x, y, false);
  if (!pControl)
    return;
  // One wheel step is one gesture for the host.
  BeginParamGesture(*pControl);
  pControl->OnMouseWheel(x, y, mod, delta);
  EndParamGesture();
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
  IControl* pControl = GetMouseControl(x, y, false);
  // Control 0 never takes keys; unhandled keys go to mKeyHandlerFunc, whose flag is true for
  // key-up.
  if (pControl && pControl != GetControl(0) && pControl->OnKeyDown(x, y, key))
    return true;
  return mKeyHandlerFunc ? mKeyHandlerFunc(key, false) : false;
}

bool IGraphics::OnKeyUp(float x, float y, const IKeyPress& key)
{
  IControl* pControl = GetMouseControl(x, y, false);
  if (pControl && pControl != GetControl(0) && pControl->OnKeyUp(x, y, key))
    return true;
  return mKeyHandlerFunc ? mKeyHandlerFunc(key, true) : false;
}

void IGraphics::OnDrop(const char* path, float x, float y)
{
  if (!path)
    return;
  if (IControl* pControl = GetMouseControl(x, y, false))
    pControl->OnDrop(path);
}

// =======================================================================================
// Redraw cycle

bool IGraphics::IsDirty(IRECTList& rects)
{
  bool dirty = false;
  // Every control is polled, without stopping at the first dirty one, so each animation advances
  // and each dirty rectangle is collected.
  ForAllControlsFunc([&](IControl& control) {
    if (control.IsDirty())
    {
      rects.Add(control.GetRECT().GetPadded(kDirtyPadding));
      dirty = true;
    }
  });
  return dirty;
}

void IGraphics::Draw(IRECTList& rects)
{
  if (rects.Size() == 0)
    return;
  const float scale = GetBackingPixelScale();
  BeginFrame();
  // Strict mode draws each control once, clipped to the union of all dirty rectangles; otherwise
  // the rectangles are pixel-aligned and merged, and each control is drawn once per rectangle.
  if (mStrict)
  {
    IRECT all = rects.Bounds().GetPixelAligned(scale);
    ForAllControlsFunc([&](IControl& control) { DrawControl(control, all, scale); });
  }
  else
  {
    rects.PixelAlign(scale);
    rects.Optimize();
    for (const IRECT& r : rects)
      ForAllControlsFunc([&](IControl& control) { DrawControl(control, r, scale); });
  }
  EndFrame();
}

void IGraphics::DrawControl(IControl& control, const IRECT& bounds, float scale)
{
  // Control 0 is drawn even when hidden.
  if (control.IsHidden() && &control != GetControl(0))
    return;
  // Clipped with the same padding as the dirty rectangle, so anti-aliased edges are redrawn.
  const IRECT clip = control.GetRECT().GetPadded(kDirtyPadding).GetPixelAligned(scale).Intersect(bounds);
  if (clip.W() <= 0.f || clip.H() <= 0.f)
    return;
  PrepareRegion(clip);
  control.Draw(*this);
  if (control.mPTisHighlighted)
    control.DrawPTHighlight(*this);
  CompleteRegion(clip);
}

// =======================================================================================
// In-place editing

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx)
{
  const IParam* pParam = control.GetParam(valIdx);
  if (!pParam || !bounds.IsFinite())
    return;
  const IParam::EParamKind kind = pParam->Type();
  // Enum parameters, and bool parameters with display texts, get a menu; everything else gets a
  // text field.
  const bool isList = kind == IParam::kTypeEnum || (kind == IParam::kTypeBool && pParam->NDisplayTexts() > 0);
  if (isList)
  {
    mPromptPopupMenu.Clear();
    mPromptPopupMenu.SetRootTitle(pParam->GetNameForHost());
    std::string current;
    pParam->GetDisplayForHost(pParam->Value(), false, current, true);
    for (int i = 0; i < pParam->NDisplayTexts(); i++)
    {
      std::string text;
      // Item i shows the text for value i and is checked when that text equals the current
      // display.
      pParam->GetDisplayForHost(static_cast<double>(i), false, text, true);
      mPromptPopupMenu.AddItem(text.c_str(), IPopupMenu::kAppend,
                               text == current ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
    }
    DoCreatePopupMenu(control, mPromptPopupMenu, bounds, valIdx, false);
  }
  else
  {
    std::string current;
    pParam->GetDisplayForHost(pParam->Value(), false, current, false);
    CreateTextEntry(control, control.GetText(), bounds, current.c_str(), valIdx);
  }
}

void IGraphics::DoCreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx,
                                  bool isContext)
{
  // One menu at a time: a request while another waits for its answer is ignored.
  if (mInPopupMenu || !bounds.IsFinite())
    return;
  ReleaseMouseCapture();
  mInPopupMenu = &control;
  mPopupMenuValIdx = valIdx;
  mIsContextMenu = isContext;
  bool isAsync = false;
  // When the menu answers later, isAsync is set and the result arrives through
  // SetControlValueAfterPopupMenu.
  IPopupMenu* pResult = CreatePlatformPopupMenu(menu, bounds, isAsync);
  if (!isAsync)
    DeliverPopupMenuResult(pResult);
}

void IGraphics::DeliverPopupMenuResult(IPopupMenu* pMenu)
{
  IControl* pControl = mInPopupMenu;
  if (!pControl)
    return;
  mInPopupMenu = nullptr;
  // Context menus get the chosen index or -1; value menus get null when nothing was chosen.
  if (mIsContextMenu)
    pControl->OnContextSelection(pMenu ? pMenu->GetChosenItemIdx() : -1);
  else
    pControl->OnPopupMenuSelection(pMenu && pMenu->GetChosenItemIdx() != -1 ? pMenu : nullptr, mPopupMenuValIdx);
}

void IGraphics::SetControlValueAfterPopupMenu(IPopupMenu* pMenu)
{
  DeliverPopupMenuResult(pMenu);
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                                int valIdx)
{
  // Only one text field at a time: a request while one is open is ignored.
  if (mInTextEntry || !bounds.IsFinite())
    return;
  mInTextEntry = &control;
  mTextEntryValIdx = valIdx;
  // A negative value index asks for the parameter of slot 0.
  CreatePlatformTextEntry(control.GetParamIdx(std::max(valIdx, 0)), text, bounds, control.GetTextEntryLength(),
                          str ? str : "");
}

void IGraphics::SetControlValueAfterTextEdit(const char* str)
{
  IControl* pControl = mInTextEntry;
  if (!pControl)
    return;
  mInTextEntry = nullptr;
  const int valIdx = mTextEntryValIdx;
  const IParam* pParam = valIdx >= 0 ? pControl->GetParam(valIdx) : nullptr;
  // Without a parameter, the raw text goes to the control unchanged.
  if (!pParam)
  {
    pControl->OnTextEntryCompletion(str ? str : "", valIdx);
    return;
  }
  // A text that names no value (no display text, no digit) leaves the parameter alone.
  const char* text = str ? str : "";
  double value = 0.0;
  if (!pParam->MapDisplayText(text, &value) && std::strpbrk(text, "0123456789") == nullptr)
    return;
  value = pParam->StringToValue(text);
  if (!std::isfinite(value))
    return;
  // e.g. step 0.5: a typed 2.7 becomes round(5.4) * 0.5 = 2.5, and is then clamped to min..max and
  // normalised.
  if (pParam->GetFlags() & IParam::kFlagStepped)
  {
    const double step = pParam->GetStep();
    if (step > 0.0)
      value = std::round(value / step) * step;
  }
  value = std::clamp(value, pParam->GetMin(), pParam->GetMax());
  const double normalized = std::clamp(pParam->ToNormalized(value), 0.0, 1.0);
  const int paramIdx = pControl->GetParamIdx(valIdx);
  // The change is one gesture for the host.
  mDelegate.BeginInformHostOfParamChangeFromUI(paramIdx);
  pControl->SetValueFromUserInput(normalized, valIdx);
  mDelegate.EndInformHostOfParamChangeFromUI(paramIdx);
}

} // namespace iplug::igraphics
