// The two functions a VST 2.4 host looks up in Orvo.so. Everything else in the
// shared object is hidden (see the Orvo target in CMakeLists.txt).
#include <memory>
#include <mutex>

#include "Orvo.h"

namespace {

// Two instances are never built at once: construction touches the user's preset and
// settings folders and starts the shared user-interface thread.
std::mutex gConstructionMutex;

AEffect* CreatePlugin(audioMasterCallback hostCallback) noexcept
{
  try
  {
    std::unique_ptr<Orvo> plug;
    {
      std::lock_guard lock(gConstructionMutex);
      plug = std::make_unique<Orvo>(iplug::InstanceInfo{hostCallback});
    }
    plug->EnsureDefaultPreset();
    AEffect& effect = plug->GetAEffect();
    if (effect.numPrograms <= 0)
      effect.numPrograms = 1;
    plug.release(); // effClose deletes it
    return &effect;
  }
  catch (...)
  {
    return nullptr;
  }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback hostCallback)
{
  return CreatePlugin(hostCallback);
}

// Older hosts look for "main". C++ reserves that name for the program's entry, so the
// function gets it as its symbol name only.
__attribute__((visibility("default"))) AEffect* VSTPluginMainLegacy(audioMasterCallback hostCallback) __asm__("main");

AEffect* VSTPluginMainLegacy(audioMasterCallback hostCallback)
{
  return CreatePlugin(hostCallback);
}

} // extern "C"
