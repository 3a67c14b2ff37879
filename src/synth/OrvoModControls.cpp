/*
 * Builds the modulation panel that opens over a parameter's control: a header with the parameter's
 * name, its value and a close button and, for modulatable targets, an add button, a group on/off
 * caption pair and a grid of slot views. Each IModControl owns small controls for one SMod slot:
 * power, remove, lift, source name, toggles, amount sliders, a response plot, a curve knob,
 * read-outs and in-plot values. All of them report through IModControl::UpdateParam, which writes
 * the slot between two click-fade requests and then refreshes the sibling controls and the plot.
 * FromNormalized and ToNormalized convert a slot's normalized amount to and from an offset in the
 * target parameter's own units. Adding, removing or lifting a slot rebuilds the whole panel, and
 * IsDirty takes the panel down over two frames once the modulation manager no longer matches what
 * it shows.
 */
#include "OrvoModControls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "CControlManager.h"
#include "IGraphics.h"
#include "Orvo.h"
#include "OrvoEditorStyles.h"
#include "OrvoParams.h"
#include "OrvoPresetControls.h"

using namespace orvo_styles;
using iplug::igraphics::BLEND_50;
using iplug::igraphics::BLEND_75;

namespace orvo_controls {

namespace {

constexpr char32_t kGlyphClose = 0xF00D;
constexpr char32_t kGlyphPlusSquare = 0xF0FE;
constexpr char32_t kGlyphPower = 0xF011;
constexpr char32_t kGlyphTrash = 0xF1F8;
constexpr char32_t kGlyphCaretLeft = 0xF0D9;

/** The panel moves left or up so that it ends at least this far inside the window. */
constexpr float kWindowMargin = 10.f;
/** A kind-1 panel is the header alone. */
constexpr float kSlotGridHeight = 184.f;

/** Amount sliders snap to no offset when released strictly within this of the middle. */
constexpr double kSnapLow = 0.45;
constexpr double kSnapHigh = 0.55;

IRECT At(const IRECT& origin, float l, float t, float r, float b)
{
  // Places bounds relative to the panel's top-left corner. For example, an origin at L=100, T=200
  // with (10, 5, 116, 22) gives (110, 205, 216, 222). The origin's width and height play no part.
  return IRECT(origin.L + l, origin.T + t, origin.L + r, origin.T + b);
}

/** Buttons showing one glyph of the icon font. */
IVButtonControl* GlyphButton(const IRECT& bounds, IActionFunction action, char32_t glyph)
{
  return new IVButtonControl(bounds, std::move(action), Glyph(glyph).c_str(), STYLE_FORK_AWESOME, true, true,
                             EVShape::Rectangle);
}

/** Runs an edit that the voices hear at once between two requests for their click
 *  fades: the audio thread may take the edit before a fade requested after it, so a
 *  fade is already running when it lands, and the second one continues from where the
 *  sound then is. */
template <typename Edit>
void EditWithoutClick(Orvo& plugin, Edit&& edit)
{
  plugin.PreventClickNoise();
  edit();
  plugin.PreventClickNoise();
}

bool IsAmount(EModParamType setting)
{
  // Only the left and right amounts are offsets in the target's units. This choice decides how
  // read-outs format a value and whether an in-plot drag may use custom gearing.
  return setting == kModParamAmountL || setting == kModParamAmountR;
}

} // namespace

std::string FormatFixed(double value, int decimals)
{
  // Non-finite input prints as 0 instead of the "inf" or "nan" text that to_chars would write.
  if (!std::isfinite(value))
    value = 0.0;
  // "-0.00" reads as a negative offset: what rounds to zero is shown as zero.
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
    value = 0.0;
  char text[64];
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
  // If the fixed form does not fit the 64-byte buffer (a magnitude near 1e63 or above), the result
  // is "0" and never a cut-off number.
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

// Null text, empty text, unparsable text and non-finite results all give 0. Leading spaces and
// tabs and a single '+' are skipped because from_chars accepts none of them. Text after the number
// is ignored, so "12.5 Hz" gives 12.5.
double ParseNumberOrZero(const char* text)
{
  if (!text)
    return 0.0;
  while (*text == ' ' || *text == '\t')
    ++text;
  if (*text == '+')
    ++text;
  double value = 0.0;
  const auto result = std::from_chars(text, text + std::strlen(text), value);
  // from_chars also parses "inf" and "nan", so the isfinite test is what turns those into 0.
  return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

// =======================================================================================
// IModSourceSymbolControl

IModSourceSymbolControl::IModSourceSymbolControl(CControlManager* pManager, const IRECT& bounds, EModSource source)
: IOrvoControlBase(pManager), IControl(bounds)
, mSource(source)
{
  // The swatch is only an indicator, so clicks pass to whatever lies beneath it.
  mIgnoreMouse = true;
}

void IModSourceSymbolControl::Draw(IGraphics& g)
{
  // A source that the manager reports as unused keeps its hue at a quarter of the alpha. For
  // example, 255 becomes 63.
  IColor color = CControlManager::GetModColor(mSource);
  if (!mManager->Plugin().modManager->GetModUsedFlag(mSource))
    color.A = static_cast<int>(color.A * 0.25);
  g.FillRoundRect(color, mRECT, 2.f);
}

// =======================================================================================
// IAssignmentControl

IAssignmentControl::IAssignmentControl(CControlManager* pManager, const IRECT& bounds, IControl& target,
                                       EModAssignable kind)
: IOrvoControlBase(pManager), IControl(bounds)
, mTarget(target)
, mKind(kind)
{
  // Header-only panels shrink both the draw and the target bounds and call OnResize. Only the
  // other kinds build the source menu, because only a modulatable panel gets an add button to open
  // it.
  if (mKind == kModAssignableOnly)
  {
    mRECT.B -= kSlotGridHeight;
    mTargetRECT.B -= kSlotGridHeight;
    OnResize();
  }
  else
    CControlManager::CreateModAssignmentMenu(mSourceMenu);

  if (IGraphics* pGraphics = target.GetUI())
  {
    // Moves the panel left or up, never right or down, until its edges lie at least kWindowMargin
    // inside the window. For example, with a window 728 wide, right = 718, and a panel with R =
    // 730.4 moves by floor(-12.4) = -13 to R = 717.4. The target bounds move by the same amount.
    const float right = std::trunc(static_cast<float>(pGraphics->Width()) - kWindowMargin);
    const float bottom = std::trunc(static_cast<float>(pGraphics->Height()) - kWindowMargin);
    const float dx = mRECT.R > right ? std::floor(right - mRECT.R) : 0.f;
    const float dy = mRECT.B > bottom ? std::floor(bottom - mRECT.B) : 0.f;
    mRECT = mRECT.GetTranslated(dx, dy);
    mTargetRECT = mTargetRECT.GetTranslated(dx, dy);
  }
  // Paired with ReleaseSlots in the destructor, so the hold spans exactly this panel object's
  // lifetime.
  Mods().HoldSlots();
}

IAssignmentControl::~IAssignmentControl()
{
  Mods().ReleaseSlots();
}

CModManager& IAssignmentControl::Mods() const
{
  return *mManager->Plugin().modManager;
}

// Needs the panel attached first, because without a UI nothing is built. Every sub-control is
// attached after the panel, so each one follows it in the control list. IsDirty and OnMouseDrag
// rely on that order when they walk to the end of the list.
void IAssignmentControl::AttachSubControls()
{
  IGraphics* pGraphics = GetUI();
  if (!pGraphics)
    return;
  const IRECT& r = mRECT;
  const int paramIdx = GetTargetParamIdx();
  const iplug::IParam* pParam = mManager->Plugin().GetParam(paramIdx);

  pGraphics->AttachControl(new ITextControl(At(r, 132, 55, 264, 72), "Will be the MIDI learn area.", TEXT_INPLOT_LUTSUB));
  pGraphics->AttachControl(
    new ITextControl(At(r, 10, 5, 116, 22), pParam ? pParam->GetNameForHost() : "", TEXT_LABEL_LEFT_ASSIGNED));
  IControl* value = pGraphics->AttachControl(
    new IKnobTextControl(mManager, At(r, 10, 30, 78, 47), TEXT_VAL_CENTER, paramIdx, true, 0.1f));
  // The value field starts at the target control's current normalized value.
  value->SetValue(mTarget.GetValue());
  // The close action captures the manager and not this, because RemoveDynamicControls destroys the
  // panel as well.
  CControlManager* pManager = mManager;
  // Closing removes this button too: nothing may follow the call.
  pGraphics->AttachControl(
    GlyphButton(At(r, 247, 0, 264, 17), [pManager](IControl*) { pManager->RemoveDynamicControls(); }, kGlyphClose));
  if (mKind != kModModulatable)
    return;

  SModAssigned* pGroup = Mods().GetModAssigned(paramIdx);
  // Kept so that SlotsStillShown can tell when this parameter's group has been created, replaced
  // or removed since the build. It is null when nothing was assigned yet.
  mBuiltFromGroup = pGroup;
  mAddButton = pGraphics->AttachControl(GlyphButton(At(r, 10, 58, 27, 75), [this](IControl*) { OpenAddMenu(); },
                                                    kGlyphPlusSquare));
  // The add button reads 1 while there is no group or the group holds fewer than kMaxSlots slots,
  // and 0 once the group is full.
  mAddButton->SetValue(!pGroup || pGroup->GetSizeModListAll() < kMaxSlots ? 1.0 : 0.0);
  // Both captions use index -1 and are bound to no parameter. Their values are set by hand here
  // and in SwitchGroup.
  mModToggle = static_cast<IToggleTextControl*>(pGraphics->AttachControl(
    new IToggleTextControl(mManager, At(r, 46, 58, 79, 75), TEXT_TOGGLE_MOD, -1, "Mod", true, false)));
  mPowerToggle = static_cast<IToggleTextControl*>(pGraphics->AttachControl(new IToggleTextControl(
    mManager, At(r, 33, 58, 50, 75), TEXT_FORK_AWESOME.WithSize(11.f), -1, Glyph(kGlyphPower).c_str(), true)));
  // The two captions only show the group's state: this button over them takes the clicks.
  pGraphics->AttachControl(new IVButtonControl(At(r, 33, 58, 79, 75), [this](IControl*) { SwitchGroup(); }, "",
                                               STYLE_TRANSPARENT, false, false, EVShape::Rectangle));
  // Without a group the captions keep their default state and no slot views exist.
  if (!pGroup)
    return;
  const double active = pGroup->active.load() ? 1.0 : 0.0;
  mModToggle->SetValue(active);
  mPowerToggle->SetValue(active);

  // Slots are gathered first and laid out in the order ForEachMod yields them, with at most
  // kMaxSlots views. Columns alternate with k % 2. Indices 0 and 1 share the row under the header,
  // and every index from 2 on lands on the second row.
  std::vector<SMod*> slots;
  Mods().ForEachMod(paramIdx, [&](SMod& slot) { slots.push_back(&slot); });
  for (size_t k = 0; k < slots.size() && k < static_cast<size_t>(kMaxSlots); k++)
  {
    const float l = kCellWidth * static_cast<float>(k % 2);
    const float t = kHeaderHeight + (k >= 2 ? kCellHeight : 0.f);
    auto* view = new IModControl(mManager, At(r, l, t, l + kCellWidth, t + kCellHeight), mTarget, *slots[k], *this);
    pGraphics->AttachControl(view);
    // The view is attached before its children, so they follow it in the list and draw above it.
    view->AttachParamControls();
    // These views are what SlotsStillShown checks against the manager on each frame.
    mSlotViews.push_back(view);
  }
}

void IAssignmentControl::Draw(IGraphics& g)
{
  // A dark rounded backdrop. Modulatable panels then add half-unit separator lines: horizontal
  // ones 79 and 171 units below the top, and a centre line split into an upper and a lower span
  // between them.
  g.FillRoundRect(kBlack, mRECT, 5.f, &BLEND_95);
  if (mKind != kModModulatable)
    return;
  const float l = mRECT.L, rt = mRECT.R, t = mRECT.T, b = mRECT.B, cx = mRECT.MW();
  g.FillRect(kWhite, IRECT(l, t + 79.f - 0.5f, rt, t + 79.f), &BLEND_75);
  g.FillRect(kWhite, IRECT(l, t + 171.f - 0.5f, rt, t + 171.f), &BLEND_75);
  g.FillRect(kWhite, IRECT(cx - 0.5f, t + 79.f, cx, b - 92.f - 0.5f), &BLEND_75);
  g.FillRect(kWhite, IRECT(cx - 0.5f, t + 171.f + 0.5f, cx, b), &BLEND_75);
}

void IAssignmentControl::OnMouseDrag(float /*x*/, float /*y*/, float dX, float dY, const IMouseMod& /*mod*/)
{
  IGraphics* pGraphics = GetUI();
  if (!pGraphics)
    return;
  // Moves every dynamic control by the drag delta. That is everything from StaticControlCount to
  // the end: this panel and all of its sub-controls.
  for (int i = pGraphics->NControls() - 1; i >= mManager->StaticControlCount(); i--)
  {
    IControl* pControl = pGraphics->GetControl(i);
    // The target rectangle is saved before the move because setting the draw bounds also
    // overwrites it. It is then restored, translated.
    const IRECT target = pControl->GetTargetRECT().GetTranslated(dX, dY);
    pControl->SetTargetAndDrawRECTs(pControl->GetRECT().GetTranslated(dX, dY)); // also ends its mouse-over
    pControl->SetTargetRECT(target);
    // Controls of this kind keep further rectangles of their own that must move too.
    if (auto* pValueControl = dynamic_cast<IOrvoGUIControlBase*>(pControl))
      pValueControl->TranslateOwnRECTs(dX, dY);
    pControl->OnResize();
  }
  pGraphics->SetAllControlsDirty();
}

void IAssignmentControl::OpenAddMenu()
{
  const SModAssigned* pGroup = Mods().GetModAssigned(GetTargetParamIdx());
  // Checked again on each click because the group may have filled since the button's state was
  // set. In that case the button drops to 0 and no menu opens.
  if (pGroup && pGroup->GetSizeModListAll() >= kMaxSlots)
  {
    mAddButton->SetValue(0.0);
    return;
  }
  if (IGraphics* pGraphics = GetUI())
    pGraphics->CreatePopupMenu(*this, mSourceMenu, mAddButton->GetRECT());
}

void IAssignmentControl::OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int /*valIdx*/)
{
  if (!pSelectedMenu)
    return;
  // The menu item index is used directly as the source, so the menu's items must be in EModSource
  // order. IModControl relies on the same order when it places checkmarks.
  const auto source = static_cast<EModSource>(pSelectedMenu->GetChosenItemIdx());
  const int paramIdx = GetTargetParamIdx();
  const SModAssigned* pGroup = Mods().GetModAssigned(paramIdx);
  // The limit is asked again: a state load may have filled the group while the menu was open.
  if (!IsModSourceImplemented(source) || (pGroup && pGroup->GetSizeModListAll() >= kMaxSlots))
    return;
  // The new slot starts in relative scale with a power curve and mid values of 0.5. FromNormalized
  // maps an amount of 0.5 to a zero offset, so the slot is added without shifting the sound. The
  // panel is then rebuilt to show it.
  Mods().AssignMod(paramIdx, true, source, true, kModScaleRelative, 0, 0.5, 0.5, 0.5, kModCurvePower);
  Mods().CalcModAmountLR(paramIdx);
  Rebuild();
}

void IAssignmentControl::SwitchGroup()
{
  // Flips the group's active flag inside a click-free edit and mirrors the new state on both
  // captions. With no group yet, the captions are forced back off because the transparent button
  // over them has nothing to switch.
  SModAssigned* pGroup = Mods().GetModAssigned(GetTargetParamIdx());
  if (!pGroup)
  {
    mModToggle->SetValue(0.0);
    mPowerToggle->SetValue(0.0);
    return;
  }
  const bool active = !pGroup->active.load();
  EditWithoutClick(mManager->Plugin(), [&] { pGroup->active = active; });
  mModToggle->SetValue(active ? 1.0 : 0.0);
  mPowerToggle->SetValue(active ? 1.0 : 0.0);
  // SetDirty(false) repaints without firing the captions' own actions.
  mModToggle->SetDirty(false);
  mPowerToggle->SetDirty(false);
  // Sets the same flag that UpdateParam sets for enable and source edits.
  Mods().usingFlagDirty = true;
}

bool IAssignmentControl::SlotsStillShown() const
{
  // Header-only panels show no slots and are always current.
  if (mKind != kModModulatable)
    return true;
  if (Mods().GetModAssigned(GetTargetParamIdx()) != mBuiltFromGroup)
    return false;
  for (const IModControl* view : mSlotViews)
  {
    const SMod& slot = view->GetSlot();
    // The unsigned cast folds a negative source into the range test: -1 becomes a huge value and
    // fails it, just as kNumModSources or more does.
    if (slot.deleted.load() || static_cast<unsigned>(slot.source.load()) >= static_cast<unsigned>(kNumModSources))
      return false;
  }
  return true;
}

bool IAssignmentControl::IsDirty()
{
  // Polled for each control on every frame, which is how a panel made stale by changes from
  // elsewhere is noticed.
  if (mClosing)
  {
    // Hidden since the last frame, which repainted what it covered. This removes the
    // panel itself: nothing of it may be touched afterwards.
    mManager->RemoveDynamicControls();
    return false;
  }
  if (!SlotsStillShown())
  {
    // Controls removed during a frame's walk would leave their picture behind: the
    // panel and everything after it hide now, so that this frame repaints what they
    // cover, and go at the next one.
    mClosing = true;
    IGraphics* pGraphics = GetUI();
    // Hides this panel and every control after it, which is all of its sub-controls because they
    // were attached later.
    for (int i = pGraphics->GetControlIdx(this); i < pGraphics->NControls(); i++)
      pGraphics->GetControl(i)->Hide(true);
    return true;
  }
  return IControl::IsDirty();
}

// Replaces the panel with a fresh one at the same place for the same target. Add, remove and lift
// all go through this, so the slot grid is rebuilt from the manager's current state.
void IAssignmentControl::Rebuild()
{
  // The call removes this panel: what it needs is copied out first.
  CControlManager* pManager = mManager;
  const IRECT bounds = mRECT;
  IControl& target = mTarget;
  pManager->CreateAssignmentControl(bounds, target);
}

// =======================================================================================
// IModParamToggleTextControl

IModParamToggleTextControl::IModParamToggleTextControl(CControlManager* pManager, const IRECT& bounds,
                                                       const char* caption, IModControl& view, EModParamType setting,
                                                       double value)
: IToggleTextControl(pManager, bounds, TEXT_TOGGLE, -1, caption, true, true)
, mView(view)
, mSetting(setting)
{
  SetValue(value);
}

void IModParamToggleTextControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // A click flips between 0 and 1 and pushes the result through the view. For scale mode,
  // UpdateParam then sets this toggle again to the same value.
  SetValue(GetValue() < 0.5 ? 1.0 : 0.0);
  SetDirty(false);
  mView.UpdateParam(mSetting, GetValue());
}

// =======================================================================================
// IModParamPlotControl

IModParamPlotControl::IModParamPlotControl(CControlManager* pManager, const IRECT& bounds, IModControl& view)
: IKnobPlotControlBase(pManager, bounds, -1, view.GetPlotData(), kNumPlots, true)
, mView(view)
{
  mCentred = false;
}

void IModParamPlotControl::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // A drag on the plot may have shown any of the three read-outs, because UpdateParam unhides the
  // one being edited, so all three are hidden on release.
  mView.HideFloatValue(kModParamAmountL, true);
  mView.HideFloatValue(kModParamAmountR, true);
  mView.HideFloatValue(kModParamCurve, true);
}

void IModParamPlotControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& mod)
{
  // Only a press with both left and right buttons resets anything. With Alt the curve returns to
  // 0.5, which reads as 0.00. Without Alt both amounts return to 0.5, which is a zero offset.
  if (!(mod.L && mod.R))
    return;
  if (mod.A)
    mView.UpdateParam(kModParamCurve, 0.5);
  else
  {
    mView.UpdateParam(kModParamAmountL, 0.5);
    mView.UpdateParam(kModParamAmountR, 0.5);
  }
}

void IModParamPlotControl::Draw(IGraphics& g)
{
  const float l = mRECT.L, t = mRECT.T, r = mRECT.R, b = mRECT.B;
  // Axes through the centre and fainter quarter lines on each side lie under the response curve.
  const float cx = mRECT.MW(), cy = mRECT.MH(), qw = mRECT.W() / 4.f, qh = mRECT.H() / 4.f;
  g.DrawLine(kWhite, cx, t, cx, b, &BLEND_50, 0.3f);
  g.DrawLine(kWhite, l, cy, r, cy, &BLEND_50, 0.3f);
  for (const float x : {cx - qw, cx + qw})
    g.DrawLine(kWhite, x, t, x, b, &BLEND_50, 0.13f);
  for (const float y : {cy - qh, cy + qh})
    g.DrawLine(kWhite, l, y, r, y, &BLEND_50, 0.13f);
  DrawPlot(g);
}

void IModParamPlotControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  // Every drag on the plot goes to the view, which picks the mode from the modifiers.
  mView.UpdateAmountLR(x, y, dX, dY, mod);
}

// =======================================================================================
// IModParamSlideControl

IModParamSlideControl::IModParamSlideControl(CControlManager* pManager, const IRECT& bounds, IModControl& view,
                                             EModParamType setting, double value, float readOutShift)
: ISliderControl(pManager, bounds, -1, 2.f, true)
, mView(view)
, mSetting(setting)
{
  // The read-outs move sideways, the left one by -20 and the right one by +20, so that each sits
  // outside the plot next to its slider.
  mFloatValueRECT = mFloatValueRECT.GetTranslated(readOutShift, 0.f);
  SetValue(value);
}

void IModParamSlideControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& mod)
{
  // With Shift held the press changes nothing, and the value is left for the fine drag.
  if (mod.S)
    return;
  mMouseDown = true;
  if (mod.L && mod.R)
    SetValue(0.5);
  mView.UpdateParam(mSetting, GetValue());
}

void IModParamSlideControl::OnMouseDrag(float x, float y, float /*dX*/, float dY, const IMouseMod& mod)
{
  if (mod.R)
    return;
  if (mod.S)
  {
    // A fine drag scales dY by the negative height and a quarter. On a 46-unit slider, dragging 46
    // units up (dY = -46) adds 0.25. The height test avoids dividing by zero.
    if (mRECT.H() > 0.f)
      SetValue(GetValue() + dY / static_cast<double>(mRECT.T - mRECT.B) * 0.25);
    SetDirty(false);
  }
  else
  {
    // The value follows the mouse across 0 to 1, then snaps to the middle. For example, 0.47
    // becomes 0.5, while 0.45 and 0.55 stay where they are.
    SnapToMouse(x, y, mDirection, mTrackBounds, -1, 1.0, 0.0, 1.0);
    if (GetValue() > kSnapLow && GetValue() < kSnapHigh)
      SetValue(0.5);
  }
  mView.UpdateParam(mSetting, GetValue());
}

