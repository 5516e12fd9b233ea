// The stereo delay's edit controller and editor: seven knobs with their value labels,
// the value texts, and the processor's twenty-value state applied field by field.
#pragma once

#include <cstddef>

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "plugins/delay/delay_ids.h"
#include "vstgui/plugin-bindings/vst3editor.h"

namespace Steinberg::Vst::QXDelay {

class PlugController;

// "%d ms" of trunc(450 v + 0.5) + 50 in float32: 50 ms to 500 ms for v in 0..1.
bool format_delay_ms(float value, char* text, std::size_t size);

// Tracks no views: the knobs and labels are bound to their parameters by the toolkit.
class VST3EditorEx : public VSTGUI::VST3Editor {
 public:
  using VSTGUI::VST3Editor::VST3Editor;

  PlugController* controller = nullptr;
};

class PlugController : public qx::ControllerSkeleton<VST3EditorEx>, public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) SMTG_OVERRIDE;
  // The value texts read back into their values ("275 ms", "40%"; a number alone is a
  // number of ms or percent); other tags as the SDK reads them.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) SMTG_OVERRIDE;
  tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
  // Texts from the processor carry nothing for the delay.
  tresult receiveText(const char8* text) SMTG_OVERRIDE;

 protected:
  void editorCreated(VST3EditorEx* created) override { created->controller = this; }
};

}  // namespace Steinberg::Vst::QXDelay
