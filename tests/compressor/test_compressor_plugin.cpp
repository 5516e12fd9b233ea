// The compressor plug-in: processor settings (and the engine's average detector at them),
// latency in every arrangement and in bypass, meters, the controller's component state and
// messages, the editor's display views and routes, two editors at once, the view's drawing
// at its pixel coordinates in both modes, its scrolling, timer and click cycle, and
// QXPushOnButton. What it shares with the other level-display plug-ins is tested in
// tests/display/test_level_plugins.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

#include "base/source/fstreamer.h"
#include "framework/core/finite_input.h"
#include "framework/display/level.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_processor.h"
#include "plugins/compressor/qxpushon_button.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/compressor/compressor_test_engine.h"
#include "tests/support/control_recorder.h"
#include "tests/support/level_editor.h"
#include "tests/support/level_engine.h"
#include "tests/support/level_latency.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/samples.h"
#include "tests/support/scrolling_editor.h"
#include "tests/support/signals.h"
#include "tests/support/view_canvas.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {
const DiagramCompressViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const QXPushOnButtonViewCreator pushOnCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace qx::test;
using namespace Steinberg::Vst::QXCompress;
using Compressor = PluginPair<PlugProcessor, PlugController>;
using VSTGUI::CColor;
using VSTGUI::CRect;

// ---- processor --------------------------------------------------------------------------

TEST(CompressorProcessor, InitialValuesGiveTheEngineSettings) {
  struct Case {
    double rate;
    std::int32_t attack, release;
  };
  for (const Case& c : {Case{44100.0, 880, 8800}, Case{48000.0, 960, 9600}, Case{96000.0, 1920, 19200}}) {
    Compressor p;
    p.activate(c.rate);
    p.run(64, 0.0f, 0.0f);
    const CompressorEngine& e = p.processor->engineRecord();
    EXPECT_EQ(e.inputGain, 1.0034717f) << c.rate;
    EXPECT_EQ(e.threshold, 0.5f);
    EXPECT_EQ(e.ratioExponent, 0.38834953f);
    EXPECT_EQ(e.attack, c.attack) << c.rate;
    EXPECT_EQ(e.release, c.release) << c.rate;
    EXPECT_EQ(e.rms, 0);
    EXPECT_EQ(e.softKnee, 0);
    // The engine is built for 44,100 Hz whatever the host's rate.
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.samplesPerSlot, 220);
    EXPECT_EQ(e.frames, 5512);
  }
}

// The host's rate as the whole number of hertz every processor of the suite takes:
// truncated, held at the top of int32 (setupProcessing refuses rates that are not
// positive and finite).
TEST(CompressorProcessor, HostRateIsTakenAsWholeHertz) {
  const std::pair<double, std::int32_t> cases[] = {
      {44100.7, 44100}, {0.5, 0}, {2147483647.0, 2147483647}, {1e12, 2147483647}};
  for (const auto& [rate, whole] : cases) {
    Compressor p;
    p.activate(rate);
    EXPECT_EQ(p.processor->hostRate(), whole) << rate;
  }
}

TEST(CompressorProcessor, SettingsFromNormalisedValues) {
  // trunc(x) gives 1 only for exactly 1.
  auto s = compressor_settings(0.0, 1.0, 1.0, 0.0, 1.0, 0.999, 1.0, 44100);
  EXPECT_EQ(s.inputGain, 0.5f);
  EXPECT_EQ(s.threshold, 1.0f);
  EXPECT_EQ(s.ratioExponent, 0.1f);
  EXPECT_EQ(s.attack, 44);
  EXPECT_EQ(s.release, 280 * 44);
  EXPECT_EQ(s.softKnee, 0);
  EXPECT_EQ(s.rms, 1);
  // Values no host should send convert without overflow.
  s = compressor_settings(0.5, 0.5, 0.5, 1e300, -1e300, 1e30, std::nan(""), 48000);
  EXPECT_EQ(s.attack, 2147483647);
  EXPECT_LT(s.release, 0);  // the engine makes it 1
  EXPECT_EQ(s.softKnee, 2147483647);
  EXPECT_EQ(s.rms, 0);
}

// ---- the engine at the processor's settings ---------------------------------------------

