// Shared objects that look like VST 2.4 plug-ins and are not quite, for the host's
// error paths. FAKE_KIND: 1 an entry point that returns no effect, 2 an effect record
// with a bad magic number, 3 no entry point at all, 4 a working but silent instrument
// that is not Orvo (unique id 'Fake', state in chunks).

#include <algorithm>

#include "VST2Interface.h"

#if FAKE_KIND == 4
namespace
{
VstIntPtr Dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }
void ProcessReplacing(AEffect*, float**, float** outputs, VstInt32 frames)
{
  std::fill(outputs[0], outputs[0] + frames, 0.0f);
  std::fill(outputs[1], outputs[1] + frames, 0.0f);
}
void SetParameter(AEffect*, VstInt32, float) {}
float GetParameter(AEffect*, VstInt32) { return 0.0f; }
} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
  static AEffect effect{};
  effect.magic = kEffectMagic;
  effect.dispatcher = Dispatch;
  effect.setParameter = SetParameter;
  effect.getParameter = GetParameter;
  effect.processReplacing = ProcessReplacing;
  effect.numOutputs = 2;
  effect.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
  effect.uniqueID = VstFourCC('F', 'a', 'k', 'e');
  effect.version = 1;
  return &effect;
}
#elif FAKE_KIND == 1 || FAKE_KIND == 2
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
#if FAKE_KIND == 1
  return nullptr;
#else
  static AEffect effect{};
  effect.magic = VstFourCC('N', 'o', 'p', 'e');
  return &effect;
#endif
}
#else
extern "C" __attribute__((visibility("default"))) int fake_plugin_nothing_to_see() { return 0; }
#endif
