#pragma once

/** The value types of the drawing interface, the framework's named colours, blends and
 *  text styles. Plain data; no drawing library appears here. */

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

class IControl;

// --- Rectangles ---

/** A rectangle in user-interface units. It contains a point when left <= x < right and
 *  top <= y < bottom; an all-zero rectangle is empty and contains nothing. */
struct IRECT
{
  float L = 0.f;
  float T = 0.f;
  float R = 0.f;
  float B = 0.f;

  IRECT() = default;
  IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  static IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  /** True when every coordinate is a finite number. */
  bool IsFinite() const { return std::isfinite(L) && std::isfinite(T) && std::isfinite(R) && std::isfinite(B); }
  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  float Area() const { return W() * H(); }

  bool Contains(float x, float y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
  bool Contains(const IRECT& r) const
  {
    return !Empty() && !r.Empty() && r.L >= L && r.R <= R && r.T >= T && r.B <= B;
  }
  bool Intersects(const IRECT& r) const { return !Empty() && !r.Empty() && r.L < R && r.R > L && r.T < B && r.B > T; }

  bool operator==(const IRECT& r) const { return L == r.L && T == r.T && R == r.R && B == r.B; }
  bool operator!=(const IRECT& r) const { return !(*this == r); }

  /** The overlap; all-zero when there is none. */
  IRECT Intersect(const IRECT& r) const
  {
    if (!Intersects(r))
      return IRECT();
    return IRECT(std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B));
  }
  /** The smallest rectangle holding both; an empty one adds nothing. */
  IRECT Union(const IRECT& r) const
  {
    if (Empty())
      return r;
    if (r.Empty())
      return *this;
    return IRECT(std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B));
  }
  IRECT GetPadded(float pad) const { return IRECT(L - pad, T - pad, R + pad, B + pad); }
  IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(L + l, T + t, R + r, B + b); }
  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  IRECT GetScaled(float scale) const { return IRECT(L * scale, T * scale, R * scale, B * scale); }
  /** Scaled about its centre. */
  IRECT GetScaledAboutCentre(float scale) const
  {
    const float hw = 0.5f * W() * scale, hh = 0.5f * H() * scale;
    return IRECT(MW() - hw, MH() - hh, MW() + hw, MH() + hh);
  }
  /** A rectangle of the given size centred on this one's centre. */
  IRECT GetCentredInside(float w, float h) const
  {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  /** Left and top rounded down, right and bottom rounded up. */
  IRECT GetPixelAligned() const { return IRECT(std::floor(L), std::floor(T), std::ceil(R), std::ceil(B)); }
  /** Aligned to whole pixels of the given density, in units again. */
  IRECT GetPixelAligned(float scale) const { return GetScaled(scale).GetPixelAligned().GetScaled(1.f / scale); }
  /** Shrinks or grows both ends of one side so that the rectangle has the given
   *  fraction of its width (horizontal) or height, centred. */
  IRECT GetFromTop(float h) const { return IRECT(L, T, R, T + h); }
  IRECT GetFromBottom(float h) const { return IRECT(L, B - h, R, B); }
  IRECT GetFromLeft(float w) const { return IRECT(L, T, L + w, B); }
  IRECT GetFromRight(float w) const { return IRECT(R - w, T, R, B); }
  IRECT GetReducedFromTop(float h) const { return IRECT(L, T + h, R, B); }
  IRECT GetReducedFromBottom(float h) const { return IRECT(L, T, R, B - h); }
};

/** The dirty-rectangle list of the redraw cycle. */
class IRECTList
{
public:
  void Add(const IRECT& r) { mRects.push_back(r); }
  void Set(int idx, const IRECT& r) { mRects[static_cast<size_t>(idx)] = r; }
  const IRECT& Get(int idx) const { return mRects[static_cast<size_t>(idx)]; }
  int Size() const { return static_cast<int>(mRects.size()); }
  void Clear() { mRects.clear(); }
  IRECT Bounds() const;
  /** Every rectangle aligned to whole pixels of the given density. */
  void PixelAlign(float scale);
  /** Rewrites the list as rectangles covering the same area without overlapping. */
  void Optimize();