// The engine settings the processor gives at a host rate for every value at 1 or at the
// initial values, the average detector on.
Settings processor_settings(bool allAtOne, int hostRate) {
  const auto& v = Desc::kInitial;
  const CompressorSettings p = allAtOne ? compressor_settings(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, hostRate)
                                        : compressor_settings(v[0], v[1], v[2], v[3], v[4], v[5], 1.0, hostRate);
  Settings s;
  s.rms = p.rms;
  s.soft = p.softKnee;
  s.inputGain = p.inputGain;
  s.threshold = p.threshold;
  s.ratio = p.ratioExponent;
  s.attack = p.attack;
  s.release = p.release;
  return s;
}

// The magnitudes of the 16 frames the ring took last, added exactly (in double): what a
// fresh detector reads from the window.
double window_magnitudes(const CompressorEngine& e, int channels) {
  const std::ptrdiff_t length = e.ringEnd - e.ringStart;
  std::ptrdiff_t j = e.ringWrite - e.ringStart;
  double sum = 0.0;
  for (int k = 0; k < 16 * channels; ++k) {
    j = (j == 0 ? length : j) - 1;
    sum += std::fabs(static_cast<double>(e.ringStart[j]));
  }
  return sum;
}

// Input held just below the bound the processor lets through (larger samples are taken
// as 0 before the engine) leaves the running sum with rounding errors of its own size.
// Once those frames have left the window, the detector reads ordinary audio within 0.1 dB
// of the window's true sum, and keeps doing so: at the processor's settings (all values
// at 1, and the initial ones), host rates of 44.1 and 96 kHz, after one block and after
// one second of such input.
TEST(CompressorEngine, AverageDetectorRecoversFromInputJustBelowTheBound) {
  struct Case {
    const char* name;
    bool allAtOne;
    int hostRate, loudFrames, channels;
  };
  const Case cases[] = {
      {"all at 1, 44.1 kHz, one block", true, 44100, 512, 2},
      {"all at 1, 44.1 kHz, one second", true, 44100, 44100, 2},
      {"all at 1, 96 kHz, one block", true, 96000, 512, 2},
      {"all at 1, 96 kHz, one second", true, 96000, 96000, 2},
      {"initial, 44.1 kHz, one block", false, 44100, 512, 2},
      {"initial, 44.1 kHz, one second", false, 44100, 44100, 2},
      {"initial, 96 kHz, one block", false, 96000, 512, 2},
      {"initial, 96 kHz, one second", false, 96000, 96000, 2},
      {"all at 1, 96 kHz, one second, mono", true, 96000, 96000, 1},
  };
  const float loud = std::nextafter(qx::kInputBound, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    compressor_init(e.get(), 2, 44100);
    const Settings s = processor_settings(c.allAtOne, c.hostRate);
    Block held(c.channels, 512, loud), out(c.channels, 512);
    for (int done = 0; done < c.loudFrames; done += 512) {
      apply(e.get(), s);
      compressor_process(e.get(), out.out(), held.in(), std::min(512, c.loudFrames - done), c.channels);
    }
    // Ordinary audio for a second, the first piece just the window long.
    int frames = 16, done = 0;
    for (unsigned seed = 1; done < c.hostRate; ++seed) {
      Block quiet(c.channels, frames);
      for (int ch = 0; ch < c.channels; ++ch) quiet.fill(ch, noise(frames, seed * 2 + ch, 0.25f));
      apply(e.get(), s);
      compressor_process(e.get(), out.out(), quiet.in(), frames, c.channels);
      done += frames;
      frames = 512;
      const double dB = 20.0 * std::log10(static_cast<double>(e->rmsSum) / window_magnitudes(*e.get(), c.channels));
      EXPECT_LT(std::fabs(dB), 0.1) << "after " << done << " frames: sum " << e->rmsSum;
      if (!(std::fabs(dB) < 0.1)) break;  // one failure per case
    }
  }
}

