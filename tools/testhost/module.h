#pragma once
// Loading a VST3 module and creating a plug-in instance the way a Linux host does:
// dlopen the bundle's .so, ModuleEntry, GetPluginFactory, create the component and its
// controller, initialise both with a host context, connect them through message proxies,
// give the controller a component handler and hand it the component's state.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace qx::testhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Resolves a bundle directory (…/Name.vst3) to its Linux binary; a path to a .so is kept.
std::string bundleBinaryPath(const std::string& bundleOrSo);

struct ClassRecord {
  int32 index = 0;
  PClassInfo info{};
  bool hasInfo2 = false;
  PClassInfo2 info2{};
  bool hasInfoW = false;
  PClassInfoW infoW{};
  std::string category() const { return info.category; }
  std::string name() const { return info.name; }
  std::string subCategories() const { return hasInfo2 ? info2.subCategories : (hasInfoW ? infoW.subCategories : ""); }
  bool isAudioModule() const { return std::string(info.category) == kVstAudioEffectClass; }
  bool isInstrument() const { return subCategories().find("Instrument") != std::string::npos; }
};

class Module {
 public:
  ~Module();
  // Loads the module; nullptr with a reason on failure.
  static std::unique_ptr<Module> load(const std::string& bundleOrSo, std::string& error);

  IPluginFactory* factory() const { return mFactory; }
  const std::string& path() const { return mPath; }
  const std::vector<ClassRecord>& classes() const { return mClasses; }
  const PFactoryInfo& factoryInfo() const { return mFactoryInfo; }
  tresult factoryInfoResult() const { return mFactoryInfoResult; }
  // Pointer to a named exported symbol (nullptr when absent).
  void* symbol(const char* name) const;

 private:
  Module() = default;
  void* mHandle = nullptr;
  bool mEntered = false;
  IPluginFactory* mFactory = nullptr;
  std::string mPath;
  PFactoryInfo mFactoryInfo{};
  tresult mFactoryInfoResult = kResultFalse;
  std::vector<ClassRecord> mClasses;
};

// Host side of the controller link: records every edit, and on request hands every
// performEdit straight back to the controller's setParamNormalized from inside the call, as
// hosts that keep their own copy of each value do.
class ComponentHandler final : public IComponentHandler {
 public:
  struct Edit {
    enum Kind { Begin, Perform, End } kind;
    ParamID id;
    ParamValue value;
  };
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;

  std::vector<Edit> edits() const;
  int32 restartFlags() const;
  void reset();
  // The controller every performEdit is handed back to (null: none).
  void handBackTo(IEditController* controller) { mHandBack = controller; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  mutable std::mutex mLock;
  std::vector<Edit> mEdits;
  int32 mRestartFlags = 0;
  IEditController* mHandBack = nullptr;
};

// Stands between component and controller as a host's message proxy does.
class ConnectionProxy final : public IConnectionPoint {
 public:
  explicit ConnectionProxy(IConnectionPoint* source) : mSource(source) {}
  tresult PLUGIN_API connect(IConnectionPoint* other) override;
  tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
  tresult PLUGIN_API notify(IMessage* message) override;
  bool disconnectAll();
  int messages() const { return mMessages; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  IConnectionPoint* mSource;
  IConnectionPoint* mDest = nullptr;
  int mMessages = 0;
};

class Instance {
 public:
  ~Instance();
  // Creates and initialises one instance of the class; nullptr with a reason on failure.
  static std::unique_ptr<Instance> create(Module& module, const ClassRecord& cls, std::string& error);

  IComponent* component() const { return mComponent; }
  IAudioProcessor* processor() const { return mProcessor; }
  IEditController* controller() const { return mController; }
  bool singleComponent() const { return mSingle; }
  ComponentHandler& handler() { return mHandler; }
  FUnknown* hostContext() { return mHost; }

  // terminate then initialize both parts again, reconnecting and resynchronising
  // as a host does when it reloads a plug-in. Returns a reason on failure, "" on success.
  std::string reinitialize();
  // Component state into the controller (setComponentState); false when refused.
  bool syncControllerFromComponent();

  tresult initializeResultComponent = kResultFalse;
  tresult initializeResultController = kResultFalse;
  tresult setHandlerResult = kResultFalse;

 private:
  Instance() = default;
  std::string connect();
  void disconnect();
  void shutdown();

  IPtr<HostApplication> mHost;
  IPtr<IComponent> mComponent;
  IPtr<IAudioProcessor> mProcessor;
  IPtr<IEditController> mController;
  bool mSingle = false;
  ComponentHandler mHandler;
  std::unique_ptr<ConnectionProxy> mProxyFromComponent, mProxyFromController;
  IPtr<IConnectionPoint> mCompCP, mCtrlCP;
};

// A memory IBStream owned by the host (the SDK's MemoryStream, with a byte view).
std::vector<uint8_t> streamBytes(IBStream* stream);
// Reads a component's or controller's state into bytes; false when getState is refused.
bool getComponentState(IComponent* c, std::vector<uint8_t>& out);
bool getControllerState(IEditController* c, std::vector<uint8_t>& out);
tresult setComponentStateBytes(IComponent* c, const std::vector<uint8_t>& bytes);
tresult setControllerComponentState(IEditController* c, const std::vector<uint8_t>& bytes);
tresult setControllerStateBytes(IEditController* c, const std::vector<uint8_t>& bytes);

std::string toUtf8(const TChar* s, size_t max = 128);
std::string uidString(const TUID id);

}  // namespace qx::testhost
