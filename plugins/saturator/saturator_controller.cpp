/*
 * Registers the saturator's parameters, formats and parses their texts, and forwards Mode, Display
 * and Limit changes, as well as the trace pushes, to every open diagram view. The push tags only
 * feed the display and skip the base class's storage. Every other tag still reaches that storage
 * after any view update. Component state is read with the processor's own reader, so both sides
 * decode the stream the same way.
 */
#include "plugins/saturator/saturator_controller.h"

#include <iterator>

#include "framework/display/level.h"
#include "plugins/saturator/saturator_processor.h"

namespace Steinberg::Vst::QXSaturate {

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Gain"), kParamGain, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Limit"), kParamLimit, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Out"), kParamOut, 0.5, STR16("%"));
    qx::add_switch_parameter(parameters, STR16("Mode"), kParamMode);
    qx::add_switch_parameter(parameters, STR16("Display"), kParamDisplay);
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  static const qx::TagText texts[] = {
      {kParamGain, qx::format_wide_gain_db},
      {kParamLimit, qx::format_limit_percent},
      {kParamOut, qx::format_out_db},
      {kParamDisplay, qx::format_display_mode},
  };
  // The text is produced first, and its result is returned whether or not a view is updated.
  const tresult result = paramStringWith(texts, std::size(texts), tag, valueNormalized, string);
  // The label's text request is the route by which the diagram's curve follows Limit.
  if (tag == kParamLimit) {
    // Maps 0 to 1 onto 0.1 to 1.0. Example: 0.5 gives L = 0.55, the same knee the processor would
    // receive.
    const float L = static_cast<float>(0.9 * valueNormalized + 0.1);
    forEachLevelView<DiagramSaturationView>([L](DiagramSaturationView& view) { view.setLimit(L); });
  }
  return result;
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  static const qx::LinearText texts[] = {
      {kParamGain, 36.0, -12.0},
      {kParamLimit, 80.0, 20.0},
      {kParamOut, 24.0, -12.0},
  };
  // Display is passed on its own because it has no linear text entry.
  return levelValueByString(texts, std::size(texts), kParamDisplay, tag, string, valueNormalized);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  const float v = static_cast<float>(value);
  switch (tag) {
    case kParamMode:
      forEachLevelView<DiagramSaturationView>([v](DiagramSaturationView& view) { view.setMode(v); });
      break;
    case kTagPushInput:
    case kTagPushOutput:
      pushTraceTag(tag, value);  // the second route into the levels: shown, not stored
      // Returning here skips the base call, so the pushed level never becomes a stored parameter
      // value.
      return kResultOk;
    case kParamDisplay:
      forEachLevelView<DiagramSaturationView>([v](DiagramSaturationView& view) { view.setDisplay(v); });
      break;
    default:
      break;
  }
  // Mode and Display reach the base as well, after the views have taken the new value.
  return EditControllerEx1::setParamNormalized(tag, value);
}

// The processor's state stream, read as the processor reads it.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QXSaturate
