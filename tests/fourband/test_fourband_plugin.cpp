// The four-band clipper plug-in as a host drives it: the engine settings from the
// normalised values, the band choice, learned limits proposed within 0..1 and taken as
// the processor's own, band meters, bypass, host blocks longer than announced, the life
// of the engine's buffers, the tail, the state without Learn, and the diagram view in an
// editor opened offscreen and on its own, at its pixel positions. What it shares with the
// other level-display plug-ins is tested in tests/display/test_level_plugins.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/clip_curves.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/fourband/fourband_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/level_editor.h"
#include "tests/support/parameters.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/signals.h"
#include "tests/support/view_canvas.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {
const DiagramFourBandViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::QX4BandClip;
using VSTGUI::CColor;
using VSTGUI::CRect;

using qx::test::noise;

using FourBand = qx::test::PluginPair<PlugProcessor, PlugController>;
using qx::test::text_of;

void run(FourBand& p, const std::vector<float>& left, const std::vector<float>& right) { p.run(left, right); }
void run(FourBand& p, const std::vector<float>& both) { p.run(both, both); }

// The trace at byte `at` (700 input, 1732 output) of the last "Core" sent to the log.
PeakTrace sent_trace(const FourBand& p, std::size_t at) {
  PeakTrace t{};
  const auto* entry = p.log.last("Process Data");
  if (entry != nullptr && entry->core.size() >= at + sizeof t) std::memcpy(&t, entry->core.data() + at, sizeof t);
  return t;
}

const FourBandEngine& engine_of(const FourBand& p) { return p.processor->engineRecord(); }

std::vector<unsigned char> state_of(PlugProcessor* p) {
  MemoryStream s;
  EXPECT_EQ(p->getState(&s), kResultOk);
  int64 size = 0;
  s.seek(0, IBStream::kIBSeekEnd, &size);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  s.seek(0, IBStream::kIBSeekSet, nullptr);
  int32 got = 0;
  s.read(bytes.data(), static_cast<int32>(size), &got);
  return bytes;
}

float state_float(const std::vector<unsigned char>& bytes, int index) {
  float f = 0;
  std::memcpy(&f, bytes.data() + 4 + 4 * index, 4);
  return f;
}

// ---- processor --------------------------------------------------------------------------

TEST(FourBandProcessor, InitialValuesReachTheEngine) {
  FourBand p;
  p.activate(48000.0, 512);
  run(p, std::vector<float>(64, 0.0f));
  const FourBandEngine& e = engine_of(p);
  EXPECT_EQ(e.gain, static_cast<float>(std::pow(2.0, 6.0 * 0.3333333 - 2.0)));
  EXPECT_NEAR(e.gain, 0.99999986f, 1e-7f);
  for (int b = 1; b <= 4; ++b) EXPECT_EQ(fourband_band_limit(&e, b), static_cast<float>(0.8 * 0.755 + 0.2)) << b;
  EXPECT_NEAR(e.limit1, 0.804f, 1e-7f);
  EXPECT_EQ(e.soft, 0.5f);
  EXPECT_EQ(e.band, 0);
  EXPECT_EQ(e.sampleRate, 48000);
  EXPECT_EQ(e.blockSize, 512);
  EXPECT_EQ(e.channels, 2);
  EXPECT_EQ(e.samplesPerSlot, 240);
  EXPECT_EQ(e.learnState, 0);
  EXPECT_EQ(p.processor->getTailSamples(), static_cast<uint32>(fourband_tail_samples(48000)));
}

TEST(FourBandProcessor, BandSelectsByTruncation) {
  FourBand p;
  p.activate();
  const std::pair<double, std::int32_t> cases[] = {{0.2499, 0}, {0.25, 1}, {0.5, 2}, {0.7499, 2}, {0.75, 3}, {1.0, 4}};
  for (const auto& [value, band] : cases) {
    p.set(kParamBand, value);
    run(p, std::vector<float>(32, 0.1f));
    EXPECT_EQ(engine_of(p).band, band) << value;
  }
  // Values no host should send still give a band of 0..4: the framework holds them at
  // the ends of 0..1, and ignores one that is not a number (the band stays).
  const std::pair<double, std::int32_t> wild[] = {{1.25, 4},  {-0.3, 0},         {std::nan(""), 0},
                                                  {1e300, 4}, {std::nan(""), 4}, {-1e300, 0}};
  for (const auto& [raw, band] : wild) {
    p.set(kParamBand, raw);
    run(p, std::vector<float>(32, 0.1f));
    EXPECT_EQ(engine_of(p).band, band) << raw;
  }
}

