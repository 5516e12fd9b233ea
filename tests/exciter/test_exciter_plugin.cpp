// The exciter as a host drives it: values and band corners to the engine, the band
// meters held within 0..1 and silent in bypass, solo, the tail, block-split identity
// through process, the 32-byte state read field by field, the controller's parameters
// (band meters read-only), texts and state, failing builds, and the editor offscreen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ui/qxbuttons.h"
#include "plugins/exciter/exciter_controller.h"
#include "plugins/exciter/exciter_processor.h"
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
using namespace Steinberg::Vst::QXExiter;
using Exciter = qx::test::PluginPair<PlugProcessor, PlugController>;
using qx::test::cat;
using qx::test::le32;
using qx::test::leFloat;

//--- processor ------------------------------------------------------------------------------

TEST(ExciterProcessor, InitialValuesAndBandCornersReachTheEngine) {
  // Before any parameter is set, one render after activation must carry the processor's initial
  // values into the engine record.
  Exciter x;
  x.activate(48000, 512);
  x.render(std::vector<float>(64, 0.0f), 64);
  const ExciterEngine& e = x.processor->engineRecord();
  // The engine's largest block is the block size given to activate.
  EXPECT_EQ(e.maxBlock, 512);
  EXPECT_EQ(e.lo, 0.1f);
  EXPECT_EQ(e.hi, 0.1f);
  EXPECT_EQ(e.loHz, 140);
  EXPECT_EQ(e.hiHz, 6500);
  EXPECT_EQ(e.loDrive, 0.1f);
  EXPECT_EQ(e.hiDrive, 0.1f);
  EXPECT_EQ(e.solo, 0);

  // Normalized corner values against the engine's Hz. The low corner spans 80..200 and the high
  // one 3000..10000, with fractions cut off: 0.999 gives 80 + 120 x 0.999 = 199.88, so 199, and
  // 3000 + 7000 x 0.999 = 9993. Values outside 0..1 (7 and -1) land on the ends.
  struct {
    double value;
    int lo, hi;
  } corners[] = {{0.0, 80, 3000},    {1.0, 200, 10000}, {0.5, 140, 6500},
                 {0.999, 199, 9993}, {7.0, 200, 10000}, {-1.0, 80, 3000}};
  for (const auto& c : corners) {
    x.set(kParamLoFreq, c.value);
    x.set(kParamHiFreq, c.value);
    x.render(std::vector<float>(64, 0.0f), 64);
    EXPECT_EQ(e.loHz, c.lo) << c.value;
    EXPECT_EQ(e.hiHz, c.hi) << c.value;
  }
}

TEST(ExciterProcessor, BandMetersAreHeldWithinZeroAndOneAndSilentInBypass) {
  Exciter x;
  x.activate(44100, 512);
  // Full drive on a loud mix for ten blocks pushes the engine's high meter above 1.
  x.set(kParamLoDrive, 1.0);
  x.set(kParamHiDrive, 1.0);
  const std::vector<float> loud = qx::test::mix(512, 44100, 1.0f);
  std::vector<std::vector<float>> out;
  for (int k = 0; k < 10; ++k) x.run({loud, loud}, out);
  EXPECT_GT(x.processor->engineRecord().hiMeter, 1.0f);
  // The host sees the meter held at exactly 1.0 even though the engine's value is larger.
  EXPECT_EQ(x.output(kParamHiMeter), 1.0);
  EXPECT_GT(x.output(kParamLoMeter), 0.0);
  EXPECT_LE(x.output(kParamLoMeter), 1.0);

  x.set(qx::kBypassId, 1.0);
  // Bypass and solo together: the meters must drop to 0 and the outputs equal the loud input.
  x.set(kParamSolo, 1.0);  // bypass wins
  x.run({loud, loud}, out);
  EXPECT_EQ(x.output(kParamLoMeter), 0.0);
  EXPECT_EQ(x.output(kParamHiMeter), 0.0);
  EXPECT_EQ(out[0], loud);
  EXPECT_EQ(out[1], loud);
  EXPECT_EQ(x.outParams.find(kTagMeterIn), nullptr);  // nothing is sent for 401 and 402
}

