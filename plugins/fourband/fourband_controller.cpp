/*
 * Sets up the four-band clipper's parameters and keeps every diagram view in step with them. The
 * text callbacks format and parse values through shared tables, and the texts of the limits, Soft
 * and Display also push their values into each diagram. setParamNormalized routes the band peaks
 * to the diagrams' meters. The component state is read with the processor's own reader.
 */
#include "plugins/fourband/fourband_controller.h"

#include <iterator>

#include "framework/display/level.h"
#include "plugins/fourband/fourband_processor.h"

namespace Steinberg::Vst::QX4BandClip {

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    qx::add_switch_parameter(parameters, STR16("Learn"), kParamLearn);
    qx::add_continuous_parameter(parameters, STR16("Gain"), kParamGain, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Low"), kParamLow, 0.5, STR16("dB"), STR16("Limit"));
    qx::add_continuous_parameter(parameters, STR16("Mid Low"), kParamMidLow, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Mid Hi"), kParamMidHi, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Hight"), kParamHigh, 0.5, STR16("dB"));
    qx::add_continuous_parameter(parameters, STR16("Soft"), kParamSoft, 0.5, STR16("%"));
    // Band starts at 0.0, while the other continuous values start at 0.5.
    qx::add_continuous_parameter(parameters, STR16("Band"), kParamBand, 0.0, STR16("%"));
    qx::add_switch_parameter(parameters, STR16("Display"), kParamDisplay);
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  static const qx::TagText texts[] = {
      {kParamGain, qx::format_wide_gain_db},    {kParamLow, qx::format_limit_percent},
      {kParamMidLow, qx::format_limit_percent}, {kParamMidHi, qx::format_limit_percent},
      {kParamHigh, qx::format_limit_percent},   {kParamSoft, qx::format_percent},
      {kParamDisplay, qx::format_display_mode},
  };
  // The text is made first and returned unchanged; the view updates run whatever the lookup gave.
  const tresult result = paramStringWith(texts, std::size(texts), tag, valueNormalized, string);
  const float v = static_cast<float>(valueNormalized);
  forEachDiagram([&](DiagramFourBandView& view) {
    // Band k = tag - kParamLow + 1, so Low is band 1 and High band 4 when the four tags are
    // consecutive; the view maps the normalised value to its clip level itself.
    if (tag >= kParamLow && tag <= kParamHigh) view.setBandLimit(static_cast<std::int32_t>(tag - kParamLow) + 1, v);
    if (tag == kParamSoft) view.setSoft(v);
    if (tag == kParamDisplay) view.setDisplay(v);
  });
  return result;
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  // What each text prints: scale x + offset.
  static const qx::LinearText texts[] = {
      {kParamGain, 36.0, -12.0}, {kParamLow, 80.0, 20.0},  {kParamMidLow, 80.0, 20.0},
      {kParamMidHi, 80.0, 20.0}, {kParamHigh, 80.0, 20.0}, {kParamSoft, 100.0, 0.0},
  };
  // For example, Gain 0.5 prints 36 x 0.5 - 12 = 6 dB and a limit of 0.5 prints 80 x 0.5 + 20 = 60
  // %; Display is passed on its own, outside the linear table.
  return levelValueByString(texts, std::size(texts), kParamDisplay, tag, string, valueNormalized);
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  const float v = static_cast<float>(value);
  switch (tag) {
    case kTagBandLevel1:
    case kTagBandLevel2:
    case kTagBandLevel3:
    case kTagBandLevel4:
      forEachDiagram([&](DiagramFourBandView& view) {
        view.setBandLevel(static_cast<std::int32_t>(tag - kTagBandLevel1) + 1, v);
      });
      // The band peaks return here and are not handed to EditControllerEx1.
      return kResultOk;
    case kParamDisplay:
      forEachDiagram([v](DiagramFourBandView& view) { view.setDisplay(v); });
      // Display updates the views and then also goes on to the base class.
      break;
    default:
      break;
  }
  return EditControllerEx1::setParamNormalized(tag, value);
}

// The processor's state stream, read as the processor reads it. Learn is no part of it.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state);
}

}  // namespace Steinberg::Vst::QX4BandClip
