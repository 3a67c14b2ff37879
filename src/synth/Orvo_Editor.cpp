// Orvo's editor: the graphics context the host's window shows, and what the plug-in
// keeps when the window closes.

#include "CControlManager.h"
#include "IGraphicsHeadless.h"
#include "Orvo.h"
#include "OrvoEditor.h"

using iplug::igraphics::IGraphics;

IGraphics* Orvo::CreateEditorGraphics(bool headless)
{
  mControlManager->ClearPlotControls();
  const bool cropped = GetSettings(kSettingCropWindow) != 0.0;
  const int width = CControlManager::WindowWidth(cropped);
  const int height = CControlManager::WindowHeight(cropped);
  if (headless)
    return new iplug::igraphics::IGraphicsHeadless(*this, width, height, 60, 1.f);
  return MakeOrvoGraphics(*this, width, height);
}

void Orvo::OnUIClose()
{
  // Closing with no editor open (the destructor, a second effEditClose) finds the
  // control manager still pointing at the context of the editor closed before.
  IGraphics* pGraphics = GetUI();
  if (!pGraphics)
    return;
  SetSettings(kSettingWindowScale, pGraphics->GetDrawScale());
  mControlManager->RemoveDynamicControls();
}
