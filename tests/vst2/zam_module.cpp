// A VST2 module built only for tests: its createEffectInstance wraps a third-party VST3
// bundle from Debian (zam-plugins' ZamComp), so that the wrapper and the test host's VST2
// mode are exercised on a module that knows nothing of this project.
#include <dlfcn.h>

#include <cstring>

#include "platform/vst2/vst2wrapper.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

using namespace Steinberg;

namespace {
void* gLibrary = nullptr;
IPluginFactory* gFactory = nullptr;
TUID gProcessorClass{};
}  // namespace

bool InitModule() {
  if (gFactory) return true;
  gLibrary = dlopen(QX_THIRD_PARTY_VST3, RTLD_NOW | RTLD_LOCAL);
  if (!gLibrary) return false;
  using Entry = bool (*)(void*);
  using GetFactory = IPluginFactory* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(gLibrary, "ModuleEntry"));
  auto getFactory = reinterpret_cast<GetFactory>(dlsym(gLibrary, "GetPluginFactory"));
  if (!getFactory || (entry && !entry(gLibrary))) return false;
  gFactory = getFactory();
  if (!gFactory) return false;
  for (int32 i = 0, n = gFactory->countClasses(); i < n; ++i) {
    PClassInfo info{};
    if (gFactory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0) {
      std::memcpy(gProcessorClass, info.cid, sizeof(TUID));
      return true;
    }
  }
  return false;
}

bool DeinitModule() {
  return true;  // the third-party module stays loaded with the process
}

AEffect* createEffectInstance(audioMasterCallback audioMaster) {
  if (!gFactory) return nullptr;
  return Steinberg::Vst::Vst2Wrapper::create(gFactory, gProcessorClass, vstFourCC('Q', 'X', 'Z', 'C'), audioMaster);
}
