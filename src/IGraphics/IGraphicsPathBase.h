/*
 * Declares a drawing interface that overrides every shape, picture, transform and clip call of
 * IGraphics with versions built from path primitives. A backend supplies the path building,
 * stroking, filling and DoDrawSVG. The class owns the current transform and a stack of saved
 * transforms, and each transform call updates them together with the backend. PrepareRegion must
 * run before a region is drawn, because it resets these and records the region that clipping is
 * limited to.
 */
#pragma once

#include "IGraphics.h"

#include <stack>

namespace iplug::igraphics {

/** Every drawing operation as a vector path, plus the transform stack and the clip:
 *  what is left to a path backend is building, stroking and filling the path, pictures
 *  and text. Shapes whose numbers are not finite (a NaN rectangle, an infinite radius)
 *  add nothing to the path, so nothing is drawn. Editor thread only. */
class IGraphicsPathBase : public IGraphics
{
public:
  using IGraphics::IGraphics;

  // Stretches the whole picture to fill bounds; the aspect ratio is not kept.
  void DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  // Draws the picture at its own size, centred on the point and turned by angle degrees.
  void DrawRotatedBitmap(const IBitmap& bitmap, float destCentreX, float destCentreY, double angle,
                         const IBlend* pBlend = nullptr) override;
  // Scales the picture to fit inside bounds, keeping its aspect ratio and anchoring it at the
  // top-left.
  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  void DrawRotatedSVG(const ISVG& svg, float destCentreX, float destCentreY, float width, float height, double angle,
                      const IBlend* pBlend = nullptr) override;

  void DrawPoint(const IColor& color, float x, float y, const IBlend* pBlend = nullptr) override;
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend = nullptr,
                float thickness = 1.f) override;
  void DrawDottedLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend = nullptr,
                      float thickness = 1.f, float dashLen = 2.f) override;
  void DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                float thickness = 1.f) override;
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float cRTL, float cRTR, float cRBR, float cRBL,
                     const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* pBlend = nullptr,
               float thickness = 1.f) override;
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr,
                  float thickness = 1.f) override;
  void DrawEllipse(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                   float thickness = 1.f) override;
  void DrawEllipse(const IColor& color, float x, float y, float r1, float r2, float angle = 0.f,
                   const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void DrawConvexPolygon(const IColor& color, const float* x, const float* y, int nPoints,
                         const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void DrawDottedRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                      float thickness = 1.f, float dashLen = 2.f) override;
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* pBlend = nullptr) override;
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* pBlend = nullptr) override;
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cRTL, float cRTR, float cRBR, float cRBL,
                     const IBlend* pBlend = nullptr) override;
  void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr) override;
  void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  void FillEllipse(const IColor& color, float x, float y, float r1, float r2, float angle = 0.f,
                   const IBlend* pBlend = nullptr) override;
  void FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
               const IBlend* pBlend = nullptr) override;
  void FillConvexPolygon(const IColor& color, const float* x, const float* y, int nPoints,
                         const IBlend* pBlend = nullptr) override;
  // A grid step of 1 or less draws no lines in that direction.
  void DrawGrid(const IColor& color, const IRECT& bounds, float gridSizeH, float gridSizeV,
                const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  // For normYPoints, 0 is the bottom of bounds and 1 the top. normXPoints, when given, runs 0 at
  // the left to 1 at the right; otherwise the points are evenly spaced.
  void DrawData(const IColor& color, const IRECT& bounds, const float* normYPoints, int nPoints,
                const float* normXPoints = nullptr, const IBlend* pBlend = nullptr, float thickness = 1.f) override;

  // True here, because every shape is expressed as a path.
  bool HasPathSupport() const override { return true; }
  void PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3) override;
  void PathRect(const IRECT& bounds) override;
  // Radii are in the order top-left, top-right, bottom-left, bottom-right, and negative or NaN
  // radii count as 0.
  void PathRoundRect(const IRECT& bounds, float ctl, float ctr, float cbl, float cbr) override;
  void PathRoundRect(const IRECT& bounds, float cornerRadius = 5.f) override;
  void PathCircle(float cx, float cy, float r) override;
  void PathEllipse(float x, float y, float r1, float r2, float angle = 0.f) override;
  void PathEllipse(const IRECT& bounds) override;
  void PathConvexPolygon(const float* x, const float* y, int nPoints) override;

  void PathTransformSave() override;
  void PathTransformRestore() override;
  // clearStack also drops every saved transform.
  void PathTransformReset(bool clearStack = false) override;
  void PathTransformTranslate(float x, float y) override;
  void PathTransformScale(float x, float y) override;
  void PathTransformScale(float scale) override;
  void PathTransformRotate(float angle) override;
  void PathTransformSkew(float xAngle, float yAngle) override;
  void PathTransformMatrix(const IMatrix& matrix) override;
  // The default, an empty rectangle, clips to the whole drawing area. Bounds that do not overlap
  // the area clip everything away.
  void PathClipRegion(const IRECT& bounds = IRECT()) override;
  // Resets the transform, the saved transforms and the path, and clips to bounds. Call it before
  // drawing a region.
  void PrepareRegion(const IRECT& bounds) override;

protected:
  /** Renders the vector picture at the origin at its own size in the current transform. */
  virtual void DoDrawSVG(const ISVG& svg, const IBlend* pBlend) = 0;

  // The transform in effect, composed from every transform call since the last reset.
  const IMatrix& GetTransform() const { return mTransform; }
  /** The rectangle being drawn (PrepareRegion). */
  const IRECT& GetRegion() const { return mRegion; }

private:
  // The only writer of mTransform; it also passes the matrix to the backend.
  void SetTransform(const IMatrix& m);

  // Set by PrepareRegion; it is the outer limit of PathClipRegion when no layer is active.
  IRECT mRegion;
  IMatrix mTransform;
  // Pushed by PathTransformSave, popped by PathTransformRestore, and emptied by PrepareRegion.
  std::stack<IMatrix> mTransformStates;
};

} // namespace iplug::igraphics
