#pragma once

/** The framework's reusable controls: text, text toggle, picture, the knob, button and
 *  slider bases, and the vector button and slider. User-interface thread only. */

#include <string>

#include "IControl.h"

namespace iplug::igraphics {

// =======================================================================================
// Text

/** A string drawn in a text style over a background colour; ignores the mouse. */
class ITextControl : public IControl
{
public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = DEFAULT_TEXT,
               const IColor& bgColor = COLOR_TRANSPARENT, bool setBoundsBasedOnStr = false);

  void Draw(IGraphics& g) override;
  void OnInit() override;

  /** Nothing when the string is unchanged. */
  virtual void SetStr(const char* str);
  /** At most maxLength characters, printf-formatted. */
  void SetStrFmt(int maxLength, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void ClearStr() { SetStr(""); }
  const char* GetStr() const { return mStr.c_str(); }
  void SetBoundsBasedOnStr();

protected:
  std::string mStr;
  IColor mBGColor;
  bool mSetBoundsBasedOnStr;
};

/** Shows the "on" string when its value is above 0.5, the "off" string otherwise; a
 *  click flips it. */
class ITextToggleControl : public ITextControl
{
public:
  ITextToggleControl(const IRECT& bounds, int paramIdx = -1, const char* offText = "OFF", const char* onText = "ON",
                     const IText& text = DEFAULT_TEXT, const IColor& bgColor = COLOR_TRANSPARENT);
  ITextToggleControl(const IRECT& bounds, IActionFunction actionFunc, const char* offText = "OFF",
                     const char* onText = "ON", const IText& text = DEFAULT_TEXT,
                     const IColor& bgColor = COLOR_TRANSPARENT);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) override;

protected:
  std::string mOffText;
  std::string mOnText;
};

// =======================================================================================
// Pictures

/** A picture strip and the blend it is drawn with. */
class IBitmapBase
{
public:
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
  virtual ~IBitmapBase() = default;

  const IBitmap& GetBitmap() const { return mBitmap; }
  void SetBitmap(const IBitmap& bitmap) { mBitmap = bitmap; }

protected:
  IBitmap mBitmap;
  IBlend mBlend;
};

/** Draws the frame of its picture strip that its value selects. */
class IBitmapControl : public IControl, public IBitmapBase
{
public:
  IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = -1, EBlend blend = EBlend::Default);
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = -1, EBlend blend = EBlend::Default);

  void Draw(IGraphics& g) override;
  void GrayOut(bool gray) override;
  /** Takes the copy of the picture for the current screen scale. */
  void OnRescale() override;
  /** The 1-based frame for the value. */
  int FrameForValue() const;
};

// =======================================================================================
// Bases for knobs, buttons and sliders

/** A vertical or horizontal drag, or the wheel, changes the value. */
class IKnobControlBase : public IControl
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = -1, EDirection direction = EDirection::Vertical,
                   double gearing = 4.0);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  /** Shift or Control. */
  static bool IsFineControl(const IMouseMod& mod) { return mod.S || mod.C; }
  double GetGearing() const { return mGearing; }
  void SetGearing(double gearing) { mGearing = gearing; }
  bool GetMouseDown() const { return mMouseDown; }

protected:
  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
};

/** A momentary button: a press sets the value to 1 and runs the action; the end of its
 *  animation sets it back to 0. */
class IButtonControlBase : public IControl
{
public:
  IButtonControlBase(const IRECT& bounds, IActionFunction actionFunc);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnEndAnimation() override;
};

/** A press snaps the value to the pointer's place on the track; drags follow it. */
class ISliderControlBase : public IControl
{
public:
  ISliderControlBase(const IRECT& bounds, int paramIdx = -1, EDirection direction = EDirection::Vertical,
                     bool onlyHandle = false, float handleSize = 0.f);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  const IRECT& GetTrackBounds() const { return mTrackBounds; }

protected:
  EDirection mDirection;
  IRECT mTrackBounds;
  bool mOnlyHandle;
  float mHandleSize;
  bool mMouseDown = false;
};

// =======================================================================================
// Vector controls

