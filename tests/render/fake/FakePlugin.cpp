// Shared objects that look like VST 2.4 plug-ins and are not quite, for the host's
// error paths. FAKE_KIND: 1 an entry point that returns no effect, 2 an effect record
// with a bad magic number, 3 no entry point at all.

#include "VST2Interface.h"

#if FAKE_KIND == 1 || FAKE_KIND == 2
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
