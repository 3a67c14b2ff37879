/*
 * Draws the editor's graphics with cairo onto a window surface that the platform supplies, or onto
 * the surface of the active layer's bitmap. SetPlatformContext, DrawResize, UpdateLayer and layer
 * changes all rebuild one cairo context through CreateContextForTarget, and every path, paint,
 * picture and text call then draws through that context. Non-finite coordinates set mPathInvalid,
 * and a matrix that cannot be inverted sets mTransformInvalid; either flag makes the next fill or
 * stroke drop its path instead of breaking the context. Pictures are decoded as PNG, vector
 * pictures are parsed with librsvg, and text is laid out as glyphs from fonts held in the shared
 * CairoFontCache, under its lock.
 */
#include "IGraphicsCairo.h"

#include "IGraphicsCairoFonts.h"
#include "IGraphicsResources.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

namespace {

constexpr double kPi = 3.14159265358979323846;
/** Beyond this, coordinates leave the range of cairo's fixed-point numbers. */
constexpr double kMaxCoordinate = 1.0e6;
/** The largest font size in units: glyphs are rasterised at this size. */
constexpr double kMaxFontSize = 2048.0;
/** The largest picture or SVG file read. */
constexpr std::size_t kMaxResourceBytes = 64u << 20;
/** The largest SVG size in units. */
constexpr double kMaxSVGSize = 100000.0;

double Clamped(double v)
{
  // Keeps one coordinate inside cairo's fixed-point range; for example, 2e6 becomes 1e6 and -3e6
  // becomes -1e6.
  return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

template <typename... T>
bool AllFinite(T... values)
{
  // A fold over every argument, so it is true only when each value is finite once converted to
  // double.
  return (std::isfinite(static_cast<double>(values)) && ...);
}

double Channel(int value)
{
  // Out-of-range ints are clamped first, so 300 gives 1.0, -5 gives 0.0 and 128 gives about 0.502.
  return std::clamp(value, 0, 255) / 255.0;
}

/** A blend's weight as an opacity factor in 0..1 (1 without a blend, 0 for NaN). */
double BlendOpacity(const IBlend* pBlend)
{
  const double weight = BlendWeight(pBlend);
  return std::isfinite(weight) ? std::clamp(weight, 0.0, 1.0) : 0.0;
}

cairo_operator_t BlendOperator(const IBlend* pBlend)
{
  // A null blend, and any method without a case here, draws with cairo's ordinary OVER operator.
  switch (pBlend ? pBlend->mMethod : EBlend::Default)
  {
    case EBlend::SrcIn: return CAIRO_OPERATOR_IN;
    case EBlend::SrcOut: return CAIRO_OPERATOR_OUT;
    case EBlend::SrcAtop: return CAIRO_OPERATOR_ATOP;
    case EBlend::DstOver: return CAIRO_OPERATOR_DEST_OVER;
    case EBlend::DstIn: return CAIRO_OPERATOR_DEST_IN;
    case EBlend::DstOut: return CAIRO_OPERATOR_DEST_OUT;
    case EBlend::DstAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case EBlend::Add: return CAIRO_OPERATOR_ADD;
    case EBlend::XOR: return CAIRO_OPERATOR_XOR;
    default: return CAIRO_OPERATOR_OVER;
  }
}

cairo_matrix_t ToCairo(const IMatrix& m)
{
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.mXX, m.mYX, m.mXY, m.mYY, m.mTX, m.mTY);
  return cm;
}

/** Cairo refuses a matrix it cannot invert by breaking the context or pattern. */
bool Invertible(cairo_matrix_t m)
{
  // The matrix is taken by value, so the inversion here changes only this copy.
  return cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS;
}

IGraphicsCairo::Bitmap* CairoBitmap(APIBitmap* pBitmap)
{
  // Null for a null bitmap or for one that another backend created.
  return dynamic_cast<IGraphicsCairo::Bitmap*>(pBitmap);
}

enum class Enlargement
{
  None,        // one target pixel per picture pixel
  WholePixels, // 2, 3, ... target pixels per picture pixel
  Other,       // any other scale, or turned or skewed
};

/** How the picture's pixels land on the context's target. */
Enlargement EnlargementOnTarget(cairo_t* cr, const IGraphicsCairo::Bitmap& bitmap)
{
  // The unit vectors along x and y are mapped to device distances, which gives the current
  // matrix's scale and shear without its translation.
  double xx = 1.0, yx = 0.0, xy = 0.0, yy = 1.0;
  cairo_user_to_device_distance(cr, &xx, &yx);
  cairo_user_to_device_distance(cr, &xy, &yy);
  double deviceScaleX = 1.0, deviceScaleY = 1.0;
  cairo_surface_get_device_scale(cairo_get_target(cr), &deviceScaleX, &deviceScaleY);
  // Any shear or rotation, or unequal x and y scales, rules out a pixel-exact mapping.
  if (yx != 0.0 || xy != 0.0 || xx * deviceScaleX != yy * deviceScaleY)
    return Enlargement::Other;
  // Device pixels per picture pixel. For example, a scale-1 picture on a surface with device scale
  // 2 and an identity matrix gives 2 (WholePixels), a scale-2 picture there gives 1 (None), and
  // device scale 1.5 gives 1.5 (Other).
  const double ratio = xx * deviceScaleX / (bitmap.GetScale() * bitmap.GetDrawScale());
  if (ratio == 1.0)
    return Enlargement::None;
  return ratio > 1.0 && std::abs(ratio - std::round(ratio)) < 1e-9 ? Enlargement::WholePixels : Enlargement::Other;
}

bool SaneBitmapSize(long width, long height)
{
  // Both sides must be positive and within the side limit, and the pixel count within its own
  // limit, so that cairo is never asked for a huge allocation.
  return width > 0 && height > 0 && width <= IGraphicsCairo::kMaxBitmapSide &&
         height <= IGraphicsCairo::kMaxBitmapSide && width * height <= IGraphicsCairo::kMaxBitmapPixels;
}

uint32_t BigEndian32(const uint8_t* p)
{
  // Reads four bytes with the first as the most significant, the byte order PNG uses for its
  // header fields.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

/** Checks the PNG signature and the picture size in the header before cairo allocates. */
bool PlausiblePNG(std::span<const uint8_t> bytes)
{
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Per the PNG layout, 33 bytes hold the signature, the first chunk's length and type, its 13
  // data bytes and its CRC; the first chunk must be IHDR, whose width and height sit at offsets 16
  // and 20.
  if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return false;
  return SaneBitmapSize(BigEndian32(bytes.data() + 16), BigEndian32(bytes.data() + 20));
}

struct PNGReadState
{
  // The encoded bytes and how many of them cairo has already consumed; position never exceeds the
  // span's size, so the subtraction in ReadPNGBytes cannot wrap.
  std::span<const uint8_t> bytes;
  std::size_t position = 0;
};

cairo_status_t ReadPNGBytes(void* closure, unsigned char* data, unsigned int length)
{
  auto* state = static_cast<PNGReadState*>(closure);
  // A request past the end of the data fails the whole decode, rather than handing cairo a short
  // read.
  if (length > state->bytes.size() - state->position)
    return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, state->bytes.data() + state->position, length);
  state->position += length;
  return CAIRO_STATUS_SUCCESS;
}

/** A decoded PNG, or null for anything that is not a readable PNG of a sane size. */
cairo_surface_t* DecodePNG(std::span<const uint8_t> bytes)
{
  if (!PlausiblePNG(bytes))
    return nullptr;
  PNGReadState state{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadPNGBytes, &state);
  // Cairo returns an error surface rather than null on failure, so its status is checked and that
  // surface is still destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) <= 0 ||
      cairo_image_surface_get_height(surface) <= 0)
  {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

/** The file's bytes; empty when it cannot be read or is larger than any resource. */
std::vector<uint8_t> ReadFile(const char* path)
{
  // Opening at the end makes tellg report the file's size before anything is read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return {};
  const std::streamoff size = in.tellg();
  // An empty file, a failed tellg (-1), or one above kMaxResourceBytes gives an empty vector,
  // which DecodePNG then rejects.
  if (size <= 0 || static_cast<std::size_t>(size) > kMaxResourceBytes)
    return {};
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
    return {};
  return bytes;
}

/** Font options for laying text out: metrics are not rounded to pixels, so that text
 *  measures the same at every scale and follows the font's own tables. */
cairo_font_options_t* TextFontOptions()
{
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  return options;
}

struct GlyphsDeleter
{
  // Lets a unique_ptr release glyph arrays that cairo allocated.
  void operator()(cairo_glyph_t* glyphs) const { cairo_glyph_free(glyphs); }
};

struct ScaledFontDeleter
{
  void operator()(cairo_scaled_font_t* font) const { cairo_scaled_font_destroy(font); }
};

/** A parsed SVG document. */
class CairoSVG : public SVGHolder
{
public:
  CairoSVG(RsvgHandle* handle, double width, double height) : mHandle(handle), mWidth(width), mHeight(height) {}
  // The object owns one reference to the handle; copying is deleted so that this reference is
  // released only once.
  ~CairoSVG() override { g_object_unref(mHandle); }
  CairoSVG(const CairoSVG&) = delete;
  CairoSVG& operator=(const CairoSVG&) = delete;

  float W() const override { return static_cast<float>(mWidth); }
  float H() const override { return static_cast<float>(mHeight); }

  /** Renders the document at the origin at its own size. */
  void Render(cairo_t* cr) const
  {
    const RsvgRectangle viewport{0.0, 0.0, mWidth, mHeight};
    GError* error = nullptr;
    // Errors are cleared and ignored, so a document that fails to render just leaves nothing
    // drawn.
    rsvg_handle_render_document(mHandle, cr, &viewport, &error);
    g_clear_error(&error);
  }

private:
  RsvgHandle* mHandle;
  double mWidth;
  double mHeight;
};

/** The document's size in pixels: its width and height, else its view box. */
bool SVGSize(RsvgHandle* handle, double& width, double& height)
{
  // When the intrinsic size cannot be given in pixels, for instance when width and height are
  // missing, the view box's size is used instead.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
  {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength unusedWidth, unusedHeight;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &unusedWidth, &hasHeight, &unusedHeight, &hasViewBox,
                                         &viewBox);
    if (!hasViewBox)
      return false;
    width = viewBox.width;
    height = viewBox.height;
  }
  // Rejects zero, negative, non-finite and oversized results, so a parsed document always has a
  // drawable size of at most kMaxSVGSize on each side.
  return AllFinite(width, height) && width > 0.0 && height > 0.0 && width <= kMaxSVGSize && height <= kMaxSVGSize;
}

} // namespace

