// The limiter's controller and editor: parameters and their texts, the gain-reduction
// meter, and the level display fed from the processor's "Process Data" messages.
#pragma once

#include <cstddef>

#include "framework/core/module.h"
#include "framework/display/display_channel.h"
#include "framework/display/level_editor.h"
#include "plugins/limiter/diagram_limit_view.h"
#include "plugins/limiter/limiter_ids.h"

namespace Steinberg::Vst::QXLimit {

// The texts of Limit and Release, as the engine applies them: "%.1f dB" of 9x - 9 and
// "%d ms" of trunc(299x + 0.5) + 1 (x held within 0..1).
bool format_ceiling_db(float value, char* text, std::size_t size);
bool format_limiter_release_ms(float value, char* text, std::size_t size);

// The level display's editor with the gain-reduction meter after the diagram view.
using VST3EditorEx = qx::DiagramEditor<DiagramLimitView, kTagMeterComp>;

class PlugController : public qx::LevelDisplayController<VST3EditorEx, qx::kLimiterTraces>,
                       public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  // The texts of Gain, Limit, Lookahead and Release read back into their values (a
  // number alone is a number of dB or ms); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
  tresult PLUGIN_API setComponentState(IBStream* state) override;
};

}  // namespace Steinberg::Vst::QXLimit
