#include "OrvoEditor.h"

using namespace iplug::igraphics;

// No window host on this platform yet: hosts get no editor window; tests and tools
// draw the editor headless.
IGraphics* MakeOrvoGraphics(IGEditorDelegate& /*delegate*/, int /*width*/, int /*height*/)
{
  return nullptr;
}
