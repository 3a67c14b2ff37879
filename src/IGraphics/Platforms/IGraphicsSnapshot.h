#pragma once

#include <functional>

#include "IGraphicsEditorDelegate.h"
#include "IGraphicsHeadless.h"

namespace iplug::igraphics {

/** Draws the delegate's editor outside any window and hands the drawn context to use.
 *  makeHeadless is the plug-in's own graphics factory asked for a headless context, and
 *  the delegate's own layout (LayoutUI) builds it, so it shows what the real editor
 *  shows. It opens at screen scale `scale` (pixels per point: 1 or 2) and draw scale 1,
 *  so its surface is the editor's size in units times `scale`. The delegate never holds
 *  it: the delegate's own editor, open or not, is not touched. Returns what use returns,
 *  or false when the factory makes no headless context or nothing was drawn. UI thread. */
bool RenderEditorSnapshot(IGEditorDelegate& dlg, const IGEditorDelegate::MakeGraphicsFunc& makeHeadless, int scale,
                          const std::function<bool(IGraphicsHeadless&)>& use);

} // namespace iplug::igraphics
