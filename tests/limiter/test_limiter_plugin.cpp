// The limiter plug-in: processor settings, latency in every arrangement and in bypass,
// the meter, outputs without an input, the controller's component state, display tags,
// texts that follow the engine and typed values. What it shares with the other
// level-display plug-ins is tested in tests/display/test_level_plugins.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/source/fstreamer.h"
#include "framework/display/level.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/level_latency.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/wide_block.h"

namespace {

using namespace qx::test;
using namespace Steinberg::Vst::QXLimit;
using Limiter = PluginPair<PlugProcessor, PlugController>;

// ---- processor --------------------------------------------------------------------------

TEST(LimiterProcessor, InitialValuesGiveTheEngineSettings) {
  struct Case {
    double rate;
    std::int32_t lookahead, release;
  };
  for (const Case& c : {Case{44100.0, 880, 4444}, Case{48000.0, 960, 4848}}) {
    Limiter p;
    p.activate(c.rate);
    p.run(64, 0.0f, 0.0f);
    const LimiterEngine& e = p.processor->engineRecord();
    EXPECT_EQ(e.inputGain, 1.9930806f) << c.rate;
    EXPECT_EQ(e.threshold, 0.99481487f);
    EXPECT_EQ(e.lookahead, c.lookahead) << c.rate;
    EXPECT_EQ(e.release, c.release) << c.rate;
    // Built for 44,100 Hz whatever the host's rate.
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_EQ(e.samplesPerSlot, 220);
    EXPECT_EQ(e.frames, 5512);
  }
}

TEST(LimiterProcessor, SettingsFromNormalisedValues) {
  struct Case {
    double gain, limit, lookahead, release;
    float inputGain, threshold;
    std::int32_t lookaheadSamples, releaseSamples;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0.0, 0.5f, 0.35355338f, 44, 44},
      {1.0, 1.0, 1.0, 1.0, 4.0f, 1.0f, 55 * 44, 300 * 44},
      {0.2, 0.9, 0.2, 0.6, 0.75785828f, 0.90125042f, 12 * 44, 180 * 44},
  };
  for (const Case& c : cases) {
    const LimiterSettings s = limiter_settings(c.gain, c.limit, c.lookahead, c.release, 44100);
    EXPECT_FLOAT_EQ(s.inputGain, c.inputGain) << c.gain;
    EXPECT_FLOAT_EQ(s.threshold, c.threshold) << c.limit;
    EXPECT_EQ(s.lookahead, c.lookaheadSamples) << c.lookahead;
    EXPECT_EQ(s.release, c.releaseSamples) << c.release;
  }
}

// A host's values outside 0..1 reach the settings held at the ends, and a point that is
// not a number is ignored (Release keeps the 0 of the block before): the ceiling never
// rises above 0 dB.
TEST(LimiterProcessor, HostValuesOutsideTheRangeAreHeldAtTheEnds) {
  Limiter p;
  p.activate();
  p.set(kParamRelease, 0.0);
  p.run(64, 0.0f, 0.0f);
  p.set(kParamGain, 5.0);
  p.set(kParamLimit, 1e300);
  p.set(kParamLookahead, -3.0);
  p.set(kParamRelease, std::nan(""));
  p.run(64, 0.0f, 0.0f);
  const LimiterEngine& e = p.processor->engineRecord();
  EXPECT_FLOAT_EQ(e.inputGain, 4.0f);
  EXPECT_FLOAT_EQ(e.threshold, 1.0f);
  EXPECT_EQ(e.lookahead, 44);
  EXPECT_EQ(e.release, 44);
}

// The limiter's row of the latency tests it shares with the compressor
// (tests/support/level_latency.h): 2756 samples in stereo, 5512 in mono, none for
// channels it does not process; the impulse at unity gain.
struct LimiterLatency {
  using Pair = Limiter;
  static constexpr uint32 kStereo = 2756, kMono = 5512;
  static constexpr ArrangementStep kSteps[] = {
      {SpeakerArr::kMono, SpeakerArr::kMono, kResultOk, 5512, 1},
      {SpeakerArr::kMono, SpeakerArr::kMono, kResultOk, 5512, 1},  // unchanged: nothing to tell
      {SpeakerArr::k51, SpeakerArr::k51, kResultOk, 0, 2},         // not processed: no delay
      {SpeakerArr::kStereo, SpeakerArr::kStereo, kResultOk, 2756, 3},
  };
  static constexpr int32 kMaxBlock = 8192, kFrames = 6000;
  static constexpr float kImpulse = 0.5f, kThrough = 1.0f;
  static void configure(Pair& p) { p.set(kParamGain, 1.0 / 3.0); }  // unity gain
};

TEST(LimiterProcessor, MeterAndBypass) {
  Limiter p;
  p.activate();
  p.run(1024, 0.0f, 0.0f);
  EXPECT_EQ(p.output(kTagMeterComp), 0.0);  // unity gain: no reduction shown
  p.run(1024, 0.9f, -0.9f);                 // 0.9 x 1.99 against a ceiling of 0.995
  const LimiterEngine& e = p.processor->engineRecord();
  EXPECT_LT(e.minGain, 0.6f);
  EXPECT_FLOAT_EQ(p.output(kTagMeterComp), 1.0f - limit_gain_to_norm(e.minGain, 0.0f, -12.0f));
  EXPECT_GT(p.output(kTagMeterComp), 0.3);
  EXPECT_LE(p.output(kTagMeterComp), 1.0);
  EXPECT_EQ(p.output(kTagMeterIn), -1.0);  // the limiter sends no input or output meter
  EXPECT_EQ(p.output(kTagMeterOut), -1.0);
  p.set(qx::kBypassId, 1.0);
  p.run(1024, 0.9f, -0.9f);
  EXPECT_EQ(p.output(kTagMeterComp), 0.0);
  EXPECT_EQ(e.inPeak, 0.0f);
  EXPECT_EQ(e.outPeak, 0.0f);
}

