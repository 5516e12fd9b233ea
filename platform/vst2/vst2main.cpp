// The module's VST2 exports: set up the module, then let the plug-in build its wrapper.
#include "platform/vst2/vst2wrapper.h"

extern "C" {
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
  if (!InitModule()) return nullptr;
  return createEffectInstance(audioMaster);
}

__attribute__((visibility("default"))) AEffect* MAIN(audioMasterCallback audioMaster) {
  return VSTPluginMain(audioMaster);
}
}
