#pragma once
// The SDK's edit controller trusts its callers more than a host deserves. Controllers
// derive from this class instead of EditControllerEx1 directly, and the plug-ins' own
// operations hand the SDK's part of their work to it, never to EditControllerEx1:
// - Lookups by index use std::vector::at, so an index out of range would throw an
//   exception through the plug-in interface, which ends the host process: those answer
//   kInvalidArgument instead.
// - The SDK's own value text prints the number into the host's 128 units without a bound
//   on its length: a value such as 1e300 (any double may come as a "normalised" value)
//   writes far past the string. A value outside 0..1 is no value a parameter can hold, so
//   the SDK only ever gets it held within 0..1, NaN as 0 (unit_value): every value within
//   0..1 keeps its text, and hosts get a text for every value, as they expect.
// - The SDK reads any number from a text ("2", "1e300", "inf", "nan") and answers it as
//   a normalised value, and a missing text is read through a null pointer. A finite number
//   is held within 0..1, one that is not finite reads as no number (kResultFalse, value
//   untouched, as the plug-ins' own text readers answer), a missing text kInvalidArgument.
// - The plain/normalised conversions take the normalised value held within 0..1 and
//   answer a normalised value held within 0..1.
#include "framework/core/numeric.h"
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

  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) SMTG_OVERRIDE {
    if (string == nullptr) return Steinberg::kInvalidArgument;
    return EditControllerEx1::getParamStringByValue(tag, unit_value(valueNormalized), string);
  }

  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) SMTG_OVERRIDE {
    if (string == nullptr) return Steinberg::kInvalidArgument;
    Steinberg::Vst::ParamValue read = 0.0;
    const Steinberg::tresult result = EditControllerEx1::getParamValueByString(tag, string, read);
    if (result != Steinberg::kResultTrue) return result;
    if (!std::isfinite(read)) return Steinberg::kResultFalse;
    valueNormalized = unit_value(read);
    return result;
  }

  Steinberg::Vst::ParamValue PLUGIN_API
  normalizedParamToPlain(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE {
    return EditControllerEx1::normalizedParamToPlain(tag, unit_value(valueNormalized));
  }

  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID tag,
                                                               Steinberg::Vst::ParamValue plainValue) SMTG_OVERRIDE {
    return unit_value(EditControllerEx1::plainParamToNormalized(tag, plainValue));
  }
};

}  // namespace qx
