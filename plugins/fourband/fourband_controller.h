// The four-band clipper's controller and editor: parameters and their texts, and the
// diagram view kept in step with the band limits, Soft, Display and the band meters, and
// fed from the processor's "Process Data" messages.
#pragma once

#include "framework/core/module.h"
#include "framework/display/level_editor.h"
#include "plugins/fourband/diagram_fourband_view.h"
#include "plugins/fourband/fourband_ids.h"

namespace Steinberg::Vst::QX4BandClip {

// The editor: the level view at tag 300 takes the controller's trace feed while it exists
// (the shared level-display editor); diagramView() finds it.
using VST3EditorEx = qx::DiagramEditor<DiagramFourBandView>;

class PlugController : public qx::LevelDisplayController<VST3EditorEx, qx::kFourBandTraces>,
                       public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) override;
  // The limits' and Soft's texts also move the view's limit marks and curve (the labels
  // ask for them as they move), Display's text its mode.
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  // The texts of Gain, the limits, Soft and Display read back into their values (a number
  // alone is a number of dB or percent); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  // The band peaks (302 to 305) go to the view's meters; Display to its mode as well.
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
  tresult PLUGIN_API setComponentState(IBStream* state) override;

 private:
  template <class Fn>
  void forEachDiagram(Fn&& fn) {
    forEachLevelView<DiagramFourBandView>(fn);
  }
};

}  // namespace Steinberg::Vst::QX4BandClip
