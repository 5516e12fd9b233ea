// The clipper plug-in: processor settings, Display kept as a whole number, messages,
// bypass and other channel counts; the controller's routes into the view; the diagram
// view's limit line, curve, bars, click cycle and drawing at its pixel positions. What it
// shares with the other level-display plug-ins is tested in
// tests/display/test_level_plugins.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "dsp/clip_curves.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/curve_plugin.h"
#include "tests/support/level_editor.h"
#include "tests/support/parameters.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/signals.h"
#include "tests/support/view_canvas.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {
const DiagramClipViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace qx::test;
using namespace Steinberg::Vst::QXClip;
using Clipper = PluginPair<PlugProcessor, PlugController>;
using VSTGUI::CColor;
using VSTGUI::CRect;

float saved_display(PlugProcessor* processor) {
  MemoryStream out;
  processor->getState(&out);
  int64 size = 0;
  out.seek(0, IBStream::kIBSeekEnd, &size);
  EXPECT_EQ(size, 20);
  out.seek(16, IBStream::kIBSeekSet, nullptr);
  float display = -1;
  int32 read = 0;
  out.read(&display, 4, &read);
  return display;
}

// ---- processor --------------------------------------------------------------------------

// The clipper's row of the tests it shares with the saturator (tests/support/curve_plugin.h).
struct ClipperRow {
  using Pair = Clipper;
  using Engine = ClipperEngine;
  static constexpr double kRates[] = {44100.0, 96000.0, 1000.0};
  static constexpr double kInitialGain = 0.334;
  static constexpr float kGainAbout = 1.0028f;
  static constexpr float kInitialLimit = static_cast<float>(0.8 * 0.755 + 0.2);
  static void expectInitial(const Engine& e) { EXPECT_EQ(e.soft, 0.5f); }
  static float curve(float x, const Engine& e) { return knee_clip(x, e.limit, e.soft); }
  static float ceiling(const Engine& e) { return e.limit; }

  using Processor = PlugProcessor;
  using Controller = PlugController;
  using View = DiagramClipView;
  static const char* uiDir() { return QX_CLIPPER_UI_DIR; }
  static constexpr TraceRoute kRoutes[] = {{kTagPushInput, 0.5, Lane::Input, 49},
                                           {kTagPushOutput, 3.0, Lane::Output, 98}};
};

TEST(ClipperProcessor, SettingsFromNormalisedValues) {
  const ClipperSettings lo = clipper_settings(0.0, 0.0, 0.0), hi = clipper_settings(1.0, 1.0, 1.0),
                        mid = clipper_settings(0.5, 0.5, 0.5);
  EXPECT_EQ(lo.gain, 0.25f);
  EXPECT_EQ(hi.gain, 16.0f);
  EXPECT_EQ(lo.limit, 0.2f);
  EXPECT_EQ(hi.limit, 1.0f);
  EXPECT_EQ(mid.limit, 0.6f);
  EXPECT_EQ(lo.soft, 0.0f);
  EXPECT_EQ(hi.soft, 1.0f);
}

// Display is kept as a whole number: 0.7 from the host is 0, saved as 0.0; a state's
// value is cut the same way when it is loaded.
TEST(ClipperProcessor, DisplayIsStoredTruncated) {
  Clipper p;
  p.activate();
  p.set(kParamDisplay, 0.7);
  p.run(16, 0.0f, 0.0f);
  EXPECT_EQ(p.processor->value(PlugProcessor::kDisplaySlot), 0.0);
  EXPECT_EQ(saved_display(p.processor), 0.0f);
  p.set(kParamDisplay, 1.0);
  p.run(16, 0.0f, 0.0f);
  EXPECT_EQ(saved_display(p.processor), 1.0f);
  MemoryStream* s = stream_of(0, {0.5f, 0.5f, 0.5f, 0.9f});
  EXPECT_EQ(p.processor->setState(s), kResultOk);
  s->release();
  EXPECT_EQ(p.processor->value(PlugProcessor::kDisplaySlot), 0.0);
  EXPECT_EQ(saved_display(p.processor), 0.0f);
}

// ---- controller -------------------------------------------------------------------------

