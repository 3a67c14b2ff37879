#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"
#include "IPopupMenu.h"

namespace iplug {
class IParam;
}

namespace iplug::igraphics {

class IGEditorDelegate;
class IControl;
class ICornerResizerControl;

/** Where a resource was found. */
enum class EResourceLocation : int32_t
{
  NotFound = 0,
  /** A file on disk; the path is a file path. */
  AbsolutePath = 1,
  /** Compiled into the plug-in; the path is the embedded resource's name. */
  Embedded = 2,
};

/** A font file's bytes, as the resource lookup found them: embedded in the plug-in (not
 *  copied; they live as long as the process) or read from a file (owned). */
class PlatformFont
{
public:
  PlatformFont(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  explicit PlatformFont(std::vector<uint8_t> bytes)
  : mOwned(std::move(bytes)), mData(mOwned.data()), mSize(mOwned.size())
  {
  }
  PlatformFont(const PlatformFont&) = delete;
  PlatformFont& operator=(const PlatformFont&) = delete;

  const uint8_t* Data() const { return mData; }
  size_t Size() const { return mSize; }
  /** Whether the bytes belong to this object (they must be copied to outlive it). */
  bool OwnsData() const { return !mOwned.empty(); }

private:
  std::vector<uint8_t> mOwned;
  const uint8_t* mData;
  size_t mSize;
};
using PlatformFontPtr = std::unique_ptr<PlatformFont>;

/** A parsed vector picture, as the drawing backend holds it. */
class SVGHolder
{
public:
  virtual ~SVGHolder() = default;
  /** Units. */
  virtual float W() const = 0;
  virtual float H() const = 0;
};

/** A vector picture shared through the process-wide cache; null when loading failed. */
struct ISVG
{
  std::shared_ptr<SVGHolder> mHolder;

  bool IsValid() const { return mHolder != nullptr; }
  float W() const { return mHolder ? mHolder->W() : 0.f; }
  float H() const { return mHolder ? mHolder->H() : 0.f; }
};

using ILayerPtr = std::unique_ptr<ILayer>;
using IKeyHandlerFunc = std::function<bool(const IKeyPress& key, bool isUp)>;
using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult result)>;
/** Receives the chosen file's full path and its folder (with a trailing "/"); the path
 *  is empty when the user cancelled. */
using IFileDialogCompletionHandlerFunc = std::function<void(const std::string& fileName, const std::string& path)>;

/** The editor's graphics context. One exists while the editor window is open: the
 *  editor delegate creates it when the host opens the editor and destroys it when the
 *  host closes it. The chain of classes is IGraphics (controls, events, redraw cycle,
 *  scaling, in-place editing, resources) -> IGraphicsPathBase (shapes as paths,
 *  transforms, clipping) -> IGraphicsCairo (cairo rendering) -> a window host (X11,
 *  or the headless one for tests and tools).
 *
 *  Coordinates are user-interface units. The draw scale (the user's window scale) maps
 *  units to window points, the screen scale (1 or 2) points to pixels.
 *
 *  Everything here runs on the user-interface thread, except the picture and font
 *  caches, which every context of the process shares under their mutexes. */
class IGraphics
{
public:
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);
  virtual ~IGraphics();

  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // =====================================================================================
  // Drawing: the backend (IGraphicsPathBase, IGraphicsCairo) supplies these.
  // Positions are units; a null blend means Default with weight 1.

  virtual void BeginFrame();
  virtual void EndFrame() {}
  virtual void OnViewInitialized(void* /*pContext*/) {}
  virtual void OnViewDestroyed() {}

