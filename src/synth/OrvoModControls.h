#pragma once

/** The modulation panel: a right click on a value control opens it for the control's
 *  parameter. Its header names the parameter and shows its value; for a modulatable
 *  parameter it also offers a source menu to add a slot, the group's on/off switch and
 *  up to four slot views in a 2 x 2 grid. A slot view edits one slot of the modulation
 *  manager in place (amounts, curve, modes, source) and rebuilds the panel for the
 *  structural edits (remove, lift). Also the small source squares beside the modules
 *  that make a modulation source. User-interface thread only. */

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "CModManager.h"
#include "IPopupMenu.h"
#include "IPlugRelaxed.h"
#include "OrvoControls.h"
#include "OrvoPlotControls.h"

namespace orvo_controls {

class IModControl;

/** The coloured square of a modulation source, faint while no slot uses it. */
class IModSourceSymbolControl : public IOrvoControlBase, public IControl
{
public:
  IModSourceSymbolControl(CControlManager* pManager, const IRECT& bounds, EModSource source);
  void Draw(IGraphics& g) override;

private:
  EModSource mSource;
};

/** The panel of one parameter: header, add button, group switch and slot views. While
 *  it is open the modulation manager keeps every slot it shows allocated; it closes
 *  itself over the next two frames when those slots were replaced (a state or preset
 *  load). */
class IAssignmentControl : public IOrvoControlBase, public IControl
{
public:
  static constexpr float kWidth = 264.f;
  static constexpr float kHeaderHeight = 79.f;
  static constexpr float kCellWidth = 132.f;
  static constexpr float kCellHeight = 92.f;
  static constexpr int kMaxSlots = 4;

  /** bounds: the value control's assignment rectangle; kind: the parameter's
   *  assignable kind (1: header only). The panel is moved inside the window. */
  IAssignmentControl(CControlManager* pManager, const IRECT& bounds, IControl& target, EModAssignable kind);
  ~IAssignmentControl() override;

  /** Attaches the header and one slot view per live slot. Call once, after attaching
   *  the panel itself. */
  void AttachSubControls();

  void Draw(IGraphics& g) override;
  void OnMouseDown(float, float, const IMouseMod&) override {}
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
  /** Moves the panel and everything in it. */
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  /** A source chosen from the add menu: a new neutral slot, then the panel rebuilt. */
  void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx) override;
  /** When a slot it shows has gone: hides the panel, then removes it at the next frame. */
  bool IsDirty() override;

  /** Removes this panel and opens a new one at the same place, after a structural edit
   *  (add, remove, lift). Nothing of this panel may be touched after the call. */
  void Rebuild();

  IControl& GetTarget() const { return mTarget; }
  int GetTargetParamIdx() const { return mTarget.GetParamIdx(); }
  EModAssignable GetKind() const { return mKind; }
  const std::vector<IModControl*>& GetSlotViews() const { return mSlotViews; }
  /** The add button; null for a parameter that is not modulatable. */
  IControl* GetAddButton() const { return mAddButton; }
  /** The "Mod" caption of the group switch. */
  IControl* GetGroupToggle() const { return mModToggle; }

private:
  CModManager& Mods() const;
  /** The add button's action: the source menu, unless the group holds four slots. */
  void OpenAddMenu();
  /** The group switch's action. */
  void SwitchGroup();
  /** Whether every slot view still shows a live slot of the group it was built from. */
  bool SlotsStillShown() const;

  IControl& mTarget;
  EModAssignable mKind;
  IPopupMenu mSourceMenu;
  IToggleTextControl* mModToggle = nullptr;
  IToggleTextControl* mPowerToggle = nullptr;
  IControl* mAddButton = nullptr;
  std::vector<IModControl*> mSlotViews;
  SModAssigned* mBuiltFromGroup = nullptr;
  bool mClosing = false;
};

/** A caption toggle of a slot's setting ("abs.", "sig."). */
class IModParamToggleTextControl : public IToggleTextControl
{
public:
  IModParamToggleTextControl(CControlManager* pManager, const IRECT& bounds, const char* caption, IModControl& view,
                             EModParamType setting, double value);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;

private:
  IModControl& mView;
  EModParamType mSetting;
};

/** The slot's curve from source value 0 to 1, where a drag changes the amounts or,
 *  with Option, the curve. */
class IModParamPlotControl : public IKnobPlotControlBase
{
public:
  IModParamPlotControl(CControlManager* pManager, const IRECT& bounds, IModControl& view);
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float, float, const IMouseMod&) override {}
  void OnMouseWheel(float, float, const IMouseMod&, float) override {}
  void Draw(IGraphics& g) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;

private:
  IModControl& mView;
};

/** The slider of amount L or R; near the middle it snaps to no offset. */
class IModParamSlideControl : public ISliderControl
{
public:
  IModParamSlideControl(CControlManager* pManager, const IRECT& bounds, IModControl& view, EModParamType setting,
                        double value, float readOutShift);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;

private:
  IModControl& mView;
  EModParamType mSetting;
};

/** The knob of the slot's curve. */
class IModParamCurveKnobPlotControl : public IKnobPlotControlCurve
{
public:
  IModParamCurveKnobPlotControl(CControlManager* pManager, const IRECT& bounds, IModControl& view, double value);
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;

private:
  IModControl& mView;
};

/** The read-out above an amount slider or the curve knob while it changes, in the
 *  parameter's own units (the curve from -1 to 1). */
