/*
 * Hosts the Cairo editor as an X11 child window inside a host's window, with every X call made on
 * mUIThread. Opening connects to the display and creates the child on the parent's visual. It then
 * chooses how to present: XPutImage straight from the ARGB32 back buffer when the visual's pixel
 * layout matches, otherwise a cairo Xlib surface of the window. A watched connection descriptor
 * and a frame timer both run PumpEvents, which sends each event to an open popup menu, the
 * text-field window or the editor. OnFrame repaints dirty controls into the back buffer and
 * presents them together with exposed areas. Once the connection reports an I/O error, libX11 is
 * not called for it again and resources are dropped without being freed on the server.
 */
#include "IGraphicsLinux.h"

#include "IControl.h"
#include "IGraphicsEditorDelegate.h"
#include "X11Connection.h"
#include "X11Dialogs.h"
#include "X11ImagePainter.h"
#include "X11Keys.h"
#include "X11PopupMenu.h"
// X11's headers after the framework's: they define None, which the framework uses as a name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace iplug::igraphics {

namespace {

/** The largest window side in pixels: a bigger one is refused rather than allocated. */
constexpr int kMaxSurfaceSide = 16384;
// A left press repeats the previous one when it comes within 400 ms of server time and within 4
// pixels of it on each axis; every second press in such a run is a double click.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;
// Every event the editor's window takes: pointer, crossing, keys, exposure, structure and focus.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            StructureNotifyMask | FocusChangeMask;

/** Linux has no Command key: a left click with Super held sets L and R both, as a
 *  Command-click does on the original platform (controls reset their value on it). */
IMouseMod ModifiersOf(unsigned int state, bool left, bool right)
{
  // Super counts only with the left button; a right press already sets R.
  const bool super = left && (state & Mod4Mask) != 0;
  return IMouseMod(left, right || super, (state & ShiftMask) != 0, (state & ControlMask) != 0,
                   (state & Mod1Mask) != 0);
}

Display* DisplayOf(const std::unique_ptr<X11Connection>& connection)
{
  // A missing connection gives a null display, which every caller checks before making X calls.
  return connection ? connection->Get() : nullptr;
}

} // namespace

/** The cursor shapes, made on first use, and the invisible cursor. */
struct IGraphicsLinux::Cursors
{
  // Zero marks a cursor not yet made; Free sets each entry back to zero.
  std::array<Cursor, 13> shapes{};
  Cursor invisible = 0;

  Cursor Shape(Display* display, ECursor type)
  {
    static constexpr unsigned int kFontShapes[] = {
      XC_left_ptr,     XC_xterm, XC_watch, XC_crosshair, XC_sb_up_arrow, XC_bottom_right_corner,
      XC_bottom_left_corner, XC_sb_h_double_arrow, XC_sb_v_double_arrow, XC_fleur, XC_X_cursor,
      XC_hand2,        XC_watch};
    // The ECursor value indexes the shape table; a value past the array shows the first shape.
    size_t idx = static_cast<size_t>(type);
    if (idx >= shapes.size())
      idx = 0;
    if (!shapes[idx])
      shapes[idx] = XCreateFontCursor(display, kFontShapes[idx]);
    return shapes[idx];
  }

  Cursor Invisible(Display* display, Window window)
  {
    if (!invisible)
    {
      static const char kEmpty[1] = {0};
      // A 1x1 bitmap of zero bits serves as both source and mask, so the cursor has no visible
      // pixels.
      Pixmap blank = XCreateBitmapFromData(display, window, kEmpty, 1, 1);
      XColor black{};
      invisible = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
      // The pixmap can be freed once the cursor exists; the server keeps what the cursor needs.
      XFreePixmap(display, blank);
    }
    return invisible;
  }

  void Free(Display* display)
  {
    for (Cursor& c : shapes)
      if (c)
        XFreeCursor(display, std::exchange(c, 0));
    if (invisible)
      XFreeCursor(display, std::exchange(invisible, 0));
  }
};

IGraphicsLinux::IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
: IGraphicsCairo(dlg, w, h, fps, scale)
, mCursors(std::make_unique<Cursors>())
, mEditorDialogs(std::make_unique<IEditorDialogs>(*this, [this](bool shown) { TakeKeyboardForDialog(shown); }))
{
}

IGraphicsLinux::~IGraphicsLinux()
{
  // Closing from the destructor runs on the UI thread like any other close, before the base class
  // is torn down.
  CloseWindow();
}

int IGraphicsLinux::ChooseScreenScale(float hostHint, const char* gdkScale, const char* resources)
{
  // Each source is rounded to the nearest whole scale and kept within 1..2: 1.5 gives 2, 3 gives
  // 2, and 0.4 rounds to 0 and becomes 1.
  auto toScale = [](double factor) { return std::clamp(static_cast<int>(std::lround(factor)), 1, 2); };
  // Order of preference: a finite positive host hint, then a positive GDK_SCALE that parses, then
  // Xft.dpi from the resource string, then 1.
  if (std::isfinite(hostHint) && hostHint > 0.f)
    return toScale(hostHint);
  if (gdkScale && *gdkScale)
  {
    char* end = nullptr;
    const double value = std::strtod(gdkScale, &end);
    // A GDK_SCALE that does not parse or is not positive falls through to the resources.
    if (end != gdkScale && std::isfinite(value) && value > 0.0)
      return toScale(value);
  }
  if (resources)
  {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources))
    {
      char* type = nullptr;
      XrmValue value{};
      int scale = 1;
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
      {
        const double dpi = std::strtod(value.addr, nullptr);
        if (std::isfinite(dpi) && dpi > 0.0)
          scale = toScale(dpi / 96.0);
      }
      XrmDestroyDatabase(db);
      // A resource string that parses returns here even without a usable Xft.dpi, and then gives
      // 1.
      return scale;
    }
  }
  return 1;
}