  /** Draws frame `frame` (1-based, clamped to the strip) at bounds' top-left. */
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* pBlend = nullptr);
  /** Copies the part of the picture starting at (srcX, srcY) to bounds' top-left, clipped to bounds. */
  virtual void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY, const IBlend* pBlend) = 0;
  virtual void DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* pBlend = nullptr) = 0;
  virtual void DrawRotatedBitmap(const IBitmap& bitmap, float destCentreX, float destCentreY, double angle,
                                 const IBlend* pBlend = nullptr) = 0;
  virtual void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* pBlend = nullptr) = 0;
  virtual void DrawRotatedSVG(const ISVG& svg, float destCentreX, float destCentreY, float width, float height,
                              double angle, const IBlend* pBlend = nullptr) = 0;

  virtual void DrawPoint(const IColor& color, float x, float y, const IBlend* pBlend = nullptr) = 0;
  virtual void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend = nullptr,
                        float thickness = 1.f) = 0;
  virtual void DrawDottedLine(const IColor& color, float x1, float y1, float x2, float y2,
                              const IBlend* pBlend = nullptr, float thickness = 1.f, float dashLen = 2.f) = 0;
  virtual void DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                        float thickness = 1.f) = 0;
  virtual void DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                             const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void DrawRoundRect(const IColor& color, const IRECT& bounds, float cRTL, float cRTR, float cRBR,
                             float cRBL, const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                       const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr,
                          float thickness = 1.f) = 0;
  virtual void DrawEllipse(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                           float thickness = 1.f) = 0;
  virtual void DrawEllipse(const IColor& color, float x, float y, float r1, float r2, float angle = 0.f,
                           const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void DrawConvexPolygon(const IColor& color, const float* x, const float* y, int nPoints,
                                 const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void DrawDottedRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                              float thickness = 1.f, float dashLen = 2.f) = 0;
  virtual void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const IBlend* pBlend = nullptr) = 0;
  virtual void FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr) = 0;
  virtual void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                             const IBlend* pBlend = nullptr) = 0;
  virtual void FillRoundRect(const IColor& color, const IRECT& bounds, float cRTL, float cRTR, float cRBR,
                             float cRBL, const IBlend* pBlend = nullptr) = 0;
  virtual void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr) = 0;
  virtual void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr) = 0;
  virtual void FillEllipse(const IColor& color, float x, float y, float r1, float r2, float angle = 0.f,
                           const IBlend* pBlend = nullptr) = 0;
  virtual void FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                       const IBlend* pBlend = nullptr) = 0;
  virtual void FillConvexPolygon(const IColor& color, const float* x, const float* y, int nPoints,
                                 const IBlend* pBlend = nullptr) = 0;
  virtual void DrawGrid(const IColor& color, const IRECT& bounds, float gridSizeH, float gridSizeV,
                        const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  /** A polyline through (left + width x[i], bottom - height y[i]); x[i] = i / (n - 1) without xs. */
  virtual void DrawData(const IColor& color, const IRECT& bounds, const float* normYPoints, int nPoints,
                        const float* normXPoints = nullptr, const IBlend* pBlend = nullptr,
                        float thickness = 1.f) = 0;

  /** Nothing for a null or empty string. */
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend = nullptr);
  /** Replaces bounds by the extent the string takes when drawn in it; returns its width.
   *  Nothing for a null or empty string (returns 0). */
  virtual float MeasureText(const IText& text, const char* str, IRECT& bounds) const;

  /** The colour of one pixel of the window's surface. */
  virtual IColor GetPoint(int x, int y) = 0;
  virtual void* GetDrawContext() = 0;
  virtual const char* GetDrawingAPIStr() = 0;

  // --- Paths ---
  virtual bool HasPathSupport() const { return false; }
  virtual void PathClear() = 0;
  virtual void PathClose() = 0;
  virtual void PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3) = 0;
  virtual void PathRect(const IRECT& bounds) = 0;
  virtual void PathRoundRect(const IRECT& bounds, float ctl, float ctr, float cbl, float cbr) = 0;
  virtual void PathRoundRect(const IRECT& bounds, float cornerRadius = 5.f) = 0;
  /** Angles in degrees, 0 straight up, growing clockwise. */
  virtual void PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding = EWinding::CW) = 0;
  virtual void PathCircle(float cx, float cy, float r) = 0;
  virtual void PathEllipse(float x, float y, float r1, float r2, float angle = 0.f) = 0;
  virtual void PathEllipse(const IRECT& bounds) = 0;
  virtual void PathConvexPolygon(const float* x, const float* y, int nPoints) = 0;
  virtual void PathMoveTo(float x, float y) = 0;
  virtual void PathLineTo(float x, float y) = 0;
  virtual void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) = 0;
  virtual void PathQuadraticBezierTo(float cx, float cy, float x2, float y2) = 0;
  virtual void PathStroke(const IPattern& pattern, float thickness = 1.f, const IStrokeOptions& options = {},
                          const IBlend* pBlend = nullptr) = 0;
  virtual void PathFill(const IPattern& pattern, const IFillOptions& options = {}, const IBlend* pBlend = nullptr) = 0;

  virtual void PathTransformSave() = 0;
  virtual void PathTransformRestore() = 0;
  virtual void PathTransformReset(bool clearStack = false) = 0;
  virtual void PathTransformTranslate(float x, float y) = 0;
  virtual void PathTransformScale(float x, float y) = 0;
  virtual void PathTransformScale(float scale) = 0;
  virtual void PathTransformRotate(float angle) = 0;
  virtual void PathTransformSkew(float xAngle, float yAngle) = 0;
  virtual void PathTransformMatrix(const IMatrix& matrix) = 0;
  /** The clip becomes bounds within the region being drawn; an empty rectangle restores the region. */
  virtual void PathClipRegion(const IRECT& bounds = IRECT()) = 0;

  /** Before each control is drawn: transform reset, path cleared, clip set to bounds. */
  virtual void PrepareRegion(const IRECT& bounds) = 0;
  virtual void CompleteRegion(const IRECT& /*bounds*/) {}

  /** Screen scale x draw scale. */
  float GetBackingPixelScale() const { return static_cast<float>(mScreenScale) * mDrawScale; }

  // =====================================================================================
  // Pictures, vector pictures, fonts and layers.

  /** A picture by resource name at the target scale (0: the screen scale), decoded once
   *  per (name, scale) for the whole process; an empty IBitmap when it cannot be had. */
  IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false, int targetScale = 0);
  /** The same picture at the current screen scale. */
  IBitmap GetScaledBitmap(const IBitmap& src);
  /** A vector picture by resource name, parsed once for the process; invalid when it
   *  cannot be found or parsed. */
  ISVG LoadSVG(const char* name, const char* units = "px", float dpi = 72.f);
  /** Loads a font file (embedded, else a file) under an identifier that text styles name. */
  bool LoadFont(const char* fontID, const char* fileName);

  /** Converts a picture to another scale through a layer and caches the result. */
  IBitmap ScaleBitmap(const IBitmap& src, const char* cacheName, int targetScale);
  /** Adds the picture to the cache under its own scale (the cache owns it from then on). */
  void RetainBitmap(const IBitmap& bitmap, const char* cacheName);
  /** Removes the picture's cache entry and destroys it. */
  void ReleaseBitmap(const IBitmap& bitmap);

  /** Tries the target scale, then 3, then downwards skipping the target. */
  EResourceLocation SearchImageResource(const char* name, const char* type, std::string& result, int targetScale,
                                        int& sourceScale);
  APIBitmap* SearchBitmapInCache(const char* name, int targetScale, int& sourceScale);

  /** Begins drawing into a new off-screen surface over bounds. */
  void StartLayer(IControl* pControl, const IRECT& bounds);
  /** Ends the top layer and hands it over. */
  ILayerPtr EndLayer();
  /** Takes the top layer off the stack; the caller takes ownership. */
  ILayer* PopLayer();
  void PushLayer(ILayer* pLayer);
  void ResumeLayer(ILayerPtr& layer);
  /** True while the layer can be reused (same place, size and scales). */
  bool CheckLayer(const ILayerPtr& layer);
  void DrawLayer(const ILayerPtr& layer, const IBlend* pBlend = nullptr);
  void DrawFittedLayer(const ILayerPtr& layer, const IRECT& bounds, const IBlend* pBlend = nullptr);
  void DrawRotatedLayer(const ILayerPtr& layer, double angle);
  bool HasActiveLayer() const { return !mLayers.empty(); }
  ILayer* GetActiveLayer() const { return mLayers.empty() ? nullptr : mLayers.top(); }

  // =====================================================================================
  // Window host: X11, headless.

  /** Creates the editor's view inside the parent window (null for none) and returns its
   *  handle: starts the redraw timer, sets the screen scale, lays out the controls and
   *  calls the delegate's OnUIOpen. */
  virtual void* OpenWindow(void* pParent) = 0;
  /** Stops the timer and releases the view. */
  virtual void CloseWindow() = 0;
  virtual void* GetWindow() = 0;
  virtual bool WindowIsOpen() { return GetWindow() != nullptr; }
  /** Sets the view's size to the editor's size times the draw scale. */
  virtual void PlatformResize(bool /*parentHasResized*/) {}
  virtual int GetPlatformWindowScale() const { return 1; }

  /** Shows the cursor of that type; returns the type in force before. */
  virtual ECursor SetMouseCursor(ECursor cursorType = ECursor::ARROW);
  /** Hides or shows the cursor; while hidden and locked, drags keep it where the press was. */
  virtual void HideMouseCursor(bool hide = true, bool lock = true) = 0;
  virtual void MoveMouseCursor(float x, float y) = 0;
  /** Closes an open text field without delivering its text. */
  virtual void ForceEndUserEdit() = 0;

  /** An alert titled with the first text, showing the second. The answer goes to the
   *  completion and is returned; a host that shows it without blocking returns Pending
   *  and answers through the completion later. */
  virtual EMsgBoxResult ShowMessageBox(const char* title, const char* text, EMsgBoxType type,
                                       IMsgBoxCompletionHandlerFunc completion = nullptr) = 0;
  /** An open or save dialog for the extensions (separated by blanks; empty: any), starting
   *  in the folder with the proposed name. On success fileName holds the full path and
   *  path the folder with a trailing "/"; on cancel fileName is empty. A host that shows
   *  it without blocking leaves fileName empty and answers through the completion. */
  virtual void PromptForFile(std::string& fileName, std::string& path, EFileAction action = EFileAction::Open,
                             const char* extensions = "", IFileDialogCompletionHandlerFunc completion = nullptr) = 0;
  virtual void PromptForDirectory(std::string& dir, IFileDialogCompletionHandlerFunc completion = nullptr);
  virtual bool PromptForColor(IColor& /*color*/, const char* /*prompt*/ = "") { return false; }
  /** A web address (the text contains "http"), else a local file or folder, opened with
   *  the desktop's default application. */
  virtual bool OpenURL(const char* url) = 0;
  virtual bool RevealPathInExplorerOrFinder(std::string& path, bool select = false);
  virtual bool GetTextFromClipboard(std::string& /*str*/) { return false; }
  virtual bool SetTextInClipboard(const char* /*str*/) { return false; }
  virtual void UpdateTooltips() {}
  virtual const char* GetPlatformAPIStr() { return ""; }
  virtual const char* GetBundleID() const { return ""; }
  /** The window host's drawing target: a cairo surface of the window's size in pixels
   *  (width x draw scale x screen scale), or null when there is none. */
  virtual void SetPlatformContext(void* pContext) { mPlatformContext = pContext; }
  void* GetPlatformContext() const { return mPlatformContext; }

  // =====================================================================================
  // Controls.

  /** Takes ownership: gives the control the delegate and this context, calls its OnInit,
   *  OnResize and OnRescale, stores tag and group and appends it. */
  IControl* AttachControl(IControl* pControl, int ctrlTag = -1, const char* group = "");
  /** Removes and destroys the controls from the last down to startIdx; marks all dirty. */
  void RemoveControls(int startIdx);
  void RemoveAllControls();
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int ctrlTag) const;
  int NControls() const { return static_cast<int>(mControls.size()); }
  /** The list index of a control, or -1. */
  int GetControlIdx(const IControl* pControl) const;

  void ForAllControlsFunc(const std::function<void(IControl& control)>& func);
  void ForStandardControlsFunc(const std::function<void(IControl& control)>& func);
  void ForControlWithParam(int paramIdx, const std::function<void(IControl& control)>& func);
  void ForControlInGroup(const char* group, const std::function<void(IControl& control)>& func);
  void HideControl(int paramIdx, bool hide);
  void GrayOutControl(int paramIdx, bool gray);
  void SetAllControlsDirty();
  void SetAllControlsClean();
  /** Other controls bound to the same parameter as the control's value follow it. */
  void UpdatePeers(IControl* pCaller, int valIdx);

  void AttachCornerResizer(EUIResizerMode sizeMode = EUIResizerMode::Scale, bool layoutOnResize = false);
  void AttachCornerResizer(ICornerResizerControl* pResizer, EUIResizerMode sizeMode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  void SetLayoutOnResize(bool layoutOnResize) { mLayoutOnResize = layoutOnResize; }
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return mEnableTooltips; }
  void SetStrictDrawing(bool strict);
  void SetKeyHandlerFunc(IKeyHandlerFunc func) { mKeyHandlerFunc = std::move(func); }

  int GetParamIdxForPTAutomation(float x, float y);
  int GetLastClickedParamForPTAutomation();
  void SetPTParameterHighlight(int paramIdx, bool isHighlighted, int color);

  // =====================================================================================
  // Size and scale.

  /** Clamps width, height and scale to their bounds; nothing when all stay the same. */
  void Resize(int w, int h, float scale);
  void SetScreenScale(int scale);
  void OnResizeGesture(float x, float y);
  bool IsResizing() const { return mResizingInProcess; }
  void SetResizing(bool resizing) { mResizingInProcess = resizing; }
  EUIResizerMode GetResizerMode() const { return mResizerMode; }

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  /** The window size in points. */
  int WindowWidth() const { return static_cast<int>(static_cast<float>(mWidth) * mDrawScale); }
  int WindowHeight() const { return static_cast<int>(static_cast<float>(mHeight) * mDrawScale); }
  int FPS() const { return mFPS; }
  float GetDrawScale() const { return mDrawScale; }
  int GetScreenScale() const { return mScreenScale; }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  IGEditorDelegate& GetDelegate() const { return mDelegate; }

  // =====================================================================================
  // Events from the window host, in units.

  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  bool OnMouseDblClick(float x, float y, const IMouseMod& mod);
  bool OnMouseOver(float x, float y, const IMouseMod& mod);
  /** The pointer left the window. */
  void OnMouseOut();
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  bool OnKeyUp(float x, float y, const IKeyPress& key);
  void OnDrop(const char* path, float x, float y);

  IControl* GetMouseControl(float x, float y, bool capture, bool mouseOver = false);
  int GetMouseControlIdx(float x, float y, bool mouseOver = false);
  void ReleaseMouseCapture();
  IControl* GetCapturedControl() const { return mMouseCapture; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  void GetMouseDownPoint(float& x, float& y) const
  {
    x = mMouseDownX;
    y = mMouseDownY;
  }
  /** True while a text field's result is awaited: the window host drops drags then. */
  bool IsWaitingForTextEntry() const { return mInTextEntry != nullptr; }
  bool IsWaitingForPopupMenu() const { return mInPopupMenu != nullptr; }

  // =====================================================================================
  // The redraw cycle, driven by the window host.

  /** Appends the rectangles of the dirty controls (grown by 0.75); true when any is. */
  bool IsDirty(IRECTList& rects);
  /** Draws every control within the rectangles, back to front. */
  void Draw(IRECTList& rects);

  // =====================================================================================
  // In-place editing: menus and text fields.

  /** Opens the menu of a list parameter, or the text field of any other parameter,
   *  bound to the control's value. */
  void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx = 0);
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0)
  {
    DoCreatePopupMenu(control, menu, bounds, valIdx, false);
  }
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, float x, float y, int valIdx = 0)
  {
    DoCreatePopupMenu(control, menu, IRECT(x, y, x, y), valIdx, false);
  }
  void CreateContextMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds)
  {
    DoCreatePopupMenu(control, menu, bounds, -1, true);
  }
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str = "",
                       int valIdx = 0);
  /** From the window host when the user ends a text field with its text. */
  void SetControlValueAfterTextEdit(const char* str);
  /** From the window host when a menu shown without blocking closes (null: dismissed). */
  void SetControlValueAfterPopupMenu(IPopupMenu* pMenu);