void IModParamSlideControl::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  mMouseDown = false;
  mView.HideFloatValue(mSetting, true);
}

void IModParamSlideControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  if (IGraphics* pGraphics = GetUI())
    pGraphics->CreateTextEntry(*this, mText, GetPromptRECT(), mView.GetFloatStrValue(mSetting).c_str());
}

void IModParamSlideControl::OnTextEntryCompletion(const char* str, int /*valIdx*/)
{
  // The typed number is an offset in the target's units and is converted back to the slot's scale.
  // Text that does not parse becomes offset 0.
  mView.UpdateParam(mSetting, mView.ToNormalized(ParseNumberOrZero(str)));
  mView.HideFloatValue(mSetting, true);
}

// =======================================================================================
// IModParamCurveKnobPlotControl

IModParamCurveKnobPlotControl::IModParamCurveKnobPlotControl(CControlManager* pManager, const IRECT& bounds,
                                                             IModControl& view, double value)
: IKnobPlotControlCurve(pManager, bounds, -1, false)
, mView(view)
{
  mNoAssignment = true;
  SetValue(value);
}

void IModParamCurveKnobPlotControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  // The knob base handles the gesture itself. The resulting value is then pushed to the slot
  // through the view.
  IKnobControlBase::OnMouseUp(x, y, mod);
  mView.HideFloatValue(kModParamCurve, true);
}

void IModParamCurveKnobPlotControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IKnobControlBase::OnMouseDown(x, y, mod);
  if (mod.L && mod.R)
    mView.UpdateParam(kModParamCurve, 0.5);
  mView.UpdateParam(kModParamCurve, GetValue());
}

void IModParamCurveKnobPlotControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  if (IGraphics* pGraphics = GetUI())
    pGraphics->CreateTextEntry(*this, mText, GetPromptRECT(), mView.GetFloatStrValue(kModParamCurve).c_str());
}

void IModParamCurveKnobPlotControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  IKnobControlBase::OnMouseDrag(x, y, dX, dY, mod);
  mView.UpdateParam(kModParamCurve, GetValue());
}

void IModParamCurveKnobPlotControl::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  IKnobControlBase::OnMouseWheel(x, y, mod, d);
  mView.UpdateParam(kModParamCurve, GetValue());
  mView.HideFloatValue(kModParamCurve, true);
}

void IModParamCurveKnobPlotControl::OnTextEntryCompletion(const char* str, int /*valIdx*/)
{
  // Curve text is typed in the shown -1 to 1 form and mapped back: "0.5" gives 0.75, and "-3"
  // clamps to 0.
  mView.UpdateParam(kModParamCurve, std::clamp((ParseNumberOrZero(str) + 1.0) / 2.0, 0.0, 1.0));
  mView.HideFloatValue(kModParamCurve, true);
}

// =======================================================================================
// IModParamFloatValueControl

IModParamFloatValueControl::IModParamFloatValueControl(CControlManager* pManager, const IRECT& bounds,
                                                       IModControl& view, EModParamType setting, double value)
: IFloatValueControl(pManager, bounds, -1)
, mView(view)
, mSetting(setting)
{
  SetValue(value);
  Hide(true);
}

std::string IModParamFloatValueControl::GetText() const
{
  // Amounts show as offsets in the target's units. The curve shows as 2v - 1, so a stored 0.25
  // reads -0.50.
  const double shown = IsAmount(mSetting) ? mView.FromNormalized(GetValue(), false) : 2.0 * GetValue() - 1.0;
  return FormatFixed(shown, 2);
}

void IModParamFloatValueControl::Draw(IGraphics& g)
{
  g.FillRoundRect(IColor(240, 128, 128, 128), mRECT, 5.f);
  g.DrawText(TEXT_FLOAT_VALUE, GetText().c_str(), IRECT(mRECT.L + 1.f, mRECT.T, mRECT.R, mRECT.B - 2.f));
}

// =======================================================================================
// IModParamValueInPlotControl

IModParamValueInPlotControl::IModParamValueInPlotControl(CControlManager* pManager, const IRECT& bounds,
                                                         IModControl& view, EModParamType setting, double value)
: IOrvoGUIControlBase(pManager, bounds, true), IKnobControlBase(bounds, -1, EDirection::Vertical, 4.0)
, mView(view)
, mSetting(setting)
{
  // These values take no mouse events of their own. UpdateAmountLR calls their OnMouseDrag
  // directly, and UpdateParam sets their values.
  mIgnoreMouse = true;
  SetValue(value);
}

void IModParamValueInPlotControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  // For amounts whose target has custom gearing, the drag moves the offset itself by dY times the
  // unit and rounds it unless Shift is held. For example, with unit 1, offset 3 and dY = -2 give
  // 5. All other cases fall back to the plain knob drag.
  double unit = 1.0;
  const int paramIdx = mView.GetTarget().GetParamIdx();
  // Pitches, detunes and LFO speeds move in whole units (tenths below 1 Hz); the
  // curve has no unit and always moves as a knob.
  if (!IsAmount(mSetting) || !CustomGearing(paramIdx, unit, mod))
  {
    IKnobControlBase::OnMouseDrag(x, y, dX, dY, mod);
    mView.UpdateParam(mSetting, GetValue());
    return;
  }
  const double offset = mView.FromNormalized(GetValue(), false);
  double target;
  if (paramIdx == kLFO1Base + kLFOSpeed || paramIdx == kLFO2Base + kLFOSpeed)
  {
    // LFO speeds step by tenths at or below about 1. Dragging down from 1.1 with dY = 1 steps to
    // 1.0, and dragging up from 0.8 with dY = -1 steps to 0.9. From 1.0 an upward drag already
    // uses the whole unit. Results above 1 round to whole numbers, and smaller ones round to
    // tenths.
    if ((dY > 0.f && offset <= 1.1) || (dY < 0.f && offset < 1.0))
      unit *= 0.1;
    target = offset - dY * unit;
    if (!mod.S)
      target = target > 1.0 ? std::round(target) : std::round(target * 10.0) / 10.0;
  }
  else
  {
    target = offset - dY * unit;
    if (!mod.S)
      target = std::round(target);
  }
  mView.UpdateParam(mSetting, mView.ToNormalized(target));
}

void IModParamValueInPlotControl::Draw(IGraphics& g)
{
  // Only the amounts draw a number in the plot, while the curve's in-plot control stays blank.
  if (!IsAmount(mSetting))
    return;
  const IText& style = mSetting == kModParamAmountL ? TEXT_INPLOT_MOD_L : TEXT_INPLOT_MOD_R;
  // Two decimals while they fit in the plot's corner; large offsets (Hz of a cutoff)
  // give up decimals instead of running into the slider beside it.
  const double offset = mView.FromNormalized(GetValue(), false);
  // For example, 12.345 shows as "12.35", 250 as "250.0" and 4400 as "4400".
  const int decimals = std::fabs(offset) < 100.0 ? 2 : (std::fabs(offset) < 1000.0 ? 1 : 0);
  g.DrawText(style, FormatFixed(offset, decimals).c_str(),
             IRECT(mRECT.L + 1.f, mRECT.T, mRECT.R, mRECT.B - 2.f), &BLEND_50);
}

