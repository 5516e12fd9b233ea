// The clipper plug-in: processor settings, Display kept as a whole number, state,
// messages and bypass, block splits; the controller's parameters, texts and routes into
// the view; the diagram view's limit line, curve, bars, click cycle and drawing at its
// pixel positions; and a screenshot of the editor fed by audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/source/fstreamer.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_processor.h"
#include "public.sdk/source/common/memorystream.h"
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

ClipperEngine record_of(const std::vector<unsigned char>& core) {
  ClipperEngine e{};
  if (core.size() == sizeof e) std::memcpy(&e, core.data(), sizeof e);
  return e;
}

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

TEST(ClipperProcessor, InitialValuesGiveTheEngineSettings) {
  for (double rate : {44100.0, 96000.0, 1000.0}) {
    Clipper p;
    p.activate(rate);
    p.run(64, 0.0f, 0.0f);
    const ClipperEngine& e = p.processor->engineRecord();
    EXPECT_EQ(e.gain, static_cast<float>(std::pow(2.0, 6.0 * 0.334 - 2.0))) << rate;
    EXPECT_NEAR(e.gain, 1.0028f, 1e-4f);
    EXPECT_EQ(e.limit, static_cast<float>(0.8 * 0.755 + 0.2));
    EXPECT_EQ(e.soft, 0.5f);
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.samplesPerSlot, 220);
  }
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

// A 16-byte stream: the processor keeps all of its values; the controller applies
// bypass, Gain, Limit and Soft and answers kResultFalse.
TEST(ClipperProcessor, StateRoundTripAndCutStreams) {
  Clipper p;
  MemoryStream* whole = stream_of(1, {0.25f, 0.75f, 0.125f, 1.0f});
  EXPECT_EQ(p.processor->setState(whole), kResultOk);
  whole->release();
  EXPECT_TRUE(p.processor->isBypassed());
  EXPECT_EQ(p.processor->value(1), static_cast<double>(0.75f));
  EXPECT_EQ(saved_display(p.processor), 1.0f);
  MemoryStream* cut = stream_of(0, {0.5f, 0.5f, 0.5f});
  EXPECT_EQ(p.processor->setState(cut), kResultFalse);
  EXPECT_TRUE(p.processor->isBypassed());
  EXPECT_EQ(p.processor->value(0), static_cast<double>(0.25f));
  EXPECT_EQ(p.processor->value(2), static_cast<double>(0.125f));
  cut->seek(0, IBStream::kIBSeekSet, nullptr);
  p.controller->setParamNormalized(kParamBypass, 1.0);
  p.controller->setParamNormalized(kParamDisplay, 1.0);
  EXPECT_EQ(p.controller->setComponentState(cut), kResultFalse);
  EXPECT_EQ(p.controller->getParamNormalized(kParamBypass), 0.0);
  EXPECT_EQ(p.controller->getParamNormalized(kParamGain), 0.5);
  EXPECT_EQ(p.controller->getParamNormalized(kParamLimit), 0.5);
  EXPECT_EQ(p.controller->getParamNormalized(kParamSoft), 0.5);
  EXPECT_EQ(p.controller->getParamNormalized(kParamDisplay), 1.0);
  cut->release();
}

