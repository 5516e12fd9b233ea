/*
 * Builds the bass amp's edit controller: it registers the bypass and six continuous parameters,
 * turns their values into text and back through shared tag tables, and fills the controls from the
 * processor's state stream. It also sends the two meter tags to the editor's display views rather
 * than into the parameter list. VST3EditorEx gives those meter tags to its base editor, which is
 * what lets setParamNormalized hand them to showDisplayValue.
 */
#include "plugins/bass/bass_controller.h"

#include <iterator>

#include "plugins/bass/bass_processor.h"

namespace Steinberg::Vst::QXBass {

VST3EditorEx::VST3EditorEx(EditController* controller_, VSTGUI::UTF8StringPtr templateName,
                           VSTGUI::UTF8StringPtr xmlFile)
    : QuietDisplayEditor(controller_, templateName, xmlFile, {kTagMeterIn, kTagMeterOut}) {}

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Direct"), kParamDirect, 1.0, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Sub"), kParamSub, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Drive"), kParamDrive, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Gain"), kParamGain, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Contur"), kParamContour, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Cabinet"), kParamCabinet, 0.0, STR16(""));
    // Runs last, once all seven parameters exist.
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue value, String128 string) {
  // Cabinet reads as a whole number out of 100; the other five read as percentages.
  static const qx::TagText texts[] = {
      {kParamDirect, qx::format_percent}, {kParamSub, qx::format_percent},     {kParamDrive, qx::format_percent},
      {kParamGain, qx::format_percent},   {kParamContour, qx::format_percent}, {kParamCabinet, qx::format_int100},
  };
  return paramStringWith(texts, std::size(texts), tag, value, string);
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& value) {
  static const qx::LinearText inverses[] = {
      {kParamDirect, 100.0, 0.0}, {kParamSub, 100.0, 0.0},     {kParamDrive, 100.0, 0.0},
      {kParamGain, 100.0, 0.0},   {kParamContour, 100.0, 0.0}, {kParamCabinet, 100.0, 0.0},
  };
  return valueByStringWith(inverses, std::size(inverses), tag, string, value);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  // The meter tags are not registered parameters, so they go only to their display views and never
  // reach the base class.
  if (tag == kTagMeterIn || tag == kTagMeterOut) return showDisplayValue(tag, value);
  return EditControllerEx1::setParamNormalized(tag, value);
}

// The processor's state stream, read as the processor reads it.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QXBass
