// The compressor's controller and editor: parameters and their texts, meters, and the
// level display fed from the processor's "Process Data" messages.
#pragma once

#include "framework/core/module.h"
#include "framework/display/display_channel.h"
#include "framework/display/level_editor.h"
#include "plugins/compressor/compressor_ids.h"
#include "plugins/compressor/diagram_compress_view.h"

namespace Steinberg::Vst::QXCompress {

// The level display's editor with the three meters after the diagram view.
using CompressEditor = qx::DiagramEditor<DiagramCompressView, kTagMeterIn, kTagMeterOut, kTagMeterComp>;

class PlugController
    : public qx::LevelDisplayController<CompressEditor, qx::kCompressorTraces, qx::compressor_trace_value>,
      public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  // The texts of Gain, Limit, Ratio, Attack, Decay and Display read back into their
  // values (a number alone is a number of dB, ms, or the n of "n:1"); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
  tresult PLUGIN_API setComponentState(IBStream* state) override;

 private:
  template <class Fn>
  void forEachDiagram(Fn&& fn) {
    forEachLevelView<DiagramCompressView>(fn);
  }
};

}  // namespace Steinberg::Vst::QXCompress