  auto begin() const { return mRects.begin(); }
  auto end() const { return mRects.end(); }

private:
  std::vector<IRECT> mRects;
};

// --- Colours, blends, patterns ---

/** Alpha, red, green, blue, each 0..255. */
struct IColor
{
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& c) const { return A == c.A && R == c.R && G == c.G && B == c.B; }
  bool operator!=(const IColor& c) const { return !(*this == c); }
  /** The same colour with another alpha (0..1). */
  IColor WithOpacity(float alpha) const
  {
    return IColor(static_cast<int>(std::clamp(alpha, 0.f, 1.f) * 255.f + 0.5f), R, G, B);
  }
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_BLACK_DROP_SHADOW(128, 0, 0, 0);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);
inline constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
inline constexpr IColor COLOR_MID_GRAY(255, 200, 200, 200);
inline constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_RED(255, 255, 0, 0);
inline constexpr IColor COLOR_GREEN(255, 0, 255, 0);
inline constexpr IColor COLOR_BLUE(255, 0, 0, 255);
inline constexpr IColor COLOR_YELLOW(255, 255, 255, 0);
inline constexpr IColor COLOR_ORANGE(255, 255, 127, 0);

/** Compositing modes; 0, 1 and 2 draw over, any value outside 0..11 draws over too. */
enum class EBlend : int32_t
{
  Default = 0,
  Clobber = 1,
  SrcOver = 2,
  SrcIn = 3,
  SrcOut = 4,
  SrcAtop = 5,
  DstOver = 6,
  DstIn = 7,
  DstOut = 8,
  DstAtop = 9,
  Add = 10,
  XOR = 11,
};

/** A compositing mode and an opacity factor. A null IBlend pointer means Default, 1. */
struct IBlend
{
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;

  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight) : mMethod(method), mWeight(weight) {}
};

inline constexpr IBlend BLEND_75(EBlend::Default, 0.75f);
inline constexpr IBlend BLEND_50(EBlend::Default, 0.5f);
inline constexpr IBlend BLEND_25(EBlend::Default, 0.25f);
inline constexpr IBlend BLEND_10(EBlend::Default, 0.1f);
inline constexpr IBlend BLEND_05(EBlend::Default, 0.05f);
inline constexpr IBlend BLEND_01(EBlend::Default, 0.01f);

/** The weight of a blend, 1 without one. */
inline float BlendWeight(const IBlend* pBlend) { return pBlend ? pBlend->mWeight : 1.f; }

/** Direction of PathArc. */
enum class EWinding : int32_t
{
  CW = 0,
  CCW = 1,
};

/** A 2-D affine transform: (x, y) maps to (xx x + xy y + tx, yx x + yy y + ty). */
struct IMatrix
{
  double mXX = 1.0, mYX = 0.0, mXY = 0.0, mYY = 1.0, mTX = 0.0, mTY = 0.0;

  IMatrix() = default;
  IMatrix(double xx, double yx, double xy, double yy, double tx, double ty)
  : mXX(xx), mYX(yx), mXY(xy), mYY(yy), mTX(tx), mTY(ty)
  {
  }