struct IGraphicsCairo::TextLayout
{
  // Borrowed from CairoFontCache and not released here, while font and glyphs are owned and freed
  // by their deleters.
  cairo_font_face_t* face = nullptr;
  double fontSize = 0.0;
  std::unique_ptr<cairo_scaled_font_t, ScaledFontDeleter> font;
  std::unique_ptr<cairo_glyph_t, GlyphsDeleter> glyphs;
  int numGlyphs = 0;
  /** The aligned position: the baseline's left end. */
  double x = 0.0;
  double y = 0.0;
  /** From the left end of the baseline: width, and the font's ascent and height. */
  IRECT rect;
};

// --- Bitmap ---

IGraphicsCairo::Bitmap::Bitmap(cairo_surface_t* surface, int scale, float drawScale)
: APIBitmap(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), scale, drawScale)
, mSurface(surface)
{
  // With the device scale set, a scale-2 picture 200 pixels wide spans 100 user units, so drawing
  // code can place every bitmap in editor units.
  cairo_surface_set_device_scale(surface, scale * drawScale, scale * drawScale);
}

IGraphicsCairo::Bitmap::~Bitmap()
{
  // The bitmap owns its surface, handed to it by the loaders or CreateAPIBitmap.
  cairo_surface_destroy(mSurface);
}

