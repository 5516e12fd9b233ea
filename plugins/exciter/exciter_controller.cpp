/*
 * Builds the exciter's controller. It registers bypass, solo, six knobs and two read-only band
 * meters, and it turns knob values into texts and back using matching scale and offset pairs. The
 * four meter tags go to the editor's display views instead of the parameter list, and the
 * component state is read through the processor's own reader. Two curve functions sit alongside.
 */
#include "plugins/exciter/exciter_controller.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "framework/ui/valuetext.h"
#include "plugins/exciter/exciter_processor.h"

namespace Steinberg::Vst::QXExiter {

bool format_lo_hz(float value, char* text, std::size_t size) {
  // A missing or empty buffer is left untouched and still reported as success.
  if (text == nullptr || size == 0) return true;
  // The saturated rounding leaves room for the offset.
  std::snprintf(text, size, "%d Hz", static_cast<int>(qx::round_value_text(value * 120.0f) + 80));
  return true;
}

bool format_hi_khz(float value, char* text, std::size_t size) {
  if (text == nullptr || size == 0) return true;
  float khz = value * 7.0f + 3.0f;
  const float limit = static_cast<float>(qx::kValueTextLimit);
  // NaN prints as 0.0, and the clamp keeps huge values within kValueTextLimit so the text stays
  // short; 0.5 prints 6.5 kHz.
  if (std::isnan(khz)) khz = 0.0f;
  khz = std::fmin(std::fmax(khz, -limit), limit);
  std::snprintf(text, size, "%.1f kHz", static_cast<double>(khz));
  return true;
}

float signed_sqrt(float x) { return x >= 0.0f ? std::sqrt(x) : -std::sqrt(-x); }

float sine_clip(float x) {
  if (x >= 1.0f) return 1.0f;
  // The constant is pi/2, so 0.5 gives sin(pi/4), about 0.707; NaN fails both tests and ends at
  // -1.
  if (x > -1.0f) return static_cast<float>(std::sin(static_cast<double>(x) * 1.570796327));
  return -1.0f;
}

VST3EditorEx::VST3EditorEx(EditController* controller_, VSTGUI::UTF8StringPtr templateName,
                           VSTGUI::UTF8StringPtr xmlFile)
    : QuietDisplayEditor(controller_, templateName, xmlFile,
                         {kTagMeterIn, kTagMeterOut, kParamLoMeter, kParamHiMeter}) {}

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_switch_parameter(parameters, STR16("Solo"), kParamSolo);
    qx::add_continuous_parameter(parameters, STR16("Lo"), kParamLo, 1.0, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Hi"), kParamHi, 1.0, STR16(""));
    qx::add_continuous_parameter(parameters, STR16("Lo Freq"), kParamLoFreq, 1.0, STR16(""), STR16("LoF"));
    qx::add_continuous_parameter(parameters, STR16("Hi Freq"), kParamHiFreq, 1.0, STR16(""), STR16("HiF"));
    qx::add_continuous_parameter(parameters, STR16("Lo Drive"), kParamLoDrive, 1.0, STR16(""), STR16("LoD"));
    qx::add_continuous_parameter(parameters, STR16("Hi Drive"), kParamHiDrive, 1.0, STR16(""), STR16("HiD"));
    // The band meters: written by the processor, shown by the editor, never by the host.
    parameters.addParameter(STR16("Lo Meter"), STR16(""), 0, 0.0, ParameterInfo::kIsReadOnly,
                            static_cast<int32>(kParamLoMeter), 0, STR16("LoM"));
    parameters.addParameter(STR16("Hi Meter"), STR16(""), 0, 0.0, ParameterInfo::kIsReadOnly,
                            static_cast<int32>(kParamHiMeter), 0, STR16("HiM"));
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue value, String128 string) {
  // Each entry pairs a tag with its formatter; the four level and drive knobs share
  // qx::format_percent.
  static const qx::TagText texts[] = {
      {kParamLo, qx::format_percent}, {kParamHi, qx::format_percent},      {kParamLoFreq, format_lo_hz},
      {kParamHiFreq, format_hi_khz},  {kParamLoDrive, qx::format_percent}, {kParamHiDrive, qx::format_percent},
  };
  return paramStringWith(texts, std::size(texts), tag, value, string);
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& value) {
  // Each entry gives the scale and offset its formatter applies, so a typed number reads back as
  // (number - offset) / scale: 6.5 kHz gives (6.5 - 3) / 7 = 0.5.
  static const qx::LinearText inverses[] = {
      {kParamLo, 100.0, 0.0},   {kParamHi, 100.0, 0.0},      {kParamLoFreq, 120.0, 80.0},
      {kParamHiFreq, 7.0, 3.0}, {kParamLoDrive, 100.0, 0.0}, {kParamHiDrive, 100.0, 0.0},
  };
  return valueByStringWith(inverses, std::size(inverses), tag, string, value);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  switch (tag) {
    case kTagMeterIn:
    case kTagMeterOut:
    case kParamLoMeter:
    case kParamHiMeter:
      // Meter values reach their display views here instead of passing through the base class.
      return showDisplayValue(tag, value);
    default:
      return EditControllerEx1::setParamNormalized(tag, value);
  }
}

// The processor's state stream, read as the processor reads it.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QXExiter