  /** this then m: the result applies m first and this after it, so that an operation
   *  appended to a transform acts in the transform's local coordinates. */
  IMatrix& Transform(const IMatrix& m)
  {
    const IMatrix p = *this;
    mXX = p.mXX * m.mXX + p.mXY * m.mYX;
    mYX = p.mYX * m.mXX + p.mYY * m.mYX;
    mXY = p.mXX * m.mXY + p.mXY * m.mYY;
    mYY = p.mYX * m.mXY + p.mYY * m.mYY;
    mTX = p.mXX * m.mTX + p.mXY * m.mTY + p.mTX;
    mTY = p.mYX * m.mTX + p.mYY * m.mTY + p.mTY;
    return *this;
  }
  IMatrix& Translate(double x, double y) { return Transform(IMatrix(1, 0, 0, 1, x, y)); }
  IMatrix& Scale(double x, double y) { return Transform(IMatrix(x, 0, 0, y, 0, 0)); }
  IMatrix& Rotate(double degrees)
  {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    return Transform(IMatrix(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0));
  }
  IMatrix& Skew(double xDegrees, double yDegrees)
  {
    const double k = 3.14159265358979323846 / 180.0;
    return Transform(IMatrix(1, std::tan(yDegrees * k), std::tan(xDegrees * k), 1, 0, 0));
  }
  void TransformPoint(double& x, double& y) const
  {
    const double x0 = x;
    x = mXX * x0 + mXY * y + mTX;
    y = mYX * x0 + mYY * y + mTY;
  }
  /** The inverse; the identity when the matrix cannot be inverted. */
  IMatrix Invert() const
  {
    const double d = mXX * mYY - mXY * mYX;
    if (d == 0.0 || !std::isfinite(d))
      return IMatrix();
    const double id = 1.0 / d;
    return IMatrix(mYY * id, -mYX * id, -mXY * id, mXX * id, (mXY * mTY - mYY * mTX) * id,
                   (mYX * mTX - mXX * mTY) * id);
  }
};

enum class EPatternType : int32_t
{
  Solid = 0,
  Linear = 1,
  Radial = 2,
};

enum class EPatternExtend : int32_t
{
  None = 0,
  Pad = 1,
  Reflect = 2,
  Repeat = 3,
};

struct IColorStop
{
  IColor mColor;
  float mOffset = 0.f;
};

/** The paint of a path: a solid colour or a gradient of up to 16 stops, in pattern
 *  space, which the transform maps from drawing space. */
struct IPattern
{
  static constexpr int kMaxStops = 16;

  EPatternType mType = EPatternType::Solid;
  EPatternExtend mExtend = EPatternExtend::Pad;
  IColorStop mStops[kMaxStops];
  int mNStops = 0;
  IMatrix mTransform;

  IPattern() = default;
  IPattern(const IColor& color) : mNStops(1) { mStops[0].mColor = color; } // NOLINT: colours convert
  explicit IPattern(EPatternType type) : mType(type) {}

  /** Adds a stop; ignored past the sixteenth. */
  void AddStop(const IColor& color, float offset)
  {
    if (mNStops < kMaxStops)
      mStops[mNStops++] = IColorStop{color, offset};
  }
  const IColorStop& GetStop(int idx) const { return mStops[idx]; }
  int NStops() const { return mNStops; }
  /** A linear gradient from (x1, y1) to (x2, y2) in drawing space. */
  static IPattern CreateLinearGradient(float x1, float y1, float x2, float y2,
                                       std::initializer_list<IColorStop> stops = {});
  /** A radial gradient of radius r around (x, y) in drawing space. */
  static IPattern CreateRadialGradient(float x, float y, float r, std::initializer_list<IColorStop> stops = {});
};

enum class ELineCap : int32_t
{
  Butt = 0,
  Round = 1,
  Square = 2,
};

enum class ELineJoin : int32_t
{
  Miter = 0,
  Round = 1,
  Bevel = 2,
};

enum class EFillRule : int32_t
{
  Winding = 0,
  EvenOdd = 1,
};

struct IStrokeOptions
{
  static constexpr int kMaxDashes = 8;

  float mMiterLimit = 10.f;
  bool mPreserve = false;
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
  float mDashArray[kMaxDashes] = {};
  float mDashOffset = 0.f;
  int mDashCount = 0;

  /** Sets up to eight dash lengths. */
  void SetDash(const float* dashes, int count, float offset)
  {
    mDashCount = std::clamp(count, 0, kMaxDashes);
    for (int i = 0; i < mDashCount; i++)
      mDashArray[i] = dashes[i];
    mDashOffset = offset;
  }
};

struct IFillOptions
{
  EFillRule mFillRule = EFillRule::Winding;
  bool mPreserve = false;
};

// --- Text ---

enum class EAlign : int32_t
{
  Near = 0,
  Center = 1,
  Far = 2,
};

enum class EVAlign : int32_t
{
  Top = 0,
  Middle = 1,
  Bottom = 2,
};

/** A text style. The font is named by the identifier it was loaded under (LoadFont). */
struct IText
{
  static constexpr int kMaxFontLength = 64;