// =======================================================================================
// IModControl

/** The power button: its glyph takes the source's colour, faint while the slot does not
 *  sound. */
class IModControl::IPowerButton : public IVButtonControl
{
public:
  IPowerButton(const IRECT& bounds, IActionFunction action)
  : IVButtonControl(bounds, std::move(action), Glyph(kGlyphPower).c_str(), STYLE_FORK_AWESOME, true, true,
                    EVShape::Rectangle)
  {
  }
  void SetGlyphColor(const IColor& color)
  {
    // IModControl::Draw sets this colour on every frame, so a repaint is asked for only when the
    // colour actually changes.
    if (!(mStyle.labelText.mFGColor == color))
    {
      mStyle.labelText.mFGColor = color;
      SetDirty(false);
    }
  }
  const IColor& GetGlyphColor() const { return mStyle.labelText.mFGColor; }
};

IModControl::IModControl(CControlManager* pManager, const IRECT& bounds, IControl& target, SMod& slot,
                         IAssignmentControl& panel)
: IOrvoControlBase(pManager), IControl(bounds)
, mTarget(target)
, mSlot(slot)
, mPanel(panel)
{
  // Child controls are created here but owned by mUnattached until AttachParamControls hands them
  // to the graphics. Creation order becomes attach order and therefore drawing order, so the
  // read-outs and in-plot values draw above the plot and sliders.
  const IRECT& r = mRECT;
  const auto own = [this](auto* pControl) {
    mUnattached.emplace_back(pControl);
    return pControl;
  };

  // The power button sends the opposite of the slot's current enabled state.
  mPower = own(new IPowerButton(At(r, 11, 10, 28, 27),
                                [this](IControl*) { UpdateParam(kModParamEnabled, mSlot.enabled.load() ? 0.0 : 1.0); }));
  // Both rebuild the panel, which removes this view: nothing may follow the call.
  mRemove = own(GlyphButton(At(r, 109, 10, 126, 27), [this](IControl*) { RemoveSlot(); }, kGlyphTrash));
  mLift = own(GlyphButton(At(r, 0, 10, 8, 27), [this](IControl*) { LiftSlot(); }, kGlyphCaretLeft));
  mSourceText = own(new ITextControl(At(r, 33, 9, 103, 26), "", TEXT_VAL_LEFT));
  mScaleToggle = own(new IModParamToggleTextControl(mManager, At(r, 63, 37, 95, 54), "abs.", *this, kModParamScaleMode,
                                                    mSlot.scaleMode.load() == kModScaleAbsolute ? 1.0 : 0.0));
  mCurveTypeToggle = own(new IModParamToggleTextControl(mManager, At(r, 63, 62, 95, 79), "sig.", *this,
                                                        kModParamCurveType,
                                                        mSlot.curveType.load() == kModCurveSigmoid ? 1.0 : 0.0));
  // The plot data is filled before the plot control is built, because the plot takes the view's
  // data array.
  ProcessPlotData();
  mPlot = own(new IModParamPlotControl(mManager, At(r, 11, 37, 53, 79), *this));
  mSliderL = own(new IModParamSlideControl(mManager, At(r, 6, 35, 16, 81), *this, kModParamAmountL,
                                           mSlot.amountL.load(), -20.f));
  mSliderR = own(new IModParamSlideControl(mManager, At(r, 48, 35, 58, 81), *this, kModParamAmountR,
                                           mSlot.amountR.load(), 20.f));
  mCurveKnob = own(new IModParamCurveKnobPlotControl(mManager, At(r, 105, 62, 122, 79), *this, mSlot.curve.load()));
  // Each read-out takes its rectangle from its slider or knob, so the sideways shift already
  // applies.
  mReadOutL = own(new IModParamFloatValueControl(mManager, mSliderL->GetFloatValueRECT(), *this, kModParamAmountL,
                                                 mSlot.amountL.load()));
  mReadOutR = own(new IModParamFloatValueControl(mManager, mSliderR->GetFloatValueRECT(), *this, kModParamAmountR,
                                                 mSlot.amountR.load()));
  mReadOutCurve = own(new IModParamFloatValueControl(mManager, mCurveKnob->GetFloatValueRECT(), *this, kModParamCurve,
                                                     mSlot.curve.load()));
  mInPlotL = own(new IModParamValueInPlotControl(mManager, At(r, 11, 34, 49, 51), *this, kModParamAmountL,
                                                 mSlot.amountL.load()));
  mInPlotR = own(new IModParamValueInPlotControl(mManager, At(r, 15, 65, 53, 82), *this, kModParamAmountR,
                                                 mSlot.amountR.load()));
  mInPlotCurve = own(new IModParamValueInPlotControl(mManager, At(r, 21, 50, 43, 67), *this, kModParamCurve,
                                                     mSlot.curve.load()));
  mNoteText = own(new ITextControl(At(r, 3, 77, 69, 94), "", TEXT_MOD_NOTE_ASSIST));
  CControlManager::CreateModAssignmentMenu(mSourceMenu);
}

void IModControl::RemoveSlot()
{
  CModManager& mods = *mManager->Plugin().modManager;
  // The slot falls silent with one store, right after the fade request; the removal
  // itself (host notification, lock) then changes nothing that sounds.
  EditWithoutClick(mManager->Plugin(), [&] { mSlot.enabled = false; });
  // The slot is found by its key, not by its place in the group.
  mods.UnnassignMod(mTarget.GetParamIdx(), mSlot.key.load());
  mPanel.Rebuild();
}

void IModControl::LiftSlot()
{
  CModManager& mods = *mManager->Plugin().modManager;
  // The reorder changes what sounds at once, so it runs inside the click-free edit. The rebuild
  // afterwards shows the new order.
  EditWithoutClick(mManager->Plugin(), [&] { mods.LiftUpMod(mTarget.GetParamIdx(), mSlot.key.load()); });
  mPanel.Rebuild();
}

