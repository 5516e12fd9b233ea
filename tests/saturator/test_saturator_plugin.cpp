// The saturator plug-in: processor settings, messages, bypass, other channel counts and
// host blocks longer than announced; the controller's routes into the view; the diagram
// view's curves, bars, click cycle and drawing at its pixel positions. What it shares with
// the other level-display plug-ins is tested in tests/display/test_level_plugins.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "framework/ui/qxbuttons.h"
#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/curve_plugin.h"
#include "tests/support/level_editor.h"
#include "tests/support/parameters.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"
#include "tests/support/view_canvas.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {
const DiagramSaturationViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace qx::test;
using namespace Steinberg::Vst::QXSaturate;
using Saturator = PluginPair<PlugProcessor, PlugController>;
using VSTGUI::CColor;
using VSTGUI::CRect;

SaturatorEngine record_of(const std::vector<unsigned char>& core) {
  SaturatorEngine e{};
  if (core.size() == sizeof e) std::memcpy(&e, core.data(), sizeof e);
  return e;
}

// ---- processor --------------------------------------------------------------------------

// The saturator's row of the tests it shares with the clipper (tests/support/curve_plugin.h):
// Mode 0's curve, whose negative shoulder reaches 0.495 + 0.505 x 1.1211 at Limit 0.55.
struct SaturatorRow {
  using Pair = Saturator;
  using Engine = SaturatorEngine;
  static constexpr double kRates[] = {44100.0, 48000.0, 8000.0, 384000.0};
  static constexpr double kInitialGain = 0.332;
  static constexpr float kGainAbout = 0.9945f;
  static constexpr float kInitialLimit = 0.55f;
  static void expectInitial(const Engine& e) {
    EXPECT_EQ(e.outGain, 1.0f);
    EXPECT_EQ(e.mode, 0);
    EXPECT_EQ(e.channels, 2);  // built for two channels whatever the host's
  }
  static float curve(float x, const Engine& e) { return asym_soft_clip(x, e.limit); }
  static float ceiling(const Engine&) { return 1.0613f; }

  using Processor = PlugProcessor;
  using Controller = PlugController;
  using View = DiagramSaturationView;
  static const char* uiDir() { return QX_SATURATOR_UI_DIR; }
  static constexpr TraceRoute kRoutes[] = {{kTagPushInput, 0.5, Lane::Input, 25},
                                           {kTagPushOutput, 2.0, Lane::Output, 49}};
};

TEST(SaturatorProcessor, SettingsFromNormalisedValues) {
  struct Case {
    double gain, limit, out, mode;
    SaturatorSettings want;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0, {0, 0.25f, 0.1f, 0.25f}},
      {1.0, 1.0, 1.0, 1.0, {1, 16.0f, 1.0f, 4.0f}},
      {0.5, 0.5, 0.5, 0.5, {0, 2.0f, 0.55f, 1.0f}},  // Mode 0.5 selects Mode 0
      {0.5, 0.5, 0.5, 0.999, {0, 2.0f, 0.55f, 1.0f}},
      // Values no host should send convert without overflow.
      {0.5, 0.5, 0.5, std::nan(""), {0, 2.0f, 0.55f, 1.0f}},
      {0.5, 0.5, 0.5, 1e300, {std::numeric_limits<std::int32_t>::max(), 2.0f, 0.55f, 1.0f}},
  };
  for (const Case& c : cases) {
    const SaturatorSettings s = saturator_settings(c.gain, c.limit, c.out, c.mode);
    EXPECT_EQ(s.mode, c.want.mode) << c.mode;
    EXPECT_EQ(s.gain, c.want.gain) << c.gain;
    EXPECT_EQ(s.limit, c.want.limit) << c.limit;
    EXPECT_EQ(s.outGain, c.want.outGain) << c.out;
  }
}

// A host block longer than the announced 512 frames is never split: one engine call, all
// 37 slots of its 8192 frames in the message, in either mode. (That any split gives the
// same audio is tested with the other level plug-ins in tests/display/test_level_plugins.cpp.)
TEST(SaturatorProcessor, LongHostBlockIsOneEngineCall) {
  const int n = 8192;
  const auto left = noise(n, 11u, 1.0f), right = noise(n, 12u, 1.0f);
  for (double mode : {0.0, 1.0}) {
    Saturator p(kMessagesToLog);
    p.activate(48000.0, 512);
    p.set(kParamGain, 0.7);
    p.set(kParamMode, mode);
    p.run(left, right);
    EXPECT_EQ(record_of(p.log.last("Process Data")->core).inTrace.index, 37) << mode;
  }
}

