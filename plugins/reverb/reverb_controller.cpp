/*
 * Connects the reverb's parameters to their texts and keeps the time label current. The controller
 * remembers the last Type and Time it was given. setParamNormalized updates them and pushes the
 * label text, and the editor fills a newly added label from the same two values, so both paths go
 * through timeText. Time's text, and the reading back of that text, depend on the current Type. A
 * Type change therefore alters how Time is shown without changing Time's own value.
 */
#include "plugins/reverb/reverb_controller.h"

#include <cmath>
#include <iterator>

#include "plugins/reverb/reverb_processor.h"
#include "plugins/reverb/reverb_texts.h"

namespace Steinberg::Vst::QXReverb {

// ---- VST3EditorEx ---------------------------------------------------------------------

VST3EditorEx::VST3EditorEx(EditController* controller, VSTGUI::UTF8StringPtr templateName,
                           VSTGUI::UTF8StringPtr xmlFile)
    : DisplayEditor(controller, templateName, xmlFile, {kTagTextTime}) {}

VSTGUI::CTextLabel* VST3EditorEx::timeLabel() const {
  // Null when the view under this tag is not a text label.
  return dynamic_cast<VSTGUI::CTextLabel*>(displayView(kTagTextTime));
}

void VST3EditorEx::displayViewAdded(VSTGUI::int32 tag, VSTGUI::CControl* control) {
  // An editor that opens shows the time at once, not only after the next change.
  if (tag != kTagTextTime) return;
  auto* label = dynamic_cast<VSTGUI::CTextLabel*>(control);
  auto* owner = dynamic_cast<PlugController*>(getController());
  // Nothing is shown when the added control is not a text label or the editor's controller is not
  // this reverb controller.
  if (label == nullptr || owner == nullptr) return;
  char text[64] = {};
  owner->timeText(text);
  label->setText(text);
}

// ---- PlugController -------------------------------------------------------------------

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Type"), kParamType, 0.5, STR16("%"));
    qx::add_continuous_parameter(parameters, STR16("Time"), kParamTime, 0.5, STR16("ms"));
    qx::add_continuous_parameter(parameters, STR16("Delay"), kParamDelay, 0.5, STR16("%"));
    qx::add_continuous_parameter(parameters, STR16("Density"), kParamDensity, 0.5, STR16("%"));
    qx::add_continuous_parameter(parameters, STR16("Damp"), kParamDamp, 0.5, STR16("%"));
    qx::add_continuous_parameter(parameters, STR16("Mix"), kParamMix, 0.5, STR16("%"));
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

void PlugController::timeText(char (&text)[64]) const {
  qx::format_reverb_time(timeValue, typeValue, text, sizeof text);
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  static const qx::TagText texts[] = {
      {kParamType, qx::format_int100}, {kParamDensity, qx::format_int100},    {kParamDamp, qx::format_int100},
      {kParamMix, qx::format_percent}, {kParamDelay, qx::format_predelay_ms},
  };
  // Time's text depends on the current Type, so it cannot come from the fixed table above. A null
  // string is rejected before any text is written.
  if (tag == kParamTime) {
    if (string == nullptr) return kInvalidArgument;
    char text[qx::kValueTextSize] = {};
    qx::format_reverb_time(static_cast<float>(valueNormalized), typeValue, text, sizeof text);
    // 128 is the length of a String128.
    qx::ascii_to_utf16(text, reinterpret_cast<char16_t*>(string), 128);
    return kResultOk;
  }
  return paramStringWith(texts, std::size(texts), tag, valueNormalized, string);
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  // Every text shows scale x value (the SDK alone would take "50%" as the value 50); the
  // time text's scale follows the current type.
  const qx::LinearText inverses[] = {
      {kParamType, 100.0, 0.0},  {kParamTime, qx::reverb_time_scale(typeValue), 0.0},
      {kParamDelay, 100.0, 0.0}, {kParamDensity, 100.0, 0.0},
      {kParamDamp, 100.0, 0.0},  {kParamMix, 100.0, 0.0},
  };
  return valueByStringWith(inverses, std::size(inverses), tag, string, valueNormalized);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  // A Type change alters the time text just as a Time change does, so either one refreshes the
  // label.
  if (tag == kParamType || tag == kParamTime) {
    if (tag == kParamType)
      typeValue = static_cast<float>(value);
    else
      timeValue = static_cast<float>(value);
    char text[64] = {};
    timeText(text);
    showDisplayText(kTagTextTime, text);
  }
  // Every tag, Type and Time included, still reaches the base class, which holds the parameter's
  // value itself.
  return EditControllerEx1::setParamNormalized(tag, value);
}

// The processor's state stream, read as the processor reads it (Type first).
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QXReverb
