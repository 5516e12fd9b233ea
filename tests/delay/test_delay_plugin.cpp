// The delay plug-in as a host drives it: initial values in engine units, a click through
// the processor, the tail, the twenty-value state with its spare values, parameters and
// texts, and the editor with its seven knobs and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/source/fstreamer.h"
#include "plugins/delay/delay_controller.h"
#include "plugins/delay/delay_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/support/host_doubles.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/process_data.h"
#include "tests/support/wide_block.h"
#include "tools/testhost/hostdata.h"
#include "tools/testhost/module.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::QXDelay;

// A processor and a controller, connected as a host connects them.
class DelayPlugin : public ::testing::Test {
 protected:
  // Switched off at the end whatever the test did, as a host does before it lets go.
  void TearDown() override { processor->setActive(false); }

  // In the arrangement the processor starts with.
  void activate(double rate = 44100.0, int32 maxBlock = 512) { pair.start(rate, maxBlock); }

  // One block of both channels; changes go in with it.
  void block(std::vector<float>& left, std::vector<float>& right, int32 sampleSize = kSample32) {
    float* io[2] = {left.data(), right.data()};
    AudioBusBuffers in = qx::test::bus_of(io, 2), out = qx::test::bus_of(io, 2);
    ProcessData d = qx::test::process_data({.frames = static_cast<int32>(left.size()),
                                            .inputs = &in,
                                            .outputs = &out,
                                            .inChanges = &changes,
                                            .sampleSize = sampleSize});
    ASSERT_EQ(processor->process(d), kResultOk);
    changes.clear();
  }

  std::string text(ParamID tag, ParamValue v) { return pair.text(tag, v); }
  std::vector<char> state() { return pair.processorState(); }
  static MemoryStream* stream(int32 bypassWord, const std::vector<float>& values) {
    return qx::test::stream_of(bypassWord, values);
  }

  qx::test::PluginPair<PlugProcessor, PlugController> pair;
  PlugProcessor*& processor = pair.processor;
  PlugController*& controller = pair.controller;
  qx::test::Changes& changes = pair.inParams;
};

TEST_F(DelayPlugin, InitialValuesInEngineUnits) {
  activate();
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  block(l, r);
  const DelayEngine& e = processor->engineRecord();
  EXPECT_EQ(e.lengthLeft, 8158);   // 185 ms
  EXPECT_EQ(e.lengthRight, 9128);  // 207 ms
  EXPECT_EQ(e.diffuserLeft.time, 185);
  EXPECT_EQ(e.diffuserRight.time, 207);
  EXPECT_EQ(e.feedbackLeft, 0.15f);
  EXPECT_EQ(e.feedbackRight, 0.15f);
  EXPECT_EQ(e.lowPassLeft.w, 2.0f / 44100.0f * 3000.0f);
  EXPECT_EQ(e.diffuse, 0.5f);
  EXPECT_EQ(e.crossover, 0.0f);
  EXPECT_EQ(e.crossoverComplement, 1.0f);
  EXPECT_EQ(e.mix, 0.1f);
  EXPECT_EQ(e.maxBlock, 512);
  EXPECT_EQ(e.channels, 2);  // built for stereo
  // Values a host should not send are held within 0..1 before they reach the engine; a
  // point that is not a number is ignored (Damp keeps the 0 of the block before).
  changes.add(kParamDamp, 0, 0.0);
  block(l, r);
  const float dampZero = e.lowPassLeft.w;
  for (auto [id, v] : {std::pair<ParamID, double>{kParamTimeLeft, 7.0},
                       {kParamTimeRight, -3.0},
                       {kParamFeedback, 2.0},
                       {kParamDamp, std::nan("")},
                       {kParamDiffuse, 1.5},
                       {kParamCrossover, -1.0},
                       {kParamMix, 1e300}})
    changes.add(id, 0, v);
  block(l, r);
  EXPECT_EQ(e.diffuserLeft.time, 500);
  EXPECT_EQ(e.diffuserRight.time, 50);
  EXPECT_EQ(e.lengthLeft, 22050);
  EXPECT_EQ(e.lengthRight, 2205);
  EXPECT_EQ(e.feedbackLeft, 0.75f);
  EXPECT_EQ(e.feedbackRight, 0.75f);
  EXPECT_EQ(e.damp, 0.0f);
  EXPECT_EQ(e.lowPassLeft.w, dampZero);
  EXPECT_EQ(e.diffuse, 1.0f);
  EXPECT_EQ(e.crossover, 0.0f);
  EXPECT_EQ(e.crossoverComplement, 1.0f);
  EXPECT_EQ(e.mix, 1.0f);
  EXPECT_EQ(delay_settings(0.002, 0.35, 0, 0, 0, 0, 0).timeLeft, 50);  // the text shows 51 ms
  EXPECT_EQ(delay_settings(0.002, 0.35, 0, 0, 0, 0, 0).timeRight, 207);
}

