// The bass amp as a host drives it: values to the engine, meters held within 0..1 and
// silent in bypass, the tail, block-split identity through process, the 28-byte state
// read field by field, the controller's parameters, texts and state, failing builds, and
// the editor opened offscreen with its meter views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ui/qxbuttons.h"
#include "plugins/bass/bass_controller.h"
#include "plugins/bass/bass_processor.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/fx_plugin.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/signals.h"
#include "tests/support/view_canvas.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::QXBass;
using Bass = qx::test::PluginPair<PlugProcessor, PlugController>;
using qx::test::bytesOf;
using qx::test::cat;
using qx::test::le32;
using qx::test::leFloat;

//--- processor ------------------------------------------------------------------------------

TEST(BassProcessor, InitialValuesReachTheEngine) {
  // No parameter is set. The record shows what activation gives (largest block 512, one channel
  // although the bus is stereo) and, after one block, the values the processor starts with.
  Bass b;
  b.activate(48000, 512);
  EXPECT_EQ(b.processor->sampleRateValue(), 48000);
  const BassEngine& e = b.processor->engineRecord();
  EXPECT_EQ(e.maxBlock, 512);
  EXPECT_EQ(e.channels, 1);
  // The settings are read from the record only after a block of silence has been rendered.
  b.render(std::vector<float>(64, 0.0f), 64);
  EXPECT_EQ(e.direct, 1.0f);
  EXPECT_EQ(e.subGain, 1.0f);
  // Drive 0.5 arrives as 2, and Sub 0.5 as a sub gain of 1.
  EXPECT_EQ(e.driveGain, 2.0f);
  EXPECT_EQ(e.gain, 0.0f);
  EXPECT_EQ(e.cabinet, 0);
  // Contur 0 is taken as 1000 Hz: w = 2 × 1000 / 48000 ≈ 0.0417, capped at 1.
  EXPECT_EQ(e.contour.w, std::min(2.0f / 48000.0f * 1000.0f, 1.0f));  // Contur 0: 1000 Hz
}

// Normalized values outside 0..1 are held within the range before they reach the engine. Sub 3
// acts as 1 (sub gain 2), Drive -2 as 0, a NaN Gain as 0, and Cabinet 7 as 1, which selects
// cabinet 2.
TEST(BassProcessor, ValuesOutsideTheRangeReachTheEngineHeldWithin) {
  Bass b;
  b.activate(44100, 256);
  b.set(kParamSub, 3.0);
  b.set(kParamDrive, -2.0);
  b.set(kParamGain, std::nan(""));
  b.set(kParamCabinet, 7.0);
  b.render(qx::test::noise(256, 1u, 0.5f), 256);
  const BassEngine& e = b.processor->engineRecord();
  EXPECT_EQ(e.subGain, 2.0f);
  EXPECT_EQ(e.driveGain, 0.0f);
  EXPECT_EQ(e.gain, 0.0f);
  EXPECT_EQ(e.cabinet, 2);
}

TEST(BassProcessor, MetersAreHeldWithinZeroAndOneAndSilentInBypass) {
  Bass b;
  b.activate(44100, 512);
  // Full-scale input with full drive: the output peak is near 10.
  b.set(kParamDrive, 1.0);
  b.set(kParamSub, 1.0);
  b.set(kParamGain, 1.0);
  std::vector<std::vector<float>> out;
  const std::vector<float> loud = qx::test::noise(512, 4u, 1.0f);
  for (int k = 0; k < 20; ++k) b.run({loud, loud}, out);
  EXPECT_GT(b.processor->engineRecord().outPeak, 1.0f);
  // The engine's peak passes 1, but the out meter sent to the controller is held at exactly 1.
  EXPECT_EQ(b.output(kTagMeterOut), 1.0);
  EXPECT_GT(b.output(kTagMeterIn), 0.99);
  EXPECT_LE(b.output(kTagMeterIn), 1.0);

  const std::vector<float> quiet = qx::test::noise(512, 4u, 0.1f);
  b.set(kParamDrive, 0.0);
  b.set(kParamSub, 0.0);
  b.run({quiet, quiet}, out);
  // After one quiet block the in meter reads its level of about 0.1, so the loud blocks' peak is
  // not held over.
  EXPECT_NEAR(b.output(kTagMeterIn), 0.1, 0.001);
  EXPECT_GT(b.output(kTagMeterOut), 0.05);

  // In bypass both meters read 0 and each output is its input.
  b.set(qx::kBypassId, 1.0);
  b.run({loud, loud}, out);
  EXPECT_EQ(b.output(kTagMeterIn), 0.0);
  EXPECT_EQ(b.output(kTagMeterOut), 0.0);
  EXPECT_EQ(out[0], loud);
  EXPECT_EQ(out[1], loud);
}