// Before activation the record has no slot length: every value completes a slot, and the
// traces stop at their last one.
TEST(SaturatorProcessor, ProcessingBeforeActivation) {
  Saturator p(kMessagesToLog);
  p.run(1000, 0.5f, -0.5f);
  const SaturatorEngine& e = p.processor->engineRecord();
  EXPECT_EQ(e.inTrace.index, 256);
  EXPECT_EQ(e.outTrace.index, 256);
  EXPECT_EQ(p.out[0][999], asym_soft_clip(0.5f * e.gain, 0.55f));
}

// Renders through the processor with random parameter values (every block may change
// them), odd block lengths and quiet to loud input, at four host rates, in mono and
// stereo and both modes: every output sample and every "Core" record sent keep the
// fingerprints recorded from the sample-by-sample engine loop.
std::uint64_t render_processor(double rate, int32 channels, int mode) {
  Lcg rng(static_cast<std::uint32_t>(rate) + static_cast<std::uint32_t>(channels * 17 + mode * 71));
  Saturator p(kMessagesToLog);
  p.activate(rate, 4096, channels);
  static const float amplitudes[] = {0.05f, 0.3f, 1.0f, 4.0f};
  static const double modeValues[2][3] = {{0.0, 0.5, 0.999}, {1.0, 1.0, 1.0}};
  Fnv64 f;
  for (int b = 0; b < 200; ++b) {
    if (b == 0 || rng.below(3) == 0) {
      p.set(kParamGain, rng.uniform(0.0f, 1.0f));
      p.set(kParamLimit, rng.below(6) == 0 ? 1.0 : rng.uniform(0.0f, 1.0f));
      p.set(kParamOut, rng.uniform(0.0f, 1.0f));
      p.set(kParamMode, modeValues[mode][rng.below(3)]);
      p.set(kParamDisplay, rng.below(2));
      p.set(qx::kBypassId, rng.below(8) == 0 ? 1.0 : 0.0);
    }
    int n = 1 + rng.below(700);
    if (rng.below(6) == 0) n = 1 + rng.below(9000);
    const float amp = amplitudes[rng.below(4)];
    p.run(noise(n, rng.next24(), amp), noise(n, rng.next24(), amp));
    f.add(p.out[0]);
    if (channels == 2) f.add(p.out[1]);
    const ConnectionPeer::Entry* sent = p.log.last("Process Data");
    EXPECT_NE(sent, nullptr);
    if (sent != nullptr) f.add(sent->core);
    p.log.entries.clear();
  }
  return f.h;
}

TEST(SaturatorProcessor, RendersKeepTheirFingerprints) {
  struct Case {
    double rate;
    int32 channels;
    int mode;
    std::uint64_t want;
  };
  const Case cases[] = {
      {8000, 1, 0, 0x6cb18abfbe64c077ull},   {8000, 1, 1, 0x34ec83990c209efdull},
      {8000, 2, 0, 0xa444583efd27f690ull},   {8000, 2, 1, 0x233f5aa9013e3c0aull},
      {44100, 1, 0, 0x555570f557ec9cb8ull},  {44100, 1, 1, 0xdcbc6466bddb1a3aull},
      {44100, 2, 0, 0xc3821190bef62dc6ull},  {44100, 2, 1, 0xbabf981307268accull},
      {96000, 1, 0, 0xa1feb4ccf9e5b91full},  {96000, 1, 1, 0xdcf1930a5408bacbull},
      {96000, 2, 0, 0x9e67f8ff5633a6b9ull},  {96000, 2, 1, 0xdc9733bfda636f0bull},
      {384000, 1, 0, 0x4d365a2163bff90cull}, {384000, 1, 1, 0x20d3ab89538ff808ull},
      {384000, 2, 0, 0xb01190f6a7f61165ull}, {384000, 2, 1, 0xc8d1867e60ff075ull},
  };
  for (const Case& c : cases) {
    const std::uint64_t got = render_processor(c.rate, c.channels, c.mode);
    EXPECT_EQ(got, c.want) << c.rate << " " << c.channels << " " << c.mode << ": 0x" << std::hex << got;
  }
}

// ---- editor and view ----------------------------------------------------------------------

class SaturatorEditor : public LevelEditorTest<PlugProcessor, PlugController, DiagramSaturationView> {
  const char* uiDir() const override { return QX_SATURATOR_UI_DIR; }
};