// Bypassed, mono and stereo outputs are their input exactly: the processor gives each
// output its input before the engine runs, and the bypassed engine leaves it there.
TEST(ExciterProcessor, BypassedMonoAndStereoCarryTheirInput) {
  const std::vector<float> l = qx::test::mix(256, 44100, 0.8f, 7u), r = qx::test::mix(256, 44100, 0.8f, 99u);
  // The processor is activated with one or two channels, and run gets both l and r.
  for (int32 channels : {1, 2}) {
    Exciter x;
    x.activate(44100, 512, channels);
    x.set(qx::kBypassId, 1.0);
    std::vector<std::vector<float>> out;
    x.run({l, r}, out, 9999.0f);
    EXPECT_EQ(out[0], l) << channels;
    // In mono the single output carries l; in stereo the second carries r.
    EXPECT_EQ(out.back(), channels == 2 ? r : l) << channels;
  }
}

// Levels at 0: without solo the render is the input exactly, and with solo it is silence. This is
// checked for mono and stereo.
TEST(ExciterProcessor, SoloWithBandsAtZeroIsSilentAndWithoutIsTheInput) {
  for (int32 channels : {1, 2}) {
    Exciter x;
    x.activate(44100, 256, channels);
    x.set(kParamLo, 0.0);
    x.set(kParamHi, 0.0);
    const std::vector<float> in = qx::test::mix(1024, 44100);
    EXPECT_EQ(x.render(in, 256), in) << channels;
    x.set(kParamSolo, 1.0);
    EXPECT_EQ(x.render(in, 256), std::vector<float>(1024, 0.0f)) << channels;
  }
}

TEST(ExciterProcessor, MonoTracksGetTheEffectAndTheMeters) {
  Exciter x;
  x.activate(44100, 512, 1);
  x.set(kParamSolo, 1.0);
  // Solo leaves only the bands, so any level above 0.001 comes from the effect, not the dry
  // signal.
  const std::vector<float> out = x.render(qx::test::mix(2048, 44100), 512);
  float peak = 0.0f;
  for (float y : out) peak = std::max(peak, std::fabs(y));
  EXPECT_GT(peak, 0.001f);  // the bands alone, at the initial values
  EXPECT_GT(x.output(kParamLoMeter), 0.0);
  EXPECT_GT(x.output(kParamHiMeter), 0.0);
}

// `b` gets host writes to both meter parameters and `a` does not. The audio and the saved state
// must still match bit for bit.
TEST(ExciterProcessor, HostWritesToTheBandMetersChangeNothing) {
  Exciter a, b;
  a.activate(44100, 512);
  b.activate(44100, 512);
  const std::vector<float> in = qx::test::mix(1024, 44100);
  b.set(kParamLoMeter, 0.9);
  b.set(kParamHiMeter, 0.2);
  EXPECT_EQ(a.render(in, 512), b.render(in, 512));
  EXPECT_EQ(a.processorState(), b.processorState());
}

TEST(ExciterProcessor, AnyHostBlockSplitGivesTheSameAudio) {
  const std::vector<float> signal = qx::test::mix(30000, 44100, 0.8f);
  auto configure = [](Exciter& x) {
    x.set(kParamLo, 0.7);
    x.set(kParamHi, 0.6);
    x.set(kParamLoDrive, 0.8);
  };
  // The helper lists the block sizes whose output differs from an unsplit run; none may.
  EXPECT_EQ(qx::test::blocks_that_change_the_audio<Exciter>(signal, {1, 3, 7, 64, 513}, configure),
            std::vector<std::size_t>{});
}