protected:
  // =====================================================================================
  // Backend and window host operations behind the public ones.

  virtual void DoDrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend) = 0;
  virtual float DoMeasureText(const IText& text, const char* str, IRECT& bounds) const = 0;
  virtual void SetClipRegion(const IRECT& r) = 0;
  virtual void PathTransformSetMatrix(const IMatrix& m) = 0;
  /** The window's drawing surface must be made again (size or scale changed). */
  virtual void DrawResize() = 0;
  /** Drawing is redirected to the top layer, or to the window when there is none. */
  virtual void UpdateLayer() = 0;

  virtual bool BitmapExtSupported(const char* ext) = 0;
  virtual APIBitmap* LoadAPIBitmap(const char* fileNameOrResID, int scale, EResourceLocation location,
                                   const char* ext) = 0;
  virtual APIBitmap* CreateAPIBitmap(int width, int height, int scale, double drawScale) = 0;
  /** Parses SVG text; null when it is not a valid picture. */
  virtual std::shared_ptr<SVGHolder> ParseSVG(const uint8_t* data, size_t size, const char* units, float dpi) = 0;
  /** Makes the backend's font face from the font's bytes; false when they are not a usable font. */
  virtual bool LoadAPIFont(const char* fontID, const PlatformFont& font) = 0;

  /** The font file's bytes: an embedded resource, else a file. Null when not found. */
  virtual PlatformFontPtr LoadPlatformFont(const char* fontID, const char* fileName);

  /** Opens a one-line text field over bounds (units). When editing ends the host calls
   *  SetControlValueAfterTextEdit with the text, or nothing when it was cancelled. */
  virtual void CreatePlatformTextEntry(int paramIdx, const IText& text, const IRECT& bounds, int length,
                                       const char* str) = 0;
  /** Shows the menu at bounds (units). A host that blocks until the user chooses returns
   *  the menu or submenu whose item was chosen (its chosen index set), or null. A host
   *  that shows it without blocking sets isAsync and later calls
   *  SetControlValueAfterPopupMenu. */
  virtual IPopupMenu* CreatePlatformPopupMenu(IPopupMenu& menu, const IRECT& bounds, bool& isAsync) = 0;
  /** Closes a menu shown without blocking, delivering nothing (its control went away). */
  virtual void ClosePlatformPopupMenu() {}
  /** From the window host when a text field closed without delivering its text. */
  void ClearInTextEntryControl() { mInTextEntry = nullptr; }

  /** Runs the delegate's layout function and then its OnUIOpen; window hosts call it from OpenWindow. */
  void OnWindowOpened();

  void SetScreenScaleValue(int scale) { mScreenScale = scale; }

