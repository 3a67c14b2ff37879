#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"
#include "IPlugMidi.h"

namespace iplug {
class IParam;
}

namespace iplug::igraphics {

class IGEditorDelegate;
class IGraphics;
class IPopupMenu;
class IControl;

using IActionFunction = std::function<void(IControl* pCaller)>;
using IAnimationFunction = std::function<void(IControl* pCaller)>;

/** The base of every element of the editor: a drawing rectangle and a mouse rectangle,
 *  one or more normalised values each optionally bound to a parameter, an optional
 *  action function run when the user changes a value, an optional animation, and event
 *  handlers with defaults.
 *
 *  Values flow two ways: from the user to the editor delegate (SetDirty with trigger
 *  action), and from the plug-in to the control (SetValueFromDelegate). All control code
 *  runs on the user-interface thread. */
class IControl
{
public:
  /** One value bound to paramIdx (-1: unbound). */
  IControl(const IRECT& bounds, int paramIdx = -1, IActionFunction actionFunc = nullptr);
  /** One value per parameter index, all starting at 0. */
  IControl(const IRECT& bounds, const std::initializer_list<int>& params, IActionFunction actionFunc = nullptr);
  /** One unbound value. */
  IControl(const IRECT& bounds, IActionFunction actionFunc);
  virtual ~IControl() = default;

  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // --- Events (defaults as documented on each) ---