  char mFont[kMaxFontLength] = "Roboto-Regular";
  float mSize = 14.f;
  IColor mFGColor = COLOR_BLACK;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;
  float mAngle = 0.f;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;

  IText() = default;
  IText(float size, const IColor& color = COLOR_BLACK, const char* font = nullptr,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& entryBG = COLOR_WHITE, const IColor& entryFG = COLOR_BLACK)
  : mSize(size), mFGColor(color), mTextEntryBGColor(entryBG), mTextEntryFGColor(entryFG), mAngle(angle)
  , mAlign(align), mVAlign(valign)
  {
    if (font)
      SetFont(font);
  }

  void SetFont(const char* font)
  {
    std::strncpy(mFont, font, kMaxFontLength - 1);
    mFont[kMaxFontLength - 1] = '\0';
  }
  IText WithSize(float size) const { IText t = *this; t.mSize = size; return t; }
  IText WithFGColor(const IColor& c) const { IText t = *this; t.mFGColor = c; return t; }
  IText WithAlign(EAlign a) const { IText t = *this; t.mAlign = a; return t; }
  IText WithVAlign(EVAlign a) const { IText t = *this; t.mVAlign = a; return t; }
  IText WithFont(const char* font) const { IText t = *this; t.SetFont(font); return t; }
};

inline const IText DEFAULT_TEXT{};
inline const IText DEFAULT_LABEL_TEXT{19.f, COLOR_BLACK, nullptr, EAlign::Center, EVAlign::Top};
inline const IText DEFAULT_VALUE_TEXT{14.f, COLOR_BLACK, nullptr, EAlign::Center, EVAlign::Bottom};

// --- Input ---

/** Mouse buttons and modifier keys: L left button, R right button, S Shift, C Control,
 *  A Alt (Option). On Linux a right click sets R. */
struct IMouseMod
{
  bool L = false;
  bool R = false;
  bool S = false;
  bool C = false;
  bool A = false;

  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
  : L(l), R(r), S(s), C(c), A(a)
  {
  }
};

/** Virtual key codes (the Windows numbers) that the window hosts translate keys into. */
enum EVirtualKey : int32_t
{
  kVK_NONE = 0,
  kVK_BACK = 8,
  kVK_TAB = 9,
  kVK_RETURN = 13,
  kVK_ESCAPE = 27,
  kVK_SPACE = 32,
  kVK_PRIOR = 33,
  kVK_NEXT = 34,
  kVK_END = 35,
  kVK_HOME = 36,
  kVK_LEFT = 37,
  kVK_UP = 38,
  kVK_RIGHT = 39,
  kVK_DOWN = 40,
  kVK_HELP = 45,
  kVK_DELETE = 46,
  kVK_NUMPAD0 = 96,
  kVK_MULTIPLY = 106,
  kVK_ADD = 107,
  kVK_SEPARATOR = 108,
  kVK_SUBTRACT = 109,
  kVK_DECIMAL = 110,
  kVK_DIVIDE = 111,
  kVK_F1 = 112,
  kVK_CLEAR = 144,
  kVK_NUMPAD_ENTER = 13 + 0x8000,
};

/** A key event: its virtual key code (0 when the key has none), the typed character as
 *  UTF-8, and the Shift, Control and Alt modifiers. */
struct IKeyPress
{
  int VK = kVK_NONE;
  char utf8[5] = {};
  bool S = false;
  bool C = false;
  bool A = false;

  IKeyPress() = default;
  IKeyPress(const char* str, int vk, bool s = false, bool c = false, bool a = false) : VK(vk), S(s), C(c), A(a)
  {
    if (str)
      std::strncpy(utf8, str, 4);
  }
};

// --- Pictures and layers ---

/** One decoded picture at one scale, owned by the picture cache or a layer. The handle
 *  is the backend's; this base only keeps the sizes. */
class APIBitmap
{
public:
  APIBitmap(int width, int height, int scale, float drawScale)
  : mWidth(width), mHeight(height), mScale(scale), mDrawScale(drawScale)
  {
  }
  virtual ~APIBitmap() = default;
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;

