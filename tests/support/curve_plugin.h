// The level plug-ins that shape their input with one curve and show it (the saturator and
// the clipper), written once as typed tests: each plug-in's test program instantiates them
// with a type that holds its row,
//   using Pair = PluginPair<...>;  using Engine = ...;   the pair and its engine record
//   static constexpr double kRates[];         host rates the engine is built at 44.1 kHz for
//   static constexpr double kInitialGain;     the controller's default of Gain
//   static constexpr float kGainAbout;        the linear gain that is, to four places
//   static constexpr float kInitialLimit;     the engine's limit then
//   static void expectInitial(const Engine&); the plug-in's own fields then
//   static float curve(float x, const Engine&);    the curve at the engine's settings
//   static float ceiling(const Engine&);      what no output rises above
// and, for the editor,
//   using Processor, Controller, View;  static const char* uiDir();
//   static constexpr TraceRoute kRoutes[];    the second route into the view's levels
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/level_editor.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/signals.h"

namespace qx::test {

template <class Row>
class CurvePlugin : public ::testing::Test {
 protected:
  using Engine = typename Row::Engine;
  static Engine record_of(const std::vector<unsigned char>& core) {
    Engine e{};
    if (core.size() == sizeof e) std::memcpy(&e, core.data(), sizeof e);
    return e;
  }
};
TYPED_TEST_SUITE_P(CurvePlugin);

// The controller's defaults reach the engine, built for 44.1 kHz whatever the host's rate.
TYPED_TEST_P(CurvePlugin, InitialValuesGiveTheEngineSettings) {
  for (double rate : TypeParam::kRates) {
    typename TypeParam::Pair p;
    p.activate(rate);
    p.run(64, 0.0f, 0.0f);
    const auto& e = p.processor->engineRecord();
    EXPECT_EQ(e.gain, static_cast<float>(std::pow(2.0, 6.0 * TypeParam::kInitialGain - 2.0))) << rate;
    EXPECT_NEAR(e.gain, TypeParam::kGainAbout, 1e-4f);
    EXPECT_EQ(e.limit, TypeParam::kInitialLimit);
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.samplesPerSlot, 220);
    TypeParam::expectInitial(e);
  }
}

// Messages: "setActive" 1 and 0 around the engine's life, one "Process Data" with the
// whole record per block. Processed: the curve at the engine's settings, never above the
// ceiling. Bypassed: the output is the input, the record's peaks are 0 and its input trace
// still shows the input.
TYPED_TEST_P(CurvePlugin, MessagesAndBypass) {
  typename TypeParam::Pair p(kMessagesToLog);
  p.activate();
  ASSERT_NE(p.log.last("setActive"), nullptr);
  EXPECT_EQ(p.log.last("setActive")->state, 1.0);
  p.set(101, 1.0);  // Gain: 16
  const auto left = noise(1000, 1u, 0.9f), right = noise(1000, 2u, 0.9f);
  p.run(left, right);
  ASSERT_EQ(p.log.count("Process Data"), 1);
  ASSERT_EQ(p.log.last("Process Data")->core.size(), sizeof(typename TestFixture::Engine));
  auto sent = TestFixture::record_of(p.log.last("Process Data")->core);
  EXPECT_GT(sent.inPeak, 1.0f);
  EXPECT_LE(sent.outPeak, TypeParam::ceiling(sent));
  EXPECT_EQ(sent.inTrace.index, 4);
  for (int i : {3, 10, 999}) EXPECT_EQ(p.out[0][i], TypeParam::curve(left[i] * 16.0f, sent)) << i;

  p.set(100, 1.0);  // Bypass
  p.run(left, right);
  EXPECT_EQ(p.out[0], left);
  EXPECT_EQ(p.out[1], right);
  ASSERT_EQ(p.log.count("Process Data"), 2);
  sent = TestFixture::record_of(p.log.last("Process Data")->core);
  EXPECT_EQ(sent.bypass, 1);
  EXPECT_EQ(sent.inPeak, 0.0f);
  EXPECT_EQ(sent.outPeak, 0.0f);
  EXPECT_EQ(sent.inTrace.index, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(sent.inTrace.slot[i], 0.5f) << i;
    EXPECT_EQ(sent.outTrace.slot[i], 0.0f) << i;
  }
  p.deactivate();
  EXPECT_EQ(p.log.last("setActive")->state, 0.0);
  EXPECT_EQ(p.processor->engineRecord().sampleRate, 0);
}

// A host that ignores the bus rule and passes three channels gets them back unchanged,
// with separate buffers or in place; mono in place is shaped.
TYPED_TEST_P(CurvePlugin, OtherChannelCountsPassThrough) {
  typename TypeParam::Pair p(kMessagesToLog);
  p.activate();
  p.set(101, 1.0);
  std::vector<std::vector<float>> three = {noise(256, 3u, 0.9f), noise(256, 4u, 0.9f), noise(256, 5u, 0.9f)};
  p.runChannels(three, 7.0f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(p.outs[c], three[c]) << c;
  p.runChannels(three, 7.0f, true);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(p.outs[c], three[c]) << c;
  p.runChannels({three[0]}, 0.0f, true);
  const auto& e = p.processor->engineRecord();
  EXPECT_EQ(p.outs[0][10], TypeParam::curve(three[0][10] * 16.0f, e));
}

REGISTER_TYPED_TEST_SUITE_P(CurvePlugin, InitialValuesGiveTheEngineSettings, MessagesAndBypass,
                            OtherChannelCountsPassThrough);

template <class Row>
class CurvePluginEditor
    : public LevelEditorTest<typename Row::Processor, typename Row::Controller, typename Row::View> {
 protected:
  const char* uiDir() const override { return Row::uiDir(); }
};
TYPED_TEST_SUITE_P(CurvePluginEditor);

// The editor's size and where it places the view; Display reaches the view and is kept;
// the second route into the levels shows what it is handed, held to the view.
TYPED_TEST_P(CurvePluginEditor, DisplayAndLevelsReachTheView) {
  auto& p = this->p;
  auto* diagram = this->diagram;
  EXPECT_EQ(this->off->width(), 286);
  EXPECT_EQ(this->off->height(), 141);
  EXPECT_EQ(diagram->getViewSize(), kLevelViewRect);
  EXPECT_EQ(p.controller->setParamNormalized(400, 1.0), Steinberg::kResultOk);
  EXPECT_EQ(diagram->getDisplay(), 1.0f);
  EXPECT_EQ(p.controller->getParamNormalized(400), 1.0);
  for (const TraceRoute& r : TypeParam::kRoutes) {
    EXPECT_EQ(p.controller->setParamNormalized(r.tag, r.value), Steinberg::kResultOk) << r.tag;
    const auto& columns = r.lane == Lane::Input ? diagram->inputColumns() : diagram->outputColumns();
    EXPECT_EQ(columns[99], r.column) << r.tag << " " << r.value;
    EXPECT_EQ(r.lane == Lane::Input ? diagram->getNewestInput() : diagram->getNewestOutput(),
              std::fmin(static_cast<float>(r.value), 1.0f))
        << r.tag << " " << r.value;
  }
}

REGISTER_TYPED_TEST_SUITE_P(CurvePluginEditor, DisplayAndLevelsReachTheView);

}  // namespace qx::test
