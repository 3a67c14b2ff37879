#include "SVoiceState.h"

#include "CModManager.h"

SEngineContext::SEngineContext(iplug::IEditorDelegate& plugin)
: plug(plugin)
, modManager(std::make_unique<CModManager>(*this))
{
  std::random_device device;
  mt.seed(device());
}

SEngineContext::~SEngineContext() = default;