// =======================================================================================
// The window

void* IGraphicsLinux::OpenWindow(void* pParent)
{
  void* view = nullptr;
  // The parent arrives as a pointer-sized value holding the X window id.
  const auto parent = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pParent));
  // Opening runs synchronously on the UI thread, so all X calls stay on that thread while the
  // caller waits for the view.
  mUIThread->RunSync([&] { view = DoOpenWindow(parent); });
  return view;
}

void IGraphicsLinux::CloseWindow()
{
  mUIThread->RunSync([this] { DoCloseWindow(); });
}

void* IGraphicsLinux::GetWindow()
{
  // The window id is returned as a pointer-sized value, or null while no window exists.
  return mWindow ? reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow)) : nullptr;
}

void* IGraphicsLinux::DoOpenWindow(unsigned long parent)
{
  // Any previous window is closed first, so reopening never leaves an old connection behind.
  DoCloseWindow();
  if (!parent)
    return nullptr;
  // Each opening gets its own connection, which DoCloseWindow drops again.
  mConnection = X11Connection::Open();
  Display* display = DisplayOf(mConnection);
  if (!display)
    return nullptr;

  // The parent must exist: its attributes come back, or an error does.
  XWindowAttributes parentAttributes{};
  const Status gotParent = XGetWindowAttributes(display, parent, &parentAttributes);
  if (!gotParent || mConnection->SyncFailed())
  {
    mConnection.reset();
    return nullptr;
  }
  mParent = parent;

  const int screenScale = ChooseScreenScale(GetDelegate().GetScreenScaleHint(), std::getenv("GDK_SCALE"),
                                            XResourceManagerString(display));
  // A new context takes the display's scale quietly: telling the delegate now would
  // overwrite the editor size it keeps for this opening with the context's default.
  // The host hears of the window's size once the layout has restored it (below).
  const bool fresh = NControls() == 0;
  if (fresh)
    SetScreenScaleValue(screenScale);
  else
    SetScreenScale(screenScale);

  XSetWindowAttributes attributes{};
  attributes.event_mask = kEventMask;
  attributes.background_pixmap = None; // no clearing to black before we draw
  attributes.border_pixel = 0;
  // Depth, visual and colormap all come from the parent, so the three match one another.
  attributes.colormap = parentAttributes.colormap;
  // The window size is the editor's pixel size clamped to 1..16384, so an empty or huge editor
  // still gets a valid window.
  const int w = std::clamp(PixelWidth(), 1, kMaxSurfaceSide);
  const int h = std::clamp(PixelHeight(), 1, kMaxSurfaceSide);
  mWindow = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                          parentAttributes.depth, InputOutput, parentAttributes.visual,
                          CWEventMask | CWBackPixmap | CWBorderPixel | CWColormap, &attributes);

  // XEmbed: version 0, mapped.
  const Atom xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
  const long info[2] = {0, 1};
  XChangeProperty(display, mWindow, xembedInfo, xembedInfo, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
  // One round trip checks both the window and the property; any error takes everything down again.
  if (mConnection->SyncFailed())
  {
    DoCloseWindow();
    return nullptr;
  }

  mVisual = parentAttributes.visual;
  const Visual* visual = parentAttributes.visual;
  // Direct put needs a 24- or 32-bit visual with red, green and blue at the same bit places as
  // cairo's ARGB32 on a server taking the least significant byte first, so the back buffer's bytes
  // can be sent unchanged.
  mDirectPut = (parentAttributes.depth == 24 || parentAttributes.depth == 32) && visual->red_mask == 0xFF0000 &&
               visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF && ImageByteOrder(display) == LSBFirst;
  // The GC serves XPutImage; otherwise cairo copies to the window through an Xlib surface.
  if (mDirectPut)
    mGC = XCreateGC(display, mWindow, 0, nullptr);
  else
    mWindowSurface = cairo_xlib_surface_create(display, mWindow, parentAttributes.visual, w, h);

  mDialogs = std::make_unique<X11Dialogs>(*mUIThread);
  mFd = ConnectionNumber(display);
  // Events are read whenever the connection's socket is readable, as well as at each frame.
  mUIThread->WatchFd(mFd, [this] { PumpEvents(); });
  mFrameTimer = UIThread::NewTimerId();
  // The frame interval is 1000 / FPS ms and at least 1: 60 fps gives 16 ms, and an FPS of 0 counts
  // as 1, giving 1000 ms.
  mUIThread->AddTimer(mFrameTimer, static_cast<uint32_t>(std::max(1000 / std::max(FPS(), 1), 1)),
                      [this] { OnFrame(); });

  OnWindowOpened();
  // A fresh context at a scale above 1 is resized only after OnWindowOpened has laid out and
  // restored the editor's size, so the host and the window learn the scaled size.
  if (fresh && screenScale != 1)
  {
    GetDelegate().EditorResize();
    PlatformResize(false);
  }
  // The back buffer and context exist and everything is dirty before mapping, so the frame below
  // paints the whole window.
  EnsureBackBuffer();
  SetAllControlsDirty();
  XMapWindow(display, mWindow);
  XFlush(display);
  // One frame right away draws the first picture without waiting for the timer.
  OnFrame();
  return GetWindow();
}

