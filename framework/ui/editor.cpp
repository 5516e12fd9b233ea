#include "framework/ui/editor.h"

namespace qx {

using namespace VSTGUI;

DisplayEditor::DisplayEditor(Steinberg::Vst::EditController* controller, UTF8StringPtr templateName,
                             UTF8StringPtr xmlFile, std::initializer_list<int32> displayTags)
    : VST3Editor(controller, templateName, xmlFile) {
  views.fill(nullptr);
  for (int32 tag : displayTags) addDisplayTag(tag);
}

void DisplayEditor::addDisplayTag(int32 tag) {
  if (count < kMaxDisplayTags) tags[count++] = tag;
}

DisplayEditor::~DisplayEditor() noexcept { close(); }

void DisplayEditor::onViewAdded(CFrame* frame, CView* view) {
  if (auto* control = dynamic_cast<CControl*>(view)) {
    const int32 tag = control->getTag();
    for (std::size_t i = 0; i < count; ++i) {
      if (tags[i] == tag) {
        views[i] = control;
        displayViewAdded(tag, control);
      }
    }
  }
  VST3Editor::onViewAdded(frame, view);
}

void DisplayEditor::onViewRemoved(CFrame* frame, CView* view) {
  // With distinct display tags at most one pointer can equal the view; every equal one
  // is cleared so that no list can leave a pointer to a removed view behind.
  for (std::size_t i = 0; i < count; ++i)
    if (views[i] != nullptr && views[i] == view) views[i] = nullptr;
  VST3Editor::onViewRemoved(frame, view);
}

CControl* DisplayEditor::displayView(int32 tag) const {
  for (std::size_t i = 0; i < count; ++i)
    if (tags[i] == tag) return views[i];
  return nullptr;
}

void DisplayEditor::valueChanged(CControl* control) {
  // A report started while another runs gets its own change; the outer one's, taken or
  // not, is as it was once the inner report ends.
  const bool outer = userChangePending;
  const int32 outerTag = userChangeTag;
  userChangePending = true;
  userChangeTag = control->getTag();
  VST3Editor::valueChanged(control);
  userChangePending = outer;
  userChangeTag = outerTag;
}

bool DisplayEditor::takeUserChange(int32 tag) {
  if (!userChangePending || userChangeTag != tag) return false;
  userChangePending = false;
  return true;
}

CMessageResult QuietDisplayEditor::notify(CBaseObject* /*sender*/, IdStringPtr /*message*/) { return kMessageNotified; }

void show_meter_value(CControl* view, double value) {
  if (view == nullptr) return;
  view->setValue(static_cast<float>(value));
  view->setDirty(true);
}

}  // namespace qx
