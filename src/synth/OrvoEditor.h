#pragma once

// The editor's graphics context and, until the editor's own layout lands, a stand-in
// layout of framework controls. User-interface thread only.

namespace iplug::igraphics {
class IGEditorDelegate;
class IGraphics;
} // namespace iplug::igraphics

/** The X11 window host at the editor's configured size, 60 frames per second. */
iplug::igraphics::IGraphics* MakeOrvoGraphics(iplug::igraphics::IGEditorDelegate& delegate, int width, int height);

/** Stands in for the editor's layout until it lands: a background, the product name
 *  and one knob bound to "MasterVol". */
void LayoutPlaceholderEditor(iplug::igraphics::IGraphics& graphics);
