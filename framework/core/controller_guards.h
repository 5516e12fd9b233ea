#pragma once
// The SDK's edit controller looks some objects up by index with std::vector::at, so a
// host that asks for an index out of range gets an exception thrown through the plug-in
// interface, which ends the host process. Controllers derive from this class instead of
// EditControllerEx1 directly: those lookups answer kInvalidArgument instead.
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace qx {

class GuardedEditControllerEx1 : public Steinberg::Vst::EditControllerEx1 {
 public:
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE {
    if (paramIndex < 0 || paramIndex >= getParameterCount()) return Steinberg::kInvalidArgument;
    return EditControllerEx1::getParameterInfo(paramIndex, info);
  }

  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) SMTG_OVERRIDE {
    if (unitIndex < 0 || unitIndex >= getUnitCount()) return Steinberg::kInvalidArgument;
    return EditControllerEx1::getUnitInfo(unitIndex, info);
  }
};

}  // namespace qx
