#include "OrvoEditor.h"

#include "IControls.h"
#include "IGraphicsLinux.h"
#include "OrvoParams.h"

using namespace iplug::igraphics;

namespace {

/** A plain coloured background. */
class PlaceholderBackground : public IControl
{
public:
  explicit PlaceholderBackground(const IRECT& bounds) : IControl(bounds) {}
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 38, 42, 50), mRECT); }
};

/** A knob drawn as a ring with a value arc; the cursor hides and stays put while it is
 *  dragged, as the editor's knobs will. A right click opens the value's text field. */
class PlaceholderKnob : public IKnobControlBase
{
public:
  PlaceholderKnob(const IRECT& bounds, int paramIdx)
  : IKnobControlBase(bounds, paramIdx)
  {
    DisablePrompt(false);
  }

  void Draw(IGraphics& g) override
  {
    const float cx = mRECT.MW(), cy = mRECT.MH();
    const float r = std::min(mRECT.W(), mRECT.H()) * 0.4f;
    g.FillCircle(IColor(255, 60, 66, 78), cx, cy, r);
    const float end = -135.f + 270.f * static_cast<float>(GetValue());
    g.DrawArc(IColor(255, 230, 170, 60), cx, cy, r, -135.f, end, nullptr, 4.f);
  }

  void OnMouseDown(float x, float y, const IMouseMod& mod) override
  {
    if (mod.R)
    {
      IControl::OnMouseDown(x, y, mod);
      return;
    }
    GetUI()->HideMouseCursor(true, true);
    IKnobControlBase::OnMouseDown(x, y, mod);
  }

  void OnMouseUp(float x, float y, const IMouseMod& mod) override
  {
    if (GetMouseDown())
      GetUI()->HideMouseCursor(false, false);
    IKnobControlBase::OnMouseUp(x, y, mod);
  }
};

} // namespace

IGraphics* MakeOrvoGraphics(IGEditorDelegate& delegate, int width, int height)
{
  return new IGraphicsLinux(delegate, width, height, 60, 1.f);
}

void LayoutPlaceholderEditor(IGraphics& g)
{
  const IRECT bounds = g.GetBounds();
  g.AttachControl(new PlaceholderBackground(bounds));
  g.AttachControl(new ITextControl(IRECT(0.f, 20.f, bounds.R, 60.f), "Orvo", IText(28.f, COLOR_WHITE)));
  g.AttachControl(new PlaceholderKnob(IRECT(397.f, 275.f, 477.f, 355.f), kMasterVol));
}
