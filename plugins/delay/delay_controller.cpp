/*
 * Declares the delay's parameters, prints their values as milliseconds or percent, parses those
 * texts back, and reads the processor's state with the processor's own reader.
 */
#include "plugins/delay/delay_controller.h"

#include <cstdio>
#include <iterator>

#include "plugins/delay/delay_processor.h"

namespace Steinberg::Vst::QXDelay {

bool format_delay_ms(float value, char* text, std::size_t size) {
  // Reports success even when there is no buffer to write into.
  if (text == nullptr || size == 0) return true;
  const float scaled = value * 450.0f;
  // Value 0.5 scales to 225, and adding 50 prints "275 ms".
  std::snprintf(text, size, "%d ms", static_cast<int>(qx::round_value_text(scaled) + 50));
  return true;
}

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  // Every continuous parameter starts at 0.5, which the two time texts print as 275 ms.
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Time Left"), kParamTimeLeft, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Time Right"), kParamTimeRight, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Feedback"), kParamFeedback, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Damp"), kParamDamp, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Diffuse"), kParamDiffuse, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Crossover"), kParamCrossover, 0.5, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Mix"), kParamMix, 0.5, STR16(""));
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue value, String128 text) {
  // Pairs each of the seven parameters with the function that prints it.
  static const qx::TagText texts[] = {
      {kParamTimeLeft, format_delay_ms}, {kParamTimeRight, format_delay_ms},  {kParamFeedback, qx::format_percent},
      {kParamDamp, qx::format_percent},  {kParamDiffuse, qx::format_percent}, {kParamCrossover, qx::format_percent},
      {kParamMix, qx::format_percent},
  };
  return paramStringWith(texts, std::size(texts), tag, value, text);
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  // What each text prints: scale x + offset.
  static const qx::LinearText inverses[] = {
      {kParamTimeLeft, 450.0, 50.0}, {kParamTimeRight, 450.0, 50.0}, {kParamFeedback, 100.0, 0.0},
      {kParamDamp, 100.0, 0.0},      {kParamDiffuse, 100.0, 0.0},    {kParamCrossover, 100.0, 0.0},
      {kParamMix, 100.0, 0.0},
  };
  return valueByStringWith(inverses, std::size(inverses), tag, string, valueNormalized);
}

// The processor's state stream, read as the processor reads it: bypass, the seven parameters,
// then the thirteen values that no parameter carries (applied to nothing).
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  // Uses the processor's reader, so both sides parse the stream in the same order.
  return readProcessorState<PlugProcessor, Desc>(state);
}

// Accepts any text and does nothing with it.
tresult PlugController::receiveText(const char8* /*text*/) { return kResultOk; }

}  // namespace Steinberg::Vst::QXDelay
