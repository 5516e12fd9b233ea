// A level-display plug-in with its editor open offscreen on the UI description in
// uiDir(), the editor, and the editor's level view.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support/plugin_pair.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace qx::test {

template <class Processor, class Controller, class View>
class LevelEditorTest : public ::testing::Test {
 protected:
  virtual const char* uiDir() const = 0;
  void SetUp() override {
    VSTGUI::setResourceFolder(uiDir());
    view = p.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    off = std::make_unique<VSTGUI::OffscreenEditor>(view);
    ASSERT_TRUE(off->isOpen());
    editor = p.controller->getEditor();
    ASSERT_NE(editor, nullptr);
    diagram = editor->diagramView();
    ASSERT_NE(diagram, nullptr);
  }
  void TearDown() override {
    off.reset();
    if (view) view->release();
    VSTGUI::setResourceFolder("");
  }
  // Renders and, when the environment names a file, keeps the picture.
  void renderAndKeep(const char* variable) {
    off->render();
    if (const char* path = std::getenv(variable); path != nullptr && *path) {
      EXPECT_TRUE(off->savePNG(path));
    }
  }

  PluginPair<Processor, Controller> p;
  IPlugView* view = nullptr;
  std::unique_ptr<VSTGUI::OffscreenEditor> off;
  decltype(p.controller->getEditor()) editor = nullptr;
  View* diagram = nullptr;
};

// Where the saturator's and the clipper's editors place their level views.
inline const VSTGUI::CRect kLevelViewRect(13, 15, 112, 114);

// A meter's tag and a value the controller is handed for it.
struct MeterValue {
  Steinberg::Vst::ParamID tag;
  double value;
};

enum class Lane { Input, Output, Gain };

// A value handed to the controller for `tag` and the newest column of the lane it shows in.
struct TraceRoute {
  Steinberg::Vst::ParamID tag;
  double value;
  Lane lane;
  std::int32_t column;
};

}  // namespace qx::test