TEST(FourBandProcessor, ProposalsAreHeldWithinUnit) {
  EXPECT_EQ(fourband_proposal(0.5f), 0.4);  // shown as 52%, limit 0.52
  EXPECT_EQ(fourband_proposal(2.4f), 1.0);  // 1.92 as computed
  EXPECT_EQ(fourband_proposal(1.25f), 1.0);
  EXPECT_EQ(fourband_proposal(0.0f), 0.0);
  EXPECT_EQ(fourband_proposal(std::nanf("")), 0.0);
  EXPECT_EQ(fourband_proposal(-1.0f), 0.0);
}

// Learning on: each block proposes 0.8 x the learned peak of every band, which the
// processor takes as its own limit from the next block on and saves; a host that sends
// the values back changes nothing. Learning off: no more proposals, the limits stay.
TEST(FourBandProcessor, LearnedLimitsAreProposedAdoptedAndSaved) {
  FourBand p;
  p.activate(44100.0, 1024);
  const auto loud = noise(1024, 3, 0.4f), quiet = noise(1024, 4, 0.05f);
  run(p, loud);
  EXPECT_EQ(p.output(kParamLow), -1.0);  // not learning: no proposals
  p.set(kParamLearn, 1.0);
  run(p, quiet);
  ASSERT_TRUE(p.processor->isLearning());
  double proposed[4];
  for (int b = 0; b < 4; ++b) {
    const float learned = fourband_learned_peak(&engine_of(p), b + 1);
    EXPECT_EQ(learned, fourband_band_peak(&engine_of(p), b + 1));
    proposed[b] = p.output(kParamLow + b);
    EXPECT_EQ(proposed[b], 0.8 * static_cast<double>(learned)) << b;
    EXPECT_EQ(p.processor->value(PlugProcessor::kLimitSlot + b), proposed[b]);
  }
  // The next block clips at the proposed limits; the host echoes them, which changes nothing.
  for (int b = 0; b < 4; ++b) p.set(kParamLow + b, proposed[b]);
  run(p, quiet);
  for (int b = 0; b < 4; ++b)
    EXPECT_EQ(fourband_band_limit(&engine_of(p), b + 1), static_cast<float>(0.8 * proposed[b] + 0.2)) << b;
  // Louder input raises the learned peaks; quieter input afterwards keeps them.
  run(p, loud);
  const double raised = p.output(kParamLow);
  EXPECT_GT(raised, proposed[0]);
  run(p, quiet);
  EXPECT_EQ(p.output(kParamLow), raised);
  // Learning off: nothing proposed, the learned limits stay and are saved.
  p.set(kParamLearn, 0.0);
  run(p, loud);
  EXPECT_EQ(p.output(kParamLow), -1.0);
  EXPECT_EQ(p.processor->value(PlugProcessor::kLimitSlot), raised);
  const auto bytes = state_of(p.processor);
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(state_float(bytes, 1), static_cast<float>(raised));
  // A new processor given that state clips at the learned limits.
  FourBand q;
  MemoryStream s;
  s.write(const_cast<unsigned char*>(bytes.data()), 36, nullptr);
  s.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(q.processor->setState(&s), kResultOk);
  q.activate();
  run(q, quiet);
  EXPECT_EQ(engine_of(q).limit1, static_cast<float>(0.8 * static_cast<double>(static_cast<float>(raised)) + 0.2));
  // Switched on again, learning starts from 0.
  p.set(kParamLearn, 1.0);
  run(p, quiet);
  EXPECT_LT(p.output(kParamLow), raised);
}