// Bypassed, mono and stereo outputs are their input exactly: the processor gives each
// output its input before the engine runs, and the bypassed engine leaves it there.
TEST(BassProcessor, BypassedMonoAndStereoCarryTheirInput) {
  const std::vector<float> l = qx::test::bass_line(256, 44100), r = qx::test::noise(256, 9u, 0.5f);
  for (int32 channels : {1, 2}) {
    Bass b;
    b.activate(44100, 512, channels);
    b.set(qx::kBypassId, 1.0);
    std::vector<std::vector<float>> out;
    // Outputs start at 9999, so any channel the processor left unwritten fails the comparison. A
    // mono bus carries only the left input.
    b.run({l, r}, out, 9999.0f);
    EXPECT_EQ(out[0], l) << channels;
    EXPECT_EQ(out.back(), channels == 2 ? r : l) << channels;
  }
}

TEST(BassProcessor, MetersCoverEveryPieceOfAnOverlongBlock) {
  Bass b;
  b.activate(44100, 128);
  std::vector<float> in(512, 0.0f);
  in[10] = 0.75f;  // only in the first of four pieces
  std::vector<std::vector<float>> out;
  b.run({in, in}, out);
  EXPECT_EQ(b.output(kTagMeterIn), 0.75f);
}

// 30000 samples rendered whole must match the same samples rendered in blocks of 1, 3, 7, 64 and
// 513 (58 of 513 and one of 246), with gain, contour and cabinet 2 on.
TEST(BassProcessor, AnyHostBlockSplitGivesTheSameAudio) {
  const std::vector<float> signal = qx::test::bass_line(30000, 44100, 0.8f);
  auto configure = [](Bass& b) {
    b.set(kParamGain, 0.6);
    b.set(kParamContour, 0.3);
    b.set(kParamCabinet, 1.0);
  };
  EXPECT_EQ(qx::test::blocks_that_change_the_audio<Bass>(signal, {1, 3, 7, 64, 513}, configure),
            std::vector<std::size_t>{});
}

TEST(BassProcessor, FailingBuildsGiveSilenceOrCopiesNeverStaleSamples) {
  const std::vector<float> in = qx::test::bass_line(256, 44100);
  // After each failing build the output must be finite and under 10, with the 9999 fill gone. Then
  // bypass must pass the input through on both channels.
  const int failures = qx::test::for_each_failing_build<Bass>(in, [&](Bass& b, int skip) {
    std::vector<std::vector<float>> out;
    b.run({in, in}, out, 9999.0f);
    for (const auto& channel : out)
      for (float y : channel) {
        ASSERT_TRUE(std::isfinite(y)) << skip;
        ASSERT_LT(std::fabs(y), 10.0f) << skip;
      }
    b.set(qx::kBypassId, 1.0);
    b.run({in, in}, out, 9999.0f);
    EXPECT_EQ(out[0], in) << skip;
    EXPECT_EQ(out[1], in) << skip;
  });
  EXPECT_EQ(failures, 6);  // sub-octave buffer and window, cabinet line, three work buffers
}

