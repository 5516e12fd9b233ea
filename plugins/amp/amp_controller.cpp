#include "plugins/amp/amp_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "plugins/amp/amp_processor.h"

namespace Steinberg::Vst::QXAmp {

using namespace VSTGUI;

//--- editor ---------------------------------------------------------------------------------

VST3EditorEx::VST3EditorEx(EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile)
    : DisplayEditor(controller, templateName, xmlFile, {kTagMeterIn, kTagMeterOut, kTagFileName}) {}

CTextLabel* VST3EditorEx::fileNameView() const { return dynamic_cast<CTextLabel*>(displayView(kTagFileName)); }

void VST3EditorEx::showFileName(const char* text) {
  const char* name = qx::amp::path_name_part(text);
  if (std::this_thread::get_id() != uiThread) {
    std::lock_guard<std::mutex> lock(labelMutex);
    pendingName = name;
    labelPending = true;
    labelWaiting = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(labelMutex);
    labelPending = false;  // a newer text than any waiting one
  }
  if (CTextLabel* label = fileNameView()) label->setText(name);
}

void VST3EditorEx::doIdleStuff() {
  if (labelWaiting.exchange(false)) {
    std::string name;
    bool due = false;
    {
      std::lock_guard<std::mutex> lock(labelMutex);
      due = labelPending;
      labelPending = false;
      name = pendingName;
    }
    if (due)
      if (CTextLabel* label = fileNameView()) label->setText(name.c_str());
  }
  DisplayEditor::doIdleStuff();
}

void VST3EditorEx::displayViewAdded(int32 tag, CControl* /*control*/) {
  // A new editor shows the controller's file name at once.
  if (tag != kTagFileName || controller == nullptr) return;
  qx::amp::PathBuffer path;
  controller->copyPath(path);
  if (path[0] != 0) showFileName(path);
}

void VST3EditorEx::openImpulseSelector() {
  CNewFileSelector* selector = CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile);
  if (selector == nullptr) return;
  selector->addFileExtension(CFileExtension("AIFF-File", "aif", "audio"));
  selector->addFileExtension(CFileExtension("WAVE-File", "wav", "audio"));
  selector->setDefaultExtension(CFileExtension("WAVE-File", "wav"));
  selector->setTitle("Select Impulse...");
  selector->run(this);
  selector->forget();
}

void VST3EditorEx::close() {
  closing = true;
  DisplayEditor::close();
  closing = false;
}

CMessageResult VST3EditorEx::notify(CBaseObject* sender, IdStringPtr message) {
  auto* selector = dynamic_cast<CNewFileSelector*>(sender);
  const bool selectEnd = message != nullptr && (message == CNewFileSelector::kSelectEndMessage ||
                                                std::strcmp(message, CNewFileSelector::kSelectEndMessage) == 0);
  if (selector == nullptr || !selectEnd || controller == nullptr || closing) return kMessageNotified;

  // The dialog's path goes through a buffer of the path's size; a path that does not
  // fit is refused like a cancel, so no other file's name is ever sent.
  qx::amp::PathBuffer chosen{};
  const char* file = selector->getSelectedFile(0);
  if (file != nullptr && qx::amp::set_path(chosen, file)) {
    fileLoaded = true;
    controller->reportEdit(kParamFile, PlugController::kLit);
  } else {
    fileLoaded = false;
    chosen[0] = 0;
    controller->reportEdit(kParamFile, 0.0);
    controller->reportEdit(kParamProfile1, PlugController::kLit);
    controller->setParamNormalized(kParamFile, 0.0);
    controller->setParamNormalized(kParamProfile1, PlugController::kLit);
  }
  showFileName(chosen);
  controller->sendTextMessage(chosen);
  return kMessageNotified;
}

//--- controller -----------------------------------------------------------------------------

