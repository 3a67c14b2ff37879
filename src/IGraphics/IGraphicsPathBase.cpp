/*
 * Implements every shape, picture and clip operation of the drawing interface on top of a few path
 * primitives (move, line, arc, close, stroke, fill) and a transform stack. Each Draw or Fill call
 * clears the current path, adds one shape through a Path helper, then strokes or fills it. The
 * helpers check their numbers and add nothing when any of them is not finite. Pictures are placed
 * by saving the transform, translating, scaling or rotating, drawing at the origin, and restoring.
 * Every transform change goes through SetTransform, and PrepareRegion resets transform, stack,
 * path and clip at the start of each region.
 */
#include "IGraphicsPathBase.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

// True only when every argument, converted to double, is finite. The fold expression takes any
// number of arithmetic arguments.
template <typename... T>
bool AllFinite(T... values)
{
  return (std::isfinite(static_cast<double>(values)) && ...);
}

/** A radius for a corner: not below 0, and 0 for NaN. */
float CornerRadius(float r)
{
  // Infinities also give 0, because std::isfinite rejects them before std::max is reached.
  return std::isfinite(r) ? std::max(r, 0.f) : 0.f;
}

// Stroke options with a one-entry dash array holding dashLen and a dash offset of 0. SetDash
// copies the value, so the address of the parameter need not outlive the call.
IStrokeOptions DashedStroke(float dashLen)
{
  IStrokeOptions options;
  options.SetDash(&dashLen, 1, 0.f);
  return options;
}

} // namespace

// --- Pictures ---

void IGraphicsPathBase::DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* pBlend)
{
  // A zero-sized picture would divide by zero in the scale below, and non-finite bounds would put
  // non-finite values into the transform.
  if (!bitmap.IsValid() || bitmap.W() <= 0.f || bitmap.H() <= 0.f || !bounds.IsFinite())
    return;
  PathTransformSave();
  PathTransformTranslate(bounds.L, bounds.T);
  // The scale is not uniform, so the picture is stretched to fill bounds exactly. Each transform
  // step acts in the local coordinates of the one before, so the scale applies before the
  // translate. A 100x50 picture drawn into (10, 20, 210, 70) scales by (2, 1) and lands with its
  // top-left at (10, 20).
  PathTransformScale(bounds.W() / bitmap.W(), bounds.H() / bitmap.H());
  DrawBitmap(bitmap, IRECT(0.f, 0.f, bitmap.W(), bitmap.H()), 0, 0, pBlend);
  // Puts back the transform saved above, so the caller's transform is unchanged.
  PathTransformRestore();
}

void IGraphicsPathBase::DrawRotatedBitmap(const IBitmap& bitmap, float destCentreX, float destCentreY, double angle,
                                          const IBlend* pBlend)
{
  if (!bitmap.IsValid())
    return;
  // Sizes are in units. The picture is drawn centred on the origin, so after the translate and
  // rotate (angle in degrees, as IMatrix::Rotate takes it) it turns about (destCentreX,
  // destCentreY).
  const float w = bitmap.W(), h = bitmap.H();
  PathTransformSave();
  PathTransformTranslate(destCentreX, destCentreY);
  PathTransformRotate(static_cast<float>(angle));
  DrawBitmap(bitmap, IRECT(-0.5f * w, -0.5f * h, 0.5f * w, 0.5f * h), 0, 0, pBlend);
  PathTransformRestore();
}

void IGraphicsPathBase::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* pBlend)
{
  if (!svg.IsValid() || svg.W() <= 0.f || svg.H() <= 0.f || !bounds.IsFinite())
    return;
  PathTransformSave();
  PathTransformTranslate(bounds.L, bounds.T);
  // The smaller of the two ratios keeps the aspect ratio, and the picture is anchored at the
  // top-left of bounds rather than centred. A 100x50 picture in a 200x200 box scales by min(2, 4)
  // = 2 and covers (L, T) to (L + 200, T + 100).
  PathTransformScale(std::min(bounds.W() / svg.W(), bounds.H() / svg.H()));
  DoDrawSVG(svg, pBlend);
  PathTransformRestore();
}

void IGraphicsPathBase::DrawRotatedSVG(const ISVG& svg, float destCentreX, float destCentreY, float width,
                                       float height, double angle, const IBlend* pBlend)
{
  PathTransformSave();
  PathTransformTranslate(destCentreX, destCentreY);
  PathTransformRotate(static_cast<float>(angle));
  // DrawSVG does its own save, translate and scale inside this rotated frame. The box centred on
  // the origin puts the given size around the given centre point.
  DrawSVG(svg, IRECT(-0.5f * width, -0.5f * height, 0.5f * width, 0.5f * height), pBlend);
  PathTransformRestore();
}

