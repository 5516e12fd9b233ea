/*
 * Ties the controller's trace feed to the view at tag 300. The constructor registers that tag
 * before the meter tags, a LevelView that appears there receives the feed, and removal takes it
 * back.
 */
#include "framework/display/level_editor.h"

namespace qx {

using namespace VSTGUI;

LevelDisplayEditor::LevelDisplayEditor(Steinberg::Vst::EditController* controller, UTF8StringPtr templateName,
                                       UTF8StringPtr xmlFile, std::initializer_list<int32> otherDisplayTags)
    : DisplayEditor(controller, templateName, xmlFile, {kLevelViewTag}) {
  for (int32 tag : otherDisplayTags) addDisplayTag(tag);
}

LevelView* LevelDisplayEditor::levelView() const { return dynamic_cast<LevelView*>(displayView(kLevelViewTag)); }

void LevelDisplayEditor::displayViewAdded(int32 tag, CControl* control) {
  if (tag != kLevelViewTag) return;
  if (auto* view = dynamic_cast<LevelView*>(control)) view->setFeed(traceFeed);
}

void LevelDisplayEditor::onViewRemoved(CFrame* frame, CView* view) {
  if (view != nullptr && view == displayView(kLevelViewTag))
    if (auto* level = dynamic_cast<LevelView*>(view)) level->setFeed(nullptr);
  DisplayEditor::onViewRemoved(frame, view);
}

}  // namespace qx