IControl& IModControl::GetPowerButton() const
{
  return *mPower;
}

IColor IModControl::GetPowerColor() const
{
  return mPower->GetGlyphColor();
}

void IModControl::AttachParamControls()
{
  IGraphics* pGraphics = GetUI();
  if (!pGraphics)
    return;
  // Ownership passes to the graphics. A second call attaches nothing, and without a UI the
  // controls stay owned and die with the view.
  for (auto& pControl : mUnattached)
    pGraphics->AttachControl(pControl.release());
  mUnattached.clear();
}

iplug::IParam& IModControl::TargetParam() const
{
  return *mManager->Plugin().GetParam(mTarget.GetParamIdx());
}

double IModControl::TargetNormalized() const
{
  // The target's normalized value is clamped to 0 to 1 before it is used as a position.
  return std::clamp(TargetParam().GetNormalized(), 0.0, 1.0);
}

void IModControl::UpdateParam(EModParamType setting, double value)
{
  CModManager& mods = *mManager->Plugin().modManager;
  // Every edit from this view's controls arrives here. The slot takes the value together with the
  // target's current normalized position. After that, only the controls showing this setting are
  // refreshed, and the plot is resampled.
  EditWithoutClick(mManager->Plugin(), [&] { mSlot.UpdateParam(setting, value, TargetNormalized()); });
  if (setting == kModParamEnabled || setting == kModParamSource)
    mods.usingFlagDirty = true;

  // SetDirty(false) repaints without firing the control's action, so a refresh never loops back
  // into UpdateParam.
  const auto refresh = [value](IControl* pControl) {
    pControl->SetValue(value);
    pControl->SetDirty(false);
  };
  switch (setting)
  {
  case kModParamScaleMode:
    refresh(mScaleToggle);
    break;
  case kModParamAmountL:
  case kModParamAmountR:
  case kModParamCurve:
  {
    IModParamFloatValueControl* pReadOut = ReadOut(setting);
    // GetInPlot returns a const pointer, so the const is cast away here to set the value.
    refresh(const_cast<IModParamValueInPlotControl*>(GetInPlot(setting)));
    refresh(pReadOut);
    // The read-out is shown on every edit and hidden again by the controls' mouse-up or entry
    // handlers.
    pReadOut->Hide(false);
    if (setting == kModParamCurve)
      refresh(mCurveKnob);
    else
      refresh(setting == kModParamAmountL ? mSliderL : mSliderR);
    break;
  }
  default:
    break;
  }
  ProcessPlotData();
  mPlot->SetDirty(false);
  SetDirty(false);
}

double IModControl::FromNormalized(double v, bool useMasterPitch) const
{
  const iplug::IParam& target = TargetParam();
  const iplug::IParam& p = useMasterPitch ? *mManager->Plugin().GetParam(kMasterPitch) : target;
  // e maps 0 to 1 onto -1 to 1. In absolute mode the offset is the span at |e| above the minimum:
  // on a linear 20 to 20000 range, v = 0.75 gives 10010 - 20 = 9990. In relative mode the current
  // position m moves |e| of the remaining way: with m = 0.4, v = 0.75 gives 0.4 + 0.5 × 0.6 = 0.7,
  // and the result is the value at 0.7 minus the current value. useMasterPitch measures the same
  // swing on kMasterPitch. Unknown modes return v unchanged.
  const double e = 2.0 * v - 1.0;
  switch (mSlot.scaleMode.load())
  {
  case kModScaleAbsolute:
  {
    const double r = p.FromNormalized(std::fabs(e)) - (useMasterPitch ? p.FromNormalized(0.0) : p.GetMin());
    return e < 0.0 ? -r : r;
  }
  case kModScaleRelative:
  {
    const double m = TargetNormalized();
    const double o = e < 0.0 ? m + e * m : m + e * (1.0 - m);
    return p.FromNormalized(o) - (useMasterPitch ? p.FromNormalized(m) : target.Value());
  }
  default:
    return v;
  }
}

double IModControl::ToNormalized(double offset) const
{
  const iplug::IParam& p = TargetParam();
  switch (mSlot.scaleMode.load())
  {
  case kModScaleAbsolute:
  {
    // This is the inverse of the absolute case. On a linear 0 to 100 range, offset -50 gives n =
    // 0.5 and then 0.25, while +50 gives 0.75.
    const double n = p.ToNormalized(std::fabs(offset) + p.GetMin());
    return offset >= 0.0 ? (n + 1.0) / 2.0 : (1.0 - n) / 2.0;
  }
  case kModScaleRelative:
  {
    const double o = p.ToNormalized(p.Value() + offset);
    const double m = p.ToNormalized(p.Value());
    // The offset is divided by the room left on its side of m. For example, with m = 0.4 and o =
    // 0.7 the result is (0.3 / 0.6 + 1) / 2 = 0.75. When m sits at an edge that room is 0, and d =
    // 1 avoids dividing by zero.
    double d = offset < 0.0 ? m : 1.0 - m;
    if (d == 0.0)
      d = 1.0;
    return std::clamp(((o - m) / d + 1.0) / 2.0, 0.0, 1.0);
  }
  default:
    return offset;
  }
}

IModParamFloatValueControl* IModControl::ReadOut(EModParamType setting) const
{
  // Returns null for settings that have no read-out. UpdateParam reaches this only for the amounts
  // and the curve.
  switch (setting)
  {
  case kModParamAmountL: return mReadOutL;
  case kModParamAmountR: return mReadOutR;
  case kModParamCurve: return mReadOutCurve;
  default: return nullptr;
  }
}

const IModParamFloatValueControl* IModControl::GetReadOut(EModParamType setting) const
{
  return ReadOut(setting);
}

const IModParamValueInPlotControl* IModControl::GetInPlot(EModParamType setting) const
{
  switch (setting)
  {
  case kModParamAmountL: return mInPlotL;
  case kModParamAmountR: return mInPlotR;
  case kModParamCurve: return mInPlotCurve;
  default: return nullptr;
  }
}

