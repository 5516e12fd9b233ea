// The reverb plug-in as a host drives it: parameters and their texts, the values the
// engine gets, the engine's life with activation, the tail, block-size independence
// through the processor, state (whole or refused), and the time label in an editor
// opened offscreen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/source/fstreamer.h"
#include "plugins/reverb/reverb_controller.h"
#include "plugins/reverb/reverb_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"
#include "tests/support/wide_block.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::QXReverb;
using qx::test::noise;
using qx::test::same_samples;

// A processor and a controller as a host holds them (the reverb's two sides exchange no
// messages: left unconnected), and blocks run through the processor.
struct Plugin : qx::test::PluginPair<PlugProcessor, PlugController> {
  Plugin() : PluginPair(qx::test::kUnconnected) {}
};

using qx::test::stream_of;

// ---- controller -------------------------------------------------------------------------

TEST(ReverbController, ParametersInTableOrder) {
  Plugin p;
  // id title units steps default flags short-title, in registration order
  const char* expected[] = {
      "100 Bypass - 1 0 65537 -",  "300 Type % 0 0.5 1 Type",       "101 Time ms 0 0.5 1 Time",
      "102 Delay % 0 0.5 1 Delay", "103 Density % 0 0.5 1 Density", "104 Damp % 0 0.5 1 Damp",
      "105 Mix % 0 0.5 1 Mix",
  };
  ASSERT_EQ(p.controller->getParameterCount(), 7);
  auto word = [](const TChar* s) {
    const std::string w = qx::test::utf8(s);
    return w.empty() ? std::string("-") : w;
  };
  for (int32 i = 0; i < 7; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(p.controller->getParameterInfo(i, info), kResultOk);
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %d %g %d ", static_cast<int>(info.stepCount), info.defaultNormalizedValue,
                  static_cast<int>(info.flags));
    EXPECT_EQ(
        std::to_string(info.id) + " " + word(info.title) + " " + word(info.units) + numbers + word(info.shortTitle),
        expected[i]);
    EXPECT_EQ(info.unitId, 0);
  }
}

TEST(ReverbController, ValueTextsAndTheirReadBack) {
  Plugin p;
  EXPECT_EQ(p.text(300, 0.25), "25");
  EXPECT_EQ(p.text(103, 0.2), "20");
  EXPECT_EQ(p.text(104, 1.0), "100");
  EXPECT_EQ(p.text(105, 0.5), "50%");
  EXPECT_EQ(p.text(102, 1.0), "100 ms");
  EXPECT_EQ(p.text(101, 0.5), "1000 ms");  // the Type the processor starts with, 0.5: scale 2000
  // Each text reads back to its value, and no text gives a value outside 0..1.
  EXPECT_DOUBLE_EQ(p.valueOf(105, "50%"), 0.5);
  EXPECT_DOUBLE_EQ(p.valueOf(102, "20 ms"), 0.2);
  EXPECT_DOUBLE_EQ(p.valueOf(300, "75"), 0.75);
  EXPECT_DOUBLE_EQ(p.valueOf(300, "250"), 1.0);
  EXPECT_DOUBLE_EQ(p.valueOf(103, "-5"), 0.0);
  EXPECT_DOUBLE_EQ(p.valueOf(101, "1000 ms"), 0.5);
  p.controller->setParamNormalized(300, 0.0);  // room: scale 500
  EXPECT_EQ(p.text(101, 0.5), "250 ms");
  EXPECT_DOUBLE_EQ(p.valueOf(101, "250 ms"), 0.5);
  p.controller->setParamNormalized(300, 1.0);  // church: scale 4000
  EXPECT_DOUBLE_EQ(p.valueOf(101, "2000 ms"), 0.5);
  EXPECT_EQ(p.valueOf(104, "loud"), -1.0);
}