// --- Life ---

IGraphicsCairo::IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
: IGraphicsPathBase(dlg, w, h, fps, scale)
{
  // Paired with RemoveContext in the destructor, so the cache can count the graphics objects that
  // use it.
  CairoFontCache::Get().AddContext();
}

IGraphicsCairo::~IGraphicsCairo()
{
  if (mContext)
    cairo_destroy(mContext);
  if (mSurface)
    cairo_surface_destroy(mSurface);
  CairoFontCache::Get().RemoveContext();
}

void IGraphicsCairo::SetPlatformContext(void* pContext)
{
  auto* surface = static_cast<cairo_surface_t*>(pContext);
  // A surface already in an error status is treated as if there were none.
  if (surface && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    surface = nullptr;
  if (surface != mSurface)
  {
    if (mSurface)
      cairo_surface_destroy(mSurface);
    // The reference taken here keeps the surface alive until it is replaced, dropped in DrawResize
    // or released in the destructor.
    mSurface = surface ? cairo_surface_reference(surface) : nullptr;
    if (mSurface)
    {
      const double scale = GetBackingPixelScale();
      // The backing scale is applied only when it is a usable positive number; otherwise the
      // surface keeps its own device scale.
      if (std::isfinite(scale) && scale > 0.0)
        cairo_surface_set_device_scale(mSurface, scale, scale);
      cairo_t* cr = cairo_create(mSurface);
      // A new surface is first filled with white over the editor's whole area, in editor units.
      cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
      cairo_rectangle(cr, 0.0, 0.0, Width(), Height());
      cairo_fill(cr);
      cairo_destroy(cr);
    }
    // The context is rebuilt only when the surface changes, so passing the same surface again
    // keeps the current clip and path.
    CreateContextForTarget();
  }
  // The base class receives the original pointer even when a broken surface was refused above.
  IGraphicsPathBase::SetPlatformContext(pContext);
}

void IGraphicsCairo::DrawResize()
{
  if (mSurface)
    cairo_surface_destroy(mSurface);
  // With no surface and no active layer, the context stays null, and every drawing call returns
  // early until SetPlatformContext supplies a new surface.
  mSurface = nullptr;
  CreateContextForTarget();
}

void IGraphicsCairo::UpdateLayer()
{
  CreateContextForTarget();
}

void IGraphicsCairo::CreateContextForTarget()
{
  if (mContext)
    cairo_destroy(mContext);
  mContext = nullptr;
  // A fresh context has no path, so any earlier invalid path no longer matters.
  mPathInvalid = false;

  cairo_surface_t* target = mSurface;
  // While a layer is active, drawing goes into that layer's bitmap; a layer bitmap from another
  // backend leaves no target and so no context.
  if (HasActiveLayer())
  {
    Bitmap* layerBitmap = CairoBitmap(GetActiveLayer()->GetAPIBitmap());
    target = layerBitmap ? layerBitmap->GetSurface() : nullptr;
  }
  if (!target)
    return;
  mContext = cairo_create(target);
  // The editor's current transform is reapplied, since a new cairo context starts with the
  // identity matrix.
  PathTransformSetMatrix(GetTransform());
}

void IGraphicsCairo::RecoverBrokenContext()
{
  // A cairo context in an error status ignores all further drawing, so it is replaced with a new
  // one for the same target.
  if (mContext && cairo_status(mContext) != CAIRO_STATUS_SUCCESS)
    CreateContextForTarget();
}

IColor IGraphicsCairo::GetPoint(int x, int y)
{
  if (!mSurface)
    return COLOR_TRANSPARENT;
  // Flushing makes drawing still pending on the surface visible in the mapped image.
  cairo_surface_flush(mSurface);
  cairo_surface_t* image = cairo_surface_map_to_image(mSurface, nullptr);
  IColor color = COLOR_TRANSPARENT;
  const cairo_format_t format = cairo_image_surface_get_format(image);
  // Only the window surface is read, never a layer, and only 32-bit pixel formats are decoded; any
  // other case returns transparent.
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 &&
      x < cairo_image_surface_get_width(image) && y < cairo_image_surface_get_height(image) &&
      (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24))
  {
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    // RGB24 has no alpha, so its pixels count as opaque.
    const int a = format == CAIRO_FORMAT_ARGB32 ? static_cast<int>(pixel >> 24) : 255;
    // Undoes cairo's premultiplied storage with rounding; for example, alpha 128 and a stored 64
    // give (64 × 255 + 64) / 128 = 128, and alpha 0 gives 0.
    const auto unpremultiply = [a](uint32_t c) { return a ? static_cast<int>((c * 255 + a / 2) / a) : 0; };
    color = IColor(a, unpremultiply((pixel >> 16) & 0xFF), unpremultiply((pixel >> 8) & 0xFF),
                   unpremultiply(pixel & 0xFF));
  }
  // Unmapped on every path, even when the mapped image failed, since cairo requires each mapped
  // image to be unmapped.
  cairo_surface_unmap_image(mSurface, image);
  return color;
}

