// QXDrums edit side: parameters with the names of the selected kit and samples, the unit
// and program list hosts read for note names, the velocity meter route and the editor.
#pragma once

#include <cstddef>

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "plugins/drums/drum_ids.h"

namespace Steinberg::Vst::QXDrums {

class PlugController;

// The drum sampler's editor: remembers the controls tagged kTagMeter (velocity meter) and
// kTagSpareDisplay (a display tag no description uses yet) while they exist.
class VST3EditorEx : public qx::QuietDisplayEditor {
 public:
  VST3EditorEx(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile);

  VSTGUI::CControl* meterView() const { return displayView(kTagMeter); }
  VSTGUI::CControl* spareView() const { return displayView(kTagSpareDisplay); }

  PlugController* controller = nullptr;  // non-owning, set when the controller made this editor
};

class PlugController : public qx::ControllerSkeleton<VST3EditorEx>, public qx::ZeroFilledStorage {
 public:
  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  // terminate keeps the program list (hosts may still read it), so the list's link back
  // to this controller in the SDK's update handler is cut here; left in place, a later
  // list at the same address would notify a controller that no longer exists.
  ~PlugController() noexcept override;

  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) SMTG_OVERRIDE;
  tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
  tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                  UnitID& unitId) SMTG_OVERRIDE;

 protected:
  void editorCreated(VST3EditorEx* created) override { created->controller = this; }
};

// Value texts of kParamSet to kParamHiHat: the name of the choice the value selects, found with
// the processor's own index arithmetic on the double value. An index that names no
// choice gives the empty text. Each writes a NUL-terminated text of at most size - 1 bytes.
bool format_kit_name(double value, char* text, std::size_t size);
bool format_kick_name(double value, char* text, std::size_t size);
bool format_snare_name(double value, char* text, std::size_t size);
bool format_tom_name(double value, char* text, std::size_t size);
bool format_crash_name(double value, char* text, std::size_t size);
bool format_ride_name(double value, char* text, std::size_t size);
bool format_hihat_name(double value, char* text, std::size_t size);
// "Else %d" of trunc(value) + 1; nothing shows it yet.
bool format_else_name(double value, char* text, std::size_t size);

}  // namespace Steinberg::Vst::QXDrums