class IModParamFloatValueControl : public IFloatValueControl
{
public:
  IModParamFloatValueControl(CControlManager* pManager, const IRECT& bounds, IModControl& view,
                             EModParamType setting, double value);
  void Draw(IGraphics& g) override;
  /** What it shows for its current value. */
  std::string GetText() const;

private:
  IModControl& mView;
  EModParamType mSetting;
};

/** An amount written inside the curve plot (the curve's own one draws nothing); the
 *  plot's drags reach the slot through these. */
class IModParamValueInPlotControl : public IOrvoGUIControlBase, public IKnobControlBase
{
public:
  IModParamValueInPlotControl(CControlManager* pManager, const IRECT& bounds, IModControl& view,
                              EModParamType setting, double value);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

private:
  IModControl& mView;
  EModParamType mSetting;
};

/** One slot of the panel: power, remove and lift buttons, the source, the two modes,
 *  the curve plot with its amount sliders and the curve knob. It refers to the slot
 *  inside the modulation manager and never owns it. */
class IModControl : public IOrvoControlBase, public IControl
{
public:
  static constexpr int kPlotPoints = IKnobPlotControlBase::kPoints;

  IModControl(CControlManager* pManager, const IRECT& bounds, IControl& target, SMod& slot,
              IAssignmentControl& panel);

  /** Attaches the sub-controls, above the view. Call once, after attaching the view. */
  void AttachParamControls();

  /** Applies one edit to the slot and refreshes what shows it. */
  void UpdateParam(EModParamType setting, double value);
  /** The offset in the parameter's units that amount v (0.5: none) stands for; with
   *  useMasterPitch, in the master pitch's units (the Note source's semitones). */
  double FromNormalized(double v, bool useMasterPitch) const;
  /** The amount that stands for an offset in the parameter's units. */
  double ToNormalized(double offset) const;
  /** The read-out's text of amount L, R or the curve; empty for other settings. */
  std::string GetFloatStrValue(EModParamType setting) const;
  /** Hides or shows the read-out of amount L, R or the curve. */
  void HideFloatValue(EModParamType setting, bool hide);
  /** Recomputes the curve plot's points from the slot. */
  void ProcessPlotData();
  /** A drag in the curve plot, handed to the in-plot controls. */
  void UpdateAmountLR(float x, float y, float dX, float dY, const IMouseMod& mod);

  void Draw(IGraphics& g) override;
  /** A click on the source name opens the source menu. */
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx) override;

  SMod& GetSlot() const { return mSlot; }
  IControl& GetTarget() const { return mTarget; }
  const iplug::Relaxed<double>* GetPlotData() const { return mPlotData.data(); }
  /** The sub-controls a test or the panel acts on. */
  IControl& GetPowerButton() const;
  /** The power glyph's colour as last drawn: the source's, faint while it does not sound. */
  IColor GetPowerColor() const;
  IControl& GetRemoveButton() const { return *mRemove; }
  IControl& GetLiftButton() const { return *mLift; }
  IControl& GetSlider(EModParamType setting) const { return setting == kModParamAmountL ? *mSliderL : *mSliderR; }
  IControl& GetCurveKnob() const { return *mCurveKnob; }
  IControl& GetCurvePlot() const { return *mPlot; }
  IControl& GetScaleToggle() const { return *mScaleToggle; }
  IControl& GetCurveTypeToggle() const { return *mCurveTypeToggle; }
  const ITextControl& GetSourceText() const { return *mSourceText; }
  const ITextControl& GetNoteText() const { return *mNoteText; }
  const IModParamFloatValueControl* GetReadOut(EModParamType setting) const;
  const IModParamValueInPlotControl* GetInPlot(EModParamType setting) const;

private:
  /** The power glyph in the source's colour. */
  class IPowerButton;

  /** The remove and lift buttons' actions; both rebuild the panel. */
  void RemoveSlot();
  void LiftSlot();
  iplug::IParam& TargetParam() const;
  /** The target parameter's value, normalised. */
  double TargetNormalized() const;
  IModParamFloatValueControl* ReadOut(EModParamType setting) const;

  IControl& mTarget;
  SMod& mSlot;
  IAssignmentControl& mPanel;
  IPowerButton* mPower;
  IControl* mRemove;
  IControl* mLift;
  ITextControl* mSourceText;
  IModParamToggleTextControl* mScaleToggle;
  IModParamToggleTextControl* mCurveTypeToggle;
  IModParamPlotControl* mPlot;
  IModParamSlideControl* mSliderL;
  IModParamSlideControl* mSliderR;
  IModParamCurveKnobPlotControl* mCurveKnob;
  IModParamFloatValueControl* mReadOutL;
  IModParamFloatValueControl* mReadOutR;
  IModParamFloatValueControl* mReadOutCurve;
  IModParamValueInPlotControl* mInPlotL;
  IModParamValueInPlotControl* mInPlotR;
  IModParamValueInPlotControl* mInPlotCurve;
  ITextControl* mNoteText;
  /** The sub-controls in attachment order, owned here until attached. */
  std::vector<std::unique_ptr<IControl>> mUnattached;
  std::array<iplug::Relaxed<double>, kPlotPoints> mPlotData;
  IPopupMenu mSourceMenu;
};

/** A number as "%.*f" in the C conventions whatever the process locale; a value that
 *  shows as zero has no sign. */
std::string FormatFixed(double value, int decimals);
/** The decimal number at the start of text (blanks first, C conventions); 0 when there
 *  is none. */
double ParseNumberOrZero(const char* text);

} // namespace orvo_controls
