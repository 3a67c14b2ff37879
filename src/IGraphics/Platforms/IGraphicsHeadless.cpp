/*
 * Hosts the Cairo editor without a window system. Opening the window sets up an ARGB32 image
 * surface at the editor's pixel size. Tick turns the controls' dirty rectangles into a repaint of
 * that surface, and CopyPixels, PixelAt and WritePNG read it back. Mouse, wheel and key methods
 * pass input to the same IGraphics handlers a real host calls, and each does nothing while the
 * window is closed. Menus, text fields, message boxes and file prompts are kept as state that the
 * caller answers through ChooseMenuItem, TypeText, CommitTextEntry and handlers. CloseWindow ends
 * any edit, menu and dialog before dropping the surface.
 */
#include "IGraphicsHeadless.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "IControl.h"
#include "IGraphicsEditorDelegate.h"

namespace iplug::igraphics {

namespace {

/** The largest surface side in pixels: a bigger window is refused rather than allocated. */
constexpr int kMaxSurfaceSide = 16384;

} // namespace

// The dialogs helper is built on this object, so it lives exactly as long as the host; unlike the
// X11 host it gets no keyboard callback.
IGraphicsHeadless::IGraphicsHeadless(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
: IGraphicsCairo(dlg, w, h, fps, scale)
, mEditorDialogs(std::make_unique<IEditorDialogs>(*this))
{
}

IGraphicsHeadless::~IGraphicsHeadless()
{
  // Ends an open text field, menu or dialog while the base class is still whole; with the window
  // already closed it does nothing.
  CloseWindow();
}

// =======================================================================================
// The window

void* IGraphicsHeadless::OpenWindow(void* /*pParent*/)
{
  // Reopening closes first, so a menu, text field or dialog from the previous opening is abandoned
  // and the surface is made anew.
  if (mWindowOpen)
    CloseWindow();
  mWindowOpen = true;
  GetDelegate().SetEditorDrivenByHost(true);
  // A new context takes the display's scale quietly: telling the delegate would
  // overwrite the editor size it keeps for this opening with the context's default.
  if (NControls() == 0)
    SetScreenScaleValue(std::clamp(mDisplayScale, 1, 4));
  else
    SetScreenScale(mDisplayScale);
  // EnsureSurface returns at once unless mWindowOpen is set, which is why the flag is raised above
  // before this call.
  EnsureSurface();
  OnWindowOpened();
  return this;
}

void IGraphicsHeadless::OpenDetached()
{
  if (mWindowOpen)
    CloseWindow();
  mWindowOpen = true;
  GetDelegate().SetEditorDrivenByHost(true);
  // Unlike OpenWindow, the scale is always set quietly, clamped to 1..4: a display scale of 6
  // becomes 4 and 0 becomes 1.
  SetScreenScaleValue(std::clamp(mDisplayScale, 1, 4));
  EnsureSurface();
  IGEditorDelegate& dlg = GetDelegate();
  dlg.LayoutUI(this);
  // Gives each control every one of its values from the delegate's parameters; a value whose index
  // is negative (no parameter) or at or past NParams keeps what it had.
  ForStandardControlsFunc([&dlg](IControl& control) {
    for (int v = 0; v < control.NVals(); v++)
    {
      const int paramIdx = control.GetParamIdx(v);
      if (paramIdx >= 0 && paramIdx < dlg.NParams())
        control.SetValueFromDelegate(dlg.GetParam(paramIdx)->GetNormalized(), v);
    }
  });
}

void IGraphicsHeadless::CloseWindow()
{
  if (!mWindowOpen)
    return;
  // Ends the text field without delivering its text and closes the menu with no choice, so no
  // control is left waiting for either.
  ForceEndUserEdit();
  DismissMenu();
  mEditorDialogs->Abandon();
  mWindowOpen = false;
  // Clearing the button means the first MouseMove after reopening counts as a hover, not a drag.
  mButtonDown = false;
  DestroySurface();
  GetDelegate().SetEditorDrivenByHost(false);
}

void IGraphicsHeadless::PlatformResize(bool /*parentHasResized*/)
{
  // The surface is made again at the next repaint, at the new size.
}

void IGraphicsHeadless::EnsureSurface()
{
  if (!mWindowOpen)
    return;
  // Pixel size is the unit size times the backing scale, rounded up: 301 x 200 units at 1.5 give
  // 452 x 300 pixels.
  const float scale = GetBackingPixelScale();
  const int w = static_cast<int>(std::ceil(static_cast<float>(Width()) * scale));
  const int h = static_cast<int>(std::ceil(static_cast<float>(Height()) * scale));
  // A zero, negative or oversized size leaves any existing surface as it is and makes no new one.
  if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide)
    return;
  // A size change drops the old surface, and with it the backend's context.
  if (mSurface && (cairo_image_surface_get_width(mSurface) != w || cairo_image_surface_get_height(mSurface) != h))
    DestroySurface();
  if (!mSurface)
  {
    mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo returns a surface object in an error state rather than null on failure, so it must
    // still be destroyed.
    if (cairo_surface_status(mSurface) != CAIRO_STATUS_SUCCESS)
    {
      cairo_surface_destroy(mSurface);
      mSurface = nullptr;
      return;
    }
    // The backend's old context is cleared after a new surface is made, so the check below hands
    // the new surface over.
    SetPlatformContext(nullptr);
  }
  // The context is handed over only when the backend has none; every control is then dirtied
  // because the new surface starts blank.
  if (!GetDrawContext())
  {
    SetPlatformContext(mSurface);
    SetAllControlsDirty();
  }
}

void IGraphicsHeadless::DestroySurface()
{
  // The backend lets go of the surface before it is destroyed, so no context is left pointing at
  // freed memory.
  SetPlatformContext(nullptr);
  if (mSurface)
    cairo_surface_destroy(mSurface);
  mSurface = nullptr;
}

int IGraphicsHeadless::SurfaceWidth() const
{
  return mSurface ? cairo_image_surface_get_width(mSurface) : 0;
}

int IGraphicsHeadless::SurfaceHeight() const
{
  return mSurface ? cairo_image_surface_get_height(mSurface) : 0;
}

bool IGraphicsHeadless::CopyPixels(uint8_t* dest, size_t capacity)
{
  if (!mSurface || !dest)
    return false;
  // Flushing makes cairo finish pending drawing before its memory is read.
  cairo_surface_flush(mSurface);
  const size_t width = static_cast<size_t>(cairo_image_surface_get_width(mSurface));
  const size_t height = static_cast<size_t>(cairo_image_surface_get_height(mSurface));
  // Rows in dest are packed at width x 4 bytes while the surface's stride may be wider, so the
  // copy goes row by row: 100 pixels wide gives 400-byte rows in dest whatever each source row
  // holds.
  const size_t rowBytes = width * 4;
  // The size check comes before any write, so a buffer that is too short receives nothing.
  if (rowBytes * height > capacity)
    return false;
  const unsigned char* src = cairo_image_surface_get_data(mSurface);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(mSurface));
  if (!src)
    return false;
  for (size_t y = 0; y < height; y++)
    std::memcpy(dest + y * rowBytes, src + y * stride, rowBytes);
  return true;
}