// --- Paths ---

void IGraphicsCairo::PathClear()
{
  // Clearing the path also clears the invalid flag, so the next path starts valid.
  mPathInvalid = false;
  if (mContext)
    cairo_new_path(mContext);
}

void IGraphicsCairo::PathClose()
{
  if (mContext)
    cairo_close_path(mContext);
}

void IGraphicsCairo::PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding)
{
  if (!mContext)
    return;
  if (!AllFinite(cx, cy, r, a1, a2))
  {
    // The bad segment is dropped and the flag makes the next stroke or fill skip this path.
    mPathInvalid = true;
    return;
  }
  // Angles from 12 o'clock clockwise; the same turn count on both ends keeps the arc,
  // and a bounded span keeps cairo from tracing thousands of circles.
  const double turns = std::floor(a1 / 360.0);
  const double start = a1 - 360.0 * turns;
  // For example, a1 = 450 and a2 = 540 give turns = 1, start = 90 and end = 180; subtracting 90
  // turns 12 o'clock into cairo's angle 0 at 3 o'clock, giving 0 to π/2 radians. The span is
  // limited to ten turns either way.
  const double end = std::clamp(a2 - 360.0 * turns, start - 3600.0, start + 3600.0);
  const double toRadians = kPi / 180.0;
  const double radius = std::min(static_cast<double>(r), kMaxCoordinate);
  if (winding == EWinding::CCW)
    cairo_arc_negative(mContext, Clamped(cx), Clamped(cy), radius, (start - 90.0) * toRadians, (end - 90.0) * toRadians);
  else
    cairo_arc(mContext, Clamped(cx), Clamped(cy), radius, (start - 90.0) * toRadians, (end - 90.0) * toRadians);
}

void IGraphicsCairo::PathMoveTo(float x, float y)
{
  if (!mContext)
    return;
  if (!AllFinite(x, y))
    mPathInvalid = true;
  else
    cairo_move_to(mContext, Clamped(x), Clamped(y));
}

void IGraphicsCairo::PathLineTo(float x, float y)
{
  if (!mContext)
    return;
  if (!AllFinite(x, y))
    mPathInvalid = true;
  else
    cairo_line_to(mContext, Clamped(x), Clamped(y));
}

void IGraphicsCairo::PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2)
{
  if (!mContext)
    return;
  if (!AllFinite(c1x, c1y, c2x, c2y, x2, y2))
    mPathInvalid = true;
  else
    cairo_curve_to(mContext, Clamped(c1x), Clamped(c1y), Clamped(c2x), Clamped(c2y), Clamped(x2), Clamped(y2));
}

void IGraphicsCairo::PathQuadraticBezierTo(float cx, float cy, float x2, float y2)
{
  if (!mContext)
    return;
  if (!AllFinite(cx, cy, x2, y2))
  {
    mPathInvalid = true;
    return;
  }
  // Without a current point the curve starts at its control point, as cairo's own curves do.
  if (!cairo_has_current_point(mContext))
    cairo_move_to(mContext, Clamped(cx), Clamped(cy));
  double x0 = 0.0, y0 = 0.0;
  cairo_get_current_point(mContext, &x0, &y0);
  // Raises the quadratic curve to a cubic; for example, start (0,0), control (3,0) and end (3,3)
  // give control points (2,0) and (3,1).
  const double c1x = x0 + 2.0 / 3.0 * (cx - x0), c1y = y0 + 2.0 / 3.0 * (cy - y0);
  const double c2x = x2 + 2.0 / 3.0 * (cx - x2), c2y = y2 + 2.0 / 3.0 * (cy - y2);
  cairo_curve_to(mContext, Clamped(c1x), Clamped(c1y), Clamped(c2x), Clamped(c2y), Clamped(x2), Clamped(y2));
}