TEST(ExciterModule, CurvesWithoutACaller) {
  // signed_sqrt keeps the sign: -9 gives -3.
  EXPECT_EQ(signed_sqrt(4.0f), 2.0f);
  EXPECT_EQ(signed_sqrt(-9.0f), -3.0f);
  EXPECT_EQ(sine_clip(1.0f), 1.0f);
  EXPECT_EQ(sine_clip(-1.0f), -1.0f);
  // sine_clip saturates at -1 below -1. Inside the range it is sin(x x pi/2), so 0.5 gives
  // sin(0.785...).
  EXPECT_EQ(sine_clip(-7.0f), -1.0f);
  EXPECT_EQ(sine_clip(0.5f), static_cast<float>(std::sin(0.5 * 1.570796327)));
}

TEST(ExciterProcessor, FailingBuildsGiveSilenceOrCopiesNeverStaleSamples) {
  const std::vector<float> in = qx::test::mix(256, 44100);
  // The lambda runs once for each build that fails, and the helper returns how many did. Two are
  // expected.
  const int failures = qx::test::for_each_failing_build<Exciter>(in, [&](Exciter& x, int skip) {
    std::vector<std::vector<float>> out;
    // A failed build outputs zeros, not the 9999 prefill.
    x.run({in, in}, out, 9999.0f);
    EXPECT_EQ(out[0], std::vector<float>(256, 0.0f)) << skip;
    EXPECT_EQ(out[1], std::vector<float>(256, 0.0f)) << skip;
    x.set(qx::kBypassId, 1.0);
    x.run({in, in}, out, 9999.0f);
    // Bypassed, the same failed build still copies the input.
    EXPECT_EQ(out[0], in) << skip;
  });
  EXPECT_EQ(failures, 2);
}

// Eight 4-byte little-endian fields make up 32 bytes: bypass and solo as integers, then Lo, Hi, Lo
// Freq, Hi Freq, Lo Drive and Hi Drive as floats. Lo Freq is still at its initial 0.5 (140 Hz),
// and Hi Freq carries the 0.25 set here.
TEST(ExciterProcessor, StateIsThirtyTwoBytesReadFieldByField) {
  Exciter x;
  x.set(kParamSolo, 1.0);
  x.set(kParamHiFreq, 0.25);
  x.activate(44100, 64);
  x.render(std::vector<float>(64, 0.0f), 64);
  EXPECT_EQ(x.processorState(), cat({le32(0), le32(1), leFloat(0.1f), leFloat(0.1f), leFloat(0.5f), leFloat(0.25f),
                                     leFloat(0.1f), leFloat(0.1f)}));

  struct Cut {
    std::vector<char> bytes;
    tresult result;
    bool bypass, solo;
    double lo, hi;
  };
  // Cut-off streams return kResultFalse. Fields read before the cut are applied, and later ones
  // keep the fresh processor's values: solo on, Lo and Hi at 0.1. The third stream ends one byte
  // into Hi, so only Lo becomes 0.6.
  const Cut cuts[] = {
      {le32(1), kResultFalse, true, true, 0.1, 0.1},                                         // after bypass
      {cat({le32(1), le32(0)}), kResultFalse, true, false, 0.1, 0.1},                        // after solo
      {cat({le32(0), le32(0), leFloat(0.6f), {3}}), kResultFalse, false, false, 0.6f, 0.1},  // mid-value
      {cat({le32(0), le32(1), leFloat(0.6f), leFloat(0.7f), leFloat(0.5f), leFloat(0.5f), leFloat(0.1f),
            leFloat(0.1f)}),
       kResultOk, false, true, 0.6f, 0.7f},
  };
  for (const Cut& c : cuts) {
    Exciter fresh;
    fresh.set(kParamSolo, 1.0);
    fresh.activate(44100, 64);
    fresh.render(std::vector<float>(64, 0.0f), 64);
    std::vector<char> bytes = c.bytes;
    qx::test::ByteStream stream(bytes);
    EXPECT_EQ(fresh.processor->setState(&stream), c.result) << bytes.size();
    EXPECT_EQ(fresh.processor->isBypassed(), c.bypass) << bytes.size();
    EXPECT_EQ(fresh.processor->isSwitchOn(0), c.solo) << bytes.size();
    // value(0) and value(1) are Lo and Hi, the first two floats of the state.
    EXPECT_EQ(fresh.processor->value(0), c.lo) << bytes.size();
    EXPECT_EQ(fresh.processor->value(1), c.hi) << bytes.size();
  }
}