void IGraphicsLinux::DoCloseWindow()
{
  // With no connection nothing is open, which also makes a repeated close harmless.
  if (!mConnection)
    return;
  // The text field, external dialogs, in-editor dialog and menu end while the connection still
  // stands; then the timer and descriptor watch stop, then the X resources go.
  ForceEndUserEdit();
  mDialogs.reset();
  mEditorDialogs->Abandon();
  // A menu on a dead connection is released without being destroyed, because its destructor would
  // call libX11.
  if (mMenu && mConnection->IsDead())
    [[maybe_unused]] X11PopupMenu* abandoned = mMenu.release();
  if (mMenu)
  {
    mMenu.reset();
    SetControlValueAfterPopupMenu(nullptr);
  }
  if (mFrameTimer)
    mUIThread->RemoveTimer(std::exchange(mFrameTimer, 0));
  if (mFd >= 0)
    mUIThread->UnwatchFd(std::exchange(mFd, -1));
  Display* display = mConnection->Get();
  const bool alive = !mConnection->IsDead();
  // A hidden cursor is shown again, and a locked pointer put back, while the server can still take
  // the request.
  if (alive && mCursorHidden)
    HideMouseCursor(false, false);
  mCursorHidden = mCursorLocked = false;
  DestroySurfaces();
  if (alive)
  {
    mCursors->Free(display);
    if (mWindow)
      XDestroyWindow(display, mWindow);
    XSync(display, False);
  }
  *mCursors = Cursors{};
  mWindow = 0;
  mParent = 0;
  mExposed.clear();
  mConnection.reset();
}

// Runs from PumpEvents once the connection has died: it stops the timer and descriptor watch and
// drops resources without calling libX11, but keeps mConnection and mWindow, so DoCloseWindow
// later finishes the close.
void IGraphicsLinux::EndAfterConnectionLoss()
{
  if (mFrameTimer)
    mUIThread->RemoveTimer(std::exchange(mFrameTimer, 0));
  if (mFd >= 0)
    mUIThread->UnwatchFd(std::exchange(mFd, -1));
  if (mTextEntry.IsOpen())
  {
    CloseTextEntryWindow();
    // The control's edit is cleared so it does not wait for text that will never come.
    ClearInTextEntryControl();
  }
  if (mMenu)
  {
    // Its windows went with the server; its destructor would call into libX11.
    [[maybe_unused]] X11PopupMenu* abandoned = mMenu.release();
    SetControlValueAfterPopupMenu(nullptr);
  }
  mDialogs.reset();
  mEditorDialogs->Abandon();
  DestroySurfaces();
}

void IGraphicsLinux::PlatformResize(bool /*parentHasResized*/)
{
  Display* display = DisplayOf(mConnection);
  if (!display || !mWindow || mConnection->IsDead())
    return;
  // The same clamp as at opening: the window is never resized to zero or past 16384 pixels.
  const int w = std::clamp(PixelWidth(), 1, kMaxSurfaceSide);
  const int h = std::clamp(PixelHeight(), 1, kMaxSurfaceSide);
  XResizeWindow(display, mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (mWindowSurface)
    cairo_xlib_surface_set_size(mWindowSurface, w, h);
  // The back buffer is made again at the next frame, at the new size.
}

int IGraphicsLinux::PixelWidth() const
{
  // The unit width times the backing scale, rounded up: 250 units give 500 pixels at 2 and 375 at
  // 1.5.
  return static_cast<int>(std::ceil(static_cast<float>(Width()) * GetBackingPixelScale()));
}

int IGraphicsLinux::PixelHeight() const
{
  return static_cast<int>(std::ceil(static_cast<float>(Height()) * GetBackingPixelScale()));
}

// =======================================================================================
// Drawing

void IGraphicsLinux::EnsureBackBuffer()
{
  if (!mWindow)
    return;
  const int w = PixelWidth(), h = PixelHeight();
  if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide)
    return;
  // A back buffer of the wrong size is taken from the backend first and then destroyed.
  if (mBackBuffer &&
      (cairo_image_surface_get_width(mBackBuffer) != w || cairo_image_surface_get_height(mBackBuffer) != h))
  {
    SetPlatformContext(nullptr);
    cairo_surface_destroy(std::exchange(mBackBuffer, nullptr));
  }
  if (!mBackBuffer)
  {
    mBackBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(mBackBuffer) != CAIRO_STATUS_SUCCESS)
    {
      cairo_surface_destroy(std::exchange(mBackBuffer, nullptr));
      return;
    }
    // The backend's old context is cleared after a new buffer is made, so the check below hands
    // the new buffer over.
    SetPlatformContext(nullptr);
  }
  if (!GetDrawContext())
  {
    SetPlatformContext(mBackBuffer);
    // A new buffer starts blank, so every control is dirtied to fill it.
    SetAllControlsDirty();
  }
}

void IGraphicsLinux::DestroySurfaces()
{
  SetPlatformContext(nullptr);
  if (mBackBuffer)
    cairo_surface_destroy(std::exchange(mBackBuffer, nullptr));
  // Surfaces and the GC of a broken connection are left as they are: freeing them
  // would call into libX11 for it, which must not happen again after its I/O error.
  const bool alive = mConnection && !mConnection->IsDead();
  if (mWindowSurface && alive)
    cairo_surface_destroy(mWindowSurface);
  mWindowSurface = nullptr;
  if (mGC && alive)
    XFreeGC(mConnection->Get(), static_cast<GC>(mGC));
  mGC = nullptr;
}

