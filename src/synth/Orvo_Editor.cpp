// Orvo's editor: the graphics context the host's window shows, and what the plug-in
// keeps when the window closes.

#include "CControlManager.h"
#include "IGraphicsHeadless.h"
#include "Orvo.h"
#include "OrvoEditor.h"
#include "OrvoPresetControls.h"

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

void Orvo::OnUIOpen()
{
  iplug::IPlugVST2::OnUIOpen();
  // The base gives the window the size of the last one; after the crop setting was
  // switched that is the other layout's size, so the layout's own size wins.
  if (IGraphics* pGraphics = GetUI())
  {
    const bool cropped = GetSettings(kSettingCropWindow) != 0.0;
    pGraphics->Resize(CControlManager::WindowWidth(cropped), CControlManager::WindowHeight(cropped),
                      pGraphics->GetDrawScale());
  }
  SetPlotsWanted(true);
}

void Orvo::OnUIClose()
{
  SetPlotsWanted(false);
  // Closing with no editor open (the destructor, a second effEditClose) has nothing to keep.
  IGraphics* pGraphics = GetUI();
  if (!pGraphics)
    return;
  SetSettings(kSettingWindowScale, pGraphics->GetDrawScale());
  mControlManager->RemoveDynamicControls();
  // The context goes after this: the manager must not keep pointers into it.
  mControlManager->ClearPlotControls();
}

bool Orvo::EditorResizeFromUI(int width, int height)
{
  if (orvo_controls::ISettingsControl* pSettings = mControlManager->GetSettingsControl())
    pSettings->UpdateWindowScaleStr();
  return iplug::IPlugVST2::EditorResizeFromUI(width, height);
}
