#pragma once
// What every plug-in module has in the same shape: its class IDs, the factory that
// GetPluginFactory hands out, the creation functions and the VST2 hook.
//
// A plug-in module writes, in one of its source files:
//   QX_PLUGIN_MODULE (qx::ids::QXAmp, Steinberg::Vst::QXAmp::PlugProcessor,
//                     Steinberg::Vst::QXAmp::PlugController)
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "framework/core/plugin_ids.h"
#include "platform/sdk/module_entry.h"
#include "platform/vst2/vst2wrapper.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/main/pluginfactory.h"

namespace qx {

inline constexpr const char* kVendor = "BORVANTEL";
inline constexpr const char* kVendorUrl = "https://www.borvantel.example";
inline constexpr const char* kVendorEmail = "mailto:support@borvantel.example";
inline constexpr const char* kCategoryProcessor = "Audio Module Class";
inline constexpr const char* kCategoryController = "Component Controller Class";
inline constexpr const char* kClassVersion = "1.0.0.1";
inline constexpr const char* kClassSdkVersion = "VST 3.6.9";

// The two class IDs of a plug-in, built with the module's static objects. The SDK's FUID
// lays the words out as this platform does; they are never reordered by hand.
template <const PluginIdentity& Id>
struct ClassIds {
  static inline const Steinberg::FUID processor{Id.processor[0], Id.processor[1], Id.processor[2], Id.processor[3]};
  static inline const Steinberg::FUID controller{Id.controller[0], Id.controller[1], Id.controller[2],
                                                 Id.controller[3]};
};

// Storage for a controller: zero-filled before the constructor runs, so every member the
// constructor leaves alone starts as zero. Allocation and release are one pair; a failed
// allocation gives null, and the new-expression then constructs nothing.
struct ZeroFilledStorage {
  static void* operator new(std::size_t size) noexcept {
    void* p = ::operator new(size, std::nothrow);
    if (p) std::memset(p, 0, size);
    return p;
  }
  static void operator delete(void* p) noexcept { ::operator delete(p); }
};

// Creation functions for the factory. The processor comes back as its IAudioProcessor,
// the controller (T derives from ZeroFilledStorage) as its IEditController, each with its
// initial reference; null when no object could be made. No exception reaches the host.
template <typename T>
Steinberg::FUnknown* create_processor(void* /*context*/) noexcept {
  try {
    T* p = new (std::nothrow) T;
    return p ? static_cast<Steinberg::Vst::IAudioProcessor*>(p) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

template <typename T>
Steinberg::FUnknown* create_controller(void* /*context*/) noexcept {
  static_assert(std::is_base_of_v<ZeroFilledStorage, T>, "controllers are made in zero-filled storage");
  try {
    T* p = new T;  // ZeroFilledStorage: null instead of an exception when out of memory
    return p ? static_cast<Steinberg::Vst::IEditController*>(p) : nullptr;
  } catch (...) {
    return nullptr;  // the constructor failed; its storage went back through the same pair
  }
}

// The module's factory: the same object (one more reference) while any host holds it,
// a new one after the last release. The description records are built once.
template <const PluginIdentity& Id>
Steinberg::IPluginFactory* get_plugin_factory(Steinberg::CPluginFactory::CreateFunc createProcessor,
                                              Steinberg::CPluginFactory::CreateFunc createController) {
  using namespace Steinberg;
  if (gPluginFactory) {
    gPluginFactory->addRef();
    return gPluginFactory;
  }
  static const PFactoryInfo factoryInfo(kVendor, kVendorUrl, kVendorEmail, PFactoryInfo::kUnicode);
  static const PClassInfo2 processorClass(ClassIds<Id>::processor, PClassInfo::kManyInstances, kCategoryProcessor,
                                          Id.name, 1 /* kDistributable */, Id.subCategories, nullptr, kClassVersion,
                                          kClassSdkVersion);
  static const PClassInfo2 controllerClass(ClassIds<Id>::controller, PClassInfo::kManyInstances, kCategoryController,
                                           Id.controllerName, 0, nullptr, nullptr, kClassVersion, kClassSdkVersion);
  auto* factory = new (std::nothrow) CPluginFactory(factoryInfo);
  if (!factory) return nullptr;
  gPluginFactory = factory;
  try {
    factory->registerClass(&processorClass, createProcessor);
    factory->registerClass(&controllerClass, createController);
  } catch (...) {
    factory->release();  // clears gPluginFactory
    return nullptr;
  }
  return factory;
}

// The VST2 hook: a wrapper around this module's processor class. The wrapper uses the
// factory while it builds the effect and keeps references only to what it creates, so
// the reference taken here is given back at once.
template <const PluginIdentity& Id>
AEffect* create_effect_instance(audioMasterCallback audioMaster, Steinberg::IPluginFactory* (*getFactory)()) {
  Steinberg::IPluginFactory* factory = getFactory();
  if (!factory) return nullptr;
  AEffect* effect = Steinberg::Vst::Vst2Wrapper::create(factory, ClassIds<Id>::processor, Id.vst2Id, audioMaster);
  factory->release();
  return effect;
}

}  // namespace qx

// The module's exported factory entry and VST2 hook, for one plug-in.
#define QX_PLUGIN_MODULE(IDENTITY, PROCESSOR, CONTROLLER)                                               \
  extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {              \
    return ::qx::get_plugin_factory<IDENTITY>(&PROCESSOR::createInstance, &CONTROLLER::createInstance); \
  }                                                                                                     \
  AEffect* createEffectInstance(audioMasterCallback audioMaster) {                                      \
    return ::qx::create_effect_instance<IDENTITY>(audioMaster, &GetPluginFactory);                      \
  }
