#pragma once

/** The editor's value controls and the small controls around them: the arc knob, the
 *  draggable value text, the vertical slider, the caption toggle, the value read-out,
 *  the module box and the blank area that closes pop-ups. Every value control shares
 *  one mouse vocabulary (IOrvoGUIControlBase::OnMouseDown) and draws the modulation
 *  slots of its parameter as coloured marks. User-interface thread only. */

#include <functional>
#include <string>
#include <vector>

#include "IControls.h"

class CControlManager;

namespace orvo_controls {

using namespace iplug::igraphics;

/** The first base of every editor control: the manager is reachable from any of them. */
class IOrvoControlBase
{
public:
  explicit IOrvoControlBase(CControlManager* pManager) : mManager(pManager) {}
  virtual ~IOrvoControlBase() = default;
  CControlManager* GetManager() const { return mManager; }

protected:
  CControlManager* mManager;
};

/** What every value control does with the mouse, and the rectangles of its value
 *  read-out and its modulation panel. */
class IOrvoGUIControlBase : public IOrvoControlBase
{
public:
  IOrvoGUIControlBase(CControlManager* pManager, const IRECT& bounds, bool noAssignment = false);

  /** Both buttons (a Command-click elsewhere): every value to its default. No
   *  assignment: the action only. Right click, or Control with the left button: the
   *  modulation panel. Alt with the left button: nothing. Otherwise the action, then
   *  the value read-out. */
  void OnMouseDown(IControl& control, const std::function<void()>& mouseDownAction, const IMouseMod& mod);
  /** Parameters moved in whole units by a drag (pitches, detunes, LFO speeds): true,
   *  with the gearing ten times finer when Shift or Control is held. */
  static bool CustomGearing(int paramIdx, double& gearing, const IMouseMod& mod);
  /** Removes the value read-out shown since the press, if any. */
  void EndFloatValue();

  const IRECT& GetFloatValueRECT() const { return mFloatValueRECT; }
  /** Moves the read-out and panel rectangles with the control (a dragged panel). */
  void TranslateOwnRECTs(float dX, float dY)
  {
    mFloatValueRECT = mFloatValueRECT.GetTranslated(dX, dY);
    mAssignmentRECT = mAssignmentRECT.GetTranslated(dX, dY);
  }
  const IRECT& GetAssignmentRECT() const { return mAssignmentRECT; }
  /** The 60 x 16 box above the control where its value is typed. */
  IRECT GetPromptRECT() const
  {
    return IRECT(mFloatValueRECT.L + 10.f, mFloatValueRECT.T, mFloatValueRECT.R - 10.f, mFloatValueRECT.B - 8.f);
  }

protected:
  IRECT mFloatValueRECT;
  IRECT mAssignmentRECT;
  bool mNoAssignment;
};

/** The two ends of a modulation mark, and its colour. */
struct SModMark
{
  IColor color;
  double lo;
  double hi;
};

/** The marks of the live modulation slots of a parameter for a control at value v:
 *  each end mapped by the slot's scale mode, widened to at least `threshold`. Returns
 *  whether the parameter has a modulation group at all. */
bool GetModMarks(CControlManager& manager, int paramIdx, double v, double threshold, std::vector<SModMark>& marks);

/** An arc knob: a track, the value arc (from the top for a bipolar parameter), a
 *  pointer and the modulation arcs. */
class IKnobControl : public IOrvoGUIControlBase, public IKnobControlBase
{
public:
  IKnobControl(CControlManager* pManager, const IRECT& bounds, int paramIdx, float radius);

  void OnResize() override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

private:
  float mRadius;
};

/** A parameter's display text that a drag changes, optionally underlined. */
class IKnobTextControl : public IOrvoGUIControlBase, public IKnobControlBase
{
public:
  IKnobTextControl(CControlManager* pManager, const IRECT& bounds, const IText& displayText, int paramIdx,
                   bool noAssignment = false, float underline = 0.f);

  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;

private:
  IText mDisplayText;
  float mUnderline;
};

/** A vertical level slider with a round handle and modulation bars. */
class ISliderControl : public IOrvoGUIControlBase, public IVSliderControl
{
public:
  ISliderControl(CControlManager* pManager, const IRECT& bounds, int paramIdx, float handleSize,
                 bool noAssignment = false);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnResize() override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float, float, const IMouseMod&, float) override {}
  void Draw(IGraphics& g) override;
};

/** A module's title or a switch: its caption, dimmed when off, with an optional small
 *  corner mark. Any click toggles it. */
class IToggleTextControl : public IOrvoGUIControlBase, public ITextToggleControl
{
public:
  IToggleTextControl(CControlManager* pManager, const IRECT& bounds, const IText& text, int paramIdx,
                     const char* caption, bool noAssignment = false, bool onMarker = false);

  void Draw(IGraphics& g) override;

private:
  std::string mCaption;
  bool mOnMarker;
};

/** The value read-out shown above a control while it is held. */
class IFloatValueControl : public IOrvoControlBase, public IControl
{
public:
  IFloatValueControl(CControlManager* pManager, const IRECT& bounds, int paramIdx);
  void Draw(IGraphics& g) override;
};

/** A module's box, with its shaded lower part. */
class IModuleBGControl : public IOrvoControlBase, public IControl
{
public:
  IModuleBGControl(CControlManager* pManager, const IRECT& bounds, float lowerShading);
  void Draw(IGraphics& g) override;

private:
  float mLowerShading;
};

/** The whole window under the controls: a click on it closes the open pop-ups. */
class IBlankAreaControl : public IOrvoControlBase, public IControl
{
public:
  IBlankAreaControl(CControlManager* pManager, const IRECT& bounds);
  void Draw(IGraphics&) override {}
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  /** Watches the modulation: when what the controls' marks show changes, every
   *  control repaints. */
  bool IsDirty() override;
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
};

} // namespace orvo_controls