// A band peak beyond 1.25 would propose 1.0 or more: held to 1, and the meter to 1.
TEST(FourBandProcessor, LoudBandsProposeAndMeterAtMostOne) {
  FourBand p;
  p.activate();
  p.set(kParamGain, 1.0);  // x 16
  p.set(kParamLearn, 1.0);
  run(p, noise(2048, 5, 1.0f));
  for (int b = 0; b < 4; ++b) {
    ASSERT_GT(fourband_learned_peak(&engine_of(p), b + 1), 1.25f) << b;
    EXPECT_EQ(p.output(kParamLow + b), 1.0) << b;
    EXPECT_EQ(p.processor->value(PlugProcessor::kLimitSlot + b), 1.0) << b;
    EXPECT_EQ(p.output(kTagBandLevel1 + b), 1.0) << b;
  }
  for (int32 i = 0; i < p.outParams.getParameterCount(); ++i)
    for (const auto& point : static_cast<qx::testhost::ParamValueQueue*>(p.outParams.getParameterData(i))->points()) {
      EXPECT_GE(point.value, 0.0);
      EXPECT_LE(point.value, 1.0);
    }
}

TEST(FourBandProcessor, MetersAreTheBandPeaks) {
  FourBand p;
  p.activate();
  run(p, noise(1000, 6, 0.3f));
  for (int b = 0; b < 4; ++b) {
    const float peak = fourband_band_peak(&engine_of(p), b + 1);
    ASSERT_GT(peak, 0.0f);
    ASSERT_LT(peak, 1.0f);
    EXPECT_EQ(p.output(kTagBandLevel1 + b), static_cast<double>(peak)) << b;
  }
}