  /** Pixels. */
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  int GetScale() const { return mScale; }
  float GetDrawScale() const { return mDrawScale; }

private:
  int mWidth;
  int mHeight;
  int mScale;
  float mDrawScale;
};

/** A picture strip usable by controls. It refers to an APIBitmap without owning it. */
class IBitmap
{
public:
  IBitmap() = default;
  IBitmap(APIBitmap* pAPIBitmap, int nFrames, bool framesAreHorizontal, const char* name = "")
  : mAPIBitmap(pAPIBitmap), mW(pAPIBitmap ? static_cast<float>(pAPIBitmap->GetWidth()) / pAPIBitmap->GetScale() : 0.f)
  , mH(pAPIBitmap ? static_cast<float>(pAPIBitmap->GetHeight()) / pAPIBitmap->GetScale() : 0.f)
  , mN(std::max(nFrames, 1)), mFramesAreHorizontal(framesAreHorizontal), mResourceName(name ? name : "")
  {
  }

  /** Units. */
  float W() const { return mW; }
  float H() const { return mH; }
  float FW() const { return mFramesAreHorizontal ? mW / mN : mW; }
  float FH() const { return mFramesAreHorizontal ? mH : mH / mN; }
  int N() const { return mN; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  APIBitmap* GetAPIBitmap() const { return mAPIBitmap; }
  int GetScale() const { return mAPIBitmap ? mAPIBitmap->GetScale() : 0; }
  float GetDrawScale() const { return mAPIBitmap ? mAPIBitmap->GetDrawScale() : 0.f; }
  const char* GetResourceName() const { return mResourceName.c_str(); }
  bool IsValid() const { return mAPIBitmap != nullptr; }

private:
  APIBitmap* mAPIBitmap = nullptr;
  float mW = 0.f;
  float mH = 0.f;
  int mN = 1;
  bool mFramesAreHorizontal = false;
  std::string mResourceName;
};

/** An off-screen drawing surface. */
class ILayer
{
public:
  ILayer(APIBitmap* pBitmap, const IRECT& layerRect, IControl* pControl, const IRECT& controlRect)
  : mBitmap(pBitmap), mControl(pControl), mControlRECT(controlRect), mRECT(layerRect)
  {
  }
  ILayer(const ILayer&) = delete;
  ILayer& operator=(const ILayer&) = delete;

  APIBitmap* GetAPIBitmap() const { return mBitmap.get(); }
  /** Hands the picture over; the layer is empty afterwards. */
  APIBitmap* ReleaseAPIBitmap() { return mBitmap.release(); }
  IBitmap GetBitmap() const { return IBitmap(mBitmap.get(), 1, false); }
  const IRECT& Bounds() const { return mRECT; }
  void Invalidate() { mInvalid = true; }

private:
  friend class IGraphics;
  std::unique_ptr<APIBitmap> mBitmap;
  IControl* mControl;
  IRECT mControlRECT;
  IRECT mRECT;
  bool mInvalid = false;
};

// --- Cursors, resizing ---

enum class ECursor : int32_t
{
  ARROW = 0,
  IBEAM = 1,
  WAIT = 2,
  CROSS = 3,
  UPARROW = 4,
  SIZENWSE = 5,
  SIZENESW = 6,
  SIZEWE = 7,
  SIZENS = 8,
  SIZEALL = 9,
  INO = 10,
  HAND = 11,
  APPSTARTING = 12,
};

enum class EUIResizerMode : int32_t
{
  Scale = 0,
  Size = 1,
};

enum class EDirection : int32_t
{
  Vertical = 0,
  Horizontal = 1,
};

// --- Dialogs ---

enum class EMsgBoxType : int32_t
{
  OK = 0,
  OKCancel = 1,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5,
};

enum class EMsgBoxResult : int32_t
{
  /** The answer comes later, through the completion. */
  Pending = 0,
  OK = 1,
  Cancel = 2,
  Retry = 4,
  Yes = 6,
  No = 7,
};

enum class EFileAction : int32_t
{
  Open = 0,
  Save = 1,
};

} // namespace iplug::igraphics
