/*
 * Loads a VST3 binary with dlopen, calls its ModuleEntry, takes its factory and caches every class
 * whose info it can read, then builds Instances from those classes. Instance::create initialises
 * the component, takes the component itself as controller when it implements IEditController or
 * creates a separate one, and then connect() links the two through a pair of ConnectionProxy
 * objects, installs the recording ComponentHandler and copies the component state into the
 * controller. Teardown runs in reverse: proxies disconnected, handler detached, controller
 * terminated before the component. State always moves as byte vectors copied into and out of
 * host-owned MemoryStreams.
 */
#include "tools/testhost/module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/source/fstring.h"
#include "platform/sdk/utf16_to_utf8.h"
#include "public.sdk/source/common/memorystream.h"

namespace qx::testhost {

namespace fs = std::filesystem;

static bool sameIid(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// A path to an existing file is returned unchanged. For "/x/Foo.vst3/" the filename is empty
// because of the trailing slash, so the parent's name "Foo.vst3" is used, stripped to "Foo",
// giving "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". The size check needs more than five
// characters, so a bare ".vst3" is not stripped.
std::string bundleBinaryPath(const std::string& bundleOrSo) {
  fs::path p(bundleOrSo);
  if (fs::is_regular_file(p)) return p.string();
  std::string name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return (p / "Contents" / "x86_64-linux" / (name + ".so")).string();
}

std::string toUtf8(const TChar* s, size_t max) { return qx::utf8_from_utf16(s, max); }

// Prints all 16 bytes as two uppercase hex digits each, 32 characters in all. The cast through
// uint8_t stops a negative char from sign-extending, so byte -1 prints as "FF"; b holds two digits
// plus the terminator.
std::string uidString(const TUID id) {
  std::string s;
  char b[4];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof(b), "%02X", static_cast<unsigned>(static_cast<uint8_t>(id[i])));
    s += b;
  }
  return s;
}

//------------------------------------------------------------------------------------------
Module::~Module() {
  // Cached class infos and the factory are dropped before ModuleExit, and dlclose comes last.
  // ModuleExit runs only when ModuleEntry succeeded, which matters because load returns early and
  // destroys a half-built Module on every failure.
  mClasses.clear();
  if (mFactory) mFactory->release();
  mFactory = nullptr;
  if (mHandle) {
    if (mEntered)
      if (auto exitFn = reinterpret_cast<bool (*)()>(dlsym(mHandle, "ModuleExit"))) exitFn();
    dlclose(mHandle);
  }
}

void* Module::symbol(const char* name) const { return mHandle ? dlsym(mHandle, name) : nullptr; }

std::unique_ptr<Module> Module::load(const std::string& bundleOrSo, std::string& error) {
  std::unique_ptr<Module> m(new Module);
  m->mPath = bundleBinaryPath(bundleOrSo);
  m->mHandle = dlopen(m->mPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!m->mHandle) {
    const char* e = dlerror();
    // dlerror may return null; the binary path is reported instead.
    error = std::string("dlopen failed: ") + (e ? e : m->mPath);
    return nullptr;
  }
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(m->mHandle, "ModuleEntry"));
  if (!entry) {
    error = "ModuleEntry is not exported";
    return nullptr;
  }
  // Checked before ModuleEntry runs, so every successful entry can be paired with an exit in the
  // destructor.
  if (!dlsym(m->mHandle, "ModuleExit")) {
    error = "ModuleExit is not exported";
    return nullptr;
  }
  if (!entry(m->mHandle)) {
    error = "ModuleEntry returned false";
    return nullptr;
  }
  m->mEntered = true;
  auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(m->mHandle, "GetPluginFactory"));
  if (!getFactory) {
    error = "GetPluginFactory is not exported";
    return nullptr;
  }
  m->mFactory = getFactory();
  if (!m->mFactory) {
    error = "GetPluginFactory returned null";
    return nullptr;
  }
  // A failing getFactoryInfo does not abort loading; its result is stored for callers to inspect.
  m->mFactoryInfoResult = m->mFactory->getFactoryInfo(&m->mFactoryInfo);
  IPtr<IPluginFactory2> f2;
  IPtr<IPluginFactory3> f3;
  {
    void* p = nullptr;
    // queryInterface hands back an added reference, which owned() adopts; f2 and f3 release it
    // when load returns.
    if (m->mFactory->queryInterface(IPluginFactory2::iid, &p) == kResultOk && p)
      f2 = owned(static_cast<IPluginFactory2*>(p));
    p = nullptr;
    if (m->mFactory->queryInterface(IPluginFactory3::iid, &p) == kResultOk && p)
      f3 = owned(static_cast<IPluginFactory3*>(p));
  }
  const int32 n = m->mFactory->countClasses();
  for (int32 i = 0; i < n; ++i) {
    ClassRecord r;
    r.index = i;
    // A class whose basic info fails is skipped, so a record's index keeps the factory index while
    // its position in mClasses may be lower.
    if (m->mFactory->getClassInfo(i, &r.info) != kResultOk) continue;
    if (f2) r.hasInfo2 = f2->getClassInfo2(i, &r.info2) == kResultOk;
    if (f3) r.hasInfoW = f3->getClassInfoUnicode(i, &r.infoW) == kResultOk;
    m->mClasses.push_back(r);
  }
  return m;
}

