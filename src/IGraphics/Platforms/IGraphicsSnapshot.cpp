/*
 * Builds a throwaway headless editor through the factory, opens it detached at the requested pixel
 * scale, draws it once and lends it to use before closing it; the unique_ptr deletes the context
 * on every return path.
 */
#include "IGraphicsSnapshot.h"

#include <memory>

namespace iplug::igraphics {

bool RenderEditorSnapshot(IGEditorDelegate& dlg, const IGEditorDelegate::MakeGraphicsFunc& makeHeadless, int scale,
                          const std::function<bool(IGraphicsHeadless&)>& use)
{
  if (scale < 1 || scale > 2 || !makeHeadless)
    return false;
  std::unique_ptr<IGraphics> graphics(makeHeadless());
  auto* pHeadless = dynamic_cast<IGraphicsHeadless*>(graphics.get());
  // A factory that returns another kind of context, or one built for another delegate, yields no
  // snapshot.
  if (!pHeadless || &pHeadless->GetDelegate() != &dlg)
    return false;
  pHeadless->SetDisplayScale(scale);
  pHeadless->OpenDetached();
  // The layout may take the user's window scale; the picture is in plain units.
  if (pHeadless->GetDrawScale() != 1.f)
    pHeadless->Resize(pHeadless->Width(), pHeadless->Height(), 1.f);
  pHeadless->RedrawAll();
  const bool drawn = pHeadless->SurfaceWidth() > 0 && use(*pHeadless);
  pHeadless->CloseWindow();
  return drawn;
}

} // namespace iplug::igraphics
