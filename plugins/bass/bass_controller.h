// The bass amp's edit controller and editor: seven parameters and their texts, the two
// meters routed to their views, the editor on "plug.uidesc".
#pragma once

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "plugins/bass/bass_ids.h"

namespace Steinberg::Vst::QXBass {

class PlugController;

// Remembers the controls tagged 401 (input meter; no view in the description) and 402
// (the output meter) while they exist; answers every toolkit message as handled.
class VST3EditorEx : public qx::QuietDisplayEditor {
 public:
  VST3EditorEx(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile);

  VSTGUI::CControl* meterIn() const { return displayView(kTagMeterIn); }
  VSTGUI::CControl* meterOut() const { return displayView(kTagMeterOut); }

  PlugController* controller = nullptr;  // non-owning, set by the controller that made this editor
};

class PlugController : public qx::ControllerSkeleton<VST3EditorEx>, public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) SMTG_OVERRIDE;
  // The value texts read back ("50%" is 0.5, the cabinet's "100" is 1); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) SMTG_OVERRIDE;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
  tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;

 protected:
  void editorCreated(VST3EditorEx* created) override { created->controller = this; }
};

}  // namespace Steinberg::Vst::QXBass
