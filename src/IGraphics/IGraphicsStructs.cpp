/*
 * Holds the non-inline parts of the dirty-rectangle list and the gradient factories. Optimize
 * turns the list into non-overlapping rectangles using the Subtract and Mergeable helpers. The
 * gradient factories build the matrix that maps drawing space into pattern space.
 */
#include "IGraphicsStructs.h"

namespace iplug::igraphics {

namespace {

// False for a zero, negative or NaN width or height.
bool HasArea(const IRECT& r)
{
  return r.W() > 0.f && r.H() > 0.f;
}

/** The parts of r outside cut: up to four rectangles (above, below, left, right). */
std::vector<IRECT> Subtract(const IRECT& r, const IRECT& cut)
{
  // The pieces above and below take the full width of r, while the left and right pieces take only
  // the overlap's rows. For r = (0,0,10,10) and cut = (2,2,5,5), they are (0,0,10,2), (0,5,10,10),
  // (0,2,2,5) and (5,2,10,5).
  const IRECT overlap = r.Intersect(cut);
  if (!HasArea(overlap))
    return {r};
  std::vector<IRECT> pieces;
  const IRECT candidates[] = {
    IRECT(r.L, r.T, r.R, overlap.T),
    IRECT(r.L, overlap.B, r.R, r.B),
    IRECT(r.L, overlap.T, overlap.L, overlap.B),
    IRECT(overlap.R, overlap.T, r.R, overlap.B),
  };
  for (const IRECT& piece : candidates)
    if (HasArea(piece))
      pieces.push_back(piece);
  return pieces;
}

/** Two rectangles whose union is a rectangle: same sides across, spans touching. */
bool Mergeable(const IRECT& a, const IRECT& b)
{
  // Optimize only passes disjoint pieces, so a true result there means they share an edge:
  // (0,0,10,5) and (0,5,10,8) merge into (0,0,10,8).
  if (a.L == b.L && a.R == b.R)
    return a.T <= b.B && b.T <= a.B;
  if (a.T == b.T && a.B == b.B)
    return a.L <= b.R && b.L <= a.R;
  return false;
}

} // namespace

IRECT IRECTList::Bounds() const
{
  IRECT bounds;
  for (const IRECT& r : mRects)
    bounds = bounds.Union(r);
  return bounds;
}

void IRECTList::PixelAlign(float scale)
{
  // Rejects zero, negative and NaN scales, which GetPixelAligned would divide by.
  if (!(scale > 0.f))
    return;
  for (IRECT& r : mRects)
    r = r.GetPixelAligned(scale);
}

void IRECTList::Optimize()
{
  // Larger rectangles keep their shape; each smaller one keeps only what no earlier
  // one covers.
  std::vector<IRECT> pending;
  for (const IRECT& r : mRects)
    if (HasArea(r) && r.IsFinite())
      pending.push_back(r);
  // The largest rectangle comes first; the sort is stable, so equal areas keep their order.
  std::stable_sort(pending.begin(), pending.end(), [](const IRECT& a, const IRECT& b) { return a.Area() > b.Area(); });

  std::vector<IRECT> disjoint;
  for (const IRECT& r : pending)
  {
    std::vector<IRECT> pieces{r};
    for (const IRECT& kept : disjoint)
    {
      std::vector<IRECT> next;
      for (const IRECT& piece : pieces)
        for (const IRECT& rest : Subtract(piece, kept))
          next.push_back(rest);
      pieces = std::move(next);
    }
    disjoint.insert(disjoint.end(), pieces.begin(), pieces.end());
  }

  for (bool merged = true; merged;)
  {
    merged = false;
    // After each merge the scan restarts, because the union may now merge with another rectangle.
    // The loop ends when a full pass finds nothing to merge.
    for (size_t i = 0; i < disjoint.size() && !merged; i++)
      for (size_t j = i + 1; j < disjoint.size() && !merged; j++)
        if (Mergeable(disjoint[i], disjoint[j]))
        {
          disjoint[i] = disjoint[i].Union(disjoint[j]);
          disjoint.erase(disjoint.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
  }
  mRects = std::move(disjoint);
}

IPattern IPattern::CreateLinearGradient(float x1, float y1, float x2, float y2, std::initializer_list<IColorStop> stops)
{
  IPattern pattern(EPatternType::Linear);
  const double dx = x2 - x1, dy = y2 - y1, lengthSquared = dx * dx + dy * dy;
  // A zero-length or overflowing vector keeps the identity transform. For a gradient from (0,0) to
  // (0,100), lengthSquared is 10000 and a point's pattern y is y / 100, so y = 100 gives 1.
  if (lengthSquared > 0.0 && std::isfinite(lengthSquared))
  {
    // Drawing space to pattern space: (x1, y1) to (0, 0), (x2, y2) to (0, 1).
    pattern.mTransform = IMatrix(-dy / lengthSquared, dx / lengthSquared, dx / lengthSquared, dy / lengthSquared,
                                 (dy * x1 - dx * y1) / lengthSquared, -(dx * x1 + dy * y1) / lengthSquared);
  }
  for (const IColorStop& stop : stops)
    pattern.AddStop(stop.mColor, stop.mOffset);
  return pattern;
}

IPattern IPattern::CreateRadialGradient(float x, float y, float r, std::initializer_list<IColorStop> stops)
{
  IPattern pattern(EPatternType::Radial);
  // The matrix maps the centre to the origin and distance r to 1. With centre (100, 100) and r =
  // 50, the point (150, 100) goes to (1, 0).
  if (r > 0.f && std::isfinite(r))
    pattern.mTransform = IMatrix(1.0 / r, 0.0, 0.0, 1.0 / r, -x / r, -y / r);
  for (const IColorStop& stop : stops)
    pattern.AddStop(stop.mColor, stop.mOffset);
  return pattern;
}

} // namespace iplug::igraphics