void IGraphicsLinux::OnFrame()
{
  // Events are pumped first; if the connection was lost while pumping, the frame ends here.
  PumpEvents();
  if (!mWindow || !mConnection || mConnection->IsDead())
    return;
  EnsureBackBuffer();
  // Without a back buffer (refused or failed) nothing is drawn or presented, and exposed areas
  // stay queued.
  if (!mBackBuffer || !GetDrawContext())
    return;

  IRECTList dirty;
  std::vector<IRECT> pixels;
  if (IsDirty(dirty))
  {
    // Controls are marked clean before drawing, so anything dirtied during Draw waits for the next
    // frame.
    SetAllControlsClean();
    // In points, rounded outwards and clipped to the window, then back in units.
    const float drawScale = GetDrawScale();
    const IRECT window(0.f, 0.f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()));
    IRECTList repaint;
    for (const IRECT& r : dirty)
    {
      // At draw scale 2 a dirty rectangle 10.3..20.6 becomes 20.6..41.2 points, is aligned
      // outwards to 20..42, clipped to the window, and returns as 10..21 units.
      const IRECT points = r.GetScaled(drawScale).GetPixelAligned().Intersect(window);
      if (points.W() > 0.f && points.H() > 0.f)
        repaint.Add(points.GetScaled(1.f / drawScale));
    }
    if (repaint.Size() > 0)
    {
      Draw(repaint);
      cairo_surface_flush(mBackBuffer);
      for (const IRECT& r : repaint)
        pixels.push_back(r.GetScaled(PixelScale()).GetPixelAligned());
    }
  }
  // Exposed areas are already in pixels and go out with the repaint even when no control was
  // dirty.
  pixels.insert(pixels.end(), mExposed.begin(), mExposed.end());
  mExposed.clear();
  Present(pixels);
}

void IGraphicsLinux::Present(const std::vector<IRECT>& pixelRects)
{
  if (pixelRects.empty() || !mBackBuffer || !mConnection || mConnection->IsDead())
    return;
  Display* display = mConnection->Get();
  if (mDirectPut)
  {
    const int w = cairo_image_surface_get_width(mBackBuffer), h = cairo_image_surface_get_height(mBackBuffer);
    // The image borrows the back buffer's memory as 32-bit pixels with cairo's stride, so building
    // it copies no pixels.
    XImage* image = XCreateImage(display, static_cast<Visual*>(mVisual), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(mBackBuffer)),
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32,
                                 cairo_image_surface_get_stride(mBackBuffer));
    if (!image)
      return;
    for (const IRECT& r : pixelRects)
    {
      // Each rectangle is clamped into the buffer: -3..50 on a 40-pixel-wide buffer is sent as
      // 0..40, and an empty result is skipped.
      const int x = std::clamp(static_cast<int>(r.L), 0, w), y = std::clamp(static_cast<int>(r.T), 0, h);
      const int right = std::clamp(static_cast<int>(r.R), x, w), bottom = std::clamp(static_cast<int>(r.B), y, h);
      // The connection can die between puts, so it is checked before each one.
      if (right > x && bottom > y && !mConnection->IsDead())
        XPutImage(display, mWindow, static_cast<GC>(mGC), image, x, y, x, y, static_cast<unsigned>(right - x),
                  static_cast<unsigned>(bottom - y));
    }
    image->data = nullptr; // the back buffer's pixels stay the back buffer's
    XDestroyImage(image);
  }
  else if (mWindowSurface)
  {
    cairo_t* cr = cairo_create(mWindowSurface);
    // SOURCE replaces the window's pixels with the buffer's, alpha included, instead of blending
    // over what is shown.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, mBackBuffer, 0.0, 0.0);
    for (const IRECT& r : pixelRects)
      cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    // All the rectangles are filled as one path, in a single copy.
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mWindowSurface);
  }
  // After an I/O error libX11 must not be called again for this connection.
  if (!mConnection->IsDead())
    XFlush(display);
}

// =======================================================================================
// Events

void IGraphicsLinux::PumpEvents()
{
  if (!mConnection)
    return;
  Display* display = mConnection->Get();
  // Every queued event is handled before returning, stopping at once if the connection dies.
  while (!mConnection->IsDead() && XPending(display) > 0)
  {
    XEvent event;
    XNextEvent(display, &event);
    HandleEvent(event);
    // A handler may close the window and reset the connection, so the loop must not touch the
    // connection after that.
    if (!mConnection)
      return;
  }
  // After a loss, only a pump that still has the descriptor watched ends things;
  // EndAfterConnectionLoss sets mFd to -1, so this runs once.
  if (mConnection->IsDead() && mFd >= 0)
    EndAfterConnectionLoss();
}

void IGraphicsLinux::HandleEvent(XEvent& event)
{
  // While a menu is open it has the pointer and the keyboard.
  if (mMenu)
  {
    // NotMine lets the event go on to the editor; any other outcome means the menu has used it.
    const X11PopupMenu::EOutcome outcome = mMenu->HandleEvent(event);
    if (outcome == X11PopupMenu::EOutcome::Done)
    {
      IPopupMenu* pChosen = mMenu->Chosen();
      // The menu is destroyed before the control is told, so a menu opened from the control's
      // handler is kept.
      mMenu.reset();
      SetControlValueAfterPopupMenu(pChosen);
    }
    if (outcome != X11PopupMenu::EOutcome::NotMine)
      return;
  }
  if (mTextWindow && event.xany.window == mTextWindow)
  {
    OnTextEntryEvent(event);
    return;
  }
  // Events for any other window end here.
  if (event.xany.window != mWindow)
    return;
  switch (event.type)
  {
    case Expose:
      // Exposed areas are only queued; the next frame copies them from the back buffer.
      mExposed.push_back(IRECT(static_cast<float>(event.xexpose.x), static_cast<float>(event.xexpose.y),
                               static_cast<float>(event.xexpose.x + event.xexpose.width),
                               static_cast<float>(event.xexpose.y + event.xexpose.height)));
      break;
    case ButtonPress: OnButtonPress(event); break;
    case ButtonRelease: OnButtonRelease(event); break;
    case MotionNotify: OnMotion(event); break;
    case EnterNotify:
      // Only real crossings count, not those caused by grabs; on entering, the cursor shown before
      // leaving comes back.
      if (event.xcrossing.mode == NotifyNormal)
        SetMouseCursor(mCursorBeforeLeave);
      break;
    case LeaveNotify:
      if (event.xcrossing.mode == NotifyNormal)
      {
        mCursorBeforeLeave = mShownCursor;
        OnMouseOut();
      }
      break;
    case KeyPress: OnKey(event, false); break;
    case KeyRelease: OnKey(event, true); break;
    default: break;
  }
}