tresult PLUGIN_API PlugController::initialize(FUnknown* context) {
  stateLoaded = false;
  path[0] = 0;
  return initializeWith(context, [this] {
    qx::add_bypass_parameter(parameters);
    struct Row {
      const TChar* title;
      ParamID tag;
      ParamValue def;
    };
    static const Row rows[] = {
        {STR16("Gain"), kParamGain, 0.5},
        {STR16("Gate"), kParamGate, 0.5},
        {STR16("Type"), kParamType, 0.5},
        {STR16("Out"), kParamOut, 0.5},
        {STR16("Low"), kParamLow, 0.5},
        {STR16("Mid Low"), kParamMidLow, 0.5},
        {STR16("Mid Low Freq"), kParamMidLowFreq, 0.5},
        {STR16("Mid Hi"), kParamMidHi, 0.5},
        {STR16("Mid Hi Freq"), kParamMidHiFreq, 0.5},
        {STR16("Hi"), kParamHi, 0.5},
        {STR16("Profile"), kParamProfile, 0.0},
        {STR16("Profile 1"), kParamProfile1, 0.0},
        {STR16("Profile 2"), kParamProfile2, 0.0},
        {STR16("Profile 3"), kParamProfile3, 0.0},
        {STR16("Profile 4"), kParamProfile4, 0.0},
        {STR16("File"), kParamFile, 0.5},
        {STR16("Mic"), kParamMic, 0.5},
        {STR16("Phase"), kParamPhase, 0.5},
        {STR16("Mix"), kParamMix, 0.5},
    };
    for (const Row& r : rows) qx::add_continuous_parameter(parameters, r.title, r.tag, r.def, STR16(""));
    takeProcessorStart<PlugProcessor, Desc>();
  });
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID tag, ParamValue value, String128 text) {
  static const qx::TagText texts[] = {
      {kParamGain, qx::format_percent},  {kParamGate, qx::format_percent},   {kParamType, qx::format_int100},
      {kParamOut, qx::format_percent},   {kParamLow, qx::format_percent},    {kParamMidLow, qx::format_percent},
      {kParamMidLowFreq, qx::format_hz}, {kParamMidHi, qx::format_percent},  {kParamMidHiFreq, qx::format_khz},
      {kParamHi, qx::format_percent},    {kParamProfile, qx::format_int100}, {kParamMic, qx::format_int20},
      {kParamPhase, qx::format_int100},  {kParamMix, qx::format_percent},
  };
  return paramStringWith(texts, std::size(texts), tag, value, text);
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  // The inverse of each value text: the number it prints is scale * v + offset. The
  // SDK's own parser would take "50%" as the normalised value 50.
  static const qx::LinearText inverses[] = {
      {kParamGain, 100, 0},    {kParamGate, 100, 0},   {kParamType, 100, 0},         {kParamOut, 100, 0},
      {kParamLow, 100, 0},     {kParamMidLow, 100, 0}, {kParamMidLowFreq, 800, 200}, {kParamMidHi, 100, 0},
      {kParamMidHiFreq, 2, 1}, {kParamHi, 100, 0},     {kParamProfile, 100, 0},      {kParamMic, 20, 0},
      {kParamPhase, 100, 0},   {kParamMix, 100, 0},
  };
  return valueByStringWith(inverses, std::size(inverses), tag, string, valueNormalized);
}

IPlugView* PLUGIN_API PlugController::createView(FIDString name) {
  std::lock_guard<std::mutex> lock(pathMutex);
  return ControllerSkeleton::createView(name);
}

void PlugController::editorDestroyed(EditorView* view) {
  std::lock_guard<std::mutex> lock(pathMutex);
  ControllerSkeleton::editorDestroyed(view);
}

void PlugController::copyPath(qx::amp::PathBuffer& out) {
  std::lock_guard<std::mutex> lock(pathMutex);
  std::memcpy(out, path, sizeof(path));
}

std::string PlugController::getPath() {
  qx::amp::PathBuffer copy;
  copyPath(copy);
  return copy;
}

