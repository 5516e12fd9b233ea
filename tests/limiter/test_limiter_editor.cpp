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

TEST_F(LimiterEditor, DisplayViewsAndParameterRoutes) {
  EXPECT_EQ(off->width(), 356);
  EXPECT_EQ(off->height(), 147);
  ASSERT_NE(editor->meterComp(), nullptr);
  EXPECT_EQ(diagram->getViewSize(), CRect(18, 18, 117, 117));
  EXPECT_EQ(editor->meterComp()->getViewSize(), CRect(133, 18, 234, 31));
  // The meter: shown, not stored.
  EXPECT_EQ(p.controller->setParamNormalized(kTagMeterComp, 0.25), kResultOk);
  EXPECT_EQ(editor->meterComp()->getValue(), 0.25f);
  EXPECT_EQ(p.controller->getParamNormalized(kTagMeterComp), 0.0);
  // 400 sets the view's mode, then the base answers (it knows no such parameter).
  EXPECT_EQ(p.controller->setParamNormalized(kTagDisplay, 1.0), kResultFalse);
  EXPECT_EQ(diagram->getDisplay(), 1.0f);
  // The second route into the traces.
  EXPECT_EQ(p.controller->setParamNormalized(kTagPushOutput, 0.5), kResultOk);
  EXPECT_EQ(diagram->outputColumns()[99], 49);
  EXPECT_EQ(p.controller->setParamNormalized(kTagPushGain, 1.2), kResultOk);
  EXPECT_EQ(diagram->gainColumns()[99], -19);  // 98 - trunc(117.6): above the view
  EXPECT_EQ(p.controller->setParamNormalized(kTagPushInput, 1.7), kResultOk);
  EXPECT_EQ(diagram->inputColumns()[99], 0);  // held at 1
  // The labels show the controller's texts of its defaults: what the engine applies.
  struct Label {
    ParamID tag;
    const char* text;
  };
  for (const Label& l : {Label{kParamGain, "-2.4 dB"}, Label{kParamLimit, "-0.9 dB"}, Label{kParamLookahead, "12 ms"},
                         Label{kParamRelease, "180 ms"}}) {
    VSTGUI::CTextLabel* label = nullptr;
    editor->getFrame()->forEachView([&](VSTGUI::CView* v) {
      if (auto* t = dynamic_cast<VSTGUI::CTextLabel*>(v); t && !label && t->getTag() == static_cast<int32>(l.tag))
        label = t;
    });
    ASSERT_NE(label, nullptr) << l.tag;
    EXPECT_EQ(label->getText().getString(), l.text) << l.tag;
  }
}

TEST_F(LimiterEditor, ScrollTimerAndClickCycle) {
  // Five input pushes with the divisor 4: the fifth scrolls twice.
  for (int k = 1; k <= 5; ++k) {
    diagram->pushInputLevel(0.1f * k);
    diagram->pushOutputLevel(0.05f * k);
  }
  EXPECT_EQ(diagram->getScrollCounter(), 0);
  const auto& in = diagram->inputColumns();
  const auto& out = diagram->outputColumns();
  for (int i = 97; i <= 99; ++i) EXPECT_EQ(in[i], DiagramLimitView::column(0.5f)) << i;
  EXPECT_EQ(in[96], 100);
  EXPECT_EQ(out[98], DiagramLimitView::column(0.2f));
  EXPECT_EQ(out[99], DiagramLimitView::column(0.25f));
  // Clicks anywhere in the view cycle the divisor 1, 2, 4, 0, 1.
  std::vector<std::int32_t> divisors;
  for (int k = 0; k < 5; ++k) {
    off->mouseDown(30 + k, 100);
    off->mouseUp(30 + k, 100);
    divisors.push_back(diagram->getScrollDivisor());
  }
  EXPECT_EQ(divisors, (std::vector<std::int32_t>{1, 2, 4, 0, 1}));
  // The timer asks for a redraw only when data arrived.
  off->render();
  off->advanceTime(50);
  double l, t, r, b;
  off->render(false);
  EXPECT_FALSE(off->dirtyBounds(l, t, r, b));
  diagram->setLimit(0.5f);
  EXPECT_EQ(diagram->getLimit(), 0.5f);
  EXPECT_FALSE(off->dirtyBounds(l, t, r, b));  // waits for the timer
  off->advanceTime(50);
  EXPECT_TRUE(off->dirtyBounds(l, t, r, b));
  EXPECT_EQ(diagram->isDataDirty(), 0);
  EXPECT_EQ(diagram->newCopy(), nullptr);
  EXPECT_EQ(diagram->notify(nullptr, "something else"), VSTGUI::kMessageUnknown);
  EXPECT_EQ(diagram->notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer), VSTGUI::kMessageNotified);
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
