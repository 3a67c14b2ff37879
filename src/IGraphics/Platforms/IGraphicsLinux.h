#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IEditorDialog.h"
#include "IGraphicsCairo.h"
#include "IPlugUIThread.h"
#include "ITextEntryField.h"

typedef struct _cairo_surface cairo_surface_t;
typedef union _XEvent XEvent;

namespace iplug::igraphics {

class X11Connection;
class X11Dialogs;
class X11PopupMenu;

/** The X11 window host: the editor as a child window of the window the host hands to
 *  effEditOpen, drawn with cairo, on Xlib only (no toolkit in the host's process).
 *
 *  Threads. Everything here runs on the plug-in's user-interface thread (UIThread):
 *  the editor's own X connection (see X11Connection), its events, drawing, the redraw
 *  timer at the context's frame rate, and the 20 ms plug-in timer beside it, one at a
 *  time. OpenWindow, CloseWindow and the destructor hand themselves over to that
 *  thread synchronously when called from another; nothing on the user-interface thread
 *  ever waits for another thread, so a host thread blocked in effEditOpen cannot
 *  deadlock with us. Host callbacks that touch the host's windows are not made from
 *  here: the VST2 adapter queues them for the host's own thread.
 *
 *  Drawing. The controls draw into an image surface of the window's size in pixels
 *  (the same rasteriser as the headless host, so both show the same pixels); the dirty
 *  rectangles are then copied to the window. Exposed parts are copied again from that
 *  surface without redrawing. With nothing dirty a frame costs one look at the
 *  controls and no X traffic.
 *
 *  Input. Mouse buttons 1 and 3 are the left and right buttons (R set for the right
 *  one, and for the left one with Super held; Shift, Control and Alt give S, C and
 *  A), 4 and 5 the wheel. A second press of
 *  the left button within 400 ms and 4 pixels of the first is a double click. Keys go
 *  to an open text field, else to the controls; a key nobody handles is sent on to the
 *  parent window so the host's shortcuts keep working.
 *
 *  Message boxes and file dialogs go to zenity or kdialog, without blocking; without
 *  them the framework's in-editor dialog shows them (IEditorDialogs), with the
 *  keyboard taken for the editor while it is up. Links go to xdg-open, started
 *  detached.
 *
 *  Screen scale: the host's hint (effVendorSpecific 'PreS'), else GDK_SCALE, else
 *  Xft.dpi (96 per step), rounded to 1 or 2. The window is the editor's size times the
 *  draw scale times the screen scale, in pixels. */
class IGraphicsLinux : public IGraphicsCairo
{
public:
  IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphicsLinux() override;

  // --- The window ---
  /** pParent is the host's X window id. Null when there is no display, the parent does
   *  not exist or the window cannot be made. */
  void* OpenWindow(void* pParent) override;
  void CloseWindow() override;
  void* GetWindow() override;
  void PlatformResize(bool parentHasResized) override;
  /** The host's window is measured in pixels: the screen scale. */
  int GetPlatformWindowScale() const override { return GetScreenScale(); }
  const char* GetPlatformAPIStr() override { return "X11"; }

  // --- Window host operations ---
  ECursor SetMouseCursor(ECursor cursorType) override;
  void HideMouseCursor(bool hide, bool lock) override;
  void MoveMouseCursor(float x, float y) override;
  void ForceEndUserEdit() override;
  EMsgBoxResult ShowMessageBox(const char* title, const char* text, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion) override;
  void PromptForFile(std::string& fileName, std::string& path, EFileAction action, const char* extensions,
                     IFileDialogCompletionHandlerFunc completion) override;
  bool OpenURL(const char* url) override;

  /** The in-editor dialog shown (without zenity and kdialog), or null. */
  IEditorDialogControl* EditorDialog() const { return mEditorDialogs->Current(); }