  /** With R held opens the value editor for the value under the point. */
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/, const IMouseMod& /*mod*/) {}
  /** Sets the value under the point to its default. */
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) {}
  /** Returns whether the key was handled. */
  virtual bool OnKeyDown(float /*x*/, float /*y*/, const IKeyPress& /*key*/) { return false; }
  virtual bool OnKeyUp(float /*x*/, float /*y*/, const IKeyPress& /*key*/) { return false; }
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual void OnDrop(const char* /*str*/) {}
  /** The screen or draw scale changed. */
  virtual void OnRescale() {}
  /** The rectangles changed. */
  virtual void OnResize() {}
  /** Attached to a context: the delegate and the context are known. */
  virtual void OnInit() {}
  virtual void OnMsgFromDelegate(int /*msgTag*/, int /*dataSize*/, const void* /*pData*/) {}
  virtual void OnMidi(const IMidiMsg& /*msg*/) {}
  virtual void CreateContextMenu(IPopupMenu& /*contextMenu*/) {}
  /** The menu of a list parameter closed; pSelectedMenu is null when nothing was chosen. */
  virtual void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx);
  virtual void OnTextEntryCompletion(const char* /*str*/, int /*valIdx*/) {}
  virtual void OnContextSelection(int /*itemSelected*/) {}

  virtual void Draw(IGraphics& g) = 0;
  virtual void DrawPTHighlight(IGraphics& g);

  // --- Values ---

  /** 0 for a control with one value, otherwise -1. */
  virtual int GetValIdxForPos(float /*x*/, float /*y*/) const { return NVals() == 1 ? 0 : -1; }
  /** From the plug-in: ignored while the user drags this control. */
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  /** valIdx -1: every value. */
  virtual void SetValueToDefault(int valIdx = -1);
  /** Stores without side effects. */
  virtual void SetValue(double value, int valIdx = 0);
  double GetValue(int valIdx = 0) const;

  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  /** The bound parameter, or null. */
  const IParam* GetParam(int valIdx = 0) const;
  /** The first value index bound to the parameter, or -1. */
  int LinkedToParam(int paramIdx) const;
  int NVals() const { return static_cast<int>(mVals.size()); }

  // --- State ---

  virtual void Hide(bool hide);
  virtual void GrayOut(bool gray);
  bool IsHidden() const { return mHide; }
  bool IsGrayed() const { return mGrayed; }
  /** Left and top inclusive, right and bottom exclusive; an all-zero rectangle holds nothing. */
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  /** Clamps the value(s) to 0..1 and marks the control dirty. With triggerAction the
   *  bound parameters are sent to the delegate, peers follow and the action runs. */
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  virtual void SetClean() { mDirty = false; }
  /** Also drives animations: a control with an animation counts as dirty. */
  virtual bool IsDirty();
  virtual void OnGUIIdle() {}

  /** The value(s) from the point's position along a track. */
  virtual void SnapToMouse(float x, float y, EDirection direction, const IRECT& bounds, int valIdx = -1,
                           double scalar = 1.0, double minClip = 0.0, double maxClip = 1.0);
  virtual void OnEndAnimation();

  /** Opens the value editor (menu or text field) for the value; see the graphics context. */
  void PromptUserInput(int valIdx = 0);
  void PromptUserInput(const IRECT& bounds, int valIdx = 0);
  virtual void SetPTParameterHighlight(bool isHighlighted, int color);

  // --- Rectangles, flags, text ---

  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds) { mRECT = bounds; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }
  void SetTargetAndDrawRECTs(const IRECT& bounds)
  {
    mRECT = mTargetRECT = bounds;
    mMouseIsOver = false;
    OnResize();
  }

  int GetTag() const { return mTag; }
  const char* GetGroup() const { return mGroup.c_str(); }
  const IText& GetText() const { return mText; }
  void SetText(const IText& text) { mText = text; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  void SetTextEntryLength(int len) { mTextEntryLength = len; }
  const char* GetTooltip() const { return mTooltip.c_str(); }
  void SetTooltip(const char* str) { mTooltip = str ? str : ""; }

  bool GetPromptShowing() const;
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetMouseDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetMouseOverWhenDisabled() const { return mMouseOverWhenDisabled; }
  void SetMouseOverWhenDisabled(bool allow) { mMouseOverWhenDisabled = allow; }
  bool GetMouseEventsWhenDisabled() const { return mMouseEventsWhenDisabled; }
  void SetMouseEventsWhenDisabled(bool allow) { mMouseEventsWhenDisabled = allow; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetWantsMidi() const { return mWantsMidi; }
  void SetWantsMidi(bool wants) { mWantsMidi = wants; }
  bool GetMouseIsOver() const { return mMouseIsOver; }

  void SetActionFunction(IActionFunction func) { mActionFunc = std::move(func); }
  const IActionFunction& GetActionFunction() const { return mActionFunc; }
  void SetAnimation(IAnimationFunction func, double duration);
  void SetAnimation(IAnimationFunction func) { mAnimationFunc = std::move(func); }
  const IAnimationFunction& GetAnimationFunction() const { return mAnimationFunc; }
  /** Progress of the running animation, 0..1 and beyond. */
  double GetAnimationProgress() const;
  double GetAnimationDuration() const { return mAnimationDuration; }

  IGEditorDelegate* GetDelegate() const { return mDelegate; }
  IGraphics* GetUI() const { return mGraphics; }

  /** The animation function that ends the animation after its duration. */
  static void DefaultAnimationFunc(IControl* pCaller);
  static void DefaultClickActionFunc(IControl* pCaller);
  static void EmptyClickActionFunc(IControl* /*pCaller*/) {}

  static constexpr int kNoValIdx = -1;

protected:
  IRECT mRECT;
  IRECT mTargetRECT;
  IText mText;
  int mTextEntryLength = 7;
  bool mDirty = true;
  bool mHide = false;
  bool mGrayed = false;
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
  bool mMouseOverWhenDisabled = false;
  bool mMouseEventsWhenDisabled = false;
  bool mIgnoreMouse = false;
  bool mWantsMidi = false;
  bool mMouseIsOver = false;
  std::string mTooltip;
  IColor mPTHighlightColor = COLOR_RED;
  bool mPTisHighlighted = false;

private:
  friend class IGraphics;

  /** Set by the graphics context when it attaches the control. */
  void SetDelegateAndGraphics(IGEditorDelegate* pDelegate, IGraphics* pGraphics)
  {
    mDelegate = pDelegate;
    mGraphics = pGraphics;
  }
  void SetTagAndGroup(int tag, const char* group)
  {
    mTag = tag;
    mGroup = group ? group : "";
  }
  /** The value indices that a call for valIdx concerns. */
  template <typename Fn>
  void ForValIdx(int valIdx, Fn func)
  {
    if (NVals() == 1)
      valIdx = 0;
    if (valIdx >= 0)
    {
      if (valIdx < NVals())
        func(valIdx);
    }
    else
    {
      for (int v = 0; v < NVals(); v++)
        func(v);
    }
  }

  struct ParamTuple
  {
    int idx = -1;
    double value = 0.0;
  };

  int mTag = -1;
  std::string mGroup;
  IGEditorDelegate* mDelegate = nullptr;
  IGraphics* mGraphics = nullptr;
  IActionFunction mActionFunc;
  IAnimationFunction mAnimationFunc;
  std::chrono::steady_clock::time_point mAnimationStartTime;
  double mAnimationDuration = 0.0;
  std::vector<ParamTuple> mVals;
};

/** The corner the user drags to resize or rescale the editor (a special control that
 *  the graphics context owns). */
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size);

  void Draw(IGraphics& g) override;
  void OnRescale() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;

private:
  float mSize;
  bool mMouseOver = false;
  ECursor mPrevCursorType = ECursor::ARROW;
  IRECT mInitialGraphicsBounds;
};

} // namespace iplug::igraphics