TEST_F(SaturatorEditor, CurveFollowsTheParameters) {
  // Opening asked the labels for their texts: Limit's sets the curve (controller default 0.5).
  EXPECT_EQ(diagram->getLimit(), 0.55f);
  EXPECT_EQ(text_of(p.controller, 102, 1.0), "100%");
  EXPECT_EQ(diagram->getLimit(), 1.0f);
  EXPECT_EQ(diagram->curveHeights()[0], 1);
  // Mode 1 draws the sine curve: it never leaves +/-0.63662 (about 31 pixels from the centre).
  EXPECT_EQ(p.controller->setParamNormalized(kParamMode, 1.0), kResultOk);
  EXPECT_EQ(diagram->getMode(), 1.0f);
  EXPECT_EQ(p.controller->getParamNormalized(kParamMode), 1.0);
  EXPECT_EQ(diagram->curveHeights()[0], 49 - 30);  // trunc(-30.69)
  EXPECT_EQ(diagram->curveHeights()[98], 49 + 31);
  p.controller->setParamNormalized(kParamMode, 0.5);  // only 1.0 draws the sine curve
  EXPECT_EQ(diagram->curveHeights()[98], 98);
}

// ---- the view on its own --------------------------------------------------------------

// The view where its editor places it.
struct Loose : LooseView<DiagramSaturationView> {
  Loose() : LooseView(kLevelViewRect) {}
};

const CColor kInBars(40, 60, 150, 255), kOutBars(70, 150, 220, 255), kOutline(120, 170, 255, 255),
    kCyan(50, 250, 255, 255), kRed(200, 50, 50, 255);

TEST(DiagramSaturationView, HalfHeightsAndScrolling) {
  EXPECT_EQ(DiagramSaturationView::halfHeight(0.5f), 25);
  EXPECT_EQ(DiagramSaturationView::halfHeight(1.0f), 49);
  EXPECT_EQ(DiagramSaturationView::halfHeight(std::nanf("")), 0);
  EXPECT_EQ(DiagramSaturationView::halfHeight(-1e30f), -1000000);
  Loose v;
  v.view->pushInputLevel(7.0f);
  EXPECT_EQ(v.view->inputColumns()[99], 49);
  EXPECT_EQ(v.view->getNewestInput(), 1.0f);
  // From construction the fifth push scrolls.
  for (int k = 2; k <= 4; ++k) v.view->pushInputLevel(0.1f * k);
  EXPECT_EQ(v.view->inputColumns()[98], 0);
  v.view->pushInputLevel(0.5f);
  EXPECT_EQ(v.view->getScrollCounter(), 0);
  EXPECT_EQ(v.view->inputColumns()[98], DiagramSaturationView::halfHeight(0.4f));
  EXPECT_EQ(v.view->inputColumns()[99], 25);
}

TEST(DiagramSaturationView, ClickCycle) {
  Loose v;
  EXPECT_EQ(v.view->getScrollDivisor(), 4);
  std::vector<std::int32_t> divisors;
  VSTGUI::CPoint where(50, 50);
  for (int k = 0; k < 4; ++k) {
    v.view->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kRButton));
    divisors.push_back(v.view->getScrollDivisor());
  }
  EXPECT_EQ(divisors, (std::vector<std::int32_t>{1, 2, 0, 1}));
  // Divisor 0: every push scrolls.
  v.view->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton));
  v.view->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kLButton));
  ASSERT_EQ(v.view->getScrollDivisor(), 0);
  v.view->pushInputLevel(0.5f);
  v.view->pushInputLevel(1.0f);
  EXPECT_EQ(v.view->inputColumns()[98], 25);
  EXPECT_EQ(v.view->inputColumns()[99], 49);
  VSTGUI::CPoint up(50, 50);
  EXPECT_EQ(v.view->onMouseUp(up, VSTGUI::CButtonState(VSTGUI::kLButton)), VSTGUI::kMouseEventHandled);
}

TEST(DiagramSaturationView, CurvesOfBothModes) {
  Loose v;
  // A new view: Mode 0, limit 1.0, the diagonal.
  const auto& curve = v.view->curveHeights();
  EXPECT_EQ(curve[0], 1);
  EXPECT_EQ(curve[49], 49);
  EXPECT_EQ(curve[98], 98);
  // Limit 0.55: the positive shoulder bends below the diagonal above 0.55, the negative
  // one below -0.495; the sine curve flattens at 0.63662.
  v.view->setLimit(0.55f);
  for (int k = 0; k <= 98; ++k) {
    const float x = static_cast<float>(k - 49) * 0.020408163f;
    EXPECT_EQ(curve[k], DiagramSaturationView::halfHeight(asym_soft_clip(x, 0.55f)) + 49) << k;
  }
  EXPECT_LT(curve[98], 98);
  v.view->setMode(1.0f);
  EXPECT_EQ(curve[98], 49 + 31);
  EXPECT_EQ(curve[0], 49 - 30);  // trunc(-30.69)
}

