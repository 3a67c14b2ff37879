/*
 * Builds the editor's graphics on the Linux window host at 60 frames per second.
 */
#include "OrvoEditor.h"

#include "IGraphicsLinux.h"

using namespace iplug::igraphics;

IGraphics* MakeOrvoGraphics(IGEditorDelegate& delegate, int width, int height)
{
  return new IGraphicsLinux(delegate, width, height, 60, 1.f);
}
