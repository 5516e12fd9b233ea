// The amp simulator's edit controller and editor: parameters and their texts, the
// Profile buttons as a radio group with the File button, the impulse-file dialog, the
// file-name label, the two level lamps and the path exchange with the processor.
#pragma once

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "plugins/amp/amp_path.h"
#include "plugins/amp/amp_processor.h"
#include "vstgui/lib/cfileselector.h"

namespace Steinberg::Vst::QXAmp {

class PlugController;

class VST3EditorEx : public qx::DisplayEditor {
 public:
  VST3EditorEx(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile);

  // Handles the end of the file dialog; every message is answered as handled and none
  // goes on to the base.
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

  // Opens the impulse-file dialog (nothing happens when none can be made).
  void openImpulseSelector();

  // The file-name label, while it exists.
  VSTGUI::CTextLabel* fileNameView() const;
  // Shows the name part of `path` in the file-name label, when it exists.
  void showFileName(const char* path);

  PlugController* controller = nullptr;
  bool fileLoaded = false;

 protected:
  void displayViewAdded(VSTGUI::int32 tag, VSTGUI::CControl* control) override;
};

class PlugController : public qx::ControllerSkeleton<VST3EditorEx>, public qx::ZeroFilledStorage {
 public:
  static constexpr ParamValue kLit = 0.8;  // a radio button held on: drawn lit, not switched off by a click

  static FUnknown* createInstance(void* context) { return qx::create_controller<PlugController>(context); }

  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) SMTG_OVERRIDE;
  tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) SMTG_OVERRIDE;
  tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) SMTG_OVERRIDE;
  tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
  tresult receiveText(const char8* text) SMTG_OVERRIDE;

  // Reports a value to the host as one complete edit (begin, perform, end).
  void reportEdit(ParamID tag, ParamValue value);

  bool isStateLoaded() const { return stateLoaded; }
  const char* getPath() const { return path; }

 protected:
  void editorCreated(VST3EditorEx* created) override { created->controller = this; }

 private:
  tresult setProfile(ParamID tag, ParamValue value);
  tresult setFile(ParamValue value);

  bool stateLoaded;           // zero-filled storage: false until a state was applied
  qx::amp::PathBuffer path;   // the last path that reached the controller
};

}  // namespace Steinberg::Vst::QXAmp