  /** The screen scale for a display: the host's hint when it gave one (> 0), else
   *  GDK_SCALE, else Xft.dpi (from the resource text, may be null), rounded to 1 or 2. */
  static int ChooseScreenScale(float hostHint, const char* gdkScale, const char* resources);

protected:
  void CreatePlatformTextEntry(int paramIdx, const IText& text, const IRECT& bounds, int length,
                               const char* str) override;
  /** Shows the menu without blocking (isAsync): its result arrives later through
   *  SetControlValueAfterPopupMenu, while the editor keeps drawing. */
  IPopupMenu* CreatePlatformPopupMenu(IPopupMenu& menu, const IRECT& bounds, bool& isAsync) override;
  void ClosePlatformPopupMenu() override;

private:
  struct Cursors;

  void* DoOpenWindow(unsigned long parent);
  void DoCloseWindow();
  /** The connection broke: stop everything that would use it, keep the context. */
  void EndAfterConnectionLoss();

  /** Redraw timer: events, then the dirty controls, then what was exposed. */
  void OnFrame();
  /** Handles every event waiting on the connection. */
  void PumpEvents();
  void HandleEvent(XEvent& event);
  void OnButtonPress(XEvent& event);
  void OnButtonRelease(XEvent& event);
  void OnMotion(XEvent& event);
  void OnKey(XEvent& event, bool isUp);
  /** Sends an event the editor did not use on to the host's window. */
  void ForwardToParent(XEvent& event);

  /** The back buffer of the window's current size, handed to the backend when it has
   *  none (after opening, a resize or a rescale). */
  void EnsureBackBuffer();
  void DestroySurfaces();
  /** Copies rectangles (pixels) of the back buffer to the window. */
  void Present(const std::vector<IRECT>& pixelRects);
  int PixelWidth() const;
  int PixelHeight() const;
  /** Pixels of the window per unit. */
  float PixelScale() const { return GetBackingPixelScale(); }

  void ShowCursorShape(ECursor cursorType);

  /** The keyboard for an in-editor dialog while it is shown, given back after. */
  void TakeKeyboardForDialog(bool take);

  /** The open text field: drawn, its keys and its focus. */
  void DrawTextEntry();
  void OnTextEntryEvent(XEvent& event);
  /** Return, or the focus leaving: delivers the text. */
  void CommitTextEntry();
  /** Closes the field's window and gives the keyboard focus back. */
  void CloseTextEntryWindow();

  UIThread::Ref mUIThread;
  std::unique_ptr<X11Connection> mConnection;
  unsigned long mParent = 0;
  unsigned long mWindow = 0;
  UIThread::TimerId mFrameTimer = 0;
  int mFd = -1;
  cairo_surface_t* mBackBuffer = nullptr;
  // The back buffer goes to the window with XPutImage on the usual 24- and 32-bit
  // TrueColor visuals (the image's layout is the window's), else through a cairo
  // surface of the window.
  void* mGC = nullptr;
  bool mDirectPut = false;
  cairo_surface_t* mWindowSurface = nullptr;
  std::vector<IRECT> mExposed; // pixels
  std::unique_ptr<Cursors> mCursors;

  // Mouse state, in units unless noted.
  float mPrevX = 0.f;
  float mPrevY = 0.f;
  unsigned long mLastPressTime = 0;
  int mLastPressX = 0; // pixels
  int mLastPressY = 0;
  int mClickCount = 0;
  ECursor mShownCursor = ECursor::ARROW;
  ECursor mCursorBeforeLeave = ECursor::ARROW;
  bool mCursorHidden = false;
  bool mCursorLocked = false;
  int mLockRootX = 0; // root window pixels
  int mLockRootY = 0;
  float mLockX = 0.f;
  float mLockY = 0.f;

  std::unique_ptr<X11PopupMenu> mMenu;
  std::unique_ptr<X11Dialogs> mDialogs; // while the window is open
  std::unique_ptr<IEditorDialogs> mEditorDialogs;
  unsigned long mFocusBeforeDialog = 0;
  ITextEntryField mTextEntry;
  unsigned long mTextWindow = 0;
  cairo_surface_t* mTextSurface = nullptr;
  IText mTextStyle;
  unsigned long mFocusBefore = 0; // the window that had the keyboard focus before the field

  void* mVisual = nullptr; // the parent's Visual*, which our windows share
};

} // namespace iplug::igraphics
