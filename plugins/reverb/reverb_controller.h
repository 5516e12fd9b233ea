// The reverb's controller and editor: parameters and their texts, and the label above the
// Time knob that shows the time the chosen type makes of Time.
#pragma once

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "plugins/reverb/reverb_ids.h"

namespace Steinberg::Vst::QXReverb {

// Keeps the time label while it exists (a display tag) and fills it as soon as it is
// added, from the controller's current Type and Time. Keeps the toolkit's own message
// handling.
class VST3EditorEx : public qx::DisplayEditor {
 public:
  VST3EditorEx(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile);

  VSTGUI::CTextLabel* timeLabel() const;

 protected:
  void displayViewAdded(VSTGUI::int32 tag, VSTGUI::CControl* control) override;
};

class PlugController : public qx::ControllerSkeleton<VST3EditorEx>, public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
  // The texts of Type, Time, Delay, Density, Damp and Mix read back into their values (the
  // number a text shows, divided by its scale, within 0..1); other tags as the SDK.
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
  tresult PLUGIN_API setComponentState(IBStream* state) override;

  // The time label's text for the current Type and Time (at most 63 characters).
  void timeText(char (&text)[64]) const;
  float getTypeValue() const { return typeValue; }
  float getTimeValue() const { return timeValue; }

 private:
  // The last Type and Time given to setParamNormalized; 0 at creation (zero-filled).
  float typeValue;
  float timeValue;
};

}  // namespace Steinberg::Vst::QXReverb