void IGraphicsLinux::OnButtonPress(XEvent& event)
{
  const XButtonEvent& b = event.xbutton;
  const float scale = PixelScale();
  // Event coordinates are pixels, and dividing by the pixel scale gives units: 200 at scale 2 is
  // 100.
  const float x = static_cast<float>(b.x) / scale, y = static_cast<float>(b.y) / scale;
  switch (b.button)
  {
    case Button1:
    case Button3:
    {
      const bool left = b.button == Button1;
      // A press elsewhere ends an open text field, as the focus leaving it does.
      if (mTextEntry.IsOpen())
        CommitTextEntry();
      // The press sets the starting point for the next motion's delta.
      mPrevX = x;
      mPrevY = y;
      const IMouseMod mod = ModifiersOf(b.state, left, !left);
      if (!left)
      {
        // A right press breaks any run of left clicks.
        mClickCount = 0;
        OnMouseDown(x, y, mod);
        return;
      }
      // A press repeats only after an earlier left press and within the time and distance limits;
      // the distance is measured in raw pixels, not units.
      const bool repeat = mClickCount > 0 && b.time - mLastPressTime <= kDoubleClickMs &&
                          std::abs(b.x - mLastPressX) <= kDoubleClickDistance &&
                          std::abs(b.y - mLastPressY) <= kDoubleClickDistance;
      mClickCount = repeat ? mClickCount + 1 : 1;
      mLastPressTime = b.time;
      mLastPressX = b.x;
      mLastPressY = b.y;
      // Presses in a run alternate: the second, fourth and so on are double clicks, so three quick
      // clicks give a down, a double click, then a down.
      if (mClickCount % 2 == 0)
        OnMouseDblClick(x, y, mod);
      else
        OnMouseDown(x, y, mod);
      return;
    }
    case Button4:
    case Button5:
      if (mTextEntry.IsOpen())
        ForceEndUserEdit();
      // Button 4 is one notch up (+1) and button 5 one notch down (-1).
      OnMouseWheel(x, y, ModifiersOf(b.state, false, false), b.button == Button4 ? 1.f : -1.f);
      return;
    default:
      // The middle button and the horizontal wheel (6, 7) have no use in the editor.
      return;
  }
}

void IGraphicsLinux::OnButtonRelease(XEvent& event)
{
  const XButtonEvent& b = event.xbutton;
  if (b.button != Button1 && b.button != Button3)
    return;
  const bool left = b.button == Button1;
  const float scale = PixelScale();
  float x = static_cast<float>(b.x) / scale, y = static_cast<float>(b.y) / scale;
  // While the hidden cursor is locked, the release is reported where the lock began.
  if (mCursorHidden && mCursorLocked)
  {
    x = mLockX;
    y = mLockY;
  }
  OnMouseUp(x, y, ModifiersOf(b.state, left, !left));
}

void IGraphicsLinux::OnMotion(XEvent& event)
{
  Display* display = mConnection->Get();
  // Only the newest position counts: older ones queued behind it are skipped.
  while (XCheckTypedWindowEvent(display, mWindow, MotionNotify, &event))
  {
  }
  if (mConnection->IsDead())
    return;
  const XMotionEvent& m = event.xmotion;
  const float scale = PixelScale();
  float x = static_cast<float>(m.x) / scale, y = static_cast<float>(m.y) / scale;
  float dX = 0.f, dY = 0.f;
  if (mCursorHidden && mCursorLocked)
  {
    // The invisible cursor stays where the press was; the movement away from there is
    // the delta, and the pointer goes back.
    if (m.x_root == mLockRootX && m.y_root == mLockRootY)
      return;
    // The warp back below produces a motion at the lock point, which the check above drops;
    // otherwise the delta is the distance from the lock point on the screen, so 6 pixels right at
    // scale 2 gives dX 3.
    dX = static_cast<float>(m.x_root - mLockRootX) / scale;
    dY = static_cast<float>(m.y_root - mLockRootY) / scale;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, mLockRootX, mLockRootY);
    x = mLockX;
    y = mLockY;
  }
  else
  {
    dX = x - mPrevX;
    dY = y - mPrevY;
  }
  mPrevX = x;
  mPrevY = y;

  // Buttons are read from the state mask; when both are held, the drag reports left only.
  const bool left = (m.state & Button1Mask) != 0;
  const bool right = (m.state & Button3Mask) != 0;
  if (!left && !right)
  {
    OnMouseOver(x, y, ModifiersOf(m.state, false, false));
    return;
  }
  // Drags wait while a text field's result is awaited (left) or a field is open (right).
  if ((left && IsWaitingForTextEntry()) || (right && mTextEntry.IsOpen()))
    return;
  OnMouseDrag(x, y, dX, dY, ModifiersOf(m.state, left, right && !left));
}