// ---- editor and view ----------------------------------------------------------------------

class ClipperEditor : public LevelEditorTest<PlugProcessor, PlugController, DiagramClipView> {
  const char* uiDir() const override { return QX_CLIPPER_UI_DIR; }
};

TEST_F(ClipperEditor, CurveFollowsTheParameters) {
  // Opening asked the labels for their texts (the controller's values before a state:
  // those the processor starts with, Limit 0.755 and Soft 0.5).
  EXPECT_EQ(diagram->getLimit(), clip_limit(0.755f));
  EXPECT_EQ(diagram->getSoft(), 0.5f);
  // Asking for a text of any value redraws the curve for that value.
  text_of(p.controller, kParamLimit, 1.0);
  text_of(p.controller, kParamSoft, 1.0);
  EXPECT_EQ(diagram->getLimit(), 1.0f);
  EXPECT_EQ(diagram->curveRows()[98], 16);
  text_of(p.controller, kParamSoft, 0.0);  // a hard clip at 1: the diagonal
  EXPECT_EQ(diagram->curveRows()[49], 49);
}

// ---- the view on its own --------------------------------------------------------------

// The view where its editor places it.
struct Loose : LooseView<DiagramClipView> {
  Loose() : LooseView(kLevelViewRect) {}
};

const CColor kInBars(140, 30, 130, 255), kInOutline(150, 40, 150, 255), kOutBars(60, 140, 230, 255),
    kOutOutline(110, 160, 255, 255), kCyan(50, 250, 255, 255), kRed(200, 50, 50, 255);

TEST(DiagramClipView, BarHeightsScrollAndClickCycle) {
  EXPECT_EQ(DiagramClipView::barHeight(0.5f), 49);
  EXPECT_EQ(DiagramClipView::barHeight(1.0f), 98);
  EXPECT_EQ(DiagramClipView::barHeight(std::nanf("")), 0);
  EXPECT_EQ(DiagramClipView::barHeight(1e30f), 1000000);
  Loose v;
  EXPECT_EQ(v.view->getScrollDivisor(), 2);
  v.view->pushInputLevel(0.25f);
  v.view->pushInputLevel(0.5f);
  EXPECT_EQ(v.view->inputColumns()[98], 0);
  v.view->pushInputLevel(1.5f);  // the third push after construction scrolls
  EXPECT_EQ(v.view->inputColumns()[98], 49);
  EXPECT_EQ(v.view->inputColumns()[99], 98);
  EXPECT_EQ(v.view->getNewestInput(), 1.0f);
  std::vector<std::int32_t> divisors;
  VSTGUI::CPoint where(20, 20);
  for (int k = 0; k < 5; ++k) {
    v.view->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton));
    divisors.push_back(v.view->getScrollDivisor());
  }
  EXPECT_EQ(divisors, (std::vector<std::int32_t>{1, 2, 4, 0, 1}));
  // After four clicks every push scrolls.
  Loose w;
  for (int k = 0; k < 4; ++k) w.view->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton));
  w.view->pushInputLevel(0.5f);
  w.view->pushInputLevel(0.25f);
  EXPECT_EQ(w.view->inputColumns()[98], 49);
}

TEST(DiagramClipView, CurveOfLimitAndSoft) {
  Loose v;
  // A new view: Limit and Soft 1.0.
  EXPECT_EQ(v.view->getLimit(), 1.0f);
  EXPECT_EQ(v.view->curveRows()[98], 98 - 82);  // 98 - trunc(0.841471 x 98 + 0.5)
  EXPECT_EQ(v.view->curveRows()[0], 98);
  v.view->setLimit(0.5f);  // L 0.6
  v.view->setSoft(0.5f);
  EXPECT_EQ(v.view->getLimit(), 0.6f);
  for (int i = 0; i <= 98; ++i) {
    const float x = static_cast<float>(i) * 0.010204081f;
    EXPECT_EQ(v.view->curveRows()[i], 98 - DiagramClipView::barHeight(knee_clip(x, 0.6f, 0.5f))) << i;
  }
  EXPECT_EQ(v.view->curveRows()[98], 98 - 59);  // the ceiling 0.6
}