void IGraphicsCairo::SkipPaint(bool preserve)
{
  // With preserve set, the path is kept for a later paint, just as a painted path would have been.
  if (!preserve)
    PathClear();
}

bool IGraphicsCairo::SetSourcePattern(const IPattern& pattern, const IBlend* pBlend)
{
  const double opacity = BlendOpacity(pBlend);
  // The operator is set before the pattern is checked, so it stays set even when this returns
  // false.
  cairo_set_operator(mContext, BlendOperator(pBlend));

  if (pattern.mType != EPatternType::Linear && pattern.mType != EPatternType::Radial)
  {
    const IColor& c = pattern.GetStop(0).mColor;
    cairo_set_source_rgba(mContext, Channel(c.R), Channel(c.G), Channel(c.B), Channel(c.A) * opacity);
    return true;
  }

  const cairo_matrix_t matrix = ToCairo(pattern.mTransform);
  // A matrix that cannot be inverted would break the pattern, so the caller skips the paint
  // instead.
  if (!Invertible(matrix))
    return false;
  cairo_pattern_t* source = pattern.mType == EPatternType::Linear
                              ? cairo_pattern_create_linear(0.0, 0.0, 0.0, 1.0)
                              : cairo_pattern_create_radial(0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
  switch (pattern.mExtend)
  {
    case EPatternExtend::None: cairo_pattern_set_extend(source, CAIRO_EXTEND_NONE); break;
    case EPatternExtend::Reflect: cairo_pattern_set_extend(source, CAIRO_EXTEND_REFLECT); break;
    case EPatternExtend::Repeat: cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT); break;
    default: cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD); break;
  }
  const int numStops = std::clamp(pattern.NStops(), 0, IPattern::kMaxStops);
  for (int i = 0; i < numStops; i++)
  {
    const IColorStop& stop = pattern.GetStop(i);
    // Offsets are forced into 0..1, and a NaN offset becomes 0.
    const double offset = std::isfinite(stop.mOffset) ? std::clamp(static_cast<double>(stop.mOffset), 0.0, 1.0) : 0.0;
    cairo_pattern_add_color_stop_rgba(source, offset, Channel(stop.mColor.R), Channel(stop.mColor.G),
                                      Channel(stop.mColor.B), Channel(stop.mColor.A) * opacity);
  }
  cairo_pattern_set_matrix(source, &matrix);
  // The context takes its own reference to the source, so this function's reference can be dropped
  // right away.
  cairo_set_source(mContext, source);
  cairo_pattern_destroy(source);
  return true;
}

void IGraphicsCairo::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                                const IBlend* pBlend)
{
  if (!mContext)
    return;
  // A skipped stroke still clears or keeps the path, as a real stroke would.
  if (mPathInvalid || mTransformInvalid || !std::isfinite(thickness) || thickness <= 0.f ||
      !SetSourcePattern(pattern, pBlend))
  {
    SkipPaint(options.mPreserve);
    return;
  }

  switch (options.mCapOption)
  {
    case ELineCap::Round: cairo_set_line_cap(mContext, CAIRO_LINE_CAP_ROUND); break;
    case ELineCap::Square: cairo_set_line_cap(mContext, CAIRO_LINE_CAP_SQUARE); break;
    default: cairo_set_line_cap(mContext, CAIRO_LINE_CAP_BUTT); break;
  }
  switch (options.mJoinOption)
  {
    case ELineJoin::Round: cairo_set_line_join(mContext, CAIRO_LINE_JOIN_ROUND); break;
    case ELineJoin::Bevel: cairo_set_line_join(mContext, CAIRO_LINE_JOIN_BEVEL); break;
    default: cairo_set_line_join(mContext, CAIRO_LINE_JOIN_MITER); break;
  }
  // A non-finite miter limit falls back to 10, the default in cairo.
  cairo_set_miter_limit(mContext, std::isfinite(options.mMiterLimit) ? options.mMiterLimit : 10.0);

  // Cairo breaks the context on a negative dash or one whose lengths are all 0: such a
  // dash pattern strokes a solid line.
  double dashes[IStrokeOptions::kMaxDashes];
  int numDashes = std::clamp(options.mDashCount, 0, IStrokeOptions::kMaxDashes);
  double dashTotal = 0.0;
  for (int i = 0; i < numDashes; i++)
  {
    dashes[i] = options.mDashArray[i];
    // One negative or non-finite length sets the count to 0, which also ends the loop, so {4, -1}
    // strokes a solid line.
    if (!std::isfinite(dashes[i]) || dashes[i] < 0.0)
      numDashes = 0;
    else
      dashTotal += dashes[i];
  }
  if (dashTotal <= 0.0 || !std::isfinite(dashTotal))
    numDashes = 0;
  cairo_set_dash(mContext, dashes, numDashes, std::isfinite(options.mDashOffset) ? options.mDashOffset : 0.0);
  // The width is capped at the coordinate limit; thickness was already checked to be finite and
  // positive.
  cairo_set_line_width(mContext, std::min(static_cast<double>(thickness), kMaxCoordinate));

  if (options.mPreserve)
    cairo_stroke_preserve(mContext);
  else
    cairo_stroke(mContext);
}