TEST_F(DelayPlugin, ClickThroughTheProcessorRepeatsAtTheDelayTime) {
  activate(48000.0, 256);
  for (auto [id, v] : {std::pair<ParamID, double>{kParamTimeLeft, 0.5},
                       {kParamFeedback, 0.8},
                       {kParamDamp, 1.0},
                       {kParamDiffuse, 0.0},
                       {kParamCrossover, 1.0},
                       {kParamMix, 1.0}})
    changes.add(id, 0, v);
  const int length = 275 * 48;  // 275 ms
  std::vector<float> left, right;
  for (int done = 0; done < 3 * length + 512; done += 256) {
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    if (done == 0) l[0] = 1.0f;
    block(l, r);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
  }
  for (int k = 1; k <= 3; ++k) {
    int peak = k * length - 1000;
    for (int i = peak; i < k * length + 1000; ++i)
      if (std::fabs(left[i]) > std::fabs(left[peak])) peak = i;
    EXPECT_GE(peak, k * length) << k;
    EXPECT_LE(peak, k * length + 3) << k;
  }
  for (float v : right) ASSERT_EQ(v, 0.0f);
}

// Mono and stereo outputs are their input exactly before the engine is built, while
// bypassed and after the engine was freed: the processor gives each output its input
// before the engine runs, and the engine leaves it there.
TEST_F(DelayPlugin, UnbuiltOrBypassedMonoAndStereoCarryTheirInput) {
  for (SpeakerArrangement arr : {SpeakerArr::kMono, SpeakerArr::kStereo}) {
    const int32 channels = SpeakerArr::getChannelCount(arr);
    ASSERT_EQ(processor->setBusArrangements(&arr, 1, &arr, 1), kResultOk);
    qx::test::WideBlock b(channels, channels, 256);
    auto expectCarried = [&](const char* when) {
      for (int32 c = 0; c < channels; ++c)
        EXPECT_TRUE(b.carriesInput(static_cast<std::size_t>(c))) << channels << " channels, " << when;
    };
    ASSERT_EQ(b.run(processor, false, qx::kBypassId), kResultOk);
    expectCarried("never built");
    activate();
    ASSERT_EQ(b.run(processor, true, qx::kBypassId), kResultOk);
    expectCarried("bypassed");
    ASSERT_EQ(processor->setActive(false), kResultOk);
    ASSERT_EQ(b.run(processor, false, qx::kBypassId), kResultOk);
    expectCarried("freed");
  }
}

TEST_F(DelayPlugin, TailCoversTheLongestDecayAtTheRateInUse) {
  EXPECT_EQ(processor->getTailSamples(), 1587600u);  // the setup's rate before any build
  activate(96000.0);
  EXPECT_EQ(processor->getTailSamples(), 3456000u);
  // Activated again without a deactivation: the first build's buffers are released (the
  // sanitizer build's leak check sees them otherwise).
  activate(1000.0);
  EXPECT_EQ(processor->getTailSamples(), 36000u);
  processor->setActive(false);
  EXPECT_EQ(processor->getTailSamples(), 36000u);  // the setup's rate again
  EXPECT_EQ(processor->getLatencySamples(), 0u);
}

