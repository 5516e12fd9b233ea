/*
 * Registers the compressor's parameters and keeps every open diagram view in step with some of
 * them. Gain, Limit and Ratio reach the views through text requests, and Display reaches them
 * through setParamNormalized. Texts go both ways through tag tables: formatters for output, and
 * linear scales for reading text back. Trace tags from the processor are consumed before any
 * parameter handling, and the processor's saved state is read with the processor's own type and
 * description.
 */
#include "plugins/compressor/compressor_controller.h"

#include <iterator>

#include "framework/display/level.h"
#include "plugins/compressor/compressor_processor.h"

namespace Steinberg::Vst::QXCompress {

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Gain"), kParamGain, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Limit"), kParamLimit, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Ratio"), kParamRatio, 0.5, STR16("%"));
    qx::add_continuous_parameter(parameters, STR16("Attack"), kParamAttack, 0.5, STR16("%"));
    qx::add_continuous_parameter(parameters, STR16("Decay"), kParamDecay, 0.5, STR16("%"));
    qx::add_switch_parameter(parameters, STR16("Knee"), kParamKnee);
    qx::add_switch_parameter(parameters, STR16("Rms"), kParamRms);
    qx::add_switch_parameter(parameters, STR16("Peek"), kParamPeak);
    qx::add_switch_parameter(parameters, STR16("Display"), kParamDisplay);
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  // Knee, Rms, Peek and bypass have no entry here.
  static const qx::TagText texts[] = {
      {kParamGain, qx::format_gain_db},     {kParamLimit, qx::format_limit_db},
      {kParamRatio, qx::format_ratio},      {kParamAttack, qx::format_attack_ms},
      {kParamDecay, qx::format_release_ms}, {kParamDisplay, qx::format_display_mode},
  };
  const tresult result = paramStringWith(texts, std::size(texts), tag, valueNormalized, string);
  // The labels' text requests are the route by which the diagram follows these three.
  const float v = static_cast<float>(valueNormalized);
  // The views take whatever value was asked about, whether or not paramStringWith succeeded.
  forEachDiagram([&](DiagramCompressView& view) {
    if (tag == kParamGain) view.setGain(v);
    if (tag == kParamLimit) view.setLimit(v);
    if (tag == kParamRatio) view.setRatio(v);
  });
  return result;
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  // What each text prints: scale x + offset.
  static const qx::LinearText linear[] = {{kParamGain, 18.0, -6.0},
                                          {kParamLimit, 24.0, -24.0},
                                          {kParamRatio, 9.0, 1.0},
                                          {kParamAttack, 54.0, 1.0},
                                          {kParamDecay, 270.0, 10.0}};
  // Reading inverts scale x + offset. Gain's text 3 becomes (3 + 6) / 18 = 0.5, and Decay's 145
  // becomes (145 - 10) / 270 = 0.5. Display is handled through its own tag instead of a row in the
  // table.
  return levelValueByString(linear, std::size(linear), kParamDisplay, tag, string, valueNormalized);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  // Trace tags end here with kResultOk, and their values are never stored as parameters.
  if (pushTraceTag(tag, value)) return kResultOk;
  switch (tag) {
    case kTagMeterIn:
    case kTagMeterOut:
    case kTagMeterComp:
      // Meter tags go to showDisplayValue instead of the parameter container.
      return showDisplayValue(tag, value);
    case kParamDisplay:
      // The views switch mode first; the value is then stored like any other parameter.
      forEachDiagram([&](DiagramCompressView& view) { view.setDisplay(static_cast<float>(value)); });
      return EditControllerEx1::setParamNormalized(tag, value);
    default:
      return EditControllerEx1::setParamNormalized(tag, value);
  }
}

// The processor's state stream, read as the processor reads it.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  // Using PlugProcessor and Desc makes the controller read the same fields in the same order that
  // the processor writes them.
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QXCompress