TEST(BassProcessor, StateIsTwentyEightBytesReadFieldByField) {
  Bass b;
  b.set(qx::kBypassId, 1.0);
  b.set(kParamDirect, 0.25);
  b.set(kParamCabinet, 0.5);
  b.activate(44100, 64);
  b.render(std::vector<float>(64, 0.0f), 64);
  // A 32-bit bypass word followed by six floats in parameter order from Direct to Cabinet: 4 + 6 ×
  // 4 = 28 bytes. Unset fields keep their starting values (Sub and Drive 0.5, Gain and Contur 0).
  const std::vector<char> state = b.processorState();
  EXPECT_EQ(state,
            cat({le32(1), leFloat(0.25f), leFloat(0.5f), leFloat(0.5f), leFloat(0.0f), leFloat(0.0f), leFloat(0.5f)}));

  // For a truncated stream, fields read before the cut are applied, later ones keep their earlier
  // values, and setState answers kResultFalse.
  struct Cut {
    std::vector<char> bytes;
    tresult result;
    bool bypass;
    double direct, sub, drive;
  };
  // The last cut ends two bytes into Drive, so Drive stays at 0.5. The float literals are compared
  // after widening to double.
  const Cut cuts[] = {
      {{}, kResultFalse, true, 0.25, 0.5, 0.5},                                    // nothing read
      {le32(0), kResultFalse, false, 0.25, 0.5, 0.5},                              // after the bypass word
      {cat({le32(1), leFloat(0.75f)}), kResultFalse, true, 0.75, 0.5, 0.5},        // after Direct
      {cat({le32(0), leFloat(0.1f), leFloat(0.2f), {1, 2}}), kResultFalse, false,  // mid-value
       0.1f, 0.2f, 0.5},
  };
  // Each fresh processor starts bypassed with Direct at 0.25, so any field the cut stream did read
  // shows up as a change.
  for (const Cut& c : cuts) {
    Bass fresh;
    fresh.set(qx::kBypassId, 1.0);
    fresh.set(kParamDirect, 0.25);
    fresh.activate(44100, 64);
    fresh.render(std::vector<float>(64, 0.0f), 64);
    std::vector<char> bytes = c.bytes;
    qx::test::ByteStream stream(bytes);
    EXPECT_EQ(fresh.processor->setState(&stream), c.result);
    EXPECT_EQ(fresh.processor->isBypassed(), c.bypass) << bytes.size();
    EXPECT_EQ(fresh.processor->value(0), c.direct) << bytes.size();
    EXPECT_EQ(fresh.processor->value(1), c.sub) << bytes.size();
    EXPECT_EQ(fresh.processor->value(2), c.drive) << bytes.size();
  }
}

//--- controller ----------------------------------------------------------------------------

TEST(BassController, ParametersInTableOrder) {
  // Ids 100 to 106 come in this order. Only Bypass is stepped, flagged as the bypass and without
  // units; the others are continuous with an empty units string. Gain is declared with a default
  // of 0.5.
  Bass b;
  const int32 automate = ParameterInfo::kCanAutomate;
  qx::test::expect_parameters(*b.controller,
                              {
                                  {100, "Bypass", "", nullptr, 1, 0.0, automate | ParameterInfo::kIsBypass},
                                  {101, "Direct", "Direct", "", 0, 1.0, automate},
                                  {102, "Sub", "Sub", "", 0, 0.5, automate},
                                  {103, "Drive", "Drive", "", 0, 0.5, automate},
                                  {104, "Gain", "Gain", "", 0, 0.5, automate},
                                  {105, "Contur", "Contur", "", 0, 0.5, automate},
                                  {106, "Cabinet", "Cabinet", "", 0, 0.0, automate},
                              });
}