TEST_F(DelayPlugin, StateHoldsTwentyValuesWithTheSpareOnes) {
  // Right after initialize: bypass 0, the seven initial values, 0.5, then zeros.
  std::vector<char> bytes = state();
  ASSERT_EQ(bytes.size(), 84u);
  int32 word = -1;
  std::memcpy(&word, bytes.data(), 4);
  EXPECT_EQ(word, 0);
  const float initial[20] = {0.3f, 0.35f, 0.2f, 0.2f, 0.5f, 0.0f, 0.1f, 0.5f};
  for (int i = 0; i < 20; ++i) {
    float f = -1.0f;
    std::memcpy(&f, bytes.data() + 4 + 4 * i, 4);
    EXPECT_EQ(f, initial[i]) << i;
  }
  // Every value, the spare ones included, comes back as it was loaded.
  std::vector<float> loaded;
  for (int i = 0; i < 20; ++i) loaded.push_back(i < 7 ? 0.05f * static_cast<float>(i + 1) : 100.0f + i);
  MemoryStream* in = stream(3, loaded);
  EXPECT_EQ(processor->setState(in), kResultOk);
  in->release();
  EXPECT_TRUE(processor->isBypassed());
  bytes = state();
  ASSERT_EQ(bytes.size(), 84u);
  std::memcpy(&word, bytes.data(), 4);
  EXPECT_EQ(word, 1);
  for (int i = 0; i < 20; ++i) {
    float f = -1.0f;
    std::memcpy(&f, bytes.data() + 4 + 4 * i, 4);
    EXPECT_EQ(f, loaded[static_cast<std::size_t>(i)]) << i;
  }
}

// Field by field: a stream cut after some values keeps those values, the rest keep
// theirs, and the answer is kResultFalse; the controller reads it the same way.
TEST_F(DelayPlugin, StreamCutMidValuesKeepsTheFieldsRead) {
  struct Case {
    std::size_t values;
    bool bypassAfter;
  };
  for (const Case& c : {Case{0, true}, Case{3, true}, Case{12, true}}) {
    MemoryStream* start = stream(0, std::vector<float>(20, 0.75f));
    ASSERT_EQ(processor->setState(start), kResultOk);
    start->release();
    MemoryStream* cut = stream(1, std::vector<float>(c.values, 0.25f));
    EXPECT_EQ(processor->setState(cut), kResultFalse) << c.values;
    EXPECT_EQ(processor->isBypassed(), c.bypassAfter);
    for (std::size_t i = 0; i < 20; ++i)
      EXPECT_EQ(processor->value(i), i < c.values ? 0.25 : 0.75) << c.values << " " << i;
    cut->seek(0, IBStream::kIBSeekSet, nullptr);
    for (ParamID id = kParamTimeLeft; id <= kParamMix; ++id) controller->setParamNormalized(id, 0.75);
    controller->setParamNormalized(qx::kBypassId, 0.0);
    EXPECT_EQ(controller->setComponentState(cut), kResultFalse);
    EXPECT_EQ(controller->getParamNormalized(qx::kBypassId), 1.0);
    for (ParamID id = kParamTimeLeft; id <= kParamMix; ++id)
      EXPECT_EQ(controller->getParamNormalized(id), id - kParamTimeLeft < c.values ? 0.25 : 0.75) << id;
    cut->release();
  }
  EXPECT_EQ(processor->setState(nullptr), kResultFalse);
  EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
  // A whole stream reaches every parameter of the controller; the spare values none.
  MemoryStream* whole = stream(0, std::vector<float>(20, 0.5f));
  EXPECT_EQ(controller->setComponentState(whole), kResultOk);
  whole->release();
  EXPECT_EQ(controller->getParamNormalized(kParamMix), 0.5);
  EXPECT_EQ(controller->getParameterCount(), 8);
}

TEST_F(DelayPlugin, ParametersAsRegistered) {
  struct Row {
    ParamID id;
    const char* title;
  };
  const Row rows[] = {{100, "Bypass"}, {101, "Time Left"}, {102, "Time Right"}, {103, "Feedback"},
                      {104, "Damp"},   {105, "Diffuse"},   {106, "Crossover"},  {107, "Mix"}};
  ASSERT_EQ(controller->getParameterCount(), 8);
  for (int32 i = 0; i < 8; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
    const std::string title = qx::testhost::toUtf8(info.title), shortTitle = qx::testhost::toUtf8(info.shortTitle);
    EXPECT_EQ(info.id, rows[i].id);
    EXPECT_EQ(title, rows[i].title);
    EXPECT_EQ(info.units[0], 0);
    EXPECT_EQ(info.unitId, 0);
    if (i == 0) {
      EXPECT_EQ(info.stepCount, 1);
      EXPECT_EQ(info.defaultNormalizedValue, 0.0);
      EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
      EXPECT_EQ(shortTitle, "");
    } else {
      EXPECT_EQ(info.stepCount, 0);
      EXPECT_EQ(info.defaultNormalizedValue, 0.5);
      EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
      EXPECT_EQ(shortTitle, title);
    }
  }
}

