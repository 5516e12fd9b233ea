// The amp simulator's edit controller and editor: parameters and their texts, the
// Profile buttons as a radio group with the File button, the impulse-file dialog, the
// file-name label, the two level lamps and the path exchange with the processor.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "framework/core/module.h"
#include "framework/ui/controller.h"
#include "framework/ui/editor.h"
#include "plugins/amp/amp_ids.h"
#include "plugins/amp/amp_path.h"
#include "vstgui/lib/cfileselector.h"

namespace Steinberg::Vst::QXAmp {

class PlugController;

class VST3EditorEx : public qx::DisplayEditor {
 public:
  VST3EditorEx(EditController* controller, VSTGUI::UTF8StringPtr templateName, VSTGUI::UTF8StringPtr xmlFile);

  // Handles the end of the file dialog; every message is answered as handled and none
  // goes on to the base.
  VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

  // A file dialog still open when the editor closes ends with it; that end is no choice of
  // the user's and changes nothing (only the user's own cancel lights Profile 1).
  void close() override;

  // Opens the impulse-file dialog (nothing happens when none can be made).
  void openImpulseSelector();

  // The file-name label, while it exists.
  VSTGUI::CTextLabel* fileNameView() const;
  // Shows the name part of `path` in the file-name label, when it exists. Called on
  // another thread than the editor's (a text message delivered there), the text waits
  // for the editor's next idle call, so views are only ever touched on their own thread.
  void showFileName(const char* path);

  void doIdleStuff() override;

  PlugController* controller = nullptr;
  std::atomic<bool> fileLoaded{false};

 protected:
  void displayViewAdded(VSTGUI::int32 tag, VSTGUI::CControl* control) override;

 private:
  const std::thread::id uiThread = std::this_thread::get_id();
  std::mutex labelMutex;
  std::string pendingName;
  bool labelPending = false;
  std::atomic<bool> labelWaiting{false};
  bool closing = false;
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

  // createView and the editor's destruction take the lock that text messages from
  // other threads take, so such a message never meets an editor that is going away.
  IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;
  void editorDestroyed(EditorView* view) SMTG_OVERRIDE;

  bool isStateLoaded() const { return stateLoaded; }
  // The last path that reached the controller (a copy: text messages may change it on
  // another thread).
  void copyPath(qx::amp::PathBuffer& out);
  std::string getPath();

 protected:
  void editorCreated(VST3EditorEx* created) override { created->controller = this; }

 private:
  tresult setProfile(ParamID tag, ParamValue value);
  tresult setFile(ParamValue value);
  // Every open editor shows the controller's path (pathMutex held).
  void showPathInEditors();

  bool stateLoaded;          // zero-filled storage: false until a state was applied
  qx::amp::PathBuffer path;  // the last path that reached the controller
  std::mutex pathMutex;      // path and editor pointers against text messages from other threads
};

}  // namespace Steinberg::Vst::QXAmp