void IGraphicsLinux::OnKey(XEvent& event, bool isUp)
{
  char buffer[16];
  KeySym keysym = NoSymbol;
  XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
  // XLookupString gives the keysym that TranslateXKey turns into the editor's key.
  const IKeyPress key = TranslateXKey(keysym, event.xkey.keycode, event.xkey.state);
  bool handled = false;
  // While a field is open it gets its keys through its own window, so a key arriving here is
  // swallowed rather than sent to the controls.
  if (mTextEntry.IsOpen())
    handled = true;
  else if (IEditorDialogControl* pDialog = mEditorDialogs->Current())
  {
    // A dialog has every key.
    if (!isUp)
      pDialog->OnKeyDown(mPrevX, mPrevY, key);
    handled = true;
  }
  else
    handled = isUp ? OnKeyUp(mPrevX, mPrevY, key) : OnKeyDown(mPrevX, mPrevY, key);
  // Keys that nothing handled go to the host's window, so its shortcuts keep working while the
  // editor has the focus.
  if (!handled)
    ForwardToParent(event);
}

void IGraphicsLinux::ForwardToParent(XEvent& event)
{
  Display* display = mConnection->Get();
  // The copy is addressed to the parent with propagation on, under the event mask that matches its
  // type.
  XEvent copy = event;
  copy.xkey.window = mParent;
  copy.xkey.subwindow = None;
  XSendEvent(display, mParent, True, event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
  XFlush(display);
}

// =======================================================================================
// Cursor

void IGraphicsLinux::ShowCursorShape(ECursor cursorType)
{
  Display* display = DisplayOf(mConnection);
  if (!display || !mWindow || mConnection->IsDead())
    return;
  XDefineCursor(display, mWindow, mCursors->Shape(display, cursorType));
  XFlush(display);
}

ECursor IGraphicsLinux::SetMouseCursor(ECursor cursorType)
{
  mShownCursor = cursorType;
  // While hidden, the shape is only remembered; HideMouseCursor(false) shows it.
  if (!mCursorHidden)
    ShowCursorShape(cursorType);
  return IGraphicsCairo::SetMouseCursor(cursorType);
}

void IGraphicsLinux::HideMouseCursor(bool hide, bool lock)
{
  // A repeated call changes nothing, so the lock point is taken only when hiding starts.
  if (mCursorHidden == hide)
    return;
  Display* display = DisplayOf(mConnection);
  const bool usable = display && mWindow && !mConnection->IsDead();
  const bool wasLocked = mCursorLocked;
  mCursorHidden = hide;
  mCursorLocked = hide && lock;
  // The flags follow the call even when X cannot be reached.
  if (!usable)
    return;
  if (hide)
  {
    Window root = 0, child = 0;
    int winX = 0, winY = 0;
    unsigned int mask = 0;
    // The pointer's screen and window positions become the lock point: winX 80 at scale 2 makes
    // mLockX 40.
    if (XQueryPointer(display, mWindow, &root, &child, &mLockRootX, &mLockRootY, &winX, &winY, &mask))
    {
      mLockX = static_cast<float>(winX) / PixelScale();
      mLockY = static_cast<float>(winY) / PixelScale();
    }
    XDefineCursor(display, mWindow, mCursors->Invisible(display, mWindow));
  }
  else
  {
    // A locked pointer comes back where the drag began, also after movement that came
    // in after the last motion event we handled.
    if (wasLocked)
      XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, mLockRootX, mLockRootY);
    // The shape last asked for comes back.
    ShowCursorShape(mShownCursor);
  }
  XFlush(display);
}

void IGraphicsLinux::MoveMouseCursor(float x, float y)
{
  Display* display = DisplayOf(mConnection);
  if (!display || !mWindow || mConnection->IsDead())
    return;
  // Units become rounded pixels: 10.3 at scale 2 is 21.
  const int px = static_cast<int>(std::lround(x * PixelScale()));
  const int py = static_cast<int>(std::lround(y * PixelScale()));
  Window child = 0;
  // The screen position is stored as the lock point, so a locked drag measures from where the
  // cursor was moved to.
  XTranslateCoordinates(display, mWindow, DefaultRootWindow(display), px, py, &mLockRootX, &mLockRootY, &child);
  XWarpPointer(display, None, mWindow, 0, 0, 0, 0, px, py);
  XFlush(display);
  // The previous and lock positions jump too, so the next motion gives no delta for the move
  // itself.
  mLockX = mPrevX = x;
  mLockY = mPrevY = y;
}

// =======================================================================================
// Text fields, menus, dialogs

void IGraphicsLinux::CreatePlatformTextEntry(int paramIdx, const IText& text, const IRECT& bounds, int length,
                                             const char* str)
{
  Display* display = DisplayOf(mConnection);
  // Refused, by clearing the control's edit, without a live window or while a field is already
  // open.
  if (!display || !mWindow || mConnection->IsDead() || mTextEntry.IsOpen())
  {
    ClearInTextEntryControl();
    return;
  }
  const IParam* pParam =
    paramIdx >= 0 && paramIdx < GetDelegate().NParams() ? GetDelegate().GetParam(paramIdx) : nullptr;
  mTextEntry.Open(pParam != nullptr, pParam ? pParam->Type() : IParam::kTypeNone, length, str);
  mTextStyle = text;

  // Over the control, in pixels rounded outwards, inside the editor's window.
  const IRECT r = bounds.GetScaled(PixelScale()).GetPixelAligned();
  const int x = static_cast<int>(r.L), y = static_cast<int>(r.T);
  // Width and height are at least 1 pixel, since X refuses windows of zero size.
  const int w = std::max(static_cast<int>(r.W()), 1), h = std::max(static_cast<int>(r.H()), 1);
  XSetWindowAttributes attributes{};
  attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask | ExposureMask | ButtonPressMask;
  attributes.background_pixmap = None;
  // A child of the editor window with the editor's visual, drawn through an Xlib surface of the
  // same size.
  mTextWindow = XCreateWindow(display, mWindow, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                              CopyFromParent, InputOutput, static_cast<Visual*>(mVisual),
                              CWEventMask | CWBackPixmap, &attributes);
  mTextSurface = cairo_xlib_surface_create(display, mTextWindow, static_cast<Visual*>(mVisual), w, h);
  XMapRaised(display, mTextWindow);
  // The field has the keyboard while it is open, and only then.
  int revert = 0;
  Window focus = 0;
  XGetInputFocus(display, &focus, &revert);
  mFocusBefore = focus;
  // RevertToParent sends the focus back to the editor if the field goes without restoring it.
  XSetInputFocus(display, mTextWindow, RevertToParent, CurrentTime);
  DrawTextEntry();
}