// =======================================================================================
// The redraw cycle

bool IGraphicsHeadless::Tick()
{
  // Cleared first, so every early return below leaves an empty repaint list.
  mLastRepainted.clear();
  if (!mWindowOpen)
    return false;
  // Whatever the delegate holds for the editor is delivered before dirtiness is checked, so it can
  // show in this same frame.
  GetDelegate().DeliverToEditor();
  EnsureSurface();
  IRECTList dirty;
  if (!IsDirty(dirty))
    return false;
  // Controls are marked clean before drawing, so anything they dirty while drawing waits for the
  // next Tick.
  SetAllControlsClean();

  // As a window system does: the rectangles go out in points, rounded outwards, and
  // come back in units for the repaint.
  const float drawScale = GetDrawScale();
  IRECTList repaint;
  for (const IRECT& r : dirty)
  {
    // At draw scale 2 a dirty rectangle 10.3..20.6 becomes 20.6..41.2 points, is aligned outwards
    // to 20..42, clipped to the window, and comes back as 10..21 units.
    const IRECT points = r.GetScaled(drawScale).GetPixelAligned().Intersect(
      IRECT(0.f, 0.f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight())));
    if (points.W() > 0.f && points.H() > 0.f)
      repaint.Add(points.GetScaled(1.f / drawScale));
  }
  // Without a draw context (the surface was refused or failed) nothing is drawn, though the
  // controls are already clean.
  if (repaint.Size() == 0 || !GetDrawContext())
    return false;
  Draw(repaint);
  if (mSurface)
    cairo_surface_flush(mSurface);
  mLastRepainted.assign(repaint.begin(), repaint.end());
  return true;
}

float IGraphicsHeadless::LastRepaintedArea() const
{
  float area = 0.f;
  for (const IRECT& r : mLastRepainted)
    area += r.Area();
  return area;
}

