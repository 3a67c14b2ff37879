#include "IGraphicsPlatform.h"

#include "IGraphicsHeadless.h"

namespace iplug::igraphics {

namespace {

thread_local int tHeadlessScopes = 0;

} // namespace

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
{
  // The only host so far; a window-system host goes here, chosen unless
  // ScopedHeadlessGraphics::Active().
  return new IGraphicsHeadless(dlg, w, h, fps, scale);
}

ScopedHeadlessGraphics::ScopedHeadlessGraphics() { tHeadlessScopes++; }

ScopedHeadlessGraphics::~ScopedHeadlessGraphics() { tHeadlessScopes--; }

bool ScopedHeadlessGraphics::Active() { return tHeadlessScopes > 0; }

} // namespace iplug::igraphics
