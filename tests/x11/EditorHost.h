#pragma once

// What a Linux DAW does around a plug-in's editor, for the editor's tests: one virtual
// X server for the whole program, a top-level parent window on the host's own X
// connection, the editor's child found in the window tree, real input through the
// XTest extension and screenshots of the editor with XGetImage.

// Include this after the framework's headers and gtest's: X11's headers define None,
// which they use as a name.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../timer/wait_until.h"
#include "../vst2/VstHost.h"
#include "VirtualXServer.h"

/** The program's X server, started by the first test that asks for it; DISPLAY names
 *  it from then on, so that the plug-in's editor finds it. */
inline VirtualXServer& SharedXServer()
{
  static VirtualXServer server;
  static const bool exported = !server.Name().empty() && setenv("DISPLAY", server.Name().c_str(), 1) == 0;
  (void)exported;
  return server;
}

/** Skips the test, with the reason, when no X server can be had. */
#define REQUIRE_X_SERVER()                                                                          \
  do                                                                                                \
  {                                                                                                 \
    if (VirtualXServer::FindXvfb().empty())                                                         \
      GTEST_SKIP() << "Xvfb is not installed (make deps installs it): the X11 editor is not tested"; \
    ASSERT_FALSE(SharedXServer().Name().empty()) << "Xvfb is installed but did not start";          \
  } while (0)

/** The number of open file descriptors of this process that are sockets: X connections among them. */
inline int CountSockets()
{
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
  {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().rfind("socket:", 0) == 0)
      count++;
  }
  return count;
}

/** The number of threads of this process. */
inline int CountThreads()
{
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    count++;
  return count;
}

/** A key pressed and released on the server, as the user's keyboard would: it goes
 *  to whichever window has the focus or grabbed the keyboard. */
inline void PressKey(Display* display, KeySym keysym)
{
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, CurrentTime);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), False, CurrentTime);
  XSync(display, False);
  usleep(5000);
}

/** The host's side of the X server: its own connection and a mapped top-level window
 *  that parents the editor. */
class HostWindow
{
public:
  explicit HostWindow(const char* displayName = nullptr, int width = 1000, int height = 800)
  : mDisplay(XOpenDisplay(displayName))
  {
    if (!mDisplay)
      throw std::runtime_error("the host cannot open its X display");
    mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0x202020);
    XSelectInput(mDisplay, mWindow, KeyPressMask | KeyReleaseMask);
    XMapRaised(mDisplay, mWindow);
    XSync(mDisplay, False);
  }

  ~HostWindow()
  {
    if (mDisplay)
    {
      XDestroyWindow(mDisplay, mWindow);
      XCloseDisplay(mDisplay);
    }
  }

  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  Display* GetDisplay() const { return mDisplay; }
  Window Id() const { return mWindow; }
  void* AsParent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow)); }

  /** The windows the plug-in made inside ours. */
  std::vector<Window> Children() const
  {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> result;
    if (XQueryTree(mDisplay, mWindow, &root, &parent, &children, &n))
    {
      result.assign(children, children + n);
      XFree(children);
    }
    return result;
  }

  /** The editor's window: our only child; 0 when there is none or more than one. */
  Window Editor() const
  {
    const std::vector<Window> children = Children();
    return children.size() == 1 ? children[0] : 0;
  }

  XWindowAttributes Attributes(Window window) const
  {
    XWindowAttributes attributes{};
    XGetWindowAttributes(mDisplay, window, &attributes);
    return attributes;
  }

  /** A window's 32-bit property values. */
  std::vector<long> Property(Window window, const char* name) const
  {
    const Atom atom = XInternAtom(mDisplay, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(mDisplay, window, atom, 0, 16, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data)
    {
      if (format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
      XFree(data);
    }
    return values;
  }

  // --- Real input, as the user's hand gives it (positions in the window's pixels) ---

  void MoveTo(Window window, int x, int y)
  {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), rootX, rootY, CurrentTime);
    Settle();
  }

  void Button(unsigned int button, bool press)
  {
    XTestFakeButtonEvent(mDisplay, button, press ? True : False, CurrentTime);
    Settle();
  }

  /** Press at the start, moves in steps to the end, release there. */
  void Drag(Window window, int x1, int y1, int x2, int y2, int steps = 10)
  {
    MoveTo(window, x1, y1);
    Button(1, true);
    for (int i = 1; i <= steps; i++)
      MoveTo(window, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    Button(1, false);
  }

  // --- What the window shows ---

  /** The window's pixels as 0xRRGGBB (24-bit TrueColor screens). */
  std::vector<uint32_t> Screenshot(Window window, int& width, int& height) const
  {
    const XWindowAttributes attributes = Attributes(window);
    width = attributes.width;
    height = attributes.height;
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(mDisplay, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
      return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }

private:
  /** Lets the server act on what we sent and the editor take it in. */
  void Settle()
  {
    XSync(mDisplay, False);
    usleep(5000);
  }

  Display* mDisplay;
  Window mWindow = 0;
};