TEST(ClipperProcessor, MessagesBypassAndOtherChannelCounts) {
  Clipper p(kMessagesToLog);
  p.activate();
  EXPECT_EQ(p.log.last("setActive")->state, 1.0);
  p.set(kParamGain, 1.0);
  const auto left = noise(1000, 1u, 0.9f), right = noise(1000, 2u, 0.9f);
  p.run(left, right);
  ASSERT_EQ(p.log.last("Process Data")->core.size(), 2104u);
  ClipperEngine sent = record_of(p.log.last("Process Data")->core);
  EXPECT_EQ(sent.inTrace.index, 4);
  EXPECT_LE(sent.outPeak, sent.limit);
  EXPECT_EQ(p.out[0][3], knee_clip(left[3] * 16.0f, sent.limit, 0.5f));
  p.set(kParamBypass, 1.0);
  p.run(left, right);
  EXPECT_EQ(p.out[0], left);
  EXPECT_EQ(p.out[1], right);
  sent = record_of(p.log.last("Process Data")->core);
  EXPECT_EQ(sent.inPeak + sent.outPeak, 0.0f);
  EXPECT_GT(sent.inTrace.slot[2], 0.5f);
  // Three channels from a host that ignored the bus rule: passed through.
  p.set(kParamBypass, 0.0);
  std::vector<std::vector<float>> three = {noise(128, 3u, 0.9f), noise(128, 4u, 0.9f), noise(128, 5u, 0.9f)};
  p.runChannels(three, 7.0f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(p.outs[c], three[c]) << c;
  p.deactivate();
  EXPECT_EQ(p.log.last("setActive")->state, 0.0);
}

TEST(ClipperProcessor, BlockSplitsGiveTheSameAudio) {
  const int n = 8192;
  const auto left = noise(n, 21u, 1.0f), right = noise(n, 22u, 1.0f);
  std::vector<float> reference[2];
  for (int block : {8192, 64, 1}) {
    Clipper p(kMessagesToLog);
    p.activate(96000.0, 1024);
    p.set(kParamGain, 0.8);
    p.set(kParamSoft, 0.3);
    std::vector<float> l, r;
    for (int start = 0; start < n; start += block) {
      p.run(std::vector<float>(left.begin() + start, left.begin() + start + block),
            std::vector<float>(right.begin() + start, right.begin() + start + block));
      l.insert(l.end(), p.out[0].begin(), p.out[0].end());
      r.insert(r.end(), p.out[1].begin(), p.out[1].end());
    }
    if (block == 8192) {
      reference[0] = l;
      reference[1] = r;
    } else {
      EXPECT_EQ(l, reference[0]) << block;
      EXPECT_EQ(r, reference[1]) << block;
    }
  }
}

TEST(ClipperProcessor, NothingAllocatedWhileProcessing) {
  Clipper p;
  p.activate();
  EXPECT_EQ(p.allocationsWhileProcessing(kParamSoft), 0);
}

// ---- controller -------------------------------------------------------------------------

TEST(ClipperController, ParametersInTableOrder) {
  Clipper p;
  const int32 automate = ParameterInfo::kCanAutomate;
  expect_parameters(*p.controller, {
                                       {100, "Bypass", "", "", 1, 0, automate | ParameterInfo::kIsBypass},
                                       {101, "Gain", "Gain", "dB", 0, 0.5, automate},
                                       {102, "Limit", "Limit", "dB", 0, 0.5, automate},
                                       {103, "Soft", "Soft", "%", 0, 0.5, automate},
                                       {400, "Display", "", "", 1, 0, automate},
                                   });
}

TEST(ClipperController, TextsAndTheirReadBack) {
  Clipper p;
  expect_texts(p.controller, {
                                 {101, 1.0, "24.0 dB"},
                                 {101, 0.0, "-12.0 dB"},
                                 {102, 0.0, "20%"},
                                 {102, 0.5, "60%"},
                                 {102, 1.0, "100%"},
                                 {103, 0.0, "0%"},
                                 {103, 1.0, "100%"},
                                 {103, 0.5, "50%"},
                                 {400, 1.0, "Curve"},
                                 {400, 0.0, "Waveform"},
                                 {400, 0.5, "Waveform"},
                             });
  // Display names the mode the processor keeps: 0.7 is stored (and reloaded) as 0.
  EXPECT_EQ(text_of(p.controller, 400, 0.7), "Waveform");
  EXPECT_EQ(text_of(p.controller, 400, 0.999), "Waveform");
  EXPECT_EQ(text_of(p.controller, 101, 0.334), "0.0 dB");
  EXPECT_EQ(text_of(p.controller, 102, 0.755), "80%");
  EXPECT_EQ(text_of(p.controller, 103, 1e30), "999999999%");
  EXPECT_EQ(text_of(p.controller, 102, -1e30), "-999999979%");
}

// ---- editor and view ----------------------------------------------------------------------

class ClipperEditor : public LevelEditorTest<PlugProcessor, PlugController, DiagramClipView> {
  const char* uiDir() const override { return QX_CLIPPER_UI_DIR; }
};

TEST_F(ClipperEditor, ViewFollowsTheParameters) {
  EXPECT_EQ(off->width(), 286);
  EXPECT_EQ(off->height(), 141);
  EXPECT_EQ(diagram->getViewSize(), CRect(13, 15, 112, 114));
  // Opening asked the labels for their texts (controller defaults 0.5).
  EXPECT_EQ(diagram->getLimit(), 0.6f);
  EXPECT_EQ(diagram->getSoft(), 0.5f);
  // Asking for a text of any value redraws the curve for that value.
  text_of(p.controller, kParamLimit, 1.0);
  text_of(p.controller, kParamSoft, 1.0);
  EXPECT_EQ(diagram->getLimit(), 1.0f);
  EXPECT_EQ(diagram->curveRows()[98], 16);
  text_of(p.controller, kParamSoft, 0.0);  // a hard clip at 1: the diagonal
  EXPECT_EQ(diagram->curveRows()[49], 49);
  EXPECT_EQ(p.controller->setParamNormalized(kParamDisplay, 1.0), kResultOk);
  EXPECT_EQ(diagram->getDisplay(), 1.0f);
  EXPECT_EQ(p.controller->getParamNormalized(kParamDisplay), 1.0);
  EXPECT_EQ(p.controller->setParamNormalized(kTagPushInput, 0.5), kResultOk);
  EXPECT_EQ(diagram->inputColumns()[99], 49);
  EXPECT_EQ(p.controller->setParamNormalized(kTagPushOutput, 3.0), kResultOk);
  EXPECT_EQ(diagram->outputColumns()[99], 98);
}

TEST_F(ClipperEditor, ProcessDataReachesTheViewOnItsTimer) {
  p.activate();
  std::vector<float> left(1000), right(1000, -0.05f);
  for (int i = 0; i < 1000; ++i) left[i] = 0.1f + 0.0005f * i;
  p.run(left, right);
  const ClipperEngine& e = p.processor->engineRecord();
  ASSERT_EQ(e.inTrace.index, 4);
  off->advanceTime(50);
  EXPECT_EQ(p.controller->traceFeed().waiting(), 0u);
  // Four pushes with the divisor 2: the third scrolled (slot 1 moved to column 98).
  EXPECT_EQ(diagram->getScrollCounter(), 1);
  EXPECT_EQ(diagram->inputColumns()[99], DiagramClipView::barHeight(e.inTrace.slot[3]));
  EXPECT_EQ(diagram->inputColumns()[98], DiagramClipView::barHeight(e.inTrace.slot[1]));
  EXPECT_EQ(diagram->outputColumns()[99], DiagramClipView::barHeight(e.outTrace.slot[3]));
}

TEST_F(ClipperEditor, ScreenshotOfTheScrollingDisplay) {
  p.activate();
  // Unity gain, ceiling 0.36: the input bars stand above the clipped output.
  p.set(kParamGain, 0.334);
  p.set(kParamLimit, 0.2);
  p.run(64, 0.0f, 0.0f);
  text_of(p.controller, kParamLimit, 0.2);
  const int block = 441;
  for (int b = 0; b < 120; ++b) {
    const float envelope = 0.05f + 0.8f * std::pow(std::sin(b * 0.06f), 2.0f);
    p.run(noise(block, 100u + b, envelope), noise(block, 900u + b, envelope));
    if (b % 3 == 2) off->advanceTime(50);
  }
  off->advanceTime(50);
  renderAndKeep("QX_SCREENSHOT");
  EXPECT_GT(viewPixels(0xFF8C1E82u), 200);  // input bars
  EXPECT_GT(viewPixels(0xFF3C8CE6u), 500);  // output bars
}

// The curve display with the level of the last slots lit: Display from the parameter,
// the curve from Limit and Soft (QX_SCREENSHOT_CURVE names the file).
TEST_F(ClipperEditor, ScreenshotOfTheCurve) {
  p.activate();
  p.controller->setParamNormalized(kParamDisplay, 1.0);
  text_of(p.controller, kParamLimit, 0.5);
  text_of(p.controller, kParamSoft, 0.6);
  p.run(noise(1000, 5u, 0.45f), noise(1000, 6u, 0.45f));
  off->advanceTime(50);
  renderAndKeep("QX_SCREENSHOT_CURVE");
  EXPECT_GT(viewPixels(0xFF32FAFFu), 20);  // lit
  EXPECT_GT(viewPixels(0xFFC83232u), 20);  // red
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

TEST(DiagramClipView, OtherDisplayValuesDrawOnlyTheBitmap) {
  Loose v;
  v.view->pushOutputLevel(0.5f);
  v.view->setDisplay(0.5f);
  Canvas c;
  v.drawInto(c);
  EXPECT_EQ(c.drawn(), 0);
}

TEST(DiagramClipView, CreatorTimerAndDefinedStart) {
  EXPECT_STREQ(diagramCreator.getViewName(), "DiagramClipView");
  EXPECT_STREQ(diagramCreator.getBaseViewName(), "CControl");
  EXPECT_STREQ(diagramCreator.getDisplayName(), "Diagram Clip View");
  VSTGUI::UIAttributes attributes;
  VSTGUI::CView* made = diagramCreator.create(attributes, nullptr);
  auto* view = dynamic_cast<DiagramClipView*>(made);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getViewSize(), CRect(0, 0, 0, 0));
  EXPECT_EQ(view->getTag(), -1);
  ASSERT_NE(view->getTimer(), nullptr);
  EXPECT_TRUE(view->getTimer()->isRunning());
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
