#pragma once

#include "IGraphics.h"

namespace iplug::igraphics {

/** The editor's graphics context for this platform: the window system's host, or the
 *  headless host while a ScopedHeadlessGraphics lives on the calling thread (snapshots
 *  and tools). Until a window-system host is built in, every context is headless.
 *  Plug-ins build their graphics factory on this, so that a snapshot made through the
 *  factory is laid out exactly as the real editor. UI thread. */
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);

/** While one lives, MakeGraphics on this thread makes headless contexts. Nests. */
class ScopedHeadlessGraphics
{
public:
  ScopedHeadlessGraphics();
  ~ScopedHeadlessGraphics();
  ScopedHeadlessGraphics(const ScopedHeadlessGraphics&) = delete;
  ScopedHeadlessGraphics& operator=(const ScopedHeadlessGraphics&) = delete;

  /** Whether one lives on the calling thread. */
  static bool Active();
};

} // namespace iplug::igraphics