TEST(FourBandProcessor, BypassIsBitExactWithMetersZero) {
  FourBand p;
  p.activate();
  p.set(kParamLearn, 1.0);
  run(p, noise(512, 7, 0.5f));
  const double proposal = p.output(kParamMidLow);
  ASSERT_GT(proposal, 0.0);
  p.set(qx::kBypassId, 1.0);
  const auto l = noise(700, 8, 3.0f), r = noise(700, 9, 0.2f);
  run(p, l, r);
  EXPECT_EQ(std::memcmp(p.out[0].data(), l.data(), l.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(p.out[1].data(), r.data(), r.size() * sizeof(float)), 0);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(p.output(kTagBandLevel1 + b), 0.0) << b;
  EXPECT_EQ(p.output(kParamMidLow), proposal);  // the learned peaks keep their values
  EXPECT_EQ(engine_of(p).inPeak + engine_of(p).outPeak, 0.0f);
}

// A host block three times the announced maximum: the same audio as blocks within it, and
// one record whose traces hold every slot the block completed.
TEST(FourBandProcessor, LongHostBlocksAreWorkedWhole) {
  const int n = 3 * 512;
  const auto l = noise(n, 10, 0.8f), r = noise(n, 11, 0.8f);
  FourBand whole(qx::test::kMessagesToLog), parts(qx::test::kMessagesToLog);
  whole.activate(44100.0, 512);
  parts.activate(44100.0, 512);
  run(whole, l, r);
  std::vector<float> partL, partR;
  for (int start = 0; start < n; start += 512) {
    run(parts, std::vector<float>(l.begin() + start, l.begin() + start + 512),
        std::vector<float>(r.begin() + start, r.begin() + start + 512));
    partL.insert(partL.end(), parts.out[0].begin(), parts.out[0].end());
    partR.insert(partR.end(), parts.out[1].begin(), parts.out[1].end());
  }
  EXPECT_EQ(whole.out[0], partL);
  EXPECT_EQ(whole.out[1], partR);
  ASSERT_NE(whole.log.last("Process Data"), nullptr);
  ASSERT_EQ(whole.log.last("Process Data")->core.size(), sizeof(FourBandEngine));
  const PeakTrace out = sent_trace(whole, 1732);
  ASSERT_EQ(sent_trace(whole, 700).index, n / 220);
  ASSERT_EQ(out.index, n / 220);
  for (int s = 0; s < n / 220; ++s) {
    float largest = 0;
    for (int i = 220 * s; i < 220 * (s + 1); ++i)
      largest = std::max({largest, std::fabs(whole.out[0][i]), std::fabs(whole.out[1][i])});
    EXPECT_EQ(out.slot[s], largest) << s;
  }
}

// Any split of the stream gives the same audio, also while learning: the limits follow the
// learned peaks sample by sample, and the values taken at the block ends are the same.
TEST(FourBandProcessor, AnySplitGivesTheSameAudioWhileLearning) {
  const int n = 6000;
  const auto l = noise(n, 20, 0.9f), r = noise(n, 21, 0.6f);
  std::vector<float> first;
  double firstLimit = -1;
  for (int block : {512, 64, 333, 1}) {
    FourBand p;
    p.activate(44100.0, 512);
    p.set(kParamLearn, 1.0);
    p.set(kParamGain, 0.5);
    std::vector<float> out;
    for (int start = 0; start < n; start += block) {
      const int m = std::min(block, n - start);
      run(p, std::vector<float>(l.begin() + start, l.begin() + start + m),
          std::vector<float>(r.begin() + start, r.begin() + start + m));
      for (int i = 0; i < m; ++i) {
        out.push_back(p.out[0][i]);
        out.push_back(p.out[1][i]);
      }
    }
    if (first.empty()) {
      first = out;
      firstLimit = p.processor->value(PlugProcessor::kLimitSlot + 2);
      continue;
    }
    EXPECT_EQ(out, first) << block;
    EXPECT_EQ(p.processor->value(PlugProcessor::kLimitSlot + 2), firstLimit) << block;
  }
}

// Once the input stops, the band filters' tails never reach the output as subnormal
// numbers (each block runs with them flushed), and the filters come to rest at 0.
TEST(FourBandProcessor, FilterTailsEndWithoutSubnormals) {
  FourBand p;
  p.activate(44100.0, 256);
  run(p, noise(2048, 22, 1.0f));
  int subnormal = 0;
  for (int b = 0; b < 40; ++b) {
    run(p, std::vector<float>(256, 0.0f));
    for (const auto& channel : p.out)
      for (float v : channel) subnormal += std::fpclassify(v) == FP_SUBNORMAL;
  }
  EXPECT_EQ(subnormal, 0);
  for (const FourBandFilter& f : engine_of(p).filters) EXPECT_EQ(f.f.y1, 0.0f);
}

// Activating again without deactivating, and destroying an active processor, release every
// buffer (the sanitizer build reports any that stays).
TEST(FourBandProcessor, BuffersAreReleasedOnEveryPath) {
  {
    FourBand p;
    p.activate(44100.0, 256);
    run(p, noise(256, 12, 0.5f));
    p.activate(96000.0, 1024);  // again, at another rate
    run(p, noise(1024, 13, 0.5f));
    EXPECT_EQ(engine_of(p).sampleRate, 96000);
    EXPECT_EQ(engine_of(p).blockSize, 1024);
  }
  HostApplication host;
  auto* processor = new PlugProcessor;
  processor->initialize(&host);
  ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
  processor->setupProcessing(setup);
  processor->setActive(true);
  processor->release();  // destroyed while active, never terminated
  auto* again = new PlugProcessor;
  again->initialize(&host);
  again->setupProcessing(setup);
  again->setActive(true);
  again->terminate();  // terminated while active
  again->release();
}

TEST(FourBandProcessor, UnbuiltEnginePassesTheInput) {
  FourBand p;  // never activated
  const auto l = noise(300, 14, 0.5f);
  run(p, l, l);
  EXPECT_EQ(p.out[0], l);
}

TEST(FourBandProcessor, NothingIsAllocatedWhileProcessing) {
  FourBand p;
  p.activate(48000.0, 512);
  const auto x = noise(2048, 15, 0.7f);  // longer than announced
  qx::test::FixedBlock block({x, x}, &p.inParams, {.outChanges = &p.outParams});
  p.processor->process(block.data);
  const long before = qx::test::allocations();
  for (int k = 0; k < 8; ++k) {
    p.inParams.clear();
    p.outParams.clear();
    p.inParams.add(kParamLearn, 0, 1.0);
    p.inParams.add(kParamBand, 0, 0.25 * (k % 5));
    p.processor->process(block.data);
  }
  EXPECT_EQ(qx::test::allocations() - before, 0);
  EXPECT_GE(p.output(kParamLow), 0.0);  // proposals were written
}

TEST(FourBandProcessor, TailFollowsTheRateTheEngineRunsAt) {
  FourBand p;
  EXPECT_EQ(p.processor->getTailSamples(), static_cast<uint32>(fourband_tail_samples(44100)));
  p.activate(96000.0, 256);
  EXPECT_EQ(p.processor->getTailSamples(), static_cast<uint32>(fourband_tail_samples(96000)));
  EXPECT_GT(p.processor->getTailSamples(), 0u);
}

// Eight values in 36 bytes; Learn is not saved. (That a state is taken whole or not at
// all is tested with the other level plug-ins in tests/display/test_level_plugins.cpp.)
TEST(FourBandState, ThirtySixBytesWithoutLearn) {
  FourBand p;
  p.activate();
  p.set(kParamLearn, 1.0);
  p.set(kParamSoft, 0.25);
  p.set(kParamBand, 0.75);
  p.set(kParamDisplay, 1.0);
  run(p, std::vector<float>(64, 0.0f));
  p.set(kParamLearn, 0.0);
  run(p, std::vector<float>(64, 0.0f));
  const auto bytes = state_of(p.processor);
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(state_float(bytes, 0), 0.3333333f);
  EXPECT_EQ(state_float(bytes, 5), 0.25f);
  EXPECT_EQ(state_float(bytes, 6), 0.75f);
  EXPECT_EQ(state_float(bytes, 7), 1.0f);
}

// ---- editor -----------------------------------------------------------------------------

class FourBandEditor : public qx::test::LevelEditorTest<PlugProcessor, PlugController, DiagramFourBandView> {
 protected:
  const char* uiDir() const override { return QX_FOURBAND_UI_DIR; }
};

TEST_F(FourBandEditor, ViewFollowsTextsMetersAndDisplay) {
  EXPECT_EQ(off->width(), 437);
  EXPECT_EQ(off->height(), 141);
  EXPECT_EQ(diagram->getViewSize(), CRect(15, 15, 114, 114));
  // Opening asked the labels for their texts: the limits and Soft of the controller, before
  // a state those the processor starts with (limits 0.755, Soft 0.5).
  for (int b = 1; b <= 4; ++b) EXPECT_EQ(diagram->getBandLimit(b), clip_limit(0.755f)) << b;
  EXPECT_EQ(diagram->getSoft(), 0.5f);
  // Any limit text asked for moves that band's mark.
  text_of(p.controller, kParamMidHi, 0.0);
  EXPECT_EQ(diagram->getBandLimit(3), 0.2f);
  // Band meters: shown, not stored; held within 0..1.
  EXPECT_EQ(p.controller->setParamNormalized(kTagBandLevel2, 0.5), kResultOk);
  EXPECT_EQ(diagram->getBandLevel(2), 0.5f);
  EXPECT_EQ(p.controller->getParamNormalized(kTagBandLevel2), 0.0);
  EXPECT_EQ(p.controller->setParamNormalized(kTagBandLevel4, 2.0), kResultOk);
  EXPECT_EQ(diagram->getBandLevel(4), 1.0f);
  EXPECT_EQ(p.controller->setParamNormalized(kParamDisplay, 1.0), kResultOk);
  EXPECT_EQ(diagram->getDisplay(), 1.0f);
  EXPECT_EQ(p.controller->getParamNormalized(kParamDisplay), 1.0);
}

// ---- the view on its own ----------------------------------------------------------------

using qx::test::Canvas;

struct LooseView : qx::test::LooseView<DiagramFourBandView> {
  LooseView() : qx::test::LooseView<DiagramFourBandView>(CRect(15, 15, 114, 114)) {}  // where the editor has it
};

const CColor kMeter(120, 190, 250, 255), kMark(200, 50, 50, 255), kRemoved(140, 30, 130, 255), kBars(70, 150, 220, 255),
    kOutline(120, 170, 255, 255), kNone(0, 0, 0, 0);

TEST(DiagramFourBandView, MarksAndMetersAtTheirPixels) {
  LooseView v;
  v.view->setDisplay(1.0f);
  v.view->setBandLimit(1, 0.5f);    // 0.6: y = 98 - 59 + 16 = 55
  v.view->setBandLimit(2, 1.0f);    // y = 16
  v.view->setBandLimit(3, 0.0f);    // 0.2: y = 94
  v.view->setBandLimit(4, 0.755f);  // 0.804: y = 98 - 79 + 16 = 35
  v.view->setBandLevel(1, 0.5f);    // 25 lines, y = 114, 112, ..., 66
  v.view->setBandLevel(2, 1.0f);    // 49 lines, y = 114 ... 18
  Canvas c;
  v.drawInto(c);
  const int marks[4] = {55, 16, 94, 35};
  const int left[4] = {16, 41, 66, 91}, right[4] = {38, 63, 88, 113};
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(c.at(left[b], marks[b]), kMark) << b;
    EXPECT_EQ(c.at(right[b], marks[b]), kMark) << b;
    EXPECT_EQ(c.at(left[b] - 1, marks[b]), kNone) << b;
    EXPECT_EQ(c.at(right[b] + 1, marks[b]), kNone) << b;
  }
  for (int y = 113; y >= 15; --y) {
    const bool band1 = y >= 66 && y % 2 == 0, band2 = y >= 18 && y % 2 == 0;
    if (y != 55) {
      EXPECT_EQ(c.at(20, y), band1 ? kMeter : kNone) << y;
    }
    if (y != 16) {
      EXPECT_EQ(c.at(50, y), band2 ? kMeter : kNone) << y;
    }
  }
  EXPECT_EQ(c.at(70, 100), kNone);  // level 0 draws nothing
  EXPECT_EQ(c.at(39, 100), kNone);  // between the meters
}

