// The limiter's editor: its display views and the parameter routes into them,
// DiagramLimitView's drawing at its pixel coordinates, its scrolling, timer and click
// cycle. What it shares with the other level-display plug-ins' editors is tested in
// tests/display/test_level_plugins.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/ui/qxbuttons.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"
#include "tests/support/level_editor.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/scrolling_editor.h"
#include "tests/support/view_canvas.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {
const DiagramLimitViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace qx::test;
using namespace Steinberg::Vst::QXLimit;
using VSTGUI::CColor;
using VSTGUI::CRect;

class LimiterEditor : public LevelEditorTest<PlugProcessor, PlugController, DiagramLimitView> {
  const char* uiDir() const override { return QX_LIMITER_UI_DIR; }
};

// The limiter's row of the editor tests it shares with the compressor
// (tests/support/scrolling_editor.h): Display sets the view's mode, then the base answers (it
// knows no such parameter); a new limit waits for the timer.
struct LimiterEditorRow {
  using Processor = PlugProcessor;
  using Controller = PlugController;
  using View = DiagramLimitView;
  static const char* uiDir() { return QX_LIMITER_UI_DIR; }
  static constexpr int kWidth = 356, kHeight = 147;
  static constexpr MeterValue kMeters[] = {{kTagMeterComp, 0.25}};
  static constexpr tresult kDisplayAnswer = kResultFalse;
  static constexpr bool kDisplayStored = false;
  static constexpr TraceRoute kRoutes[] = {
      {kTagPushOutput, 0.5, Lane::Output, 49},
      {kTagPushGain, 1.2, Lane::Gain, -19},  // 98 - trunc(117.6): above the view
      {kTagPushInput, 1.7, Lane::Input, 0},  // held at 1
  };
  static constexpr bool kLimitRedrawsAtOnce = false;
};

// The meter's strip, the view's limit, and the labels showing the controller's texts of
// the values the processor starts with: what the engine applies.
TEST_F(LimiterEditor, MeterStripLimitAndLabels) {
  EXPECT_EQ(editor->displayView(kTagMeterComp)->getViewSize(), CRect(133, 18, 234, 31));
  diagram->setLimit(0.5f);
  EXPECT_EQ(diagram->getLimit(), 0.5f);
  struct Label {
    ParamID tag;
    const char* text;
  };
  for (const Label& l : {Label{kParamGain, "6.0 dB"}, Label{kParamLimit, "-0.0 dB"}, Label{kParamLookahead, "20 ms"},
                         Label{kParamRelease, "101 ms"}}) {
    VSTGUI::CTextLabel* label = nullptr;
    editor->getFrame()->forEachView([&](VSTGUI::CView* v) {
      if (auto* t = dynamic_cast<VSTGUI::CTextLabel*>(v); t && !label && t->getTag() == static_cast<int32>(l.tag))
        label = t;
    });
    ASSERT_NE(label, nullptr) << l.tag;
    EXPECT_EQ(label->getText().getString(), l.text) << l.tag;
  }
}

// ---- the view's drawing on its own ------------------------------------------------------

using DiagramView = LooseView<DiagramLimitView>;

TEST(DiagramLimitView, TracePixels) {
  DiagramView v;
  v.view->setScrollDivisor(0);
  for (int k = 0; k < 60; ++k) {
    v.view->pushInputLevel(0.5f);
    v.view->pushOutputLevel(0.25f);  // row 74
    v.view->pushGainLevel(0.75f);    // row 25, drawn one pixel higher
  }
  Canvas c;
  v.drawInto(c);
  for (int x : {18, 60, 116}) {
    EXPECT_EQ(c.at(x, 18 + 74), kOutline) << x;
    EXPECT_EQ(c.at(x, 18 + 75), kBar) << x;
    EXPECT_EQ(c.at(x, 116), kBar) << x;
    EXPECT_EQ(c.at(x, 17 + 25), kGain) << x;
    EXPECT_EQ(c.at(x, 18 + 31), kNone) << x;  // no threshold line
    EXPECT_EQ(c.at(x, 30), kNone) << x;
  }
  EXPECT_EQ(c.at(117, 100), kNone);
  EXPECT_EQ(c.at(60, 117), kNone);
  // Gains above 1 lie above the view: nothing of them is drawn.
  DiagramView high;
  high.view->setScrollDivisor(0);
  for (int k = 0; k < 60; ++k) high.view->pushGainLevel(1.2f);
  Canvas c2;
  high.drawInto(c2);
  int gainPixels = 0;
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 140; ++x) gainPixels += c2.at(x, y) == kGain;
  EXPECT_EQ(gainPixels, 0);
}

// The creator's view starts empty, scrolling every fourth push, in the scrolling display.
TEST(DiagramLimitView, CreatedViewStartsEmpty) {
  VSTGUI::UIAttributes attributes;
  VSTGUI::CView* made = diagramCreator.create(attributes, nullptr);
  auto* view = dynamic_cast<DiagramLimitView*>(made);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getScrollDivisor(), 4);
  EXPECT_EQ(view->getDisplay(), 0.0f);
  EXPECT_EQ(view->inputColumns()[0], 100);
  EXPECT_EQ(view->outputColumns()[0], 100);
  EXPECT_EQ(view->gainColumns()[0], 0);
  made->forget();
}

}  // namespace

namespace qx::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Limiter, ScrollingLevelEditor, ::LimiterEditorRow);
}  // namespace qx::test