// --- Shapes, stroked ---

void IGraphicsPathBase::DrawPoint(const IColor& color, float x, float y, const IBlend* pBlend)
{
  // A point is a filled 1x1 unit square with its top-left corner at (x, y), so its size follows
  // the current transform.
  FillRect(color, IRECT(x, y, x + 1.f, y + 1.f), pBlend);
}

void IGraphicsPathBase::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend,
                                 float thickness)
{
  // Each Draw and Fill method clears the path first, so segments left over from an earlier call
  // are not stroked again.
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawDottedLine(const IColor& color, float x1, float y1, float x2, float y2,
                                       const IBlend* pBlend, float thickness, float dashLen)
{
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathStroke(color, thickness, DashedStroke(dashLen), pBlend);
}

void IGraphicsPathBase::DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                                     const IBlend* pBlend, float thickness)
{
  PathClear();
  PathTriangle(x1, y1, x2, y2, x3, y3);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend, float thickness)
{
  PathClear();
  PathRect(bounds);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                                      const IBlend* pBlend, float thickness)
{
  PathClear();
  PathRoundRect(bounds, cornerRadius);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawRoundRect(const IColor& color, const IRECT& bounds, float cRTL, float cRTR, float cRBR,
                                      float cRBL, const IBlend* pBlend, float thickness)
{
  PathClear();
  // The Draw and Fill overloads take the corners clockwise (TL, TR, BR, BL), while PathRoundRect
  // takes TL, TR, BL, BR, so the last two are swapped here.
  PathRoundRect(bounds, cRTL, cRTR, cRBL, cRBR);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                                const IBlend* pBlend, float thickness)
{
  PathClear();
  PathArc(cx, cy, r, a1, a2);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend,
                                   float thickness)
{
  PathClear();
  PathCircle(cx, cy, r);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawEllipse(const IColor& color, const IRECT& bounds, const IBlend* pBlend, float thickness)
{
  PathClear();
  PathEllipse(bounds);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawEllipse(const IColor& color, float x, float y, float r1, float r2, float angle,
                                    const IBlend* pBlend, float thickness)
{
  PathClear();
  PathEllipse(x, y, r1, r2, angle);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawConvexPolygon(const IColor& color, const float* x, const float* y, int nPoints,
                                          const IBlend* pBlend, float thickness)
{
  PathClear();
  PathConvexPolygon(x, y, nPoints);
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawDottedRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend,
                                       float thickness, float dashLen)
{
  PathClear();
  PathRect(bounds);
  PathStroke(color, thickness, DashedStroke(dashLen), pBlend);
}

void IGraphicsPathBase::DrawGrid(const IColor& color, const IRECT& bounds, float gridSizeH, float gridSizeV,
                                 const IBlend* pBlend, float thickness)
{
  // The path is cleared before the check, so an early return leaves an empty path rather than a
  // stale one.
  PathClear();
  // Finite bounds keep the loops finite; a step above 1 keeps them short enough.
  if (!bounds.IsFinite())
    return;
  if (gridSizeH > 1.f)
  {
    // Lines start at the left edge and stop before the right one. With L = 0, R = 10 and a step of
    // 3, x is 0, 3, 6 and 9, and no line is drawn at x = 10. A step of 1 or less skips this
    // direction entirely.
    for (float x = bounds.L; x < bounds.R; x += gridSizeH)
    {
      PathMoveTo(x, bounds.T);
      PathLineTo(x, bounds.B);
    }
  }
  if (gridSizeV > 1.f)
  {
    for (float y = bounds.T; y < bounds.B; y += gridSizeV)
    {
      PathMoveTo(bounds.L, y);
      PathLineTo(bounds.R, y);
    }
  }
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

void IGraphicsPathBase::DrawData(const IColor& color, const IRECT& bounds, const float* normYPoints, int nPoints,
                                 const float* normXPoints, const IBlend* pBlend, float thickness)
{
  PathClear();
  // At least two points are needed, because the default x spacing divides by nPoints - 1.
  if (!normYPoints || nPoints < 2 || !bounds.IsFinite())
    return;
  for (int i = 0; i < nPoints; i++)
  {
    // Without explicit x values the points are spread evenly: with 5 points, nx is 0, 0.25, 0.5,
    // 0.75 and 1. When normXPoints is given, it must hold nPoints values.
    const float nx = normXPoints ? normXPoints[i] : static_cast<float>(i) / static_cast<float>(nPoints - 1);
    const float x = bounds.L + bounds.W() * nx;
    // y is measured up from the bottom edge: 0 maps to bounds.B and 1 maps to bounds.T.
    const float y = bounds.B - bounds.H() * normYPoints[i];
    if (i == 0)
      PathMoveTo(x, y);
    else
      PathLineTo(x, y);
  }
  PathStroke(color, thickness, IStrokeOptions(), pBlend);
}

// --- Shapes, filled ---

void IGraphicsPathBase::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                                     const IBlend* pBlend)
{
  PathClear();
  PathTriangle(x1, y1, x2, y2, x3, y3);
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend)
{
  PathClear();
  PathRect(bounds);
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                                      const IBlend* pBlend)
{
  PathClear();
  PathRoundRect(bounds, cornerRadius);
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillRoundRect(const IColor& color, const IRECT& bounds, float cRTL, float cRTR, float cRBR,
                                      float cRBL, const IBlend* pBlend)
{
  PathClear();
  PathRoundRect(bounds, cRTL, cRTR, cRBL, cRBR);
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend)
{
  PathClear();
  PathCircle(cx, cy, r);
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* pBlend)
{
  PathClear();
  PathEllipse(bounds);
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillEllipse(const IColor& color, float x, float y, float r1, float r2, float angle,
                                    const IBlend* pBlend)
{
  PathClear();
  PathEllipse(x, y, r1, r2, angle);
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                                const IBlend* pBlend)
{
  PathClear();
  // FillArc checks its own numbers because it adds the move to the centre before PathArc could
  // reject them.
  if (!AllFinite(cx, cy, r, a1, a2) || r <= 0.f)
    return;
  // This forms a pie slice. The path goes from the centre out along the arc, and PathClose draws
  // the second radius back to the centre.
  PathMoveTo(cx, cy);
  PathArc(cx, cy, r, a1, a2);
  PathClose();
  PathFill(color, IFillOptions(), pBlend);
}

void IGraphicsPathBase::FillConvexPolygon(const IColor& color, const float* x, const float* y, int nPoints,
                                          const IBlend* pBlend)
{
  PathClear();
  PathConvexPolygon(x, y, nPoints);
  PathFill(color, IFillOptions(), pBlend);
}

// --- Paths of shapes ---

void IGraphicsPathBase::PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
  // All six coordinates are checked before any point is added, so a bad vertex adds nothing
  // instead of a partial outline.
  if (!AllFinite(x1, y1, x2, y2, x3, y3))
    return;
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathLineTo(x3, y3);
  PathClose();
}

void IGraphicsPathBase::PathRect(const IRECT& bounds)
{
  if (!bounds.IsFinite())
    return;
  PathMoveTo(bounds.L, bounds.T);
  PathLineTo(bounds.R, bounds.T);
  PathLineTo(bounds.R, bounds.B);
  PathLineTo(bounds.L, bounds.B);
  PathClose();
}

void IGraphicsPathBase::PathRoundRect(const IRECT& bounds, float ctl, float ctr, float cbl, float cbr)
{
  if (!bounds.IsFinite())
    return;
  ctl = CornerRadius(ctl);
  ctr = CornerRadius(ctr);
  cbl = CornerRadius(cbl);
  cbr = CornerRadius(cbr);
  // With no rounding at all, the plain rectangle is used instead of zero-radius arcs.
  if (ctl == 0.f && ctr == 0.f && cbl == 0.f && cbr == 0.f)
  {
    PathRect(bounds);
    return;
  }
  // The start point shows the angle convention used with PathArc here. 270 is the left end of the
  // top-left arc and 0 is the top, as in PathCircle. The four arcs then go round clockwise from
  // top-left to bottom-left.
  PathMoveTo(bounds.L, bounds.T + ctl);
  PathArc(bounds.L + ctl, bounds.T + ctl, ctl, 270.f, 360.f);
  PathArc(bounds.R - ctr, bounds.T + ctr, ctr, 0.f, 90.f);
  PathArc(bounds.R - cbr, bounds.B - cbr, cbr, 90.f, 180.f);
  PathArc(bounds.L + cbl, bounds.B - cbl, cbl, 180.f, 270.f);
  PathClose();
}

void IGraphicsPathBase::PathRoundRect(const IRECT& bounds, float cornerRadius)
{
  PathRoundRect(bounds, cornerRadius, cornerRadius, cornerRadius, cornerRadius);
}

void IGraphicsPathBase::PathCircle(float cx, float cy, float r)
{
  if (!AllFinite(cx, cy, r) || r <= 0.f)
    return;
  // The path starts at the top of the circle, the point at angle 0 where the arc begins.
  PathMoveTo(cx, cy - r);
  PathArc(cx, cy, r, 0.f, 360.f);
  PathClose();
}

void IGraphicsPathBase::PathEllipse(float x, float y, float r1, float r2, float angle)
{
  if (!AllFinite(x, y, r1, r2, angle) || r1 <= 0.f || r2 <= 0.f)
    return;
  // Each appended step acts in the previous step's local coordinates. So the unit circle is first
  // scaled to the radii, then rotated, then moved to (x, y), and r1 lies along the rotated x axis.
  // The transform is restored once the points are added.
  PathTransformSave();
  PathTransformTranslate(x, y);
  PathTransformRotate(angle);
  PathTransformScale(r1, r2);
  PathCircle(0.f, 0.f, 1.f);
  PathTransformRestore();
}

void IGraphicsPathBase::PathEllipse(const IRECT& bounds)
{
  // This overload has no check of its own. NaN bounds give a NaN centre, and a zero or negative
  // size gives a radius not above 0; the other overload rejects both.
  PathEllipse(bounds.MW(), bounds.MH(), 0.5f * bounds.W(), 0.5f * bounds.H());
}

void IGraphicsPathBase::PathConvexPolygon(const float* x, const float* y, int nPoints)
{
  if (!x || !y || nPoints < 1)
    return;
  for (int i = 0; i < nPoints; i++)
  {
    // Every point is checked before the first one is added, so a bad entry adds nothing rather
    // than half a polygon. A single point gives only a move and a close.
    if (!AllFinite(x[i], y[i]))
      return;
  }
  PathMoveTo(x[0], y[0]);
  for (int i = 1; i < nPoints; i++)
    PathLineTo(x[i], y[i]);
  PathClose();
}

// --- Transforms ---

void IGraphicsPathBase::SetTransform(const IMatrix& m)
{
  // Every transform method below ends here, which keeps mTransform and the backend's matrix in
  // step.
  mTransform = m;
  PathTransformSetMatrix(mTransform);
}

void IGraphicsPathBase::PathTransformSave()
{
  mTransformStates.push(mTransform);
}

void IGraphicsPathBase::PathTransformRestore()
{
  // A restore with no matching save is ignored rather than popping an empty stack.
  if (mTransformStates.empty())
    return;
  const IMatrix saved = mTransformStates.top();
  mTransformStates.pop();
  SetTransform(saved);
}

void IGraphicsPathBase::PathTransformReset(bool clearStack)
{
  // Without clearStack the saved states survive, so a later restore still returns to them.
  if (clearStack)
    mTransformStates = {};
  SetTransform(IMatrix());
}

void IGraphicsPathBase::PathTransformTranslate(float x, float y)
{
  // The new matrix is built on a copy and reaches mTransform and the backend together through
  // SetTransform.
  IMatrix m = mTransform;
  SetTransform(m.Translate(x, y));
}

void IGraphicsPathBase::PathTransformScale(float x, float y)
{
  IMatrix m = mTransform;
  SetTransform(m.Scale(x, y));
}

void IGraphicsPathBase::PathTransformScale(float scale)
{
  PathTransformScale(scale, scale);
}

void IGraphicsPathBase::PathTransformRotate(float angle)
{
  IMatrix m = mTransform;
  SetTransform(m.Rotate(angle));
}

void IGraphicsPathBase::PathTransformSkew(float xAngle, float yAngle)
{
  IMatrix m = mTransform;
  SetTransform(m.Skew(xAngle, yAngle));
}

void IGraphicsPathBase::PathTransformMatrix(const IMatrix& matrix)
{
  IMatrix m = mTransform;
  SetTransform(m.Transform(matrix));
}

// --- Clipping ---

void IGraphicsPathBase::PathClipRegion(const IRECT& bounds)
{
  // Inside a layer the clip is limited to the layer's rectangle; otherwise it is limited to the
  // region being drawn.
  const IRECT drawArea = HasActiveLayer() ? GetActiveLayer()->Bounds() : mRegion;
  IRECT clip = drawArea;
  if (!bounds.Empty())
  {
    // Bounds that are not finite are treated as having no overlap.
    clip = bounds.IsFinite() ? bounds.Intersect(drawArea) : IRECT();
    // No overlap clips everything away; the all-zero rectangle would clip nothing.
    if (clip.Empty())
      clip = IRECT(-1.f, -1.f, -1.f, -1.f);
  }
  PathTransformSave();
  // The clip is set under the identity transform, so bounds are taken in untransformed drawing
  // coordinates. The restore then brings back the transform that was current.
  PathTransformReset();
  SetClipRegion(clip);
  PathTransformRestore();
}

void IGraphicsPathBase::PrepareRegion(const IRECT& bounds)
{
  // Each region starts from a clean state: identity transform with no saved states, an empty path,
  // and a clip of the whole region, which PathClipRegion later uses as its outer limit.
  PathTransformReset(true);
  PathClear();
  SetClipRegion(bounds);
  mRegion = bounds;
}

} // namespace iplug::igraphics