// The time label follows Type and Time: at Time 0.5 each type position has its scale,
// any other Type value the scale 1000.
TEST(ReverbController, TimeTextAtTheTypePositions) {
  Plugin p;
  p.controller->setParamNormalized(101, 0.5);
  const std::pair<double, const char*> cases[] = {{0.0, "250 ms"},   {0.25, "500 ms"}, {0.5, "1000 ms"},
                                                  {0.75, "1500 ms"}, {1.0, "2000 ms"}, {0.9, "500 ms"}};
  for (const auto& [type, expected] : cases) {
    p.controller->setParamNormalized(300, type);
    char text[64];
    p.controller->timeText(text);
    EXPECT_STREQ(text, expected) << type;
    EXPECT_EQ(p.text(101, 0.5), expected) << type;
  }
}

class ReverbEditor : public ::testing::Test {
 protected:
  void SetUp() override { VSTGUI::setResourceFolder(QX_REVERB_UI_DIR); }
  void TearDown() override { VSTGUI::setResourceFolder(""); }

  static std::string label_text(VST3EditorEx* editor) {
    VSTGUI::CTextLabel* label = editor->timeLabel();
    return label != nullptr ? std::string(label->getText().getString()) : "<none>";
  }
  Plugin p;
};

TEST_F(ReverbEditor, TimeLabelIsFilledWhenTheEditorOpensAndFollowsTypeAndTime) {
  // The state a host hands over before the editor opens: chamber, Time 0.6.
  MemoryStream* s = stream_of(0, {0.5f, 0.6f, 0.2f, 0.2f, 0.5f, 0.5f});
  ASSERT_EQ(p.controller->setComponentState(s), kResultOk);
  s->release();
  IPlugView* view = p.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  {
    VSTGUI::OffscreenEditor off(view);
    ASSERT_TRUE(off.isOpen());
    EXPECT_EQ(off.width(), 449);
    EXPECT_EQ(off.height(), 150);
    VST3EditorEx* editor = p.controller->getEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(label_text(editor), "1200 ms");  // before any change
    const std::pair<double, const char*> cases[] = {
        {0.0, "300 ms"}, {0.25, "600 ms"}, {0.5, "1200 ms"}, {0.75, "1800 ms"}, {1.0, "2400 ms"}};
    for (const auto& [type, expected] : cases) {
      p.controller->setParamNormalized(300, type);
      EXPECT_EQ(label_text(editor), expected) << type;
    }
    p.controller->setParamNormalized(101, 0.25);
    EXPECT_EQ(label_text(editor), "1000 ms");
    // The type switch and the knobs show their parameters; the value labels their texts.
    off.render();
    EXPECT_NE(off.pixel(74, 70), off.pixel(5, 140));
  }
  view->release();
  EXPECT_EQ(p.controller->getEditor(), nullptr);
  // With no editor the values still follow; a new editor shows them at once.
  p.controller->setParamNormalized(300, 0.75);
  view = p.controller->createView("editor");
  {
    VSTGUI::OffscreenEditor off(view);
    ASSERT_TRUE(off.isOpen());
    EXPECT_EQ(label_text(p.controller->getEditor()), "750 ms");
  }
  view->release();
  EXPECT_EQ(p.controller->createView("Editor"), nullptr);
  EXPECT_EQ(p.controller->createView(nullptr), nullptr);
}

// ---- processor --------------------------------------------------------------------------

TEST(ReverbProcessor, InitialValuesReachTheEngine) {
  Plugin p;
  p.activate(44100.0, 512);
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  p.runInPlace(l, r, 64);
  const ReverbEngine& e = p.processor->engineRecord();
  EXPECT_TRUE(reverb_engine_built(&e));
  EXPECT_EQ(e.maxBlock, 512);
  EXPECT_EQ(e.sampleRate, 44100);
  const ReverbCore& c = e.core[1];
  EXPECT_EQ(c.timeMs, 500);
  EXPECT_EQ(c.preDelaySamples, 801);  // trunc(44100 x 0.2 / 11)
  EXPECT_EQ(c.density, 0.2f);
  EXPECT_EQ(c.lowPass.w, 2.0f / 44100.0f * 8500.0f);
  EXPECT_EQ(c.mixPercent, 50);
  EXPECT_EQ(c.comb[0].length, 1254 + 23);  // chamber, left core
  p.set(300, 0.0);
  p.set(105, 1.0);
  p.runInPlace(l, r, 64);
  EXPECT_EQ(c.comb[0].length, 799);
  EXPECT_EQ(c.mixPercent, 100);
}