private:
  friend class IControl;
  friend class ICornerResizerControl;

  void DoCreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx, bool isContext);
  /** Begin and end notifications for the parameters of one user gesture on a control:
   *  every Begin gets exactly one End, also when the control goes away mid-gesture. */
  void BeginParamGesture(IControl& control);
  void EndParamGesture();
  /** This context's share of the process-wide picture and vector-picture caches. */
  static void RetainResourceCaches();
  static void ReleaseResourceCaches();
  /** Delivers a menu's result to the control waiting for it. */
  void DeliverPopupMenuResult(IPopupMenu* pMenu);
  void DrawControl(IControl& control, const IRECT& bounds, float scale);
  /** Clears every reference to a control that is about to be destroyed. */
  void ForgetControl(const IControl* pControl);

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  IPopupMenu mPromptPopupMenu;
  ECursor mCursorType = ECursor::ARROW;
  int mWidth;
  int mHeight;
  int mFPS;
  int mScreenScale = 1;
  float mDrawScale;
  IControl* mMouseCapture = nullptr;
  IControl* mMouseOver = nullptr;
  IControl* mInTextEntry = nullptr;
  IControl* mInPopupMenu = nullptr;
  bool mIsContextMenu = false;
  int mTextEntryValIdx = -1;
  int mPopupMenuValIdx = -1;
  int mMouseOverIdx = -1;
  float mMouseDownX = -1.f;
  float mMouseDownY = -1.f;
  float mMinScale;
  float mMaxScale;
  int mMinWidth;
  int mMaxWidth;
  int mMinHeight;
  int mMaxHeight;
  int mLastClickedParam = -1;
  bool mEnableMouseOver = false;
  bool mStrict = false;
  bool mEnableTooltips = false;
  bool mResizingInProcess = false;
  bool mLayoutOnResize = false;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  IKeyHandlerFunc mKeyHandlerFunc;
  IGEditorDelegate& mDelegate;
  void* mPlatformContext = nullptr;
  std::stack<ILayer*> mLayers;
  std::vector<int> mGestureParams;
};

} // namespace iplug::igraphics
