#pragma once

#include <algorithm>

namespace iplug::igraphics {

class IGEditorDelegate;

/** The editor's graphics context: exists only while the editor window is open.
 *  This is its sizing and window-host core; controls, events and drawing build on it.
 *  Editor thread only. */
class IGraphics
{
public:
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);
  virtual ~IGraphics() = default;

  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // --- Window host ---
  /** Creates the editor's view as a child of the parent window; returns its handle. */
  virtual void* OpenWindow(void* pParent) = 0;
  virtual void CloseWindow() = 0;
  virtual bool WindowIsOpen() const = 0;
  /** Resizes the view after the editor size or scale changed. */
  virtual void PlatformResize(bool /*parentHasResized*/) {}
  virtual int GetPlatformWindowScale() const { return 1; }

  // --- Sizing ---
  /** Clamps to the allowed range; does nothing when size and scale stay the same. */
  void Resize(int w, int h, float scale);
  void SetScreenScale(int scale);

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  float GetDrawScale() const { return mDrawScale; }
  int GetScreenScale() const { return mScreenScale; }
  IGEditorDelegate& GetDelegate() const { return mDelegate; }

private:
  IGEditorDelegate& mDelegate;
  int mWidth;
  int mHeight;
  int mFPS;
  int mScreenScale = 1;
  float mDrawScale;
  float mMinScale;
  float mMaxScale;
  int mMinWidth;
  int mMaxWidth;
  int mMinHeight;
  int mMaxHeight;
};

} // namespace iplug::igraphics
