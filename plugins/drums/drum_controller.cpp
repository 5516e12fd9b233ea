/*
 * Registers the drum sampler's seven continuous parameters, a root unit and a program list that
 * names three pitches, and shows each of the seven values as the name of the choice it selects
 * through drum_value_name. Component state is read value by value through setParamNormalized, all
 * or nothing. Values for kTagMeter go to showDisplayValue instead of a parameter.
 */
#include "plugins/drums/drum_controller.h"

#include <cmath>
#include <cstdio>

#include "framework/core/numeric.h"
#include "plugins/drums/drum_engine.h"
#include "plugins/drums/drum_ids.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg::Vst::QXDrums {

namespace {

// A null or zero-sized text writes nothing, and a null name writes the empty text. snprintf cuts
// the name to size - 1 bytes. The result is always true.
bool write_name(const char* name, char* text, std::size_t size) {
  if (!text || size == 0) return true;
  std::snprintf(text, size, "%s", name ? name : "");
  return true;
}

using NameFunction = bool (*)(double, char*, std::size_t);

// kParamSet to kParamHiHat.
constexpr NameFunction kNameFunctions[7] = {format_kit_name,   format_kick_name, format_snare_name, format_tom_name,
                                            format_crash_name, format_ride_name, format_hihat_name};

}  // namespace

// Each formatter differs only in the parameter tag it gives drum_value_name, which picks that
// parameter's list of choices.
bool format_kit_name(double value, char* text, std::size_t size) {
  return write_name(drum_value_name(kParamSet, value), text, size);
}
bool format_kick_name(double value, char* text, std::size_t size) {
  return write_name(drum_value_name(kParamBase, value), text, size);
}
bool format_snare_name(double value, char* text, std::size_t size) {
  return write_name(drum_value_name(kParamSnare, value), text, size);
}
bool format_tom_name(double value, char* text, std::size_t size) {
  return write_name(drum_value_name(kParamToms, value), text, size);
}
bool format_crash_name(double value, char* text, std::size_t size) {
  return write_name(drum_value_name(kParamCrash, value), text, size);
}
bool format_ride_name(double value, char* text, std::size_t size) {
  return write_name(drum_value_name(kParamRide, value), text, size);
}
bool format_hihat_name(double value, char* text, std::size_t size) {
  return write_name(drum_value_name(kParamHiHat, value), text, size);
}
bool format_else_name(double value, char* text, std::size_t size) {
  // trunc_int drops the fraction before the 1 is added, so a value of 2.7 shows "Else 3". The long
  // long cast matches %lld.
  if (text && size > 0) std::snprintf(text, size, "Else %lld", static_cast<long long>(qx::trunc_int(value)) + 1);
  return true;
}

VST3EditorEx::VST3EditorEx(EditController* controller_, VSTGUI::UTF8StringPtr templateName,
                           VSTGUI::UTF8StringPtr xmlFile)
    : QuietDisplayEditor(controller_, templateName, xmlFile, {kTagMeter, kTagSpareDisplay}) {}

PlugController::~PlugController() noexcept {
  for (auto& list : programLists)
    if (list) list->removeDependent(this);
}

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    // Every value parameter starts at 0.0. Only Set carries a unit text.
    qx::add_continuous_parameter(parameters, u"Set", kParamSet, 0.0, nullptr, u"Set");
    qx::add_continuous_parameter(parameters, u"Base", kParamBase, 0.0, nullptr, u"");
    qx::add_continuous_parameter(parameters, u"Snare", kParamSnare, 0.0, nullptr, u"");
    qx::add_continuous_parameter(parameters, u"Toms", kParamToms, 0.0, nullptr, u"");
    qx::add_continuous_parameter(parameters, u"Crash", kParamCrash, 0.0, nullptr, u"");
    qx::add_continuous_parameter(parameters, u"Ride", kParamRide, 0.0, nullptr, u"");
    qx::add_continuous_parameter(parameters, u"HiHat", kParamHiHat, 0.0, nullptr, u"");

    addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId, 0));
    // The list gets id 0 and lives in the root unit added just before it, which getUnitByBus also
    // reports.
    auto* list = new ProgramListWithPitchNames(u"ProgramList", 0, kRootUnitId);
    const int32 program = list->addProgram(u"Init 1");
    list->setPitchName(program, 38, u"Snare");
    list->setPitchName(program, 42, u"Closed Hi-Hat");
    list->setPitchName(program, 45, u"Low Tom");
    addProgramList(list);
    // When the list provides a program-change parameter, it is added beside the seven values.
    if (Parameter* change = list->getParameter()) parameters.addParameter(change);
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  if (tag >= kParamSet && tag <= kParamHiHat) {
    char text[qx::kValueTextSize] = {};
    // Tags from kParamSet to kParamHiHat are assumed contiguous, so tag - kParamSet indexes
    // kNameFunctions in the order of its comment.
    kNameFunctions[tag - kParamSet](valueNormalized, text, sizeof(text));
    if (string) {
      std::size_t i = 0;
      // Each byte is widened to one TChar without UTF-8 decoding. At most 127 are copied, so the
      // terminator lands at index 127 or earlier, inside String128.
      for (; text[i] != 0 && i < 127; ++i) string[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
      string[i] = 0;
    }
    // kResultOk is returned even when string is null.
    return kResultOk;
  }
  // Every other tag gets the base class's text.
  return GuardedEditControllerEx1::getParamStringByValue(tag, valueNormalized, string);
}

tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  // Value by value through our own setParamNormalized; kParamSpare matches no parameter and
  // changes nothing. A value no parameter can hold ends the read as the processor's does.
  // All or nothing: the processor leaves its kit as it was when the read fails, so the
  // values shown stay those it plays.
  static constexpr qx::StateField kFields[8] = {
      {qx::StateField::kFloat, kParamSet},   {qx::StateField::kFloat, kParamBase},
      {qx::StateField::kFloat, kParamSnare}, {qx::StateField::kFloat, kParamToms},
      {qx::StateField::kFloat, kParamCrash}, {qx::StateField::kFloat, kParamRide},
      {qx::StateField::kFloat, kParamHiHat}, {qx::StateField::kFloat, kParamSpare},
  };
  return readComponentState(state, kFields, 8, qx::StateForm::AllOrNothing);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  // Any other tag, including unknown ones, goes to the base class unchanged.
  if (tag == kTagMeter) return showDisplayValue(tag, value);
  return EditControllerEx1::setParamNormalized(tag, value);
}

tresult PLUGIN_API PlugController::getUnitByBus(MediaType /*type*/, BusDirection /*dir*/, int32 busIndex, int32 channel,
                                                UnitID& unitId) {
  // Only channel 0 of bus 0 maps to a unit. Every other bus or channel answers kResultFalse and
  // leaves unitId untouched.
  if (busIndex == 0 && channel == 0) {
    unitId = kRootUnitId;
    return kResultOk;
  }
  return kResultFalse;
}

}  // namespace Steinberg::Vst::QXDrums