//--- controller ----------------------------------------------------------------------------

TEST(ExciterController, ParametersInTableOrderWithReadOnlyMeters) {
  Exciter x;
  const int32 automate = ParameterInfo::kCanAutomate;
  // Parameters in table order. The two meters come last, read-only, with default 0, and ids 401
  // and 402 do not appear.
  qx::test::expect_parameters(*x.controller,
                              {
                                  {100, "Bypass", "", nullptr, 1, 0.0, automate | ParameterInfo::kIsBypass},
                                  {200, "Solo", "", nullptr, 1, 0.0, automate},
                                  {101, "Lo", "Lo", "", 0, 1.0, automate},
                                  {102, "Hi", "Hi", "", 0, 1.0, automate},
                                  {103, "Lo Freq", "LoF", "", 0, 1.0, automate},
                                  {104, "Hi Freq", "HiF", "", 0, 1.0, automate},
                                  {105, "Lo Drive", "LoD", "", 0, 1.0, automate},
                                  {106, "Hi Drive", "HiD", "", 0, 1.0, automate},
                                  {403, "Lo Meter", "LoM", "", 0, 0.0, ParameterInfo::kIsReadOnly},
                                  {404, "Hi Meter", "HiM", "", 0, 0.0, ParameterInfo::kIsReadOnly},
                              });
}

