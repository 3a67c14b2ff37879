#include "IGraphics.h"

#include "IGraphicsEditorDelegate.h"

namespace iplug::igraphics {

IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
: mDelegate(dlg)
, mWidth(w)
, mHeight(h)
, mFPS(fps > 0 ? fps : 25)
, mDrawScale(scale)
, mMinScale(scale * 0.5f)
, mMaxScale(scale * 2.f)
, mMinWidth(w / 2)
, mMaxWidth(w * 2)
, mMinHeight(h / 2)
, mMaxHeight(h * 2)
{
}

void IGraphics::Resize(int w, int h, float scale)
{
  w = std::clamp(w, mMinWidth, mMaxWidth);
  h = std::clamp(h, mMinHeight, mMaxHeight);
  scale = std::clamp(scale, mMinScale, mMaxScale);
  if (w == mWidth && h == mHeight && scale == mDrawScale)
    return;
  mDrawScale = scale;
  mWidth = w;
  mHeight = h;
  PlatformResize(mDelegate.EditorResize());
}

void IGraphics::SetScreenScale(int scale)
{
  mScreenScale = scale;
  PlatformResize(mDelegate.EditorResize());
}

} // namespace iplug::igraphics