void PlugController::reportEdit(ParamID tag, ParamValue value) {
  beginEdit(tag);
  performEdit(tag, value);
  endEdit(tag);
}

tresult PlugController::setProfile(ParamID tag, ParamValue value) {
  if (value == 0.0) return EditControllerEx1::setParamNormalized(tag, value);
  EditControllerEx1::setParamNormalized(tag, kLit);
  for (ParamID other = kParamProfile1; other <= kParamProfile4; ++other)
    if (other != tag) EditControllerEx1::setParamNormalized(other, 0.0);
  for (ParamID other = kParamProfile1; other <= kParamProfile4; ++other)
    if (other != tag) reportEdit(other, 0.0);
  EditControllerEx1::setParamNormalized(kParamFile, 0.0);
  reportEdit(kParamFile, 0.0);
  return kResultOk;
}

tresult PlugController::setFile(ParamValue value) {
  // The dialog opens only for the user's click on a File button, in the editor clicked, and
  // once per click. A value from anywhere else (automation, a restored state, a host's own
  // editor, the host handing the click's own edit back, at once or later) lights or keeps
  // the button by the same rules and opens nothing. Taken first, before this call reports
  // anything the host could hand back.
  VST3EditorEx* clicked = takeUserChange(kParamFile);
  if (value > 0.0) {
    for (ParamID p = kParamProfile1; p <= kParamProfile4; ++p) {
      EditControllerEx1::setParamNormalized(p, 0.0);
      reportEdit(p, 0.0);
    }
  }
  const ParamValue old = getParamNormalized(kParamFile);
  if (!stateLoaded) return EditControllerEx1::setParamNormalized(kParamFile, value);
  if (old == 0.0) {
    if (value > 0.5) {
      EditControllerEx1::setParamNormalized(kParamFile, kLit);
      if (clicked != nullptr && !clicked->fileLoaded) clicked->openImpulseSelector();
    }
    return kResultOk;
  }
  // Lit already: a click (which keeps the held value) opens the dialog again.
  if (old > 0.5 && old < 1.0 && value > 0.5 && value < 1.0 && clicked != nullptr) clicked->openImpulseSelector();
  return kResultOk;
}

tresult PLUGIN_API PlugController::setParamNormalized(ParamID tag, ParamValue value) {
  if (tag >= kParamProfile1 && tag <= kParamProfile4) return setProfile(tag, value);
  if (tag == kParamFile) return setFile(value);
  if (tag == kTagMeterIn || tag == kTagMeterOut) return showDisplayValue(tag, value);
  return EditControllerEx1::setParamNormalized(tag, value);
}

// The processor's state stream, read as the processor reads it, up to the path; the
// reserved value, which no parameter carries, is read like the processor reads it (any
// finite value) and applied to nothing. The path follows once every value was read.
tresult PLUGIN_API PlugController::setComponentState(IBStream* state) {
  return readProcessorState<PlugProcessor, Desc>(state, [this](IBStreamer& streamer) {
    // A path too long for the buffer is refused (the processor refuses it too): the
    // former path stays.
    std::lock_guard<std::mutex> lock(pathMutex);
    qx::amp::read_path(streamer, path);
    showPathInEditors();
    stateLoaded = true;
    return kResultOk;
  });
}

tresult PlugController::receiveText(const char8* text) {
  if (text == nullptr) return kResultOk;
  std::lock_guard<std::mutex> lock(pathMutex);
  // A text that does not fit the path is refused whole, as the processor refuses it.
  if (!qx::amp::set_path(path, text)) return kResultOk;
  showPathInEditors();
  return kResultOk;
}

void PlugController::showPathInEditors() {
  forEachEditor([this](VST3EditorEx& editor) {
    if (path[0] != 0) editor.fileLoaded = true;
    editor.showFileName(path);
  });
}

}  // namespace Steinberg::Vst::QXAmp
