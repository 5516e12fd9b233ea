// Presents any VST3 processor/controller pair to a VST2 host (vst2wrapper.h says what a host
// sees; effect.h how the work is split). Here: building the effect from the factory, its
// entry functions, and closing it.
#include "platform/vst2/vst2wrapper.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "dsp/denormals.h"
#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

namespace {

int32_t versionNumber(const char* text) {
  // "1.2.3.4" -> 1234: each field one decimal digit of the VST2 version number.
  int32_t fields[4] = {0, 0, 0, 0};
  int k = 0;
  for (const char* p = text; *p && k < 4; ++p) {
    if (*p >= '0' && *p <= '9')
      fields[k] = std::min(fields[k] * 10 + (*p - '0'), 9);
    else if (*p == '.')
      ++k;
    else
      break;
  }
  return fields[0] * 1000 + fields[1] * 100 + fields[2] * 10 + fields[3];
}

template <typename T>
void releaseAndClear(T*& p) {
  if (p) p->release();
  p = nullptr;
}

}  // namespace

bool Effect::init(IPluginFactory* factory, const TUID cid, int32_t vst2ID) {
  // The host has no effect yet: what the plug-in asks of it while it is made (a restart
  // after the first state, a latency message) is not passed on; the host reads it all.
  HostLine::Scope owed(hostLine, HostLine::Scope::kOwn);
  owed.discard();
  const std::string version = readClassInfo(factory, cid);
  if (!makeComponentAndController(factory, cid) || !configure()) return false;
  runner.attach(processor);
  readParameterInfos();
  giveControllerTheState();

  effect.magic = kEffectMagic;
  effect.object = this;
  effect.numPrograms = programIndex >= 0 ? programSteps + 1 : 1;
  effect.numParams = paramCount;
  effect.numInputs = pins.isSynth ? 0 : pins.inChannels;
  effect.numOutputs = pins.outChannels;
  effect.flags = effFlagsCanReplacing | effFlagsProgramChunks;
  // One editor for the effect's life, offered when the controller has one for X11 windows.
  if (controller && editorHost.create(controller)) effect.flags |= effFlagsHasEditor;
  if (pins.isSynth) effect.flags |= effFlagsIsSynth;
  effect.initialDelay =
      static_cast<int32_t>(std::min<uint32>(processor->getLatencySamples(), std::numeric_limits<int32_t>::max()));
  effect.ioRatio = 1.f;
  effect.uniqueID = vst2ID;
  effect.version = versionNumber(version.c_str());
  // Every dispatcher and audio call runs in the engines' floating-point mode, whatever mode
  // the host's thread is in: what it computes for the processor (a note's velocity, a
  // program's value, a resume, a state) comes out the same in every host.
  effect.dispatcher = [](AEffect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt) -> intptr_t {
    Effect* self = from(e);
    if (!self) return 0;
    const qx::DenormalGuard mode;
    return self->dispatch(op, index, value, ptr, opt);
  };
  effect.setParameter = [](AEffect* e, int32_t index, float value) {
    if (Effect* self = from(e)) self->setParameter(index, value);
  };
  effect.getParameter = [](AEffect* e, int32_t index) -> float {
    const Effect* self = from(e);
    return self ? self->getParameter(index) : 0.f;
  };
  effect.processReplacing = [](AEffect* e, float** in, float** out, int32_t frames) {
    const qx::DenormalGuard mode;
    if (Effect* self = from(e)) self->processReplacing(in, out, frames);
  };
  effect.process = [](AEffect* e, float** in, float** out, int32_t frames) {
    const qx::DenormalGuard mode;
    if (Effect* self = from(e)) self->processAccumulating(in, out, frames);
  };
  // Double precision is not offered (no effFlagsCanDoubleReplacing); a host that calls it
  // anyway gets silence.
  effect.processDoubleReplacing = [](AEffect* e, double**, double** out, int32_t frames) {
    if (!from(e) || !out || frames <= 0) return;
    for (int32_t c = 0; c < e->numOutputs; ++c)
      if (out[c]) std::fill(out[c], out[c] + frames, 0.0);
  };
  return true;
}

