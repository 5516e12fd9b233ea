// The exciter's edit controller and editor: bypass, solo, six knobs with their texts,
// the two band meters (read-only parameters) routed to their views, the editor on
// "plug.uidesc".
#pragma once

#include <cstddef>

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "plugins/exciter/exciter_ids.h"

namespace Steinberg::Vst::QXExiter {

class PlugController;

// Remembers the controls tagged 401 to 404 while they exist (the description has views
// for 403 and 404 only); answers every toolkit message as handled.
class VST3EditorEx : public qx::QuietDisplayEditor {
 public:
  VST3EditorEx(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile);

  VSTGUI::CControl* meterIn() const { return displayView(kTagMeterIn); }
  VSTGUI::CControl* meterOut() const { return displayView(kTagMeterOut); }
  VSTGUI::CControl* meterLo() const { return displayView(kParamLoMeter); }
  VSTGUI::CControl* meterHi() const { return displayView(kParamHiMeter); }

  PlugController* controller = nullptr;  // non-owning, set by the controller that made this editor
};

class PlugController : public qx::ControllerSkeleton<VST3EditorEx>, public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) SMTG_OVERRIDE;
  // The value texts read back ("140 Hz" is 0.5 for Lo Freq); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) SMTG_OVERRIDE;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
  tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;

 protected:
  void editorCreated(VST3EditorEx* created) override { created->controller = this; }
};

// "%d Hz" of trunc(120 x + 0.5) + 80 in float: 80 Hz to 200 Hz for x in 0..1.
bool format_lo_hz(float value, char* text, std::size_t size);
// "%.1f kHz" of 7 x + 3 in float: 3.0 kHz to 10.0 kHz for x in 0..1.
bool format_hi_khz(float value, char* text, std::size_t size);

// Curves of the module that nothing calls.
float signed_sqrt(float x);  // sqrt(x) for x >= 0, -sqrt(-x) below
float sine_clip(float x);    // 1 from 1 up, sin(x pi/2) between -1 and 1, -1 below

}  // namespace Steinberg::Vst::QXExiter