TEST(ReverbProcessor, TailFollowsTheRate) {
  Plugin p;
  EXPECT_EQ(p.processor->getTailSamples(), static_cast<uint32>(reverb_tail_samples(44100)));
  p.activate(96000.0, 256);
  EXPECT_EQ(p.processor->getTailSamples(), static_cast<uint32>(reverb_tail_samples(96000)));
  EXPECT_GT(p.processor->getTailSamples(), 96000u * 2);
}

TEST(ReverbProcessor, UnbuiltProcessorPassesItsInputThrough) {
  Plugin p;  // never activated
  std::vector<float> l = noise(500, 1), r = noise(500, 2);
  const std::vector<float> l0 = l, r0 = r;
  p.runInPlace(l, r, 100);
  EXPECT_TRUE(same_samples(l, l0));
  EXPECT_TRUE(same_samples(r, r0));
  p.activate();
  p.processor->setActive(false);  // freed on deactivation: the input passes again
  p.active = false;
  p.runInPlace(l, r, 100);
  EXPECT_TRUE(same_samples(l, l0));
}

// With separate output buffers: mono and stereo outputs are their input exactly before
// the engine is built, while bypassed and after the engine was freed. The processor gives
// each output its input before the engine runs, and the engine leaves it there.
TEST(ReverbProcessor, UnbuiltOrBypassedMonoAndStereoCarryTheirInput) {
  for (SpeakerArrangement arr : {SpeakerArr::kMono, SpeakerArr::kStereo}) {
    Plugin p;
    const int32 channels = SpeakerArr::getChannelCount(arr);
    ASSERT_EQ(p.processor->setBusArrangements(&arr, 1, &arr, 1), kResultOk);
    qx::test::WideBlock b(channels, channels, 256);
    auto expectCarried = [&](const char* when) {
      for (int32 c = 0; c < channels; ++c)
        EXPECT_TRUE(b.carriesInput(static_cast<std::size_t>(c))) << channels << " channels, " << when;
    };
    ASSERT_EQ(b.run(p.processor, false, qx::kBypassId), kResultOk);
    expectCarried("never built");
    p.activate();
    ASSERT_EQ(b.run(p.processor, true, qx::kBypassId), kResultOk);
    expectCarried("bypassed");
    p.processor->setActive(false);
    p.active = false;
    ASSERT_EQ(b.run(p.processor, false, qx::kBypassId), kResultOk);
    expectCarried("freed");
  }
}

// Any split of the stream gives the same audio, also blocks longer than announced and
// a second activation at another rate and back.
TEST(ReverbProcessor, BlockSplitsGiveTheSameAudio) {
  const int n = 6000;
  std::vector<float> firstL, firstR;
  for (int block : {4096, 1, 17, 64, 512}) {
    Plugin p;
    p.activate(44100.0, block == 4096 ? 64 : 4096);
    if (block == 17) {  // a life at another rate first
      p.processor->setActive(false);
      p.activate(22050.0, 128);
      std::vector<float> l = noise(300, 9), r = noise(300, 9);
      p.runInPlace(l, r, 128);
      p.processor->setActive(false);
      p.activate(44100.0, 4096);
    }
    p.set(300, 1.0);
    std::vector<float> l = noise(n, 3), r = noise(n, 4);
    std::fill(l.begin() + 3000, l.end(), 0.0f);
    std::fill(r.begin() + 3000, r.end(), 0.0f);
    p.runInPlace(l, r, block);
    if (firstL.empty()) {
      firstL = l;
      firstR = r;
      continue;
    }
    EXPECT_TRUE(same_samples(l, firstL)) << block;
    EXPECT_TRUE(same_samples(r, firstR)) << block;
  }
}