void IGraphicsLinux::DrawTextEntry()
{
  if (!mTextSurface)
    return;
  const int w = cairo_xlib_surface_get_width(mTextSurface), h = cairo_xlib_surface_get_height(mTextSurface);
  X11ImagePainter painter(mTextSurface, w, h);
  cairo_t* cr = painter.Context();
  auto setColor = [cr](const IColor& c) { cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0); };
  setColor(mTextStyle.mTextEntryBGColor);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // The style's size is scaled by 0.75 and by the pixel scale, and is at least 1: size 14 at scale
  // 2 gives 21.
  cairo_set_font_size(cr, std::max(mTextStyle.mSize * 0.75f * PixelScale(), 1.f));
  const std::string& text = mTextEntry.GetText();
  cairo_text_extents_t all{}, beforeCaret{};
  cairo_font_extents_t font{};
  cairo_text_extents(cr, text.c_str(), &all);
  // The caret position is taken as a byte count into the text.
  cairo_text_extents(cr, text.substr(0, static_cast<size_t>(mTextEntry.GetCaret())).c_str(), &beforeCaret);
  cairo_font_extents(cr, &font);
  const double pad = 2.0 * PixelScale();
  double x = pad;
  // Near alignment starts at the padding, and centre and far never start left of it: 40 pixels of
  // text in a 100-pixel field are centred at 30.
  if (mTextStyle.mAlign == EAlign::Center)
    x = std::max(pad, (w - all.x_advance) / 2.0);
  else if (mTextStyle.mAlign == EAlign::Far)
    x = std::max(pad, w - pad - all.x_advance);
  double baseline = font.ascent + pad;
  // Middle centres ascent plus descent in the field; top puts the ascent just below the padding;
  // bottom lifts the descent just above it.
  if (mTextStyle.mVAlign == EVAlign::Middle)
    baseline = (h - (font.ascent + font.descent)) / 2.0 + font.ascent;
  else if (mTextStyle.mVAlign == EVAlign::Bottom)
    baseline = h - pad - font.descent;
  // Overlong text is cut at the field's end.
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  setColor(mTextStyle.mTextEntryFGColor);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text.c_str());
  // The caret sits on a half pixel so its 1-pixel line covers exactly one column.
  const double caretX = std::floor(x + beforeCaret.x_advance) + 0.5;
  cairo_move_to(cr, caretX, baseline - font.ascent);
  cairo_line_to(cr, caretX, baseline + font.descent);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  painter.CopyToWindow();
  XFlush(mConnection->Get());
}

void IGraphicsLinux::OnTextEntryEvent(XEvent& event)
{
  switch (event.type)
  {
    case Expose: DrawTextEntry(); break;
    case KeyPress:
    {
      char buffer[16];
      KeySym keysym = NoSymbol;
      XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
      switch (mTextEntry.HandleKey(TranslateXKey(keysym, event.xkey.keycode, event.xkey.state)))
      {
        case ITextEntryField::EResult::Committed: CommitTextEntry(); break;
        // Escape closes without delivering; any other edit redraws the field.
        case ITextEntryField::EResult::Cancelled: ForceEndUserEdit(); break;
        case ITextEntryField::EResult::Edited: DrawTextEntry(); break;
      }
      break;
    }
    case FocusOut:
      // The focus left the field itself; notices about the pointer or the field's
      // children are no such thing.
      if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior &&
          event.xfocus.detail != NotifyPointer)
        CommitTextEntry();
      break;
    default: break;
  }
}

void IGraphicsLinux::CommitTextEntry()
{
  if (!mTextEntry.IsOpen())
    return;
  const std::string text = mTextEntry.GetText();
  // The window closes before the text is delivered, so a new field opened by the control is not
  // closed by this one.
  CloseTextEntryWindow();
  SetControlValueAfterTextEdit(text.c_str());
  SetAllControlsDirty();
}

void IGraphicsLinux::ForceEndUserEdit()
{
  if (!mTextEntry.IsOpen())
    return;
  CloseTextEntryWindow();
  ClearInTextEntryControl();
  SetAllControlsDirty();
}

void IGraphicsLinux::CloseTextEntryWindow()
{
  mTextEntry.Close();
  Display* display = DisplayOf(mConnection);
  const bool alive = display && !mConnection->IsDead();
  if (mTextSurface && alive)
    cairo_surface_destroy(mTextSurface);
  mTextSurface = nullptr;
  if (alive && mTextWindow)
  {
    // The focus goes back where it was (a window that has gone meanwhile is an error
    // on our connection, which our handler takes).
    if (mFocusBefore != None && mFocusBefore != PointerRoot)
      XSetInputFocus(display, mFocusBefore, RevertToParent, CurrentTime);
    XDestroyWindow(display, mTextWindow);
    XFlush(display);
  }
  // The handles are forgotten even when the connection is dead.
  mTextWindow = 0;
  mFocusBefore = 0;
}