// The compressor's row of the latency tests it shares with the limiter
// (tests/support/level_latency.h): 256 samples in stereo, 512 in mono; an input it does
// not take leaves the latency alone.
struct CompressorLatency {
  using Pair = Compressor;
  static constexpr uint32 kStereo = 256, kMono = 512;
  static constexpr ArrangementStep kSteps[] = {
      {SpeakerArr::kMono, SpeakerArr::kMono, kResultOk, 512, 1},
      {SpeakerArr::kMono, SpeakerArr::kMono, kResultOk, 512, 1},  // unchanged: nothing to tell
      {SpeakerArr::k51, SpeakerArr::kStereo, kResultFalse, 512, 1},
      {SpeakerArr::kStereo, SpeakerArr::kStereo, kResultOk, 256, 2},
  };
  static constexpr int32 kMaxBlock = 4096, kFrames = 2048;
  static constexpr float kImpulse = 0.25f, kThrough = 1.0034717f;
  static void configure(Pair&) {}
};

TEST(CompressorProcessor, MetersAndBypass) {
  Compressor p;
  p.activate();
  p.run(1024, 0.5f, -0.25f);
  p.run(1024, 0.5f, -0.25f);  // the gain meter shows the gain at the start of a block
  const CompressorEngine& e = p.processor->engineRecord();
  EXPECT_EQ(e.inPeak, 0.5f);
  EXPECT_EQ(p.output(kTagMeterIn), gain_to_norm(0.5f, 12.0f, -36.0f));
  EXPECT_EQ(p.output(kTagMeterOut), gain_to_norm(e.outPeak, 12.0f, -36.0f));
  EXPECT_EQ(p.output(kTagMeterComp), 1.0f - gain_to_norm(e.blockStartGain, 0.0f, -18.0f));
  EXPECT_GT(p.output(kTagMeterComp), 0.0);  // above the threshold: compressing
  p.set(qx::kBypassId, 1.0);
  p.run(1024, 0.5f, -0.25f);
  EXPECT_EQ(p.output(kTagMeterIn), 0.0);
  EXPECT_EQ(p.output(kTagMeterOut), 0.0);
  EXPECT_EQ(p.output(kTagMeterComp), 0.0);
}

// ---- controller -------------------------------------------------------------------------

TEST(CompressorController, ComponentStateIsAppliedAllOrNothing) {
  Compressor p;
  // No parameter can hold the NaN: the processor refuses the stream and keeps every value,
  // and so does the controller: each holds the value the processor starts with.
  const auto s = stream_with(effect_state(7, {0.1f, 0.2f, std::nanf("")}));
  EXPECT_EQ(p.controller->setComponentState(s), kResultFalse);
  EXPECT_EQ(p.controller->getParamNormalized(100), 0.0);
  EXPECT_EQ(p.controller->getParamNormalized(101), Desc::kInitial[0]);
  EXPECT_EQ(p.controller->getParamNormalized(102), Desc::kInitial[1]);
  EXPECT_EQ(p.controller->getParamNormalized(103), Desc::kInitial[2]);
}

TEST(CompressorController, SetActiveAndOtherMessages) {
  Compressor p(kUnconnected);
  IMessage* m = p.processor->allocateMessage();
  m->setMessageID("setActive");
  m->getAttributes()->setFloat("State", 1.0);
  EXPECT_EQ(p.controller->notify(m), kResultOk);
  m->setMessageID("Process Data");  // no "Core", no editor
  EXPECT_EQ(p.controller->notify(m), kResultOk);
  EXPECT_EQ(p.controller->notify(nullptr), kResultFalse);
  m->release();
}

// ---- editor and view ----------------------------------------------------------------------

class CompressorEditor : public LevelEditorTest<PlugProcessor, PlugController, DiagramCompressView> {
  const char* uiDir() const override { return QX_COMPRESSOR_UI_DIR; }
};

// The compressor's row of the editor tests it shares with the limiter
// (tests/support/scrolling_editor.h).
struct CompressorEditorRow {
  using Processor = PlugProcessor;
  using Controller = PlugController;
  using View = DiagramCompressView;
  static const char* uiDir() { return QX_COMPRESSOR_UI_DIR; }
  static constexpr int kWidth = 290, kHeight = 232;
  static constexpr MeterValue kMeters[] = {{kTagMeterIn, 0.5}, {kTagMeterOut, 0.75}, {kTagMeterComp, 0.25}};
  static constexpr tresult kDisplayAnswer = kResultOk;
  static constexpr bool kDisplayStored = true;
  static constexpr TraceRoute kRoutes[] = {{kTagPushOutput, 0.5, Lane::Output, 49}, {kTagPushGain, 1.0, Lane::Gain, 0}};
  static constexpr bool kLimitRedrawsAtOnce = true;
};