enum class EVShape : int32_t
{
  Rectangle = 0,
  Ellipse = 1,
  Triangle = 2,
  EndsRounded = 3,
  AllRounded = 4,
};

enum EVColor
{
  kBG = 0, // background
  kFG,     // foreground (unpressed)
  kPR,     // pressed
  kFR,     // frame
  kHL,     // highlight (mouse over)
  kSH,     // shadow
  kX1,     // extra 1
  kX2,     // extra 2
  kX3,     // extra 3
  kNumVColors
};

struct IVColorSpec
{
  IColor mColors[kNumVColors] = {COLOR_TRANSPARENT,        IColor(255, 200, 200, 200), IColor(255, 240, 240, 240),
                                 IColor(255, 70, 70, 70), IColor(10, 0, 0, 0),         IColor(60, 0, 0, 0),
                                 IColor(255, 0, 0, 0),     IColor(255, 0, 255, 0),     IColor(255, 0, 0, 255)};

  const IColor& GetColor(EVColor color) const { return mColors[color]; }
};

/** The look of a vector control. */
struct IVStyle
{
  bool hideCursor = true;
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool emboss = false;
  float roundness = 0.f;
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  float widgetFrac = 1.f;
  float angle = 0.f;
  IVColorSpec colorSpec;
  IText labelText = DEFAULT_LABEL_TEXT;
  IText valueText = DEFAULT_VALUE_TEXT;
};

inline const IVStyle DEFAULT_STYLE{};

/** The label, value and widget rectangles and the shared drawing of vector controls. */
class IVectorBase
{
public:
  IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false);
  virtual ~IVectorBase() = default;

  void SetLabelStr(const char* str) { mLabelStr = str ? str : ""; }
  void SetValueStr(const char* str) { mValueStr = str ? str : ""; }
  const char* GetLabelStr() const { return mLabelStr.c_str(); }
  const char* GetValueStr() const { return mValueStr.c_str(); }
  const IColor& GetColor(EVColor color) const { return mStyle.colorSpec.GetColor(color); }
  const IVStyle& GetStyle() const { return mStyle; }
  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }

protected:
  /** Lays out label, value and widget inside the control's rectangle. */
  IRECT MakeRects(IControl& control, const IRECT& parent, bool handleAdjustment);
  void DrawBackground(IGraphics& g, const IRECT& r);
  void DrawLabel(IGraphics& g);
  void DrawValue(IGraphics& g, bool mouseOver);
  /** The shape, pressed or highlighted. */
  void DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                          bool disabled);

  IVStyle mStyle;
  std::string mLabelStr;
  std::string mValueStr;
  IRECT mLabelBounds;
  IRECT mValueBounds;
  IRECT mWidgetBounds;
  float mSplashX = 0.f;
  float mSplashY = 0.f;
  float mSplashRadius = 0.f;
  EVShape mShape = EVShape::Rectangle;
  bool mValueMouseOver = false;
  bool mLabelInWidget;
  bool mValueInWidget;
};

/** A clickable vector button with a label. */
class IVButtonControl : public IButtonControlBase, public IVectorBase
{
public:
  IVButtonControl(const IRECT& bounds, IActionFunction actionFunc = DefaultClickActionFunc, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, bool labelInButton = true, bool valueInButton = true,
                  EVShape shape = EVShape::Rectangle);

  void Draw(IGraphics& g) override;
  void OnResize() override;
  bool IsHit(float x, float y) const override;
};

/** A vector slider: track, handle, label and value. */
class IVSliderControl : public ISliderControlBase, public IVectorBase
{
public:
  IVSliderControl(const IRECT& bounds, int paramIdx = -1, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                  bool valueIsEditable = false, EDirection direction = EDirection::Vertical, bool onlyHandle = false,
                  float handleSize = 8.f, float trackSize = 2.f);

  void Draw(IGraphics& g) override;
  void OnInit() override;
  void OnResize() override;
  bool IsHit(float x, float y) const override;
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;

protected:
  virtual void DrawWidget(IGraphics& g);
  /** The parameter's display text with its unit. */
  void RefreshValueStr();

  float mTrackSize;
  bool mHidingCursor = false;
};

} // namespace iplug::igraphics