void IGraphicsHeadless::RedrawAll()
{
  SetAllControlsDirty();
  // Tick returns early while the window is closed, so RedrawAll repaints only between opening and
  // closing.
  Tick();
}

bool IGraphicsHeadless::WritePNG(const char* path)
{
  if (!mSurface || !path)
    return false;
  cairo_surface_flush(mSurface);
  return cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

// =======================================================================================
// Acting as a user

void IGraphicsHeadless::SetButton(float x, float y, bool down)
{
  mButtonDown = down;
  mMouseX = x;
  mMouseY = y;
}

void IGraphicsHeadless::MouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mWindowOpen)
    return;
  // A press elsewhere ends an open text field, as the focus leaving it does.
  if (HasTextEntry() && !mTextEntryBounds.Contains(x, y))
    CommitTextEntry();
  // The press position becomes the start point for MouseMove's deltas.
  SetButton(x, y, true);
  OnMouseDown(x, y, mod);
}

void IGraphicsHeadless::MouseUp(float x, float y, const IMouseMod& mod)
{
  if (!mWindowOpen)
    return;
  SetButton(x, y, false);
  OnMouseUp(x, y, mod);
}

void IGraphicsHeadless::MouseMove(float x, float y, const IMouseMod& mod)
{
  if (!mWindowOpen)
    return;
  // Deltas run from the last position set by any mouse method: a press at x 10 and then a move to
  // 14 gives dX 4.
  const float dX = x - mMouseX, dY = y - mMouseY;
  mMouseX = x;
  mMouseY = y;
  if (!mButtonDown)
  {
    // A hover carries only the modifier keys and no buttons, whatever mod held.
    OnMouseOver(x, y, IMouseMod(false, false, mod.S, mod.C, mod.A));
    return;
  }
  // Drags wait while a text field's result is awaited (left) or a field is open (right).
  if ((mod.L && IsWaitingForTextEntry()) || (mod.R && HasTextEntry()))
    return;
  OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphicsHeadless::MouseDoubleClick(float x, float y, const IMouseMod& mod)
{
  if (!mWindowOpen)
    return;
  // The button goes down again here; the caller's following MouseUp releases it, as DoubleClick
  // does.
  SetButton(x, y, true);
  OnMouseDblClick(x, y, mod);
}

void IGraphicsHeadless::Click(float x, float y, const IMouseMod& mod)
{
  MouseDown(x, y, mod);
  MouseUp(x, y, mod);
}

void IGraphicsHeadless::DoubleClick(float x, float y, const IMouseMod& mod)
{
  Click(x, y, mod);
  MouseDoubleClick(x, y, mod);
  MouseUp(x, y, mod);
}

void IGraphicsHeadless::Drag(float x1, float y1, float x2, float y2, int steps, const IMouseMod& mod)
{
  MouseDown(x1, y1, mod);
  // A zero or negative step count makes a single move, straight to the end.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; i++)
  {
    // t runs from 1/steps to 1, so the last move lands exactly on (x2, y2); 4 steps from x 0 to 8
    // move to 2, 4, 6, 8.
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    MouseMove(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t, mod);
  }
  MouseUp(x2, y2, mod);
}

void IGraphicsHeadless::MouseLeave()
{
  if (mWindowOpen)
    OnMouseOut();
}

void IGraphicsHeadless::Wheel(float x, float y, float delta, const IMouseMod& mod)
{
  if (!mWindowOpen)
    return;
  // A wheel turn closes an open field without delivering its text.
  if (HasTextEntry())
    ForceEndUserEdit();
  OnMouseWheel(x, y, mod, delta);
}

bool IGraphicsHeadless::KeyDown(const IKeyPress& key)
{
  if (!mWindowOpen)
    return false;
  if (HasTextEntry())
  {
    // An open field takes every key and reports it handled, whatever the field did with it.
    switch (mTextEntry.HandleKey(key))
    {
      case ITextEntryField::EResult::Committed: CommitTextEntry(); break;
      case ITextEntryField::EResult::Cancelled: CancelTextEntry(); break;
      case ITextEntryField::EResult::Edited: break;
    }
    return true;
  }
  // A dialog has every key, wherever the pointer is.
  if (IEditorDialogControl* pDialog = EditorDialog())
    return pDialog->OnKeyDown(mMouseX, mMouseY, key);
  // Keys go to the controls at the last pointer position, which every mouse method and
  // MoveMouseCursor update.
  return OnKeyDown(mMouseX, mMouseY, key);
}

bool IGraphicsHeadless::KeyUp(const IKeyPress& key)
{
  if (!mWindowOpen)
    return false;
  // Releases are swallowed while a field or dialog has the keyboard, as are their presses above.
  if (HasTextEntry() || EditorDialog())
    return true;
  return OnKeyUp(mMouseX, mMouseY, key);
}

// =======================================================================================
// Menus

IPopupMenu* IGraphicsHeadless::CreatePlatformPopupMenu(IPopupMenu& menu, const IRECT& bounds, bool& isAsync)
{
  // A menu asked for while the window is closed is never recorded.
  if (!mWindowOpen)
    return nullptr;
  mMenu = &menu;
  mMenuBounds = bounds;
  // The menu is reported as asynchronous and null is returned: it stays open until ChooseMenuItem,
  // ChooseMenuItemAt or DismissMenu answers it.
  isAsync = true;
  return nullptr;
}

std::vector<std::string> IGraphicsHeadless::MenuLabels() const
{
  std::vector<std::string> labels;
  if (mMenu)
    for (int i = 0; i < mMenu->NItems(); i++)
      labels.push_back(MenuItemLabel(*mMenu, i));
  return labels;
}

bool IGraphicsHeadless::DeliverMenuChoice(IPopupMenu* pMenu, int itemIdx)
{
  // An item for which igraphics::ChooseMenuItem gives null keeps the menu open and returns false.
  IPopupMenu* pChosen = pMenu ? igraphics::ChooseMenuItem(*pMenu, itemIdx) : nullptr;
  if (!pChosen)
    return false;
  // The menu is cleared before the control is told, so a new menu opened from that control's
  // handler is not lost.
  mMenu = nullptr;
  SetControlValueAfterPopupMenu(pChosen);
  return true;
}

bool IGraphicsHeadless::ChooseMenuItem(const std::vector<std::string>& path)
{
  IPopupMenu* pMenu = mMenu;
  // An empty path, or a name missing at any level, chooses nothing; each level before the last
  // must name an item that leads to a submenu.
  for (size_t level = 0; pMenu && level < path.size(); level++)
  {
    const int idx = pMenu->GetIndexOfItem(path[level].c_str());
    if (idx < 0)
      return false;
    if (level + 1 == path.size())
      return DeliverMenuChoice(pMenu, idx);
    // An item without a submenu at an inner level gives a null menu, which ends the loop with
    // false.
    pMenu = pMenu->GetItem(idx)->GetSubmenu();
  }
  return false;
}

bool IGraphicsHeadless::ChooseMenuItemAt(const std::vector<int>& path)
{
  IPopupMenu* pMenu = mMenu;
  for (size_t level = 0; pMenu && level < path.size(); level++)
  {
    // The last index goes to DeliverMenuChoice as given; the helper there decides whether it names
    // a choosable item.
    if (level + 1 == path.size())
      return DeliverMenuChoice(pMenu, path[level]);
    const IPopupMenu::Item* pItem = pMenu->GetItem(path[level]);
    // An index with no item, or an item without a submenu, stops the walk with false.
    pMenu = pItem ? pItem->GetSubmenu() : nullptr;
  }
  return false;
}

void IGraphicsHeadless::DismissMenu()
{
  if (!mMenu)
    return;
  mMenu = nullptr;
  // Null tells the control the menu closed without a choice.
  SetControlValueAfterPopupMenu(nullptr);
}

// =======================================================================================
// Text fields

void IGraphicsHeadless::CreatePlatformTextEntry(int paramIdx, const IText& /*text*/, const IRECT& bounds, int length,
                                                const char* str)
{
  // A request while the window is closed, or while a field is already open, is refused by clearing
  // the control's pending edit.
  if (!mWindowOpen || mTextEntry.IsOpen())
  {
    ClearInTextEntryControl();
    return;
  }
  // Only a valid parameter index gives the field a parameter and its type; otherwise the field has
  // no parameter.
  const IParam* pParam = paramIdx >= 0 && paramIdx < GetDelegate().NParams() ? GetDelegate().GetParam(paramIdx) : nullptr;
  mTextEntry.Open(pParam != nullptr, pParam ? pParam->Type() : IParam::kTypeNone, length, str);
  mTextEntryBounds = bounds;
}

int IGraphicsHeadless::TypeText(const char* utf8)
{
  if (mTextEntry.IsOpen())
    return mTextEntry.Insert(utf8);
  return EditorDialog() ? EditorDialog()->TypeText(utf8) : 0;
}

void IGraphicsHeadless::CommitTextEntry()
{
  if (!mTextEntry.IsOpen())
    return;
  // The text is copied out before the field closes, so the control gets the last text typed.
  const std::string text = mTextEntry.GetText();
  mTextEntry.Close();
  SetControlValueAfterTextEdit(text.c_str());
  // Everything is dirtied so the next Tick repaints the edited control with its new value.
  SetAllControlsDirty();
}

void IGraphicsHeadless::CancelTextEntry()
{
  // Escape and a forced end take one path: the field closes, the control's edit is cleared, and
  // nothing is delivered.
  ForceEndUserEdit();
}

void IGraphicsHeadless::ForceEndUserEdit()
{
  if (!mTextEntry.IsOpen())
    return;
  mTextEntry.Close();
  ClearInTextEntryControl();
  SetAllControlsDirty();
}

// =======================================================================================
// Dialogs, cursor, links

EMsgBoxResult IGraphicsHeadless::ShowMessageBox(const char* title, const char* text, EMsgBoxType type,
                                                IMsgBoxCompletionHandlerFunc completion)
{
  // Any mouse capture is released first, so a control in mid-drag stops receiving moves once the
  // box is up.
  ReleaseMouseCapture();
  // Every box is recorded, with null texts stored as empty strings, whichever way it is then
  // answered.
  mMessageBoxes.push_back(MessageBoxRecord{title ? title : "", text ? text : "", type});
  EMsgBoxResult result = EMsgBoxResult::Cancel;
  // The automatic answer depends on the type: OK and OKCancel give OK, YesNo and YesNoCancel give
  // Yes, RetryCancel gives Retry, and any other type keeps Cancel.
  switch (type)
  {
    case EMsgBoxType::OK:
    case EMsgBoxType::OKCancel: result = EMsgBoxResult::OK; break;
    case EMsgBoxType::YesNo:
    case EMsgBoxType::YesNoCancel: result = EMsgBoxResult::Yes; break;
    case EMsgBoxType::RetryCancel: result = EMsgBoxResult::Retry; break;
    default: break;
  }
  // A handler overrides both the automatic answer and the in-editor dialog, and the completion
  // gets its result.
  if (mMessageBoxHandler)
  {
    result = mMessageBoxHandler(mMessageBoxes.back().title, mMessageBoxes.back().text, type);
  }
  else if (mUseEditorDialogs && mWindowOpen)
  {
    // The in-editor dialog answers later through completion, so Pending is returned now.
    mEditorDialogs->Show(
      IEditorDialogRequest::MessageBox(mMessageBoxes.back().title, mMessageBoxes.back().text, type, completion));
    return EMsgBoxResult::Pending;
  }
  if (completion)
    completion(result);
  return result;
}

void IGraphicsHeadless::PromptForFile(std::string& fileName, std::string& path, EFileAction action,
                                      const char* extensions, IFileDialogCompletionHandlerFunc completion)
{
  // The caller's fileName is cleared, so it stays empty unless a handler chooses a name.
  std::string proposed = fileName;
  fileName.clear();
  // A handler takes precedence over the in-editor dialog; a closed window gets neither and
  // completes with an empty name.
  if (mWindowOpen && !mFilePromptHandler && mUseEditorDialogs)
  {
    mEditorDialogs->Show(IEditorDialogRequest::FilePrompt(action, proposed, path, completion));
    return;
  }
  if (mWindowOpen && mFilePromptHandler)
  {
    std::string folder = path;
    // A handler that returns true but leaves the name empty counts as no choice.
    if (mFilePromptHandler(action, proposed, folder, extensions ? extensions : "") && !proposed.empty())
    {
      fileName = proposed;
      path = folder;
      // The folder gets a trailing slash: a handler answering /tmp gives the path /tmp/.
      if (!path.empty() && path.back() != '/')
        path += '/';
    }
  }
  if (completion)
    completion(fileName, path);
}

bool IGraphicsHeadless::OpenURL(const char* url)
{
  if (!url || !*url)
    return false;
  // Nothing is opened: the URL is only recorded for OpenedURLs.
  mOpenedURLs.emplace_back(url);
  return true;
}

ECursor IGraphicsHeadless::SetMouseCursor(ECursor cursorType)
{
  mShownCursor = cursorType;
  return IGraphicsCairo::SetMouseCursor(cursorType);
}

void IGraphicsHeadless::HideMouseCursor(bool hide, bool lock)
{
  // A repeated call with the same hide leaves the lock as it was; the lock holds only while the
  // cursor is hidden.
  if (mCursorHidden == hide)
    return;
  mCursorHidden = hide;
  mCursorLocked = hide && lock;
}

void IGraphicsHeadless::MoveMouseCursor(float x, float y)
{
  // Only the stored position moves; key events then go to the controls under the new point.
  mMouseX = x;
  mMouseY = y;
}

} // namespace iplug::igraphics