void IGraphicsCairo::PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* pBlend)
{
  if (!mContext)
    return;
  if (mPathInvalid || mTransformInvalid || !SetSourcePattern(pattern, pBlend))
  {
    SkipPaint(options.mPreserve);
    return;
  }
  // Any rule other than EvenOdd fills with cairo's nonzero winding rule.
  cairo_set_fill_rule(mContext, options.mFillRule == EFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                         : CAIRO_FILL_RULE_WINDING);
  if (options.mPreserve)
    cairo_fill_preserve(mContext);
  else
    cairo_fill(mContext);
}

// --- Transform and clip ---

void IGraphicsCairo::PathTransformSetMatrix(const IMatrix& m)
{
  // Recovering first means a broken context does not swallow the new transform.
  RecoverBrokenContext();
  if (!mContext)
    return;
  cairo_matrix_t matrix = ToCairo(m);
  if (HasActiveLayer())
  {
    // Drawing into a layer keeps using editor units.
    const IRECT& layer = GetActiveLayer()->Bounds();
    cairo_matrix_t toLayer;
    cairo_matrix_init_translate(&toLayer, -layer.L, -layer.T);
    // cairo_matrix_multiply applies the editor matrix first and then the layer offset; for a layer
    // at (100, 50), the editor point (100, 50) lands on the layer's pixel (0, 0).
    cairo_matrix_multiply(&matrix, &matrix, &toLayer);
  }
  // A matrix that cannot be inverted is never handed to cairo; the previous matrix stays in place,
  // and paints are skipped until a usable matrix arrives.
  mTransformInvalid = !Invertible(matrix);
  if (!mTransformInvalid)
    cairo_set_matrix(mContext, &matrix);
}

void IGraphicsCairo::SetClipRegion(const IRECT& r)
{
  RecoverBrokenContext();
  if (!mContext)
    return;
  cairo_reset_clip(mContext);
  // An empty rectangle removes all clipping, so the whole target can be drawn on.
  if (r.Empty())
    return;
  cairo_new_path(mContext);
  // A rectangle with non-finite edges adds no path, so the clip below takes away the whole target.
  if (r.IsFinite())
    cairo_rectangle(mContext, Clamped(r.L), Clamped(r.T), Clamped(r.R) - Clamped(r.L), Clamped(r.B) - Clamped(r.T));
  cairo_clip(mContext); // an empty path clips everything away
  // The clip used up the current path, so the invalid flag no longer applies.
  mPathInvalid = false;
}

// --- Pictures ---

bool IGraphicsCairo::BitmapExtSupported(const char* ext)
{
  if (!ext)
    return false;
  std::string lower(ext);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The match is case-insensitive and may occur anywhere in the extension, so "PNG" and "apng" are
  // both accepted.
  return lower.find("png") != std::string::npos;
}

APIBitmap* IGraphicsCairo::LoadAPIBitmap(const char* fileNameOrResID, int scale, EResourceLocation location,
                                         const char* /*ext*/)
{
  // Only scales 1 to 3 are loaded; a location other than Embedded or AbsolutePath leaves the
  // surface null and returns null.
  if (!fileNameOrResID || scale < 1 || scale > 3)
    return nullptr;
  cairo_surface_t* surface = nullptr;
  if (location == EResourceLocation::Embedded)
    surface = DecodePNG(FindEmbeddedResource(fileNameOrResID));
  else if (location == EResourceLocation::AbsolutePath)
    surface = DecodePNG(ReadFile(fileNameOrResID));
  return surface ? new Bitmap(surface, scale, 1.f) : nullptr;
}

APIBitmap* IGraphicsCairo::CreateAPIBitmap(int width, int height, int scale, double drawScale)
{
  if (!SaneBitmapSize(width, height) || scale < 1 || scale > 3 || !std::isfinite(drawScale) || drawScale <= 0.0 ||
      drawScale > 16.0)
    return nullptr;
  // With a window surface, the new image is made to suit that surface's backend; without one, a
  // plain ARGB32 image is used.
  cairo_surface_t* surface = mSurface ? cairo_surface_create_similar_image(mSurface, CAIRO_FORMAT_ARGB32, width, height)
                                      : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return new Bitmap(surface, scale, static_cast<float>(drawScale));
}

