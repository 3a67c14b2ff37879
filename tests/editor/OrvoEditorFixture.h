#pragma once

// Orvo with its editor open in the headless window host, and what a VST2 host would
// have received from it: automation values and the begin and end of each gesture.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "CControlManager.h"
#include "IControls.h"
#include "IGraphicsHeadless.h"
#include "Orvo.h"
#include "TempDataHome.h"

/** The host side: every audioMasterAutomate, audioMasterBeginEdit and audioMasterEndEdit. */
struct HostRecord
{
  struct Call
  {
    int opcode;
    int index;
    float value;
  };
  std::vector<Call> calls;

  int Count(int opcode, int index) const
  {
    int n = 0;
    for (const Call& call : calls)
      n += call.opcode == opcode && call.index == index;
    return n;
  }
  /** The parameters that received an automation value. */
  std::vector<int> AutomatedParams() const
  {
    std::vector<int> params;
    for (const Call& call : calls)
      if (call.opcode == audioMasterAutomate && std::find(params.begin(), params.end(), call.index) == params.end())
        params.push_back(call.index);
    return params;
  }

  static HostRecord* current;
  static intptr_t Callback(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
  {
    if (current && (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit))
      current->calls.push_back(Call{opcode, index, opt});
    return 0;
  }
};
inline HostRecord* HostRecord::current = nullptr;

/** Orvo's editor in the headless host, at the settings' size and scale. */
class OrvoEditorFixture : public ::testing::Test
{
protected:
  void SetUp() override { Open(); }
  void TearDown() override
  {
    if (plugin)
      plugin->CloseWindow();
    plugin.reset();
    HostRecord::current = nullptr;
  }

  /** A new instance with its editor open; settings (scale, crop, light) written first. */
  void Open(double scale = 1.0, bool crop = false, bool light = false, int displayScale = 1)
  {
    if (plugin)
      plugin->CloseWindow();
    plugin.reset();
    HostRecord::current = &host;
    iplug::InstanceInfo info;
    info.mVSTHostCallback = &HostRecord::Callback;
    plugin = std::make_unique<Orvo>(info);
    plugin->SetSettings(kSettingWindowScale, scale);
    plugin->SetSettings(kSettingCropWindow, crop ? 1.0 : 0.0);
    plugin->SetSettings(kSettingLightTheme, light ? 1.0 : 0.0);
    auto* pGraphics = static_cast<iplug::igraphics::IGraphicsHeadless*>(plugin->CreateEditorGraphics(true));
    pGraphics->SetDisplayScale(displayScale);
    plugin->AttachGraphics(pGraphics);
    static int parent = 0;
    plugin->OpenWindow(&parent);
    UI().Tick();
    host.calls.clear();
  }

  iplug::igraphics::IGraphicsHeadless& UI() { return *static_cast<iplug::igraphics::IGraphicsHeadless*>(plugin->GetUI()); }
  CControlManager& Manager() { return plugin->ControlManager(); }

  /** The static control bound to a parameter (value 0), or null. */
  iplug::igraphics::IControl* ControlFor(int paramIdx, bool skipToggles = false)
  {
    for (int i = 0; i < Manager().StaticControlCount(); i++)
    {
      iplug::igraphics::IControl* c = UI().GetControl(i);
      if (c && c->GetParamIdx() == paramIdx && !c->IsHidden() && !c->GetIgnoreMouse())
      {
        if (skipToggles && dynamic_cast<iplug::igraphics::ITextToggleControl*>(c))
          continue;
        return c;
      }
    }
    return nullptr;
  }

  TempDataHome home;
  HostRecord host;
  std::unique_ptr<Orvo> plugin;
};