// Percent texts round the value: 0.004 shows as 0%, and 0.296 as 30%, which reads back as 0.3.
// Cabinet shows a bare number. Values out of range still get texts, but reading those texts back
// holds the value within 0..1.
TEST(BassController, TextsAndTheirReadBack) {
  Bass b;
  struct {
    ParamID tag;
    double value;
    const char* text;
    double readBack;
  } cases[] = {
      {kParamDirect, 1.0, "100%", 1.0}, {kParamSub, 0.5, "50%", 0.5},     {kParamDrive, 0.004, "0%", 0.0},
      {kParamGain, 0.296, "30%", 0.3},  {kParamContour, 0.0, "0%", 0.0},  {kParamCabinet, 0.0, "0", 0.0},
      {kParamCabinet, 0.5, "50", 0.5},  {kParamCabinet, 1.0, "100", 1.0}, {kParamDirect, 1e12, "999999999%", 1.0},
      {kParamSub, -3.0, "-299%", 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(b.text(c.tag, c.value), c.text) << c.tag << " " << c.value;
    EXPECT_NEAR(b.valueOf(c.tag, c.text), c.readBack, 1e-9) << c.text;
  }
  EXPECT_EQ(b.valueOf(kParamDirect, "loud"), -1.0);
  // Leading spaces and a space before the percent sign are accepted.
  EXPECT_NEAR(b.valueOf(kParamSub, "  25 %"), 0.25, 1e-9);
  ParamValue v = 0.0;
  // A null string is refused with kInvalidArgument.
  EXPECT_EQ(b.controller->getParamValueByString(kParamSub, nullptr, v), kInvalidArgument);
  EXPECT_NEAR(b.valueOf(qx::kBypassId, "1"), 1.0, 1e-9);  // the SDK's own reading
}

// Any non-zero bypass word, here 7, sets Bypass to 1. The float fields arrive widened to double,
// which is why float literals appear among the expected values.
TEST(BassController, ComponentStateAppliedFieldByField) {
  Bass b;
  std::vector<char> full =
      cat({le32(7), leFloat(0.1f), leFloat(0.2f), leFloat(0.3f), leFloat(0.4f), leFloat(0.6f), leFloat(1.0f)});
  qx::test::ByteStream s(full);
  EXPECT_EQ(b.controller->setComponentState(&s), kResultOk);
  const double expected[] = {1.0, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 1.0};
  for (ParamID id = 100; id <= 106; ++id) EXPECT_EQ(b.controller->getParamNormalized(id), expected[id - 100]) << id;

  // A stream cut after Direct applies Bypass and Direct, and leaves Sub at 0.2 from the earlier
  // full state.
  std::vector<char> cut = cat({le32(0), leFloat(0.9f)});
  qx::test::ByteStream c(cut);
  EXPECT_EQ(b.controller->setComponentState(&c), kResultFalse);
  EXPECT_EQ(b.controller->getParamNormalized(qx::kBypassId), 0.0);
  EXPECT_EQ(b.controller->getParamNormalized(kParamDirect), 0.9f);
  EXPECT_EQ(b.controller->getParamNormalized(kParamSub), 0.2f);
  EXPECT_EQ(b.controller->setComponentState(nullptr), kResultFalse);
  // Until it reads the processor's state the controller shows what the processor starts
  // with; Gain's declared default stays 0.5.
  Bass fresh;
  // Before any state is read, Gain shows 0 in both the controller and the processor, even though
  // its declared default is 0.5. Index 4 in the parameter list is Gain.
  EXPECT_EQ(fresh.controller->getParamNormalized(kParamGain), 0.0);
  EXPECT_EQ(fresh.processor->value(3), 0.0);
  ParameterInfo gain{};
  ASSERT_EQ(fresh.controller->getParameterInfo(4, gain), kResultOk);
  EXPECT_EQ(gain.id, static_cast<ParamID>(kParamGain));
  EXPECT_EQ(gain.defaultNormalizedValue, 0.5);
}

// Meter values that arrive with no editor open are accepted and dropped. createView answers null
// for "Editor" and for a null name.
TEST(BassController, MetersWithoutAnEditorAreDropped) {
  Bass b;
  EXPECT_EQ(b.controller->setParamNormalized(kTagMeterOut, 0.5), kResultOk);
  EXPECT_EQ(b.controller->setParamNormalized(kTagMeterIn, 0.5), kResultOk);
  EXPECT_EQ(b.controller->createView("Editor"), nullptr);
  EXPECT_EQ(b.controller->createView(nullptr), nullptr);
}

//--- the rows of the tests the exciter shares (tests/support/fx_plugin.h) -----------------

struct BassRow {
  using Pair = Bass;
  // Gives the shared suites the engine's reported tail for a rate.
  static int tail(int rate) { return bass_tail_samples(rate); }
  // The sub-octave plays out 100 ms.
  static constexpr qx::test::RateTail kRates[] = {{44100, true, 4410}, {96000, true, 9600}};
  // The editor row has two parameters set before the editor opens and a view of 441 by 182. The
  // out meter sits on the title strip, and the in meter has no view. The meter's rectangle, 13,
  // 10, 220 by 22, also appears among the rectangles listed as drawn.
  static qx::test::EditorRow row() {
    return {.resources = QX_BASS_RESOURCES,
            .before = {{kParamCabinet, 0.5}, {kParamDrive, 0.8}},
            .width = 441,
            .height = 182,
            .meters = {{kTagMeterOut, {13, 10, 220, 22}, 1.0, 1.0f}},  // the title strip lights with the level
            .withoutView = {kTagMeterIn},
            .drawn = {{376, 14, 48, 16},
                      {35, 67, 80, 64},
                      {125, 67, 80, 64},
                      {215, 67, 80, 64},
                      {313, 100, 40, 32},
                      {369, 100, 40, 32},
                      {319, 46, 86, 17},
                      {13, 10, 220, 22},
                      {45, 47, 60, 16},
                      {135, 47, 60, 16},
                      {225, 47, 60, 16},
                      {310, 80, 50, 16},
                      {365, 80, 50, 16}},
            .screenshot = "/tmp/qxbass_editor.png"};
  }
};

}  // namespace

namespace qx::test {
// Runs the shared tail and editor suites with the bass row under the name Bass.
INSTANTIATE_TYPED_TEST_SUITE_P(Bass, PluginTail, ::BassRow);
INSTANTIATE_TYPED_TEST_SUITE_P(Bass, EffectEditor, ::BassRow);
}  // namespace qx::test
