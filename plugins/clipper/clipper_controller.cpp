#include "plugins/clipper/clipper_controller.h"

#include <iterator>

#include "framework/core/numeric.h"
#include "framework/display/level.h"
#include "plugins/clipper/clipper_processor.h"

namespace Steinberg::Vst::QXClip {

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_continuous_parameter(parameters, STR16("Gain"), kParamGain, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Limit"), kParamLimit, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Soft"), kParamSoft, 0.5, STR16("%"));
    qx::add_switch_parameter(parameters, STR16("Display"), kParamDisplay);
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  static const qx::TagText texts[] = {
      {kParamGain, qx::format_wide_gain_db},
      {kParamLimit, qx::format_limit_percent},
      {kParamSoft, qx::format_percent},
      {kParamDisplay, qx::format_display_mode},
  };
  // Display's text names the mode the processor keeps and saves: the value cut to a whole
  // number, so that a value between the steps reads the same before and after a reload.
  const ParamValue shown =
      tag == kParamDisplay ? static_cast<ParamValue>(qx::trunc_int(valueNormalized)) : valueNormalized;
  const tresult result = paramStringWith(texts, std::size(texts), tag, shown, string);
  // The labels' text requests are the route by which the diagram's curve follows Limit
  // and Soft; the view maps the normalised values itself.
  const float v = static_cast<float>(valueNormalized);
  if (tag == kParamLimit) forEachLevelView<DiagramClipView>([v](DiagramClipView& view) { view.setLimit(v); });
  if (tag == kParamSoft) forEachLevelView<DiagramClipView>([v](DiagramClipView& view) { view.setSoft(v); });
  return result;
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  static const qx::LinearText texts[] = {
      {kParamGain, 36.0, -12.0},
      {kParamLimit, 80.0, 20.0},
      {kParamSoft, 100.0, 0.0},
  };
  return levelValueByString(texts, std::size(texts), kParamDisplay, tag, string, valueNormalized);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  const float v = static_cast<float>(value);
  switch (tag) {
    case kTagPushInput:
    case kTagPushOutput:
      pushTraceTag(tag, value);  // the second route into the levels: shown, not stored
      return kResultOk;
    case kParamDisplay:
      forEachLevelView<DiagramClipView>([v](DiagramClipView& view) {
        view.setDisplay(v);
        view.setDirty(true);
      });
      break;
    default:
      break;
  }
  return EditControllerEx1::setParamNormalized(tag, value);
}

// The processor's state stream, read as the processor reads it.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QXClip