std::string IModControl::GetFloatStrValue(EModParamType setting) const
{
  const IModParamFloatValueControl* pReadOut = ReadOut(setting);
  // Settings without a read-out give an empty string.
  return pReadOut ? pReadOut->GetText() : std::string();
}

void IModControl::HideFloatValue(EModParamType setting, bool hide)
{
  // Hiding marks it dirty, so the area it leaves (partly outside the panel) repaints.
  if (IModParamFloatValueControl* pReadOut = ReadOut(setting))
    pReadOut->Hide(hide);
}

void IModControl::ProcessPlotData()
{
  const double rawRange = mSlot.rawRange.load();
  const double rawMin = mSlot.rawMin.load();
  const double exponent = mSlot.exponent.load();
  const EModCurveType type = mSlot.curveType.load();
  for (int j = 0; j < kPlotPoints; j++)
  {
    // Samples x = j / kPlotPoints, so x covers 0 up to just below 1. Each y is |rawRange| ×
    // Curve(x) + rawMin. When rawRange is negative, x is mirrored as 1 - x.
    double x = static_cast<double>(j) / kPlotPoints;
    if (rawRange < 0.0)
      x = 1.0 - x;
    mPlotData[j] = std::fabs(rawRange) * SMod::Curve(x, exponent, type) + rawMin;
  }
}

void IModControl::UpdateAmountLR(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  // Alt with the left button bends the curve. The right button, or the left button with Ctrl,
  // moves both amounts the same way. A plain left drag moves the two amounts in opposite
  // directions.
  if (dY == 0.f)
    return;
  if (mod.L && mod.A)
  {
    float curveDY = dY;
    const double range = mSlot.range.load();
    const float cx = mPlot->GetRECT().MW();
    // The sigmoid's lower half bends the other way: the drag follows the half under the mouse.
    if (mSlot.curveType.load() == kModCurveSigmoid && ((range > 0.0 && x > cx) || (range < 0.0 && x < cx)))
      curveDY = -dY;
    mInPlotCurve->OnMouseDrag(x, y, dX, curveDY, mod);
    return;
  }
  const double l = mSliderL->GetValue(), r = mSliderR->GetValue();
  if (mod.R || (mod.L && mod.C))
  {
    IMouseMod same = mod;
    // Ctrl is cleared so that the in-plot controls treat the drag as a plain one. Ctrl only chose
    // this mode.
    same.C = false;
    // A move in the same direction stops once either amount reaches the end it moves toward. For
    // example, an upward drag (dY < 0) stops when the left or right amount is at 1.
    if ((dY < 0.f && (l >= 1.0 || r >= 1.0)) || (dY > 0.f && (l <= 0.0 || r <= 0.0)))
      return;
    mInPlotL->OnMouseDrag(x, y, dX, dY, same);
    mInPlotR->OnMouseDrag(x, y, dX, dY, same);
    return;
  }
  // The opposite move stops at the first limit hit. Dragging up raises the right amount and lowers
  // the left one, so it stops when the right amount is at 1 or the left is at 0.
  if ((dY < 0.f && (l <= 0.0 || r >= 1.0)) || (dY > 0.f && (l >= 1.0 || r <= 0.0)))
    return;
  mInPlotL->OnMouseDrag(x, y, dX, -dY, mod);
  mInPlotR->OnMouseDrag(x, y, dX, dY, mod);
}

void IModControl::Draw(IGraphics& g)
{
  const EModSource source = mSlot.source.load();
  // The source name is refreshed on every frame, so a source change made elsewhere shows up
  // without a rebuild.
  mSourceText->SetStr(GetModSourceLabel(source));
  const IRECT& text = mSourceText->GetRECT();
  g.FillRect(kWhite, IRECT(text.L, text.B - 0.5f, text.R, text.B));

  CModManager& mods = *mManager->Plugin().modManager;
  const SModAssigned* pGroup = mods.GetModAssigned(mTarget.GetParamIdx());
  IColor color = CControlManager::GetModColor(source);
  // The glyph drops to a third of its alpha, for example 255 to 85, when the slot is off, the
  // group is missing or inactive, or the source is unused.
  if (!mSlot.enabled.load() || !pGroup || !pGroup->active.load() || !mods.GetModUsedFlag(source))
    color.A /= 3;
  mPower->SetGlyphColor(color);

  // For the note source a line under the plot shows both amounts measured on the master pitch,
  // with one decimal, in the form "(low ~ high)".
  if (source == kModSrcNote)
  {
    const std::string low = FormatFixed(FromNormalized(mSliderL->GetValue(), true), 1);
    const std::string high = FormatFixed(FromNormalized(mSliderR->GetValue(), true), 1);
    mNoteText->SetStr(("(" + low + " ~ " + high + ")").c_str());
  }
  else
    mNoteText->SetStr("");
}

void IModControl::OnMouseDown(float x, float y, const IMouseMod& /*mod*/)
{
  // Only a click on the source name opens the menu, and the current source is checked first.
  if (!mSourceText->GetRECT().Contains(x, y))
    return;
  const int source = mSlot.source.load();
  for (int i = 0; i < mSourceMenu.NItems(); i++)
    mSourceMenu.GetItem(i)->SetChecked(i == source);
  if (IGraphics* pGraphics = GetUI())
    pGraphics->CreatePopupMenu(*this, mSourceMenu, mSourceText->GetRECT());
}

void IModControl::OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int /*valIdx*/)
{
  if (!pSelectedMenu)
    return;
  const int chosen = pSelectedMenu->GetChosenItemIdx();
  if (!IsModSourceImplemented(static_cast<EModSource>(chosen)))
    return;
  // The source travels through UpdateParam's double as a fraction of kNumModSources. Unimplemented
  // sources never reach this point.
  UpdateParam(kModParamSource, chosen / static_cast<double>(kNumModSources));
  for (int i = 0; i < mSourceMenu.NItems(); i++)
    mSourceMenu.GetItem(i)->SetChecked(i == chosen);
}

} // namespace orvo_controls