// At rates where the church allpasses outgrow sampleRate / 21, nothing is allocated in
// process for any type, the types arriving through the parameter queue.
TEST(ReverbProcessor, NoAllocationInProcess) {
  for (double rate : {1000.0, 8000.0, 12345.0}) {
    Plugin p;
    p.activate(rate, 256);
    std::vector<float> l = noise(512, 5), r = noise(512, 6);
    p.runInPlace(l, r, 256);
    for (double type : {0.0, 1.0, 0.25, 0.5, 0.75, 0.9, 1.0}) {
      p.set(300, type);
      p.set(101, 1.0);
      p.set(102, 1.0);
      const long before = qx::test::allocations();
      p.runInPlace(l, r, 256);
      EXPECT_EQ(qx::test::allocations(), before) << rate << " type " << type;
    }
  }
}

TEST(ReverbProcessor, BypassCopiesTheInput) {
  Plugin p;
  p.activate();
  p.set(100, 1.0);
  std::vector<float> l = noise(300, 7), r = noise(300, 8);
  const std::vector<float> l0 = l, r0 = r;
  p.runInPlace(l, r, 300);
  EXPECT_TRUE(same_samples(l, l0));
  EXPECT_TRUE(same_samples(r, r0));
  EXPECT_TRUE(p.processor->isBypassed());
}

// ---- state ------------------------------------------------------------------------------

TEST(ReverbState, RoundTripOfTwentyEightBytesTypeFirst) {
  Plugin p;
  MemoryStream* s = stream_of(1, {0.75f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f});
  ASSERT_EQ(p.processor->setState(s), kResultOk);
  s->release();
  EXPECT_TRUE(p.processor->isBypassed());
  const double expected[6] = {0.75f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p.processor->value(i), expected[i]) << i;
  MemoryStream out;
  ASSERT_EQ(p.processor->getState(&out), kResultOk);
  int64 size = 0;
  out.seek(0, IBStream::kIBSeekEnd, &size);
  EXPECT_EQ(size, 28);
  out.seek(0, IBStream::kIBSeekSet, nullptr);
  IBStreamer r(&out, kLittleEndian);
  int32 bypass = 0;
  float type = 0.0f;
  r.readInt32(bypass);
  r.readFloat(type);
  EXPECT_EQ(bypass, 1);
  EXPECT_EQ(type, 0.75f);
  // The controller takes the same stream, Type through its own rules.
  out.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(p.controller->setComponentState(&out), kResultOk);
  EXPECT_EQ(p.controller->getParamNormalized(100), 1.0);
  EXPECT_EQ(p.controller->getTypeValue(), 0.75f);
  EXPECT_EQ(p.controller->getTimeValue(), 0.1f);
  EXPECT_EQ(p.controller->getParamNormalized(105), static_cast<double>(0.6f));
}

TEST(ReverbState, StreamCutAfterTheBypassWord) {
  Plugin p;
  MemoryStream* cut = stream_of(1, {});
  EXPECT_EQ(p.processor->setState(cut), kResultFalse);
  EXPECT_FALSE(p.processor->isBypassed());  // all or nothing
  EXPECT_EQ(p.processor->value(0), 0.5);
  EXPECT_EQ(p.processor->value(2), 0.2);
  cut->seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(p.controller->setComponentState(cut), kResultFalse);
  EXPECT_EQ(p.controller->getParamNormalized(100), 0.0);  // all or nothing, as the processor
  EXPECT_EQ(p.controller->getParamNormalized(300), 0.5);
  cut->release();
  EXPECT_EQ(p.processor->setState(nullptr), kResultFalse);
  EXPECT_EQ(p.controller->setComponentState(nullptr), kResultFalse);
}

}  // namespace