//------------------------------------------------------------------------------------------
tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
  std::lock_guard<std::mutex> g(mLock);
  // Edits are appended in call order, so a caller can check Begin/Perform/End pairing per
  // parameter.
  mEdits.push_back({Edit::Begin, id, 0});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
  {
    std::lock_guard<std::mutex> g(mLock);
    mEdits.push_back({Edit::Perform, id, value});
  }
  // Outside the lock: the controller may report more edits while it takes this one.
  if (mHandBack) mHandBack->setParamNormalized(id, value);
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
  std::lock_guard<std::mutex> g(mLock);
  mEdits.push_back({Edit::End, id, 0});
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  std::lock_guard<std::mutex> g(mLock);
  // Flags from several calls are OR-ed together until reset() clears them.
  mRestartFlags |= flags;
  return kResultOk;
}
std::vector<ComponentHandler::Edit> ComponentHandler::edits() const {
  std::lock_guard<std::mutex> g(mLock);
  // Returns a copy taken under the lock, so the caller can read it while the controller keeps
  // reporting edits.
  return mEdits;
}
int32 ComponentHandler::restartFlags() const {
  std::lock_guard<std::mutex> g(mLock);
  return mRestartFlags;
}
void ComponentHandler::reset() {
  std::lock_guard<std::mutex> g(mLock);
  mEdits.clear();
  mRestartFlags = 0;
}
tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // Only FUnknown and IComponentHandler are answered. Reference counting is fixed at 1, so the
  // handler lives exactly as long as its owning Instance.
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, IComponentHandler::iid)) {
    *obj = static_cast<IComponentHandler*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

//------------------------------------------------------------------------------------------
tresult PLUGIN_API ConnectionProxy::connect(IConnectionPoint* other) {
  // A proxy carries one destination; a second connect fails with kResultFalse. On success the
  // source is connected to this proxy, so the source's messages reach notify and go on to the
  // destination; if the source refuses, the destination is cleared again.
  if (!other) return kInvalidArgument;
  if (mDest) return kResultFalse;
  mDest = other;
  tresult r = mSource->connect(this);
  if (r != kResultOk) mDest = nullptr;
  return r;
}
tresult PLUGIN_API ConnectionProxy::disconnect(IConnectionPoint* other) {
  // Only the current destination can be disconnected.
  if (!other || other != mDest) return kInvalidArgument;
  mSource->disconnect(this);
  mDest = nullptr;
  return kResultOk;
}
// Returns true when nothing is connected.
bool ConnectionProxy::disconnectAll() { return mDest ? disconnect(mDest) == kResultOk : true; }
tresult PLUGIN_API ConnectionProxy::notify(IMessage* message) {
  // Every message is counted, including those dropped because no destination is connected.
  ++mMessages;
  if (!mDest) return kResultFalse;
  return mDest->notify(message);
}
tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, IConnectionPoint::iid)) {
    *obj = static_cast<IConnectionPoint*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

//------------------------------------------------------------------------------------------
namespace {
class TestHostApplication : public HostApplication {
 public:
  tresult PLUGIN_API getName(String128 name) override {
    String str("qx_testhost");
    // Copies at most 127 characters, leaving room for the terminator in the 128-unit buffer.
    str.copyTo16(name, 0, 127);
    return kResultTrue;
  }
};

// One host context for the whole process, as a host application has: modules that keep a
// reference past terminate (some do) then hold nothing that goes away under them.
HostApplication* sharedHostContext() {
  static TestHostApplication* host = new TestHostApplication;  // never released: lives as long as the process
  return host;
}

// Returns an empty pointer for a null object or an unsupported interface; otherwise adopts the
// reference queryInterface added.
template <typename I>
IPtr<I> queryPtr(FUnknown* u) {
  if (!u) return nullptr;
  void* p = nullptr;
  if (u->queryInterface(I::iid, &p) == kResultOk && p) return owned(static_cast<I*>(p));
  return nullptr;
}
}  // namespace

std::unique_ptr<Instance> Instance::create(Module& module, const ClassRecord& cls, std::string& error) {
  std::unique_ptr<Instance> in(new Instance);
  in->mHost = sharedHostContext();
  void* obj = nullptr;
  if (module.factory()->createInstance(cls.info.cid, IComponent::iid, &obj) != kResultOk || !obj) {
    error = "createInstance(IComponent) failed";
    return nullptr;
  }
  // owned() adopts the reference createInstance returned.
  in->mComponent = owned(static_cast<IComponent*>(obj));
  in->initializeResultComponent = in->mComponent->initialize(in->mHost.get());
  if (in->initializeResultComponent != kResultOk) {
    error = "component initialize failed";
    // Cleared so the destructor's shutdown does not terminate a component whose initialize failed.
    // Failures after this point leave it set, so it is terminated on the way out.
    in->mComponent = nullptr;
    return nullptr;
  }
  in->mProcessor = queryPtr<IAudioProcessor>(in->mComponent.get());
  if (!in->mProcessor) {
    error = "component has no IAudioProcessor";
    return nullptr;
  }
  // A component that also implements IEditController is its own controller. It is already
  // initialised, and mSingle keeps it from being initialised or terminated a second time.
  if (auto ctrl = queryPtr<IEditController>(in->mComponent.get())) {
    in->mController = ctrl;
    in->mSingle = true;
    in->initializeResultController = kResultOk;
  } else {
    TUID ccid;
    if (in->mComponent->getControllerClassId(ccid) != kResultOk) {
      error = "getControllerClassId failed";
      return nullptr;
    }
    obj = nullptr;
    if (module.factory()->createInstance(ccid, IEditController::iid, &obj) != kResultOk || !obj) {
      error = "createInstance(IEditController) failed";
      return nullptr;
    }
    in->mController = owned(static_cast<IEditController*>(obj));
    in->initializeResultController = in->mController->initialize(in->mHost.get());
    if (in->initializeResultController != kResultOk) {
      error = "controller initialize failed";
      // Cleared for the same reason: shutdown must not terminate a controller whose initialize
      // failed.
      in->mController = nullptr;
      return nullptr;
    }
  }
  // An empty string from connect() means success.
  error = in->connect();
  if (!error.empty()) return nullptr;
  return in;
}

// Proxies are built only when both parts expose IConnectionPoint; otherwise the parts stay
// unlinked without an error. mProxyFromComponent wraps the component as source, so messages from
// the component pass through it to the controller, and the other proxy carries messages the
// opposite way.
std::string Instance::connect() {
  if (!mSingle) {
    mCompCP = queryPtr<IConnectionPoint>(mComponent.get());
    mCtrlCP = queryPtr<IConnectionPoint>(mController.get());
    if (mCompCP && mCtrlCP) {
      mProxyFromComponent = std::make_unique<ConnectionProxy>(mCompCP.get());
      mProxyFromController = std::make_unique<ConnectionProxy>(mCtrlCP.get());
      if (mProxyFromComponent->connect(mCtrlCP.get()) != kResultOk) return "connecting the component failed";
      if (mProxyFromController->connect(mCompCP.get()) != kResultOk) return "connecting the controller failed";
    }
  }
  // The handler is installed after the link and before the state sync, so edits the controller
  // reports while taking the state are recorded.
  setHandlerResult = mController->setComponentHandler(&mHandler);
  if (setHandlerResult != kResultOk) return "setComponentHandler was refused";
  syncControllerFromComponent();
  return "";
}

void Instance::disconnect() {
  if (mProxyFromComponent) mProxyFromComponent->disconnectAll();
  if (mProxyFromController) mProxyFromController->disconnectAll();
  mProxyFromComponent.reset();
  mProxyFromController.reset();
  mCompCP = nullptr;
  mCtrlCP = nullptr;
}

// A single-component plug-in shares its state with itself, so nothing is copied. Otherwise the
// component's getState bytes go to the controller's setComponentState.
bool Instance::syncControllerFromComponent() {
  if (mSingle) return true;
  std::vector<uint8_t> bytes;
  if (!getComponentState(mComponent.get(), bytes)) return false;
  return setControllerComponentState(mController.get(), bytes) == kResultOk;
}

// Order: unlink, detach the handler, terminate the controller and then the component, initialise
// the component and then the controller, and relink through connect(), which also resyncs state.
// Recorded edits and restart flags are not cleared.
std::string Instance::reinitialize() {
  disconnect();
  if (mController) mController->setComponentHandler(nullptr);
  if (!mSingle && mController && mController->terminate() != kResultOk) return "controller terminate failed";
  if (mComponent->terminate() != kResultOk) return "component terminate failed";
  if (mComponent->initialize(mHost.get()) != kResultOk) return "component initialize failed after terminate";
  if (!mSingle && mController->initialize(mHost.get()) != kResultOk)
    return "controller initialize failed after terminate";
  return connect();
}

// Leaves every pointer null, so a second call finds nothing to do. mHost is kept.
void Instance::shutdown() {
  disconnect();
  if (mController) {
    mController->setComponentHandler(nullptr);
    if (!mSingle) mController->terminate();
  }
  if (mComponent) mComponent->terminate();
  mProcessor = nullptr;
  mController = nullptr;
  mComponent = nullptr;
}

Instance::~Instance() { shutdown(); }

//------------------------------------------------------------------------------------------
std::vector<uint8_t> streamBytes(IBStream* stream) {
  // The stream must be a MemoryStream, such as those created in this file; the cast is not
  // checked.
  auto* ms = static_cast<MemoryStream*>(stream);
  const auto* d = reinterpret_cast<const uint8_t*>(ms->getData());
  return std::vector<uint8_t>(d, d + ms->getSize());
}

bool getComponentState(IComponent* c, std::vector<uint8_t>& out) {
  IPtr<MemoryStream> s = owned(new MemoryStream);
  if (c->getState(s.get()) != kResultOk) return false;
  out = streamBytes(s.get());
  return true;
}

bool getControllerState(IEditController* c, std::vector<uint8_t>& out) {
  IPtr<MemoryStream> s = owned(new MemoryStream);
  if (c->getState(s.get()) != kResultOk) return false;
  out = streamBytes(s.get());
  return true;
}

static IPtr<MemoryStream> streamFrom(const std::vector<uint8_t>& bytes) {
  IPtr<MemoryStream> s = owned(new MemoryStream);
  int32 written = 0;
  // An empty vector gives an empty stream. Seeking back to 0 lets setState read from the start
  // rather than from the end of the written data.
  if (!bytes.empty()) s->write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
  s->seek(0, IBStream::kIBSeekSet, nullptr);
  return s;
}

tresult setComponentStateBytes(IComponent* c, const std::vector<uint8_t>& bytes) {
  auto s = streamFrom(bytes);
  return c->setState(s.get());
}
tresult setControllerComponentState(IEditController* c, const std::vector<uint8_t>& bytes) {
  auto s = streamFrom(bytes);
  return c->setComponentState(s.get());
}
tresult setControllerStateBytes(IEditController* c, const std::vector<uint8_t>& bytes) {
  auto s = streamFrom(bytes);
  return c->setState(s.get());
}

}  // namespace qx::testhost