void IGraphicsCairo::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY, const IBlend* pBlend)
{
  Bitmap* source = CairoBitmap(bitmap.GetAPIBitmap());
  if (!mContext || !source || mTransformInvalid || !bounds.IsFinite())
    return;
  // Save and restore confine the clip, source and operator to this picture.
  cairo_save(mContext);
  cairo_new_path(mContext);
  cairo_rectangle(mContext, Clamped(bounds.L), Clamped(bounds.T), Clamped(bounds.W()), Clamped(bounds.H()));
  cairo_clip(mContext);
  // Places the picture so that its point (srcX, srcY) lands on the bounds' top-left corner; for
  // example, bounds.L = 10 and srcX = 30 put the picture's left edge at -20.
  cairo_set_source_surface(mContext, source->GetSurface(), Clamped(bounds.L) - srcX, Clamped(bounds.T) - srcY);
  // A scaled picture's edge pixels continue beyond it, so that its edges stay crisp
  // instead of fading into transparency; a picture enlarged by whole pixels (one made
  // for scale 1 on a scale-2 surface) is not smoothed, so that neighbouring frames of a
  // strip never bleed into each other. Drawn pixel for pixel, it is copied as it is.
  const Enlargement enlargement = EnlargementOnTarget(mContext, *source);
  if (enlargement != Enlargement::None)
    cairo_pattern_set_extend(cairo_get_source(mContext), CAIRO_EXTEND_PAD);
  if (enlargement == Enlargement::WholePixels)
    cairo_pattern_set_filter(cairo_get_source(mContext), CAIRO_FILTER_NEAREST);
  cairo_set_operator(mContext, BlendOperator(pBlend));
  cairo_paint_with_alpha(mContext, BlendOpacity(pBlend));
  cairo_restore(mContext);
  // The clip rectangle used up the current path, so the invalid flag is cleared.
  mPathInvalid = false;
}

// --- Vector pictures ---

std::shared_ptr<SVGHolder> IGraphicsCairo::ParseSVG(const uint8_t* data, size_t size, const char* /*units*/,
                                                   float dpi)
{
  if (!data || size == 0 || size > kMaxResourceBytes)
    return nullptr;
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(data, size, &error);
  g_clear_error(&error);
  if (!handle)
    return nullptr;
  // A DPI that is not finite and positive is ignored, and librsvg's own default stays in effect.
  if (std::isfinite(dpi) && dpi > 0.f)
    rsvg_handle_set_dpi(handle, dpi);
  double width = 0.0, height = 0.0;
  if (!SVGSize(handle, width, height))
  {
    // The handle is released here on failure; on success the CairoSVG takes over its reference.
    g_object_unref(handle);
    return nullptr;
  }
  return std::make_shared<CairoSVG>(handle, width, height);
}

void IGraphicsCairo::DoDrawSVG(const ISVG& svg, const IBlend* pBlend)
{
  const auto* document = dynamic_cast<const CairoSVG*>(svg.mHolder.get());
  if (!mContext || !document || mTransformInvalid)
    return;
  // Rendering into a group lets the blend's operator and opacity apply to the document as a whole,
  // instead of to each of its shapes.
  cairo_push_group(mContext);
  document->Render(mContext);
  cairo_pop_group_to_source(mContext);
  cairo_set_operator(mContext, BlendOperator(pBlend));
  cairo_paint_with_alpha(mContext, BlendOpacity(pBlend));
  // A document that put the context into an error status gets a new context, so later drawing
  // still works.
  RecoverBrokenContext();
}

// --- Text ---

bool IGraphicsCairo::LoadAPIFont(const char* fontID, const PlatformFont& font)
{
  if (!fontID || !font.Data() || font.Size() == 0)
    return false;
  // The cache receives the font's bytes and the negation of OwnsData.
  return CairoFontCache::Get().Load(fontID, {font.Data(), font.Size()}, !font.OwnsData());
}