IPopupMenu* IGraphicsLinux::CreatePlatformPopupMenu(IPopupMenu& menu, const IRECT& bounds, bool& isAsync)
{
  Display* display = DisplayOf(mConnection);
  if (!display || !mWindow || mConnection->IsDead())
    return nullptr;
  // Any menu still open is dropped first.
  mMenu.reset();
  // At (left, top - 4) of the rectangle, in the editor's pixels, then on the screen.
  const float drawScale = GetDrawScale();
  // Points are floored and then multiplied by the screen scale: a left edge of 10.7 at draw scale
  // 1 and screen scale 2 gives x 20; the top is raised 4 points before scaling.
  const int x = static_cast<int>(std::floor(bounds.L * drawScale)) * GetScreenScale();
  const int y = (static_cast<int>(std::floor(bounds.T * drawScale)) - 4) * GetScreenScale();
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, mWindow, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  auto popup = std::make_unique<X11PopupMenu>(display, mVisual, PixelScale());
  // A menu that fails to open returns null with isAsync left as it was, so nothing waits for it.
  if (!popup->Open(menu, rootX, rootY, mWindow))
    return nullptr;
  mMenu = std::move(popup);
  // The answer comes later, when HandleEvent reports the menu done.
  isAsync = true;
  return nullptr;
}

void IGraphicsLinux::ClosePlatformPopupMenu()
{
  mMenu.reset();
}

namespace {

bool IsUTF8(const std::string& text)
{
  for (size_t i = 0; i < text.size();)
  {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; any other lead byte fails.
    const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // 0xC0 and 0xC1 would start an overlong two-byte form, so they fail, as does a sequence cut
    // off by the end of the text.
    if (len == 0 || (len == 2 && c < 0xC2) || i + len > text.size())
      return false;
    // Each following byte must have the form 10xxxxxx.
    for (size_t k = 1; k < len; k++)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    i += len;
  }
  return true;
}

/** Text for a dialog: UTF-8 as it is, anything else read as ASCII (other bytes dropped). */
std::string DialogText(const char* text)
{
  std::string result = text ? text : "";
  if (IsUTF8(result))
    return result;
  std::string ascii;
  for (char c : result)
    if (static_cast<unsigned char>(c) < 0x80)
      ascii += c;
  return ascii;
}

} // namespace

EMsgBoxResult IGraphicsLinux::ShowMessageBox(const char* title, const char* text, EMsgBoxType type,
                                             IMsgBoxCompletionHandlerFunc completion)
{
  // Capture is released so a control in mid-drag stops getting moves once a dialog takes over.
  ReleaseMouseCapture();
  // An external dialog is tried first; false from MessageBox falls through to the in-editor
  // dialog.
  if (mDialogs && mDialogs->MessageBox(DialogText(title), DialogText(text), type, completion))
    return EMsgBoxResult::Pending;
  if (mWindow && mConnection && !mConnection->IsDead())
  {
    mEditorDialogs->Show(IEditorDialogRequest::MessageBox(DialogText(title), DialogText(text), type, completion));
    return EMsgBoxResult::Pending;
  }
  // Without a window only OK boxes answer OK; every other type answers Cancel at once.
  const EMsgBoxResult result = type == EMsgBoxType::OK ? EMsgBoxResult::OK : EMsgBoxResult::Cancel;
  if (completion)
    completion(result);
  return result;
}

void IGraphicsLinux::PromptForFile(std::string& fileName, std::string& path, EFileAction action,
                                   const char* extensions, IFileDialogCompletionHandlerFunc completion)
{
  const std::string proposed = fileName;
  fileName.clear();
  if (mDialogs && mWindow &&
      mDialogs->FileDialog(action, proposed, path, extensions ? extensions : "",
                           [completion](const std::string& chosen, const std::string& folder) {
                             if (completion)
                               completion(chosen, folder);
                           }))
    return;
  if (mWindow && mConnection && !mConnection->IsDead())
  {
    mEditorDialogs->Show(IEditorDialogRequest::FilePrompt(action, proposed, path, completion));
    return;
  }
  // With no dialog at all, the completion gets an empty name.
  if (completion)
    completion(fileName, path);
}

void IGraphicsLinux::TakeKeyboardForDialog(bool take)
{
  Display* display = DisplayOf(mConnection);
  if (!display || !mWindow || mConnection->IsDead())
    return;
  if (take)
  {
    int revert = 0;
    Window focus = 0;
    XGetInputFocus(display, &focus, &revert);
    // The window that had the focus is remembered for when the dialog goes.
    mFocusBeforeDialog = focus;
    XSetInputFocus(display, mWindow, RevertToParent, CurrentTime);
  }
  else
  {
    // Given back only while we still have it: the user may have gone elsewhere.
    int revert = 0;
    Window focus = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == mWindow && mFocusBeforeDialog != None && mFocusBeforeDialog != PointerRoot)
      XSetInputFocus(display, mFocusBeforeDialog, RevertToParent, CurrentTime);
    mFocusBeforeDialog = 0;
  }
  XFlush(display);
}

bool IGraphicsLinux::OpenURL(const char* url)
{
  // URLs open through the dialogs helper, so none can open until a window has been opened.
  if (!url || !*url || !mDialogs)
    return false;
  return mDialogs->Open(url);
}

} // namespace iplug::igraphics