TEST(DiagramFourBandView, LevelsBeforeAndAfterClipping) {
  LooseView v;
  v.view->setScrollDivisor(0);
  for (int k = 0; k < 100; ++k) {
    v.view->pushInputLevel(0.5f);    // 49
    v.view->pushOutputLevel(0.25f);  // 25
  }
  Canvas c;
  v.drawInto(c);
  for (int x : {16, 60, 113}) {
    EXPECT_EQ(c.at(x, 114 - 49), kRemoved) << x;
    EXPECT_EQ(c.at(x, 80), kRemoved) << x;
    EXPECT_EQ(c.at(x, 114 - 25), kOutline) << x;
    EXPECT_EQ(c.at(x, 100), kBars) << x;
    EXPECT_EQ(c.at(x, 60), kNone) << x;
  }
}

TEST(DiagramFourBandView, PushesScrollingSettersAndClicks) {
  LooseView v;
  DiagramFourBandView& d = *v.view;
  const std::pair<float, std::int32_t> pushes[] = {{0.5f, 49}, {1.5f, 98}, {-1.0f, 0}, {std::nanf(""), 0}};
  for (const auto& [level, column] : pushes) {
    d.pushInputLevel(level);
    d.pushOutputLevel(level);
    EXPECT_EQ(d.inputColumns()[99], column) << level;
    EXPECT_EQ(d.outputColumns()[99], column) << level;
  }
  EXPECT_EQ(d.getNewestInput(), 0.0f);
  // From construction the third push scrolls (divisor 2): four pushes made one scroll.
  EXPECT_EQ(d.inputColumns()[98], 98);
  EXPECT_EQ(d.inputColumns()[97], 0);
  EXPECT_EQ(d.getScrollCounter(), 1);
  d.setScrollDivisor(0);
  d.pushInputLevel(0.25f);
  EXPECT_EQ(d.inputColumns()[98], 0);  // every push scrolls
  // Band 5 stores nothing but marks the view dirty.
  d.notify(nullptr, VSTGUI::CVSTGUITimer::kMsgTimer);
  EXPECT_EQ(d.isDataDirty(), 0);
  d.setBandLevel(5, 0.5f);
  d.setBandLimit(0, 0.5f);
  EXPECT_EQ(d.isDataDirty(), 1);
  for (int b = 1; b <= 4; ++b) EXPECT_EQ(d.getBandLevel(b) + d.getBandLimit(b), 1.0f) << b;
  // The curve table follows Soft and the limit.
  EXPECT_EQ(d.curveRows()[98], 98 - DiagramFourBandView::barHeight(knee_clip(98 * 0.010204081f, 1.0f, 1.0f)));
  d.setSoft(0.5f);
  d.setLimit(0.5f);
  EXPECT_EQ(d.getLimit(), 0.6f);
  for (int i : {0, 30, 60, 98})
    EXPECT_EQ(d.curveRows()[i], 98 - DiagramFourBandView::barHeight(knee_clip(i * 0.010204081f, 0.6f, 0.5f))) << i;
  // Clicks cycle the divisor 1, 2, 4, 0 from clickMode 0.
  LooseView w;
  std::vector<std::int32_t> divisors;
  for (int k = 0; k < 5; ++k) {
    VSTGUI::CPoint where(20, 20);
    EXPECT_EQ(w.view->onMouseDown(where, VSTGUI::CButtonState(VSTGUI::kRButton)), VSTGUI::kMouseEventHandled);
    divisors.push_back(w.view->getScrollDivisor());
  }
  EXPECT_EQ(divisors, (std::vector<std::int32_t>{1, 2, 4, 0, 1}));
}

}  // namespace