// Bars mirrored around the centre line y = 64, column c at x = 13 + c; the output's
// outline above and below.
TEST(DiagramSaturationView, LevelPixels) {
  Loose v;
  v.view->setScrollDivisor(0);
  for (int k = 0; k < 100; ++k) {
    v.view->pushInputLevel(0.5f);   // half-height 25
    v.view->pushOutputLevel(0.2f);  // half-height 10
  }
  Canvas c;
  v.drawInto(c);
  for (int x : {13, 60, 111}) {
    EXPECT_EQ(c.at(x, 64 - 24), kInBars) << x;
    EXPECT_EQ(c.at(x, 64 + 24), kInBars) << x;
    EXPECT_EQ(c.at(x, 64 - 10), kOutline) << x;
    EXPECT_EQ(c.at(x, 64 + 10), kOutline) << x;
    EXPECT_EQ(c.at(x, 64), kOutBars) << x;
    EXPECT_EQ(c.at(x, 64 - 30), kNone) << x;
  }
  // Column 99 is not drawn.
  EXPECT_EQ(c.at(112, 64), kNone);
}

// The curve's segments end at columns 3 to 97: cyan while lo <= i < hi, red otherwise.
TEST(DiagramSaturationView, CurvePixels) {
  struct Case {
    float input;
    std::vector<std::pair<int, CColor>> columns;  // column i: the pixel at x = 13 + i on the diagonal
  };
  const Case cases[] = {
      {0.0f, {{3, kRed}, {49, kRed}, {97, kRed}}},
      {1.0f, {{3, kCyan}, {49, kCyan}, {97, kCyan}}},
      {0.5f, {{22, kRed}, {30, kCyan}, {72, kCyan}, {76, kRed}}},  // lo 24, hi 74
  };
  for (const Case& k : cases) {
    Loose v;
    v.view->setDisplay(1.0f);
    v.view->pushInputLevel(k.input);
    Canvas c;
    v.drawInto(c);
    const auto& curve = v.view->curveHeights();
    for (const auto& [i, colour] : k.columns)
      EXPECT_EQ(c.at(13 + i, 114 - curve[i]), colour) << k.input << " column " << i;
    EXPECT_EQ(c.at(13 + 1, 114 - curve[1]), kNone);  // segments start at column 3
  }
}

// A new view draws defined values before anything is set: the diagonal of Mode 0 and
// Limit 1.0, red, since no input level has come yet.
TEST(DiagramSaturationView, NewViewDrawsItsInitialCurve) {
  Loose v;
  v.view->setDisplay(1.0f);
  Canvas c;
  v.drawInto(c);
  const auto& curve = v.view->curveHeights();
  for (int i : {3, 30, 49, 70, 97}) EXPECT_EQ(c.at(13 + i, 114 - curve[i]), kRed) << i;
  EXPECT_EQ(curve[30], 31);
  EXPECT_EQ(curve[70], 70);
}

// A new curve marks the view dirty until its timer asks for the redraw; the creator's
// view starts with defined values.
TEST(DiagramSaturationView, DirtyFlagAndDefinedStart) {
  VSTGUI::UIAttributes attributes;
  VSTGUI::CView* made = diagramCreator.create(attributes, nullptr);
  auto* view = dynamic_cast<DiagramSaturationView*>(made);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isDataDirty(), 0);
  view->setLimit(0.5f);
  EXPECT_EQ(view->isDataDirty(), 1);
  EXPECT_EQ(view->notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer), VSTGUI::kMessageNotified);
  EXPECT_EQ(view->isDataDirty(), 0);
  // Defined values before anything is set.
  EXPECT_EQ(view->getMode(), 0.0f);
  EXPECT_EQ(view->getNewestInput(), 0.0f);
  EXPECT_EQ(view->getNewestOutput(), 1.0f);
  made->forget();
}

}  // namespace

namespace qx::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Saturator, CurvePlugin, ::SaturatorRow);
INSTANTIATE_TYPED_TEST_SUITE_P(Saturator, CurvePluginEditor, ::SaturatorRow);
}  // namespace qx::test
