#pragma once

// The window host that shows the editor on this platform.

namespace iplug::igraphics {
class IGEditorDelegate;
class IGraphics;
} // namespace iplug::igraphics

/** The editor's graphics context in this platform's window host, at the given size,
 *  60 frames per second. */
iplug::igraphics::IGraphics* MakeOrvoGraphics(iplug::igraphics::IGEditorDelegate& delegate, int width, int height);
