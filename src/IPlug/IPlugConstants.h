#pragma once

namespace iplug {

/** Where a parameter change came from; passed to every change notification. */
enum EParamSource
{
  kReset = 0,       // the host opened the plug-in
  kHost = 1,        // host automation
  kPresetRecall = 2,// preset or state recall
  kUI = 3,          // the editor
  kDelegate = 4     // the engine side reporting to the editor
};

} // namespace iplug