bool IGraphicsCairo::PrepareAndMeasureText(const IText& text, const char* str, const IRECT& bounds,
                                           TextLayout& layout) const
{
  const CairoFont font = CairoFontCache::Get().Find(text.mFont);
  // The style's size is multiplied by the font's own size ratio to give the size glyphs are built
  // at.
  const double fontSize = text.mSize * font.metrics.SizeRatio();
  if (!font.face || !str || !bounds.IsFinite() || !std::isfinite(fontSize) || fontSize <= 0.0 ||
      fontSize > kMaxFontSize)
    return false;

  cairo_matrix_t fontMatrix, ctm;
  cairo_matrix_init_scale(&fontMatrix, fontSize, fontSize);
  // An identity device matrix makes every measurement come out in user units, whatever transform
  // the context holds.
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* options = TextFontOptions();
  layout.font.reset(cairo_scaled_font_create(font.face, &fontMatrix, &ctm, options));
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(layout.font.get()) != CAIRO_STATUS_SUCCESS)
    return false;

  cairo_glyph_t* glyphs = nullptr;
  int numGlyphs = 0;
  // Invalid UTF-8 is refused here, without touching the drawing context.
  if (cairo_scaled_font_text_to_glyphs(layout.font.get(), 0.0, 0.0, str, -1, &glyphs, &numGlyphs, nullptr, nullptr,
                                       nullptr) != CAIRO_STATUS_SUCCESS)
    return false;
  layout.glyphs.reset(glyphs);
  layout.numGlyphs = numGlyphs;
  layout.face = font.face;
  layout.fontSize = fontSize;

  // Ascent, descent and height come from the same 'hhea' table as the size ratio, as
  // the font's designer set them. FreeType would take the OS/2 table's instead for a
  // font that asks for it (ForkAwesome), and the style's size would then no longer be
  // the distance from ascender to descender.
  const double unit = fontSize / font.metrics.unitsPerEm;
  const double ascent = unit * font.metrics.ascender;
  const double descent = -unit * font.metrics.descender;
  const double height = ascent + descent + unit * std::max<int16_t>(font.metrics.lineGap, 0);

  cairo_text_extents_t textExtents;
  cairo_scaled_font_glyph_extents(layout.font.get(), glyphs, numGlyphs, &textExtents);
  // Width runs from the glyphs' origin to the right edge of their ink.
  const double width = textExtents.width + textExtents.x_bearing;

  switch (text.mAlign)
  {
    // For example, bounds 0 to 100 and width 40 put the baseline's left end at 30.
    case EAlign::Center: layout.x = 0.5 * (bounds.L + bounds.R) - 0.5 * width; break;
    case EAlign::Far: layout.x = bounds.R - width; break;
    default: layout.x = bounds.L; break;
  }
  switch (text.mVAlign)
  {
    case EVAlign::Middle:
      // With the example metrics and a middle value m, y is m + 6, so the box runs from m - 10 to
      // m + 10.
      layout.y = 0.5 * (bounds.T + bounds.B) - descent + 0.5 * height;
      break;
    // With the example metrics and bounds.B = 50, y is 46 and the box spans 30 to 50.
    case EVAlign::Bottom: layout.y = bounds.B - descent; break;
    default: layout.y = bounds.T + ascent; break;
  }
  const double top = layout.y - ascent;
  layout.rect = IRECT(static_cast<float>(layout.x), static_cast<float>(top), static_cast<float>(layout.x + width),
                      static_cast<float>(top + height));
  return true;
}

float IGraphicsCairo::DoMeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  // The cache lock is held for the whole layout, while faces and metrics from the cache are in
  // use.
  auto lock = CairoFontCache::Get().Lock();
  TextLayout layout;
  // On failure the result is 0 and the caller's bounds stay as they were.
  if (!PrepareAndMeasureText(text, str, bounds, layout))
    return 0.f;
  bounds = layout.rect;
  if (text.mAngle != 0.f && std::isfinite(text.mAngle))
  {
    // The rotated rectangle's bounding box, turned about the aligned position.
    IMatrix rotation;
    // The turn is about the baseline's left end, the same point DoDrawText rotates about.
    rotation.Translate(layout.x, layout.y).Rotate(text.mAngle).Translate(-layout.x, -layout.y);
    IRECT rotated;
    const double corners[4][2] = {{layout.rect.L, layout.rect.T}, {layout.rect.R, layout.rect.T},
                                  {layout.rect.R, layout.rect.B}, {layout.rect.L, layout.rect.B}};
    for (int i = 0; i < 4; i++)
    {
      double x = corners[i][0], y = corners[i][1];
      rotation.TransformPoint(x, y);
      const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
      rotated = i == 0 ? IRECT(fx, fy, fx, fy)
                       : IRECT(std::min(rotated.L, fx), std::min(rotated.T, fy), std::max(rotated.R, fx),
                               std::max(rotated.B, fy));
    }
    bounds = rotated;
  }
  // The width returned is always that of the unrotated text, even when the bounds were rotated.
  return layout.rect.W();
}

void IGraphicsCairo::DoDrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend)
{
  if (!mContext || mTransformInvalid)
    return;
  auto lock = CairoFontCache::Get().Lock();
  TextLayout layout;
  if (!PrepareAndMeasureText(text, str, bounds, layout))
    return;

  cairo_save(mContext);
  // Moving to the baseline's left end before rotating makes the text turn about that point, and
  // places glyphs laid out from (0, 0) there.
  cairo_translate(mContext, layout.x, layout.y);
  if (text.mAngle != 0.f && std::isfinite(text.mAngle))
    cairo_rotate(mContext, text.mAngle * kPi / 180.0);
  const IColor& c = text.mFGColor;
  cairo_set_source_rgba(mContext, Channel(c.R), Channel(c.G), Channel(c.B), Channel(c.A) * BlendOpacity(pBlend));
  cairo_set_operator(mContext, BlendOperator(pBlend));
  cairo_set_font_face(mContext, layout.face);
  // The face and size match those used for the layout, so the drawn glyphs line up with the
  // measured ones.
  cairo_set_font_size(mContext, layout.fontSize);
  cairo_font_options_t* options = TextFontOptions();
  // The same options as in layout, with unhinted metrics, so drawing and measuring agree.
  cairo_set_font_options(mContext, options);
  cairo_font_options_destroy(options);
  cairo_show_glyphs(mContext, layout.glyphs.get(), layout.numGlyphs);
  cairo_restore(mContext);
  // A context that the text drawing put into an error status is replaced before the next call.
  RecoverBrokenContext();
}

} // namespace iplug::igraphics
