#pragma once
// The module's class factory: a list of class descriptions, each with the function
// that creates its objects. Reference counted; its destruction clears gPluginFactory
// so that the next GetPluginFactory builds a new one.
#include <atomic>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace Steinberg {

class CPluginFactory : public IPluginFactory3 {
 public:
  using CreateFunc = FUnknown* (*)(void* context);

  // Starts with one reference, which belongs to whoever created it.
  explicit CPluginFactory(const PFactoryInfo& info);
  virtual ~CPluginFactory();

  // Adds a class; false when the description or function is missing or the class ID
  // is already registered.
  bool registerClass(const PClassInfo* info, CreateFunc createFunc, void* context = nullptr);
  bool registerClass(const PClassInfo2* info, CreateFunc createFunc, void* context = nullptr);
  bool registerClass(const PClassInfoW* info, CreateFunc createFunc, void* context = nullptr);
  bool isClassRegistered(const FUID& cid) const;

  //--- FUnknown
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
  uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
  uint32 PLUGIN_API release() SMTG_OVERRIDE;

  //--- IPluginFactory
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
  int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString _iid, void** obj) SMTG_OVERRIDE;
  //--- IPluginFactory2
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;
  //--- IPluginFactory3
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
  tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

 private:
  struct Entry {
    PClassInfo2 info8;
    PClassInfoW infoW;
    CreateFunc createFunc;
    void* context;
  };
  const Entry* entryAt(int32 index) const;

  std::atomic<uint32> refCount{1};
  PFactoryInfo factoryInfo;
  std::vector<Entry> classes;
  FUnknown* hostContext = nullptr;
};

// The module's factory while one exists (one per module: symbols stay inside the module).
extern IPluginFactory* gPluginFactory;

}  // namespace Steinberg