// Text for a normalized value, then the value parsed back from that text.
TEST(ExciterController, TextsAndTheirReadBack) {
  Exciter x;
  struct {
    ParamID tag;
    double value;
    const char* text;
    double readBack;
  } cases[] = {
      {kParamLo, 1.0, "100%", 1.0},
      {kParamHiDrive, 0.25, "25%", 0.25},
      {kParamLoFreq, 0.0, "80 Hz", 0.0},
      {kParamLoFreq, 1.0, "200 Hz", 1.0},
      {kParamLoFreq, 0.5, "140 Hz", 0.5},
      {kParamLoFreq, 0.996, "200 Hz", 1.0},  // rounds where the engine cuts
      {kParamHiFreq, 0.0, "3.0 kHz", 0.0},
      {kParamHiFreq, 1.0, "10.0 kHz", 1.0},
      {kParamHiFreq, 0.5, "6.5 kHz", 0.5},
      {kParamHiFreq, 1e30, "1000000000.0 kHz", 1.0},
      {kParamLoFreq, -1e30, "-999999919 Hz", 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(x.text(c.tag, c.value), c.text) << c.tag << " " << c.value;
    EXPECT_NEAR(x.valueOf(c.tag, c.text), c.readBack, 1e-9) << c.text;
  }
  // The meters and switches keep the SDK's texts.
  EXPECT_NE(x.text(kParamLoMeter, 0.5), "<fail>");
  EXPECT_NE(x.text(kParamSolo, 1.0), "<fail>");
}

TEST(ExciterController, ComponentStateAppliedFieldByField) {
  Exciter x;
  std::vector<char> full =
      cat({le32(0), le32(3), leFloat(0.1f), leFloat(0.2f), leFloat(0.3f), leFloat(0.4f), leFloat(0.6f), leFloat(0.7f)});
  qx::test::ByteStream s(full);
  // Solo stored as 3 reads as on (1.0). The six floats go to ids 101..106 in order.
  EXPECT_EQ(x.controller->setComponentState(&s), kResultOk);
  EXPECT_EQ(x.controller->getParamNormalized(qx::kBypassId), 0.0);
  EXPECT_EQ(x.controller->getParamNormalized(kParamSolo), 1.0);
  const float values[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f};
  for (ParamID id = 101; id <= 106; ++id) EXPECT_EQ(x.controller->getParamNormalized(id), values[id - 101]) << id;

  std::vector<char> cut = cat({le32(1)});
  qx::test::ByteStream c(cut);
  // A stream holding only bypass returns kResultFalse, but bypass is still applied. Solo keeps its
  // 1.0 from the full state above.
  EXPECT_EQ(x.controller->setComponentState(&c), kResultFalse);
  EXPECT_EQ(x.controller->getParamNormalized(qx::kBypassId), 1.0);
  EXPECT_EQ(x.controller->getParamNormalized(kParamSolo), 1.0);
  // Until it reads the processor's state the controller shows what the processor starts
  // with; Lo's declared default stays 1.
  Exciter fresh;
  EXPECT_EQ(fresh.controller->getParamNormalized(kParamLo), 0.1);
  EXPECT_EQ(fresh.processor->value(0), 0.1);
  ParameterInfo lo{};
  // Index 2 in the parameter list is Lo.
  ASSERT_EQ(fresh.controller->getParameterInfo(2, lo), kResultOk);
  EXPECT_EQ(lo.id, static_cast<ParamID>(kParamLo));
  EXPECT_EQ(lo.defaultNormalizedValue, 1.0);
}

TEST(ExciterController, MeterValuesNeverBecomeParameterValues) {
  Exciter x;
  // Each write is accepted (kResultOk) yet leaves the meters at 0, including the ids that have no
  // parameter.
  for (ParamID tag : {kTagMeterIn, kTagMeterOut, kParamLoMeter, kParamHiMeter})
    EXPECT_EQ(x.controller->setParamNormalized(tag, 0.7), kResultOk) << tag;
  EXPECT_EQ(x.controller->getParamNormalized(kParamLoMeter), 0.0);
  EXPECT_EQ(x.controller->getParamNormalized(kParamHiMeter), 0.0);
}

//--- the rows of the tests the bass amp shares (tests/support/fx_plugin.h) ---------------

struct ExciterRow {
  using Pair = Exciter;
  // Reported tail for the shared PluginTail rows. At 44100 Hz the expected figure is 44100 x 7 /
  // 100 = 3087.
  static int tail(int rate) { return exciter_tail_samples(rate); }
  // Set up but not built yet, then built: the 30 Hz filter rings on.
  static constexpr qx::test::RateTail kRates[] = {{22050, false, 0}, {44100, true, 44100 * 7 / 100}, {192000, true, 0}};
  // The editor's expected layout: size 414 x 182, solo set before opening, each meter's rectangle
  // with the value sent and the frame it must show, and the rectangles that must be drawn. The
  // high meter is sent 1.7 and shows at 1.0.
  static qx::test::EditorRow row() {
    return {.resources = QX_EXCITER_RESOURCES,
            .before = {{kParamSolo, 1.0}},
            .width = 414,
            .height = 182,
            .meters = {{kParamLoMeter, {150, 43, 50, 16}, 0.6, 0.6f},
                       {kParamHiMeter, {343, 43, 50, 16}, 1.7, 1.0f}},  // above 1: the top frame
            .withoutView = {kTagMeterIn, kTagMeterOut},
            .drawn = {{336, 14, 60, 16},
                      {270, 14, 60, 16},
                      {22, 70, 80, 64},
                      {102, 95, 40, 32},
                      {152, 95, 40, 32},
                      {215, 70, 80, 64},
                      {295, 95, 40, 32},
                      {345, 95, 40, 32},
                      {34, 50, 60, 16},
                      {227, 50, 60, 16},
                      {94, 77, 60, 16},
                      {144, 77, 60, 16},
                      {287, 77, 60, 16},
                      {336, 77, 60, 16},
                      {150, 43, 50, 16},
                      {343, 43, 50, 16}},
            .screenshot = "/tmp/qxexiter_editor.png"};
  }
};

}  // namespace

namespace qx::test {
// The shared tail and editor suites run on the exciter's row.
INSTANTIATE_TYPED_TEST_SUITE_P(Exciter, PluginTail, ::ExciterRow);
INSTANTIATE_TYPED_TEST_SUITE_P(Exciter, EffectEditor, ::ExciterRow);
}  // namespace qx::test