// Opening asked the labels for their texts: the view has the controller's values (before
// a state, those the processor starts with: Gain 0.335, Limit 0.75, Ratio 0.175); a text
// request for Gain, Limit or Ratio sets the view's level of it.
TEST_F(CompressorEditor, TextRequestsSetTheViewsLevels) {
  EXPECT_EQ(diagram->getGainLevel(), 18.0f * 0.335f - 6.0f);
  EXPECT_EQ(diagram->getLimitLevel(), -6.0f);
  EXPECT_EQ(diagram->getRatio(), 9.0f * 0.175f + 1.0f);
  EXPECT_EQ(text_of(p.controller, 102, 0.75), "-6.0 dB");
  EXPECT_EQ(diagram->getLimitLevel(), -6.0f);
  text_of(p.controller, 101, 0.0);
  EXPECT_EQ(diagram->getGainLevel(), -6.0f);
  text_of(p.controller, 103, 1.0);
  EXPECT_EQ(diagram->getRatio(), 10.0f);
}

// A host that opens a second editor: both level displays and both sets of meters are
// fed while they are open, and closing either one first leaves the other one working.
TEST(CompressorTwoEditors, EitherClosedFirstLeavesTheOtherWorking) {
  VSTGUI::setResourceFolder(QX_COMPRESSOR_UI_DIR);
  for (int closedFirst : {0, 1}) {
    Compressor p;
    p.activate();
    IPlugView* views[2] = {p.controller->createView("editor"), p.controller->createView("editor")};
    std::unique_ptr<VSTGUI::OffscreenEditor> screens[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(views[i], nullptr);
      screens[i] = std::make_unique<VSTGUI::OffscreenEditor>(views[i]);
      ASSERT_TRUE(screens[i]->isOpen());
    }
    auto editor = [&](int i) { return dynamic_cast<CompressEditor*>(views[i]); };
    auto diagram = [&](int i) { return editor(i)->diagramView(); };
    // Blocks of 1000 frames finish 4 slots each; the meters follow the processor's values.
    auto run = [&](float level) {
      p.run(1000, level, level);
      for (ParamID meter : {kTagMeterIn, kTagMeterOut, kTagMeterComp})
        p.controller->setParamNormalized(meter, p.output(meter));
      for (auto& screen : screens)
        if (screen) {
          screen->advanceTime(50);  // one clock drives every timer
          break;
        }
    };
    run(0.5f);
    const std::int32_t loud = qx::LevelView::column(gain_to_norm(0.5f, 0, -18));
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(diagram(i)->getScrollCounter(), 4) << i;
      EXPECT_EQ(diagram(i)->inputColumns()[99], loud) << i;
      EXPECT_EQ(editor(i)->displayView(kTagMeterIn)->getValue(), static_cast<float>(p.output(kTagMeterIn))) << i;
    }
    p.controller->setParamNormalized(kParamDisplay, 1.0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(diagram(i)->getDisplay(), 1.0f) << i;

    screens[closedFirst].reset();
    views[closedFirst]->release();
    const int open = 1 - closedFirst;
    EXPECT_EQ(p.controller->getEditor(), editor(open));
    // Quieter blocks: the display, the meters and the parameter routes still reach the
    // editor that stays.
    run(0.125f);
    SCOPED_TRACE(closedFirst == 0 ? "first editor closed first" : "second editor closed first");
    EXPECT_EQ(diagram(open)->inputColumns()[99], qx::LevelView::column(gain_to_norm(0.125f, 0, -18)));
    EXPECT_EQ(editor(open)->displayView(kTagMeterIn)->getValue(), static_cast<float>(p.output(kTagMeterIn)));
    p.controller->setParamNormalized(kParamDisplay, 0.0);
    EXPECT_EQ(diagram(open)->getDisplay(), 0.0f);
    EXPECT_EQ(text_of(p.controller, kParamLimit, 1.0), "0.0 dB");
    EXPECT_EQ(diagram(open)->getLimitLevel(), 0.0f);

    screens[open].reset();
    views[open]->release();
    EXPECT_EQ(p.controller->getEditor(), nullptr);
    EXPECT_FALSE(p.controller->traceFeed().isOpen());
  }
  VSTGUI::setResourceFolder("");
}

