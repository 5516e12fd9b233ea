#include "plugins/limiter/limiter_controller.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "framework/ui/valuetext.h"
#include "plugins/compressor/display_channel.h"
#include "plugins/compressor/level.h"

namespace Steinberg::Vst::QXLimit {

namespace {

float unit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace

bool format_ceiling_db(float value, char* text, std::size_t size) {
  if (text != nullptr && size > 0) std::snprintf(text, size, "%.1f dB", static_cast<double>(9.0f * unit(value) - 9.0f));
  return true;
}

bool format_limiter_release_ms(float value, char* text, std::size_t size) {
  // In double, as the processor maps it.
  const int ms = static_cast<int>(299.0 * static_cast<double>(unit(value)) + 0.5) + 1;
  if (text != nullptr && size > 0) std::snprintf(text, size, "%d ms", ms);
  return true;
}

// ---- LimitEditor ----------------------------------------------------------------------

LimitEditor::LimitEditor(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile)
    : DisplayEditor(controller, templateName, xmlFile, {kTagDiagram, kTagMeterComp}) {}

// ---- PlugController -------------------------------------------------------------------

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Gain"), kParamGain, 0.2, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Limit"), kParamLimit, 0.9, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Lookahead"), kParamLookahead, 0.2, STR16("ms"));
    qx::add_continuous_parameter(parameters, STR16("Release"), kParamRelease, 0.6, STR16("ms"));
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
  struct Linear {
    ParamID tag;
    float scale, offset;
  };
  // What each text prints: scale x + offset.
  static const Linear linear[] = {{kParamGain, 18.0f, -6.0f},
                                  {kParamLimit, 9.0f, -9.0f},
                                  {kParamLookahead, 54.0f, 1.0f},
                                  {kParamRelease, 299.0f, 1.0f}};
  const Linear* entry = nullptr;
  for (const Linear& l : linear)
    if (l.tag == tag) entry = &l;
  if (entry == nullptr) return ControllerSkeleton::getParamValueByString(tag, string, valueNormalized);
  if (string == nullptr) return kInvalidArgument;
  char text[128] = {};
  for (std::size_t i = 0; i + 1 < sizeof text && string[i] != 0; ++i)
    text[i] = (string[i] > 0 && string[i] < 128) ? static_cast<char>(string[i]) : '?';
  double x = 0.0;
  if (!qx::parse_linear_text(text, entry->scale, entry->offset, x)) return kResultFalse;
  valueNormalized = x;
  return kResultOk;
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  switch (tag) {
    case kTagPushInput:
    case kTagPushOutput:
    case kTagPushGain:
      return kResultOk;
    case kTagMeterComp:
      return showDisplayValue(tag, value);
    default:
      return EditControllerEx1::setParamNormalized(tag, value);
  }
}

tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  static const qx::StateField fields[] = {
      {qx::StateField::kFlag, kParamBypass},   {qx::StateField::kFloat, kParamGain},
      {qx::StateField::kFloat, kParamLimit},   {qx::StateField::kFloat, kParamLookahead},
      {qx::StateField::kFloat, kParamRelease},
  };
  return readComponentState(state, fields, std::size(fields));
}

tresult PLUGIN_API PlugController::notify(IMessage* message) {
  if (message != nullptr && message->getMessageID() != nullptr &&
      std::strcmp(message->getMessageID(), qx::kLatencyMessage) == 0) {
    if (componentHandler) componentHandler->restartComponent(kLatencyChanged);
    return kResultOk;
  }
  tresult result = kResultOk;
  // The slots travel unconverted: the view draws linear magnitudes.
  if (qx::receive_display_message(message, qx::kLimiterTraces, nullptr, feed, result)) return result;
  return EditControllerEx1::notify(message);
}

}  // namespace Steinberg::Vst::QXLimit
