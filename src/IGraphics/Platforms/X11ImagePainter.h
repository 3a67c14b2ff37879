#pragma once

#include <cairo.h>

namespace iplug::igraphics {

/** Draws a window of ours (a menu, the text field) through an image surface of its
 *  size, then copies the picture to the window's cairo surface. Text drawn straight
 *  onto an xlib surface attaches cairo's glyph data to the X connection, and cairo
 *  then keeps the connection's device (some kilobytes) after the connection closes:
 *  once per editor opening, for as long as the host runs. */
class X11ImagePainter
{
public:
  X11ImagePainter(cairo_surface_t* window, int width, int height)
  : mWindow(window)
  , mImage(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height))
  , mContext(cairo_create(mImage))
  {
  }

  ~X11ImagePainter()
  {
    cairo_destroy(mContext);
    cairo_surface_destroy(mImage);
  }

  X11ImagePainter(const X11ImagePainter&) = delete;
  X11ImagePainter& operator=(const X11ImagePainter&) = delete;

  /** Where to draw (a failed image surface gives a context that draws nothing). */
  cairo_t* Context() const { return mContext; }

  /** Copies the picture to the window. */
  void CopyToWindow()
  {
    cairo_surface_flush(mImage);
    cairo_t* window = cairo_create(mWindow);
    cairo_set_operator(window, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(window, mImage, 0.0, 0.0);
    cairo_paint(window);
    cairo_destroy(window);
    cairo_surface_flush(mWindow);
  }

private:
  cairo_surface_t* mWindow;
  cairo_surface_t* mImage;
  cairo_t* mContext;
};

} // namespace iplug::igraphics
