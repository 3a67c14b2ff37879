#pragma once

#include "IGraphicsPathBase.h"

#include <cairo.h>

namespace iplug::igraphics {

/** The drawing backend: paths, pictures, text and vector pictures rendered with cairo.
 *
 *  The window host hands in a cairo surface as the platform context (SetPlatformContext):
 *  an image surface for the headless host, an xlib surface for the X11 one, of the
 *  window's size in pixels (width x draw scale x screen scale). Its device scale is set
 *  to the backing pixel scale, so that drawing is in units and sharp at scale 2. Fonts
 *  come from font file bytes through FreeType (the process-wide CairoFontCache), PNG
 *  pictures through cairo and SVG through librsvg. Numbers that cairo would refuse
 *  (a non-invertible transform, a NaN thickness, a size of 0) are refused here and draw
 *  nothing, so that one bad call never puts the cairo context in its error state.
 *  Editor thread only. */
class IGraphicsCairo : public IGraphicsPathBase
{
public:
  /** A decoded picture: a 32-bit premultiplied ARGB cairo surface whose device scale
   *  makes one unit cover scale x draw scale pixels. */
  class Bitmap : public APIBitmap
  {
  public:
    /** Takes over the surface. */
    Bitmap(cairo_surface_t* surface, int scale, float drawScale);
    ~Bitmap() override;
    cairo_surface_t* GetSurface() const { return mSurface; }

  private:
    cairo_surface_t* mSurface;
  };

  /** The largest picture side, and pixel count, the backend makes or decodes. */
  static constexpr int kMaxBitmapSide = 16384;
  static constexpr long kMaxBitmapPixels = 1L << 25;

  IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);
  ~IGraphicsCairo() override;

  const char* GetDrawingAPIStr() override { return "CAIRO"; }
  void* GetDrawContext() override { return mContext; }
  /** The colour of one pixel of the window's surface, at pixel (not unit) coordinates;
   *  transparent outside it or without a surface. */
  IColor GetPoint(int x, int y) override;

  void PathClear() override;
  void PathClose() override;
  void PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding = EWinding::CW) override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) override;
  void PathQuadraticBezierTo(float cx, float cy, float x2, float y2) override;
  void PathStroke(const IPattern& pattern, float thickness = 1.f, const IStrokeOptions& options = {},
                  const IBlend* pBlend = nullptr) override;
  void PathFill(const IPattern& pattern, const IFillOptions& options = {}, const IBlend* pBlend = nullptr) override;

  using IGraphics::DrawBitmap;
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY, const IBlend* pBlend) override;

  void SetPlatformContext(void* pContext) override;

protected:
  void DoDrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend) override;
  float DoMeasureText(const IText& text, const char* str, IRECT& bounds) const override;
  void SetClipRegion(const IRECT& r) override;
  void PathTransformSetMatrix(const IMatrix& m) override;
  void DrawResize() override;
  void UpdateLayer() override;
  void DoDrawSVG(const ISVG& svg, const IBlend* pBlend) override;

  bool BitmapExtSupported(const char* ext) override;
  APIBitmap* LoadAPIBitmap(const char* fileNameOrResID, int scale, EResourceLocation location,
                           const char* ext) override;
  APIBitmap* CreateAPIBitmap(int width, int height, int scale, double drawScale) override;
  std::shared_ptr<SVGHolder> ParseSVG(const uint8_t* data, size_t size, const char* units, float dpi) override;
  bool LoadAPIFont(const char* fontID, const PlatformFont& font) override;

private:
  struct TextLayout;

  /** Lays the string out in the style's font within bounds; false when there is no such
   *  font or the string cannot be shaped. Hold the font cache's lock while using it. */
  bool PrepareAndMeasureText(const IText& text, const char* str, const IRECT& bounds, TextLayout& layout) const;
  /** Sets the source and operator for a pattern; false when the pattern cannot be drawn. */
  bool SetSourcePattern(const IPattern& pattern, const IBlend* pBlend);
  /** A new cairo context for the current target (the top layer, else the window). */
  void CreateContextForTarget();
  /** Drawing stops silently once a cairo context is in an error state; make a fresh one. */
  void RecoverBrokenContext();
  /** Ends a stroke or fill that draws nothing: the path goes unless it is kept. */
  void SkipPaint(bool preserve);

  cairo_t* mContext = nullptr;
  cairo_surface_t* mSurface = nullptr;
  /** The path got a point that is not a finite number: stroking or filling it draws nothing. */
  bool mPathInvalid = false;
  /** The transform cannot be inverted (a scale of 0, NaN): nothing is drawn in it. */
  bool mTransformInvalid = false;
};

} // namespace iplug::igraphics