// The row of a gain: 98 for none, 0 for full scale, held where nothing is defined.
TEST(DiagramCompressView, ColumnOfAGain) {
  EXPECT_EQ(DiagramCompressView::column(1.0f), 0);
  EXPECT_EQ(DiagramCompressView::column(0.0f), 98);
  EXPECT_EQ(DiagramCompressView::column(0.5f), 49);
  EXPECT_EQ(DiagramCompressView::column(std::nanf("")), 98);
  EXPECT_EQ(DiagramCompressView::column(1e30f), 98 - 1000000);
}

// ---- the view's drawing on its own ------------------------------------------------------

using DiagramView = LooseView<DiagramCompressView>;
const CColor kRed(255, 0, 0, 255), kCyan(0, 220, 250, 255);

TEST(DiagramCompressView, TraceModePixels) {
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
    EXPECT_EQ(c.at(x, 18 + 31), kRed) << x;  // limit -6: trunc(6 x 5.333) = 31
    EXPECT_EQ(c.at(x, 30), kNone) << x;
  }
  EXPECT_EQ(c.at(117, 100), kNone);  // column 99 is not drawn; nothing outside the view
  EXPECT_EQ(c.at(60, 117), kNone);
  // Limit 0 puts the red line on the top row; the level is cut to whole units first.
  Canvas c2;
  v.view->setLimit(1.0f);
  v.drawInto(c2);
  EXPECT_EQ(c2.at(60, 18), kRed);
  Canvas c3;
  v.view->setLimit(0.7f);  // level -7.2: trunc(7 x 5.333) = 37
  v.drawInto(c3);
  EXPECT_EQ(c3.at(60, 18 + 37), kRed);
  EXPECT_NE(c3.at(60, 18 + 38), kRed);
}

TEST(DiagramCompressView, CurveModePixels) {
  struct Case {
    const char* what;
    float input;  // pushed input level (sets f)
    float limit;  // setLimit value
    float ratio;  // setRatio value
    std::vector<std::pair<std::pair<int, int>, CColor>> pixels;
  };
  // Default gain 0 (h = 0). limit 0.75: level -6, l = 31. ratio 1/9: R = 2.
  const Case cases[] = {
      // f = 49 > l: cyan from P (18, 116) to I (67, 67), red I-K (85, 49) and K-E (116, 22).
      {"input below the threshold",
       0.5f,
       0.75f,
       1.0f / 9.0f,
       {{{18, 116}, kCyan},
        {{40, 94}, kCyan},
        {{66, 68}, kCyan},
        {{67, 67}, kRed},
        {{76, 58}, kRed},
        {{85, 49}, kRed},
        {{116, 22}, kRed},
        {{40, 93}, kNone}}},
      // f = 10 <= l: cyan P-K and K-J (106, 31), red J-E.
      {"input above the threshold",
       0.9f,
       0.75f,
       1.0f / 9.0f,
       {{{18, 116}, kCyan}, {{50, 84}, kCyan}, {{85, 49}, kCyan}, {{106, 31}, kRed}, {{116, 22}, kRed}}},
      // Limit 0: the knee at the right edge, one-to-one all the way.
      {"limit 0",
       0.5f,
       1.0f,
       0.5f,
       {{{18, 116}, kCyan}, {{66, 68}, kCyan}, {{67, 67}, kRed}, {{100, 34}, kRed}, {{116, 18}, kRed}}},
      // R = 1: the upper segment keeps the slope: E = (116, 18 + 31 - 31) = (116, 18).
      {"ratio 1", 0.5f, 0.75f, 0.0f, {{{116, 18}, kRed}, {{100, 34}, kRed}}},
      // R = 10: 0.1 pixel per pixel: E = (116, 49 - trunc(3.1)) = (116, 46).
      {"ratio 10", 0.5f, 0.75f, 1.0f, {{{116, 46}, kRed}, {{85, 49}, kRed}, {{116, 45}, kNone}}},
  };
  for (const Case& k : cases) {
    DiagramView v;
    v.view->setDisplay(1.0f);
    v.view->pushInputLevel(k.input);
    v.view->setLimit(k.limit);
    v.view->setRatio(k.ratio);
    Canvas c;
    v.drawInto(c);
    for (const auto& [xy, colour] : k.pixels)
      EXPECT_EQ(c.at(xy.first, xy.second), colour) << k.what << " at " << xy.first << "," << xy.second;
  }
}