TEST_F(DelayPlugin, TextsAndTheirReadBack) {
  struct Case {
    ParamID id;
    const char* at0;
    const char* atHalf;
    const char* at1;
  };
  for (const Case& c : {Case{101, "50 ms", "275 ms", "500 ms"}, Case{102, "50 ms", "275 ms", "500 ms"},
                        Case{103, "0%", "50%", "100%"}, Case{104, "0%", "50%", "100%"}, Case{105, "0%", "50%", "100%"},
                        Case{106, "0%", "50%", "100%"}, Case{107, "0%", "50%", "100%"}}) {
    EXPECT_EQ(text(c.id, 0.0), c.at0);
    EXPECT_EQ(text(c.id, 0.5), c.atHalf);
    EXPECT_EQ(text(c.id, 1.0), c.at1);
    for (double v : {0.0, 0.5, 1.0, 0.123}) {
      String128 wide{};
      controller->getParamStringByValue(c.id, v, wide);
      ParamValue back = -1.0;
      ASSERT_EQ(controller->getParamValueByString(c.id, wide, back), kResultOk);
      EXPECT_EQ(text(c.id, back), text(c.id, v)) << c.id << " " << v;
    }
  }
  EXPECT_EQ(text(101, 0.002), "51 ms");  // rounded, where the engine truncates to 50
  EXPECT_EQ(text(102, 0.35), "208 ms");  // the engine delays 207 ms
  EXPECT_EQ(text(100, 1.0), "On");       // the SDK's own text
  String128 junk{'a', 'b', 0};
  ParamValue v = 0.3;
  EXPECT_EQ(controller->getParamValueByString(101, junk, v), kResultFalse);
  EXPECT_EQ(v, 0.3);
  EXPECT_EQ(text(101, 1e300), "1000000049 ms");  // far outside 0..1: still a short text
  EXPECT_EQ(controller->receiveText("anything"), kResultOk);
}

TEST_F(DelayPlugin, EditorShowsSevenKnobsAndTheirLabels) {
  VSTGUI::setResourceFolder(QX_DELAY_RESOURCES);
  controller->setParamNormalized(kParamTimeLeft, 1.0);
  controller->setParamNormalized(kParamFeedback, 0.3);
  controller->setParamNormalized(kParamMix, 0.0);
  EXPECT_EQ(controller->createView("Editor"), nullptr);
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(controller->getEditor()->controller, controller);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    EXPECT_EQ(screen.width(), 449);
    EXPECT_EQ(screen.height(), 150);
    screen.render();
    EXPECT_TRUE(screen.savePNG(QX_DELAY_SCREENSHOT));
    // Each knob and each label draws more than one colour where it stands.
    struct Spot {
      int x, y, w, h;
    } spots[] = {{40, 30, 40, 32},  {40, 68, 40, 32},  {149, 72, 32, 28}, {201, 72, 32, 28}, {253, 72, 32, 28},
                 {305, 72, 32, 28}, {350, 50, 64, 54}, {80, 31, 45, 14},  {80, 69, 45, 14},  {141, 50, 45, 14},
                 {193, 50, 45, 14}, {246, 50, 45, 14}, {298, 50, 45, 14}, {360, 31, 45, 14}};
    for (const Spot& s : spots) {
      int distinct = 0;
      const uint32 first = screen.pixel(s.x + 1, s.y + 1);
      for (int y = s.y; y < s.y + s.h; ++y)
        for (int x = s.x; x < s.x + s.w; ++x) distinct += screen.pixel(x, y) != first;
      EXPECT_GT(distinct, 0) << s.x << "," << s.y;
    }
    // A drag on the feedback knob edits its parameter; the label follows.
    const double before = controller->getParamNormalized(kParamFeedback);
    screen.drag(165, 86, 165, 46);
    EXPECT_GT(controller->getParamNormalized(kParamFeedback), before);
  }
  view->release();
  EXPECT_EQ(controller->getEditor(), nullptr);
  VSTGUI::setResourceFolder("");
}

}  // namespace