// Names, vendor and kind of the class; answers its version text.
std::string Effect::readClassInfo(IPluginFactory* factory, const TUID cid) {
  PFactoryInfo finfo{};
  if (factory->getFactoryInfo(&finfo) == kResultOk)
    vendorName.assign(finfo.vendor, strnlen(finfo.vendor, PFactoryInfo::kNameSize));
  std::string version = "1.0.0.0";
  const FUID wanted = FUID::fromTUID(cid);
  IPluginFactory2* factory2 = nullptr;
  if (factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) != kResultOk)
    factory2 = nullptr;
  for (int32 i = 0, n = factory->countClasses(); i < n; ++i) {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) != kResultOk || FUID::fromTUID(info.cid) != wanted) continue;
    effectName.assign(info.name, strnlen(info.name, PClassInfo::kNameSize));
    PClassInfo2 info2{};
    if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk) {
      std::string sub(info2.subCategories, strnlen(info2.subCategories, PClassInfo2::kSubCategoriesSize));
      pins.isSynth = sub.find("Instrument") != std::string::npos;
      std::string v(info2.vendor, strnlen(info2.vendor, PClassInfo2::kVendorSize));
      if (!v.empty()) vendorName = v;
      std::string ver(info2.version, strnlen(info2.version, PClassInfo2::kVersionSize));
      if (!ver.empty()) version = ver;
    }
    break;
  }
  releaseAndClear(factory2);
  return version;
}

// The component with its processor, and the controller (its own class, or the component
// itself), connected as in any VST3 host.
bool Effect::makeComponentAndController(IPluginFactory* factory, const TUID cid) {
  if (factory->createInstance(cid, IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk || !component) {
    component = nullptr;
    return false;
  }
  if (component->initialize(&hostContext) != kResultOk) return false;
  componentInitialized = true;
  if (component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk ||
      !processor) {
    processor = nullptr;
    return false;
  }
  if (processor->canProcessSampleSize(kSample32) != kResultTrue) return false;

  TUID controllerCid{};
  if (component->getControllerClassId(controllerCid) == kResultOk &&
      factory->createInstance(controllerCid, IEditController::iid, reinterpret_cast<void**>(&controller)) ==
          kResultOk &&
      controller) {
    if (controller->initialize(&hostContext) != kResultOk) return false;
    controllerInitialized = true;
  } else {
    controller = nullptr;
    if (component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) != kResultOk)
      controller = nullptr;
    controllerIsComponent = controller != nullptr;
  }
  if (!controller) return true;
  if (!controllerIsComponent &&
      component->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint)) == kResultOk &&
      controller->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint)) == kResultOk &&
      componentPoint && controllerPoint) {
    componentPoint->connect(controllerPoint);
    controllerPoint->connect(componentPoint);
  } else {
    releaseAndClear(componentPoint);
    releaseAndClear(controllerPoint);
  }
  return true;
}

// The controller takes the processor's state, as in any VST3 host, before it has the
// effect as its handler: the restart it asks for then would only tell a host that has no
// effect yet. The processor did not take that state and plays its own values, of which the
// state carries floats: where the controller took the float of the value a slot holds, the
// slot keeps it, so that a host that writes back the value it read sends what plays.
void Effect::giveControllerTheState() {
  if (!controller) return;
  std::vector<uint8_t> state;
  ByteStream out(&state);
  if (!controllerIsComponent && component->getState(&out) == kResultOk) {
    ByteStream in(state.data(), static_cast<int64>(state.size()));
    controller->setComponentState(&in);
    params.readAlikeFrom(*controller);
  }
  controller->setComponentHandler(this);
}

void Effect::shutdown() {
  // The host is closing the effect: nothing more is passed on to it.
  HostLine::Scope owed(hostLine, HostLine::Scope::kOwn);
  owed.discard();
  // The editor goes before the controller it shows.
  editorHost.destroy();
  gate.close();
  if (processor) suspend();
  if (componentPoint && controllerPoint) {
    componentPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(componentPoint);
  }
  releaseAndClear(componentPoint);
  releaseAndClear(controllerPoint);
  if (controller) {
    controller->setComponentHandler(nullptr);
    if (controllerInitialized) controller->terminate();
  }
  releaseAndClear(controller);
  releaseAndClear(processor);
  if (component && componentInitialized) component->terminate();
  releaseAndClear(component);
}

}  // namespace vst2

//------------------------------------------------------------------------
AEffect* Vst2Wrapper::create(IPluginFactory* factory, const TUID vst3ComponentID, int32_t vst2ID,
                             audioMasterCallback audioMaster) {
  if (!factory || !vst3ComponentID || !audioMaster) return nullptr;
  // A host that does not answer the version is not a VST2 host this wrapper can serve.
  if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.f) == 0) return nullptr;
  auto* wrapper = new (std::nothrow) vst2::Effect(audioMaster);
  if (!wrapper) return nullptr;
  if (!wrapper->init(factory, vst3ComponentID, vst2ID)) {
    delete wrapper;
    return nullptr;
  }
  return &wrapper->effect;
}

}  // namespace Vst
}  // namespace Steinberg