// The creator's view starts empty: input bars at none, the gain line at the top.
TEST(DiagramCompressView, CreatedViewStartsEmpty) {
  VSTGUI::UIAttributes attributes;
  VSTGUI::CView* made = diagramCreator.create(attributes, nullptr);
  auto* view = dynamic_cast<DiagramCompressView*>(made);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->inputColumns()[0], 100);
  EXPECT_EQ(view->gainColumns()[0], 0);
  made->forget();
}

// ---- QXPushOnButton ------------------------------------------------------------------

TEST(QXPushOnButton, SwitchesOnlyOn) {
  ControlRecorder r;
  auto* b = new QXPushOnButton(CRect(10, 10, 58, 24), &r, 5, nullptr);
  VSTGUI::CPoint inside(20, 15), outside(100, 100);
  VSTGUI::CButtonState left(VSTGUI::kLButton);
  // Off: a click inside switches on and reports it.
  b->onMouseDown(inside, left);
  EXPECT_EQ(b->isPressed(), 1);
  b->onMouseUp(inside, left);
  EXPECT_EQ(b->isPressed(), 0);
  EXPECT_EQ(b->getValue(), 1.0f);
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "change 1.000000", "end"}));
  // On: a click leaves it on, Return is not handled.
  r.events.clear();
  b->onMouseDown(inside, left);
  b->onMouseUp(inside, left);
  EXPECT_EQ(b->getValue(), 1.0f);
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "end"}));
  VSTGUI::VstKeyCode ret{0, VSTGUI::VKEY_RETURN, 0};
  EXPECT_EQ(b->onKeyDown(ret), -1);
  // Off again (from outside): a release outside changes nothing; Return switches on.
  b->setValue(0.0f);
  r.events.clear();
  b->onMouseDown(inside, left);
  b->onMouseUp(outside, left);
  EXPECT_EQ(b->getValue(), 0.0f);
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "end"}));
  VSTGUI::VstKeyCode shifted{0, VSTGUI::VKEY_RETURN, VSTGUI::MODIFIER_SHIFT};
  EXPECT_EQ(b->onKeyDown(shifted), -1);
  r.events.clear();
  EXPECT_EQ(b->onKeyDown(ret), 1);
  EXPECT_EQ(b->getValue(), 1.0f);
  EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "change 1.000000", "end"}));
  // A value that is neither 0 nor 1 stays.
  b->setValue(0.8f);
  b->onMouseDown(inside, left);
  b->onMouseUp(inside, left);
  EXPECT_EQ(b->getValue(), 0.8f);
  auto* copy = dynamic_cast<QXPushOnButton*>(b->newCopy());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getValue(), 0.8f);
  copy->forget();
  b->forget();
  EXPECT_STREQ(pushOnCreator.getViewName(), "QXPushOnButton");
  EXPECT_STREQ(pushOnCreator.getBaseViewName(), "CControl");
  EXPECT_STREQ(pushOnCreator.getDisplayName(), "QXPushOnButton");
  VSTGUI::UIAttributes attributes;
  VSTGUI::CView* made = pushOnCreator.create(attributes, nullptr);
  auto* button = dynamic_cast<QXPushOnButton*>(made);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->wantsFocus());
  EXPECT_EQ(button->getTag(), -1);
  made->forget();
}

}  // namespace

namespace qx::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Compressor, Latency, ::CompressorLatency);
INSTANTIATE_TYPED_TEST_SUITE_P(Compressor, ScrollingLevelEditor, ::CompressorEditorRow);
}  // namespace qx::test