// Bars rise from y = 114 at x = 12 + c (column 0 lies left of the view and is clipped);
// the red limit line at y = 114 - trunc(limit x 98 + 0.5).
TEST(DiagramClipView, LevelPixelsAndLimitLine) {
  struct Case {
    float limitValue;  // normalised
    int lineY;
  };
  for (const Case& k : {Case{1.0f, 16}, Case{0.0f, 94}, Case{0.5f, 114 - 59}}) {
    Loose v;
    v.view->setScrollDivisor(0);
    v.view->setLimit(k.limitValue);
    for (int n = 0; n < 100; ++n) {
      v.view->pushInputLevel(0.5f);    // 49 pixels
      v.view->pushOutputLevel(0.15f);  // 15 pixels
    }
    Canvas c;
    v.drawInto(c);
    for (int x : {13, 60, 110}) {
      EXPECT_EQ(c.at(x, k.lineY), kRed) << k.limitValue << " " << x;
      EXPECT_EQ(c.at(x, 114 - 40), kInBars) << x;
      EXPECT_EQ(c.at(x, 114 - 10), kOutBars) << x;
      EXPECT_EQ(c.at(x, 114 - 49), kInOutline) << x;
      EXPECT_EQ(c.at(x, 114 - 15), kOutOutline) << x;
    }
    EXPECT_EQ(c.at(60, 114 - 60), kNone);
  }
}

// The curve from the view's top row y = 16: cyan for the segments ending before column
// trunc(newest input x 98), red from there on.
TEST(DiagramClipView, CurvePixels) {
  struct Case {
    float input;
    std::vector<std::pair<int, CColor>> columns;
  };
  const Case cases[] = {
      {0.5f, {{10, kCyan}, {47, kCyan}, {50, kRed}, {90, kRed}}},
      {0.0f, {{10, kRed}, {90, kRed}}},
      {1.0f, {{10, kCyan}, {90, kCyan}}},
  };
  for (const Case& k : cases) {
    Loose v;
    v.view->setDisplay(1.0f);
    v.view->setSoft(0.0f);  // the diagonal, clipped at 1
    v.view->pushInputLevel(k.input);
    Canvas c;
    v.drawInto(c);
    const auto& rows = v.view->curveRows();
    for (const auto& [i, colour] : k.columns)
      EXPECT_EQ(c.at(12 + i, 16 + rows[i]), colour) << k.input << " column " << i;
  }
}

// A new view draws defined values before anything is set: the curve of Limit and Soft
// 1.0, red, since no input level has come yet.
TEST(DiagramClipView, NewViewDrawsItsInitialCurve) {
  Loose v;
  v.view->setDisplay(1.0f);
  Canvas c;
  v.drawInto(c);
  const auto& rows = v.view->curveRows();
  for (int i : {2, 30, 60, 97}) EXPECT_EQ(c.at(12 + i, 16 + rows[i]), kRed) << i;
  EXPECT_EQ(rows[49], 98 - DiagramClipView::barHeight(knee_clip(49 * 0.010204081f, 1.0f, 1.0f)));
}

// The creator's view starts with defined values; the spare value marks it dirty until
// its timer asks for the redraw.
TEST(DiagramClipView, DefinedStartAndSpareValue) {
  VSTGUI::UIAttributes attributes;
  VSTGUI::CView* made = diagramCreator.create(attributes, nullptr);
  auto* view = dynamic_cast<DiagramClipView*>(made);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getNewestInput(), 0.0f);
  EXPECT_EQ(view->getNewestOutput(), 0.0f);
  EXPECT_EQ(view->getSpare(), 0.0f);
  view->setSpare(0.3f);
  EXPECT_EQ(view->getSpare(), 0.3f);
  EXPECT_EQ(view->isDataDirty(), 1);
  EXPECT_EQ(view->notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer), VSTGUI::kMessageNotified);
  EXPECT_EQ(view->isDataDirty(), 0);
  made->forget();
}

}  // namespace

namespace qx::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Clipper, CurvePlugin, ::ClipperRow);
INSTANTIATE_TYPED_TEST_SUITE_P(Clipper, CurvePluginEditor, ::ClipperRow);
}  // namespace qx::test