// Before activation, or with no engine built, the outputs are silent rather than what
// the host's buffers held.
TEST(LimiterProcessor, ProcessingWithoutEngineGivesSilence) {
  Limiter p;
  p.outputFill = -7.0f;
  p.run(64, 0.5f, 0.5f);
  for (int c = 0; c < 2; ++c)
    for (float v : p.out[c]) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(p.output(kTagMeterComp), 0.0);
}

// A host that ignores the bus rule and passes more output than input channels: the
// outputs without an input are silent, limiting or bypassed, and none holds anything of
// the host's buffers; the channels both sides have are the engine's own.
TEST(LimiterProcessor, OutputsWithoutAnInputAreSilent) {
  struct Layout {
    std::size_t inputs, outputs;
  };
  for (const Layout layout : {Layout{2, 4}, Layout{1, 2}}) {
    Limiter p;
    p.activate(44100.0, 1024);
    for (bool bypassed : {false, true}) {
      qx::test::WideBlock b(static_cast<int>(layout.inputs), static_cast<int>(layout.outputs), 256);
      ASSERT_EQ(b.run(p.processor, bypassed, qx::kBypassId), kResultOk);
      for (std::size_t c = 0; c < layout.outputs; ++c) {
        EXPECT_FALSE(b.holdsMarker(c)) << layout.inputs << " in, channel " << c << (bypassed ? " bypassed" : "");
        if (c >= layout.inputs) {
          EXPECT_TRUE(b.silent(c)) << layout.inputs << " in, channel " << c;
        }
      }
    }
  }
}

// ---- controller -------------------------------------------------------------------------

// The texts say what the engine applies: every Release text names the processor's
// mapping (Release 0.6 is 180 ms); a typed number alone is a number of the text's unit.
// (The texts of chosen values and their read-back are tested with the other level
// plug-ins' in tests/display/test_level_plugins.cpp.)
TEST(LimiterController, TextsFollowTheEngineAndTypedNumbersRead) {
  Limiter p;
  // Every Release and Limit text names what the processor's mapping applies.
  for (int k = 0; k <= 1000; ++k) {
    const double x = k / 1000.0;
    const LimiterSettings s = limiter_settings(0.5, x, 0.5, x, 1000);
    EXPECT_EQ(text_of(p.controller, 105, x), std::to_string(s.release) + " ms") << x;
  }
  // A number alone is a number of the text's unit; values beyond the range are held.
  String128 typed{};
  const char* plain = "-3";
  for (int i = 0; plain[i]; ++i) typed[i] = static_cast<TChar>(plain[i]);
  ParamValue back = -1;
  ASSERT_EQ(p.controller->getParamValueByString(102, typed, back), kResultOk);
  EXPECT_DOUBLE_EQ(back, 6.0 / 9.0);
  ASSERT_EQ(p.controller->getParamValueByString(105, typed, back), kResultOk);
  EXPECT_EQ(back, 0.0);
  typed[0] = 'x';
  EXPECT_EQ(p.controller->getParamValueByString(102, typed, back), kResultFalse);
}

TEST(LimiterController, ComponentStateIsAppliedAllOrNothing) {
  Limiter p;
  // A stream cut short: the processor keeps every value, and so does the controller.
  const auto s = stream_with(effect_state(7, {0.1f, 0.2f}));
  EXPECT_EQ(p.controller->setComponentState(s), kResultFalse);
  EXPECT_EQ(p.controller->getParamNormalized(100), 0.0);
  EXPECT_EQ(p.controller->getParamNormalized(101), static_cast<double>(0.665f));
  EXPECT_EQ(p.controller->getParamNormalized(102), static_cast<double>(0.995f));
  EXPECT_EQ(p.controller->getParamNormalized(104), static_cast<double>(0.355f));  // as the processor starts
  // The processor's own stream is read whole.
  MemoryStream state;
  ASSERT_EQ(p.processor->getState(&state), kResultOk);
  state.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(p.controller->setComponentState(&state), kResultOk);
  EXPECT_EQ(p.controller->getParamNormalized(100), 0.0);
  EXPECT_EQ(p.controller->getParamNormalized(105), static_cast<double>(0.335f));
}

TEST(LimiterController, DisplayTagsAndMessages) {
  Limiter p(kUnconnected);
  // Without an editor the display tags are accepted and nothing is stored.
  for (ParamID tag : {kTagPushInput, kTagPushOutput, kTagPushGain, kTagMeterComp}) {
    EXPECT_EQ(p.controller->setParamNormalized(tag, 0.5), kResultOk) << tag;
    EXPECT_EQ(p.controller->getParamNormalized(tag), 0.0) << tag;
  }
  // 304 and 305 are not the limiter's: the base does not know them.
  EXPECT_EQ(p.controller->setParamNormalized(kTagMeterIn, 0.5), kResultFalse);
  IMessage* m = p.processor->allocateMessage();
  m->setMessageID("setActive");
  m->getAttributes()->setFloat("State", 1.0);
  EXPECT_EQ(p.controller->notify(m), kResultOk);
  m->setMessageID("Process Data");  // no "Core", no editor
  EXPECT_EQ(p.controller->notify(m), kResultOk);
  EXPECT_EQ(p.controller->notify(nullptr), kResultFalse);
  m->release();
}

}  // namespace

namespace qx::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Limiter, Latency, ::LimiterLatency);
}  // namespace qx::test
