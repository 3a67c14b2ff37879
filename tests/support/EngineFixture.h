#pragma once

#include <memory>

#include "Orvo.h"
#include "SVoiceState.h"

/** An engine context over the real parameter table, and one zero-filled voice, for
 *  testing a module on its own. */
struct EngineFixture
{
  Orvo plug{iplug::InstanceInfo{}};
  SEngineContext ctx{static_cast<iplug::IEditorDelegate&>(plug)};
  std::unique_ptr<SVoiceState> voice = std::make_unique<SVoiceState>();

  iplug::IParam& Param(int idx) { return *plug.GetParam(idx); }
};
