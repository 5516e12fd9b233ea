/*
 * Serves the limiter's controller side. It registers the bypass and four continuous parameters,
 * turns their normalised values into dB and ms text and reads typed text back through linear maps,
 * and hands trace and display tags to the open level views. It reads the processor's state stream
 * the way the processor reads it.
 */
#include "plugins/limiter/limiter_controller.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "framework/display/level.h"
#include "plugins/limiter/limiter_processor.h"

namespace Steinberg::Vst::QXLimit {

namespace {

// Clamps to 0..1; a NaN fails the first comparison and gives 0.
float unit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace

bool format_ceiling_db(float value, char* text, std::size_t size) {
  // The ceiling runs from -9 dB at 0 to 0 dB at 1; for example, 0.5 gives 9 × 0.5 − 9 = -4.5,
  // printed "-4.5 dB". It answers true even when there is no buffer to write.
  if (text != nullptr && size > 0) std::snprintf(text, size, "%.1f dB", static_cast<double>(9.0f * unit(value) - 9.0f));
  return true;
}

bool format_limiter_release_ms(float value, char* text, std::size_t size) {
  // In double, as the processor maps it.
  const int ms = static_cast<int>(299.0 * static_cast<double>(unit(value)) + 0.5) + 1;
  if (text != nullptr && size > 0) std::snprintf(text, size, "%d ms", ms);
  return true;
}

// ---- PlugController -------------------------------------------------------------------

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Gain"), kParamGain, 0.2, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Limit"), kParamLimit, 0.9, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Lookahead"), kParamLookahead, 0.2, STR16("ms"));
    qx::add_continuous_parameter(parameters, STR16("Release"), kParamRelease, 0.6, STR16("ms"));
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  static const qx::TagText texts[] = {
      {kParamGain, qx::format_gain_db},
      {kParamLimit, format_ceiling_db},
      {kParamLookahead, qx::format_attack_ms},
      {kParamRelease, format_limiter_release_ms},
  };
  return paramStringWith(texts, std::size(texts), tag, valueNormalized, string);
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  // What each text prints: scale x + offset.
  static const qx::LinearText linear[] = {
      {kParamGain, 18.0, -6.0}, {kParamLimit, 9.0, -9.0}, {kParamLookahead, 54.0, 1.0}, {kParamRelease, 299.0, 1.0}};
  return valueByStringWith(linear, std::size(linear), tag, string, valueNormalized);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  // A trace tag is consumed here and is never stored as a parameter value.
  if (pushTraceTag(tag, value)) return kResultOk;
  switch (tag) {
    case kTagMeterComp:
      return showDisplayValue(tag, value);
    case kTagDisplay:
      // Every open level view gets the new display mode before the value is stored.
      forEachLevelView<DiagramLimitView>([&](DiagramLimitView& view) { view.setDisplay(static_cast<float>(value)); });
      return EditControllerEx1::setParamNormalized(tag, value);
    default:
      return EditControllerEx1::setParamNormalized(tag, value);
  }
}

// The processor's state stream, read as the processor reads it.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QXLimit
