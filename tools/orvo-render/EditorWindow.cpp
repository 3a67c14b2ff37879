/*
 * Hosts a plug-in editor in a top-level X11 window. It opens a display and creates and maps a
 * window sized from the plug-in's reported editor size. It then installs a resize handler on the
 * host and opens the editor into the window. After that it loops, polling X events and idling the
 * editor, until the window is closed, a screenshot is written or the time is up. Screenshots read
 * the window back with XGetImage and save it as a PNG through a Cairo RGB24 surface. After the
 * loop the editor is closed and the handler cleared before the window is destroyed, and an
 * exception from the loop is rethrown only once that is done.
 */
#include "EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "PluginHost.h"

namespace render
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kIdleMs = 20;

struct DisplayCloser
{
  void operator()(Display* display) const { XCloseDisplay(display); }
};

/** The colour channel of a pixel under a visual's mask, as 8 bits. */
uint32_t Channel(unsigned long pixel, unsigned long mask)
{
  // A zero mask gives 0; otherwise the mask is shifted down to its lowest set bit and the field
  // scaled to 0..255. For example, mask 0xF800 gives shift 11 and max 31, so a field of 31 maps to
  // 255.
  if (!mask)
    return 0;
  int shift = 0;
  while (!((mask >> shift) & 1))
    shift++;
  const unsigned long max = mask >> shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

void WriteScreenshot(Display* display, Window window, const std::string& path)
{
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image)
    throw HostError("cannot read the window's pixels for " + path);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const Visual* visual = attributes.visual;
  // Each pixel is repacked from the visual's layout into Cairo's 0x00RRGGBB words, row by row at
  // the surface's stride, which may be wider than width × 4.
  for (int y = 0; y < attributes.height; y++)
  {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < attributes.width; x++)
    {
      const unsigned long pixel = XGetPixel(image, x, y);
      row[x] = Channel(pixel, visual->red_mask) << 16 | Channel(pixel, visual->green_mask) << 8 |
               Channel(pixel, visual->blue_mask);
    }
  }
  XDestroyImage(image);
  cairo_surface_mark_dirty(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw HostError("cannot write " + path + ": " + cairo_status_to_string(status));
}

} // namespace

void RunEditor(Plugin& plugin, Host& host, const EditorOptions& options)
{
  if (!plugin.HasEditor())
    throw HostError(plugin.Path() + " has no editor");
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display)
    throw HostError("cannot open the X display (is DISPLAY set?)");
  Display* d = display.get();

  // Asked before the window exists, as hosts do.
  int width = 640, height = 480;
  if (!plugin.EditorSize(width, height))
    std::fprintf(stderr, "orvo-render: the plug-in gives no editor size before opening; starting at %dx%d\n", width,
                 height);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0);
  const std::string title = plugin.EffectName().empty() ? plugin.Path() : plugin.EffectName();
  XStoreName(d, window, title.c_str());
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, window, &deleteWindow, 1);
  XSelectInput(d, window, StructureNotifyMask);
  XMapWindow(d, window);
  // Waiting for MapNotify makes sure the window exists on the server before the plug-in is handed
  // it as its parent.
  for (XEvent event{}; event.type != MapNotify;)
    XWindowEvent(d, window, StructureNotifyMask, &event);

  host.SetSizeWindowHandler([d, window](int w, int h) {
    XResizeWindow(d, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(d);
    return true;
  });
  // On failure the resize handler is cleared before the window is destroyed, because the handler
  // holds the window id.
  if (!plugin.OpenEditor(window))
  {
    host.SetSizeWindowHandler(nullptr);
    XDestroyWindow(d, window);
    throw HostError("the plug-in's editor did not open (effEditOpen answered 0)");
  }
  std::fprintf(stderr, "orvo-render: editor of %s open%s\n", title.c_str(),
               options.screenshot.empty() && !options.seconds ? "; close its window to end" : "");

  const Clock::time_point opened = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - opened).count(); };
  std::exception_ptr failure;
  bool running = true;
  while (running && !failure)
  try
  {
    pollfd readable{ConnectionNumber(d), POLLIN, 0};
    // Wakes on X input or after kIdleMs, so the editor's idle call comes about every 20 ms even
    // when no events arrive.
    poll(&readable, 1, kIdleMs);
    while (XPending(d) > 0)
    {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
        running = false;
    }
    plugin.IdleEditor();
    if (!options.screenshot.empty() && elapsed() >= options.after)
    {
      // XSync makes the server finish all pending drawing before the pixels are read back.
      XSync(d, False);
      WriteScreenshot(d, window, options.screenshot);
      std::fprintf(stderr, "orvo-render: wrote %s\n", options.screenshot.c_str());
      running = false;
    }
    if (options.seconds && elapsed() >= *options.seconds)
      running = false;
  }
  catch (...)
  {
    failure = std::current_exception();
  }
  // The editor closes before its parent window goes, whatever ended the run.
  plugin.CloseEditor();
  host.SetSizeWindowHandler(nullptr);
  XDestroyWindow(d, window);
  XSync(d, False);
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace render
