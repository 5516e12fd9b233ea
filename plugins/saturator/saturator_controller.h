// The saturator's controller and editor: parameters and their texts, and the diagram
// view kept in step with Mode, Display and Limit and fed from the processor's
// "Process Data" messages.
#pragma once

#include "framework/core/module.h"
#include "framework/display/level_editor.h"
#include "plugins/saturator/diagram_saturation_view.h"
#include "plugins/saturator/saturator_ids.h"

namespace Steinberg::Vst::QXSaturate {

// The editor: the level view at tag 300 takes the controller's trace feed while it
// exists (the shared level-display editor); diagramView() finds it.
using VST3EditorEx = qx::DiagramEditor<DiagramSaturationView>;

class PlugController : public qx::LevelDisplayController<VST3EditorEx, qx::kSaturatorTraces>,
                       public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) override;
  // Limit's text also sets the curve the view draws (the labels ask for it as it moves).
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  // The texts of Gain, Limit, Out and Display read back into their values (a number
  // alone is a number of dB or percent); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
  tresult PLUGIN_API setComponentState(IBStream* state) override;
};

}  // namespace Steinberg::Vst::QXSaturate
