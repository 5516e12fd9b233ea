// The amp simulator as a host drives it: processor values and profile, meters, state
// with the impulse path and the text message to the controller, the controller's radio
// group and File button, the file dialog through an injected back-end, and the editor
// opened offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/ui/qxbuttons.h"
#include "plugins/amp/amp_controller.h"
#include "plugins/amp/amp_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/support/host_doubles.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/process_data.h"
#include "tests/support/signals.h"
#include "tests/support/view_canvas.h"
#include "tests/support/wav.h"
#include "tests/support/wide_block.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::QXAmp;
using qx::test::Changes;

// What the file dialog was asked to show, and what it answers.
struct DialogLog {
  int runs = 0;
  std::string title;
  std::vector<std::string> filters;  // "description|extension|mime"
  std::string defaultExtension;
  std::vector<std::string> answer;  // empty: cancelled
  // Answers for the next dialogs, first first; `answer` once they are used up.
  std::vector<std::vector<std::string>> next;
  // Dialogs left before every further one is cancelled (negative: no limit). A dialog that
  // opens another one for every choice would otherwise never end.
  int budget = -1;
};
DialogLog gDialog;

bool dialog_backend(const VSTGUI::CNewFileSelector& s, std::vector<std::string>& files) {
  ++gDialog.runs;
  if (gDialog.budget == 0) {
    files.clear();
    return true;
  }
  if (gDialog.budget > 0) --gDialog.budget;
  if (!gDialog.next.empty()) {
    files = gDialog.next.front();
    gDialog.next.erase(gDialog.next.begin());
    return true;
  }
  gDialog.title = s.getTitle().getString();
  gDialog.filters.clear();
  for (const auto& e : s.getFileExtensions())
    gDialog.filters.push_back(std::string(e.getDescription().getString()) + "|" + e.getExtension().getString() + "|" +
                              e.getMimeType().getString());
  gDialog.defaultExtension = std::string(s.getDefaultExtension().getDescription().getString()) + "|" +
                             s.getDefaultExtension().getExtension().getString();
  files = gDialog.answer;
  return true;
}

// "/" followed by n times c.
std::string slash_path(std::size_t n, char c) {
  std::string s(n + 1, c);
  s[0] = '/';
  return s;
}

std::string pathOf(PlugProcessor& p) {
  qx::amp::PathBuffer b;
  p.copyPath(b);
  return b;
}

// One processor and one controller, connected as a host connects them.
class AmpPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    VSTGUI::setResourceFolder(QX_AMP_RESOURCES);
    VSTGUI::CNewFileSelector::setBackend(dialog_backend);
    gDialog = DialogLog{};
  }
  void TearDown() override {
    VSTGUI::CNewFileSelector::setBackend(nullptr);
    VSTGUI::setResourceFolder("");
  }

  // One 32-bit stereo block of n samples of a test tone.
  void block(Changes* in, Changes* out, int n = 256) {
    std::vector<float> l(n), r(n), ol(n), or_(n);
    for (int i = 0; i < n; ++i) l[i] = r[i] = 0.5f * std::sin(0.05f * static_cast<float>(phase + i));
    phase += n;
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), or_.data()};
    AudioBusBuffers ib = qx::test::bus_of(ins, 2), ob = qx::test::bus_of(outs, 2);
    ProcessData d =
        qx::test::process_data({.frames = n, .inputs = &ib, .outputs = &ob, .inChanges = in, .outChanges = out});
    ASSERT_EQ(processor->process(d), kResultOk);
    lastOut = ol;
  }

  // In the arrangement the processor starts with.
  void activate(double rate, int32 maxBlock) { pair.start(rate, maxBlock); }

  std::string text(ParamID tag, ParamValue v) {
    String128 t{};
    if (controller->getParamStringByValue(tag, v, t) != kResultOk) return "<fail>";
    std::string s;
    for (int i = 0; i < 128 && t[i]; ++i) s += static_cast<char>(t[i]);
    return s;
  }

  std::vector<char> processorState() {
    MemoryStream s;
    EXPECT_EQ(processor->getState(&s), kResultOk);
    return qx::test::bytesOf(s);
  }

  qx::test::PluginPair<PlugProcessor, PlugController> pair;
  HostApplication& host = pair.host;
  qx::test::RecordingHandler& handler = pair.handler;
  PlugProcessor*& processor = pair.processor;
  PlugController*& controller = pair.controller;
  std::vector<float> lastOut;
  int phase = 0;
};

//--- processor ------------------------------------------------------------------------------

TEST_F(AmpPlugin, InitialValuesAndBuild) {
  const double expected[20] = {0.3,  0.5, 1.0, 0.3, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                               0.25, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(processor->value(i), expected[i]) << i;
  const AmpEngine& e = processor->engineRecord();
  EXPECT_EQ(e.blockSize, 512);
  EXPECT_EQ(e.sampleRate, 44100);
  EXPECT_EQ(e.channels, 1);
  EXPECT_EQ(e.ready, 1);
  EXPECT_EQ(e.cabIndex, 1);  // value 111 = 0.25 at the build
  EXPECT_EQ(pathOf(*processor), "");
  EXPECT_EQ(processor->engineBuilds(), 1);
}

// The engine is rebuilt when an activation's setup differs from the one it was built for,
// and only then; the cases follow each other on one instance.
TEST_F(AmpPlugin, RebuildRules) {
  struct Case {
    double rate;
    int32 block;
    int rebuilds;  // at the first of two activations; the second never rebuilds
    int32 expectBlock, expectRate;
  } cases[] = {{44100, 512, 0, 512, 44100},   {44100, 1024, 1, 1024, 44100}, {48000, 512, 1, 512, 48000},
               {48000.9, 256, 1, 256, 48000}, {48000, 256, 0, 256, 48000},   {44100, 512, 1, 512, 44100}};
  for (const auto& c : cases) {
    const int before = processor->engineBuilds();
    for (int k = 1; k <= 2; ++k) {
      activate(c.rate, c.block);
      EXPECT_EQ(processor->engineBuilds(), before + c.rebuilds) << c.rate << " " << c.block;
      ASSERT_EQ(processor->setActive(false), kResultOk);
    }
    EXPECT_EQ(processor->engineRecord().blockSize, c.expectBlock);
    EXPECT_EQ(processor->engineRecord().sampleRate, c.expectRate);
    EXPECT_EQ(processor->sampleRateValue(), c.expectRate);
  }
}

// Reactivated at 44.1 kHz after running at 48 kHz, the amp sounds as an instance that only
// ever ran at 44.1 kHz.
TEST_F(AmpPlugin, RateRoundTripSoundsLikeAFreshInstance) {
  // Eight blocks of the test tone from its start at 44.1 kHz.
  auto render = [this] {
    activate(44100, 512);
    phase = 0;
    std::vector<float> out;
    for (int k = 0; k < 8; ++k) {
      block(nullptr, nullptr, 512);
      out.insert(out.end(), lastOut.begin(), lastOut.end());
    }
    return out;
  };
  activate(48000, 512);
  for (int k = 0; k < 4; ++k) block(nullptr, nullptr, 512);
  ASSERT_EQ(processor->setActive(false), kResultOk);
  const std::vector<float> roundTrip = render();

  PlugProcessor* fresh = new PlugProcessor;
  std::swap(fresh, processor);
  ASSERT_EQ(processor->initialize(&host), kResultOk);
  const std::vector<float> expected = render();
  processor->terminate();
  processor->release();
  processor = fresh;
  // Block by block the difference stays within 2% of the level: the gate's gain, which a
  // rebuild keeps, may settle a step above 1 (an engine built for 48 kHz is off by half).
  for (int k = 0; k < 8; ++k) {
    double diff = 0, level = 0;
    for (int i = k * 512; i < (k + 1) * 512; ++i) {
      diff += double(roundTrip[i] - expected[i]) * (roundTrip[i] - expected[i]);
      level += double(expected[i]) * expected[i];
    }
    EXPECT_GT(level, 1e-4 * 512) << k;
    EXPECT_LT(std::sqrt(diff), 0.02 * std::sqrt(level)) << k;
  }
}

// The input on both channels of a stereo bus through `p` in blocks of `blockSize`; the left
// output, then the right one.
std::vector<float> render(PlugProcessor& p, const std::vector<float>& input, int blockSize, Changes* first = nullptr) {
  const int total = static_cast<int>(input.size());
  std::vector<float> l(input.size()), r(input.size());
  for (int start = 0; start < total; start += blockSize) {
    const int n = std::min(blockSize, total - start);
    std::vector<float> in(input.begin() + start, input.begin() + start + n);
    std::vector<float> inR = in;
    float* ins[2] = {in.data(), inR.data()};
    float* outs[2] = {l.data() + start, r.data() + start};
    AudioBusBuffers ib = qx::test::bus_of(ins, 2), ob = qx::test::bus_of(outs, 2);
    ProcessData d =
        qx::test::process_data({.frames = n, .inputs = &ib, .outputs = &ob, .inChanges = start == 0 ? first : nullptr});
    EXPECT_EQ(p.process(d), kResultOk);
  }
  l.insert(l.end(), r.begin(), r.end());
  return l;
}

std::vector<float> loud_noise(int n) { return qx::test::noise(static_cast<std::size_t>(n), 7u, 1.0f); }

std::vector<float> tone(int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  return v;
}

// A host's reset after loud input: deactivated and activated again at the same setup (the
// build's own, and one the first activation rebuilt for), the amp gives exact silence on
// silent input, keeps its values and path without a rebuild, and then sounds exactly as a
// fresh instance at that setup.
TEST_F(AmpPlugin, ReactivationAtTheSameSetupStartsFromSilence) {
  ASSERT_EQ(processor->receiveText("/ir/kept.wav"), kResultOk);
  const struct {
    double rate;
    int32 block;
  } setups[] = {{44100, 512}, {48000, 256}};
  for (const auto& s : setups) {
    SCOPED_TRACE(s.rate);
    activate(s.rate, s.block);
    render(*processor, loud_noise(8 * s.block), s.block);
    ASSERT_EQ(processor->setActive(false), kResultOk);
    const int builds = processor->engineBuilds();
    const std::vector<char> state = processorState();

    activate(s.rate, s.block);
    EXPECT_EQ(processor->engineBuilds(), builds);
    for (float v : render(*processor, std::vector<float>(4 * s.block, 0.0f), s.block)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(processorState(), state);
    EXPECT_EQ(pathOf(*processor), "/ir/kept.wav");

    const std::vector<float> afterReset = render(*processor, tone(8 * s.block), s.block);
    auto* fresh = new PlugProcessor;
    ASSERT_EQ(fresh->initialize(&host), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, s.block, s.rate};
    ASSERT_EQ(fresh->setupProcessing(setup), kResultOk);
    ASSERT_EQ(fresh->setActive(true), kResultOk);
    render(*fresh, std::vector<float>(4 * s.block, 0.0f), s.block);
    EXPECT_EQ(afterReset, render(*fresh, tone(8 * s.block), s.block));
    fresh->setActive(false);
    fresh->terminate();
    fresh->release();
    ASSERT_EQ(processor->setActive(false), kResultOk);
  }
}

// The tail is the engine's at the rate of the current setup, before and after activation.
// At 44.1 kHz, the loudest amp with a user's impulse file of one sign rings out within it
// after a full-scale step, and needs most of it.
TEST_F(AmpPlugin, TailAtTheRateInUse) {
  EXPECT_EQ(processor->getTailSamples(), static_cast<uint32>(amp_tail_samples(44100)));
  for (double rate : {22050.0, 96000.0, 384000.0, 44100.0}) {
    ProcessSetup setup{kRealtime, kSample32, 512, rate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    const auto expected = static_cast<uint32>(amp_tail_samples(static_cast<int32>(rate)));
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(processor->getTailSamples(), expected) << rate;
    ASSERT_EQ(processor->setActive(true), kResultOk);
    EXPECT_EQ(processor->getTailSamples(), expected) << rate;
    ASSERT_EQ(processor->setActive(false), kResultOk);
  }

  qx::test::TempFile file("one_sign.wav", qx::test::wave_file_of(std::vector<std::int16_t>(1024, 32767)));
  ASSERT_EQ(processor->receiveText(file.path()), kResultOk);
  Changes loudest;
  for (ParamID id : {kParamGain, kParamOut, kParamLow, kParamMidLow, kParamMidHi, kParamHi, kParamMic, kParamMix})
    loudest.add(id, {1.0});
  for (ParamID id : {kParamGate, kParamType, kParamMidLowFreq, kParamMidHiFreq, kParamProfile1}) loudest.add(id, {0.0});
  activate(44100, 512);
  const int tail = static_cast<int>(processor->getTailSamples());
  std::vector<float> input(882, 1.0f);
  input.resize(input.size() + static_cast<std::size_t>(tail) + 2000, 0.0f);
  const std::vector<float> out = render(*processor, input, 512, &loudest);
  EXPECT_EQ(processor->engineRecord().cabIndex, kAmpFileCabinet);
  int last = -1;
  for (int i = 882; i < static_cast<int>(input.size()); ++i)
    if (!(std::fabs(out[i]) < 1e-7f)) last = i;
  const int ring = last - 882 + 1;
  EXPECT_LE(ring, tail);
  EXPECT_GT(ring, tail - tail / 5);
}

TEST_F(AmpPlugin, ProfileDerivation) {
  struct Case {
    double p1, p2, p3, p4, profile;
  } cases[] = {{1, 0, 0, 0, 0.25}, {0, 0.8, 0, 0, 0.5},  {0, 0, 0.8, 0.8, 0.75}, {0, 0, 0, 1e-9, 1.0},
               {0, 0, 0, 0, 0.0},  {0.8, 1, 1, 1, 0.25}, {0, 0, 0, 0.8, 1.0}};
  for (const auto& c : cases) EXPECT_EQ(derive_profile(c.p1, c.p2, c.p3, c.p4), c.profile);

  // Through a block: Profile 3 and 4 lit select cabinet 3; a host's value for 111 is
  // overwritten by the derived profile.
  activate(44100, 512);
  Changes in;
  in.add(kParamProfile1, {0.0});
  in.add(kParamProfile3, {0.8});
  in.add(kParamProfile4, {0.8});
  in.add(kParamProfile, {0.9});
  block(&in, nullptr);
  EXPECT_EQ(processor->value(10), 0.75);
  EXPECT_EQ(processor->engineRecord().cabIndex, 3);
  // None lit: the file cabinet.
  Changes none;
  none.add(kParamProfile3, {0.0});
  none.add(kParamProfile4, {0.0});
  block(&none, nullptr);
  EXPECT_EQ(processor->value(10), 0.0);
  EXPECT_EQ(processor->engineRecord().cabIndex, 5);
}

TEST_F(AmpPlugin, ParameterMappingThroughTheProcessor) {
  activate(44100, 512);
  Changes in;
  const std::pair<ParamID, double> values[] = {{101, 0.6}, {102, 0.4},  {103, 2.0 / 3.0}, {104, 0.7},  {105, 0.1},
                                               {106, 0.2}, {107, 0.25}, {108, 0.3},       {109, 0.75}, {110, 0.9},
                                               {117, 0.5}, {118, 1.0},  {119, 0.6}};
  for (const auto& [id, v] : values) in.add(id, {0.123, v});  // only the last point counts
  block(&in, nullptr);
  const AmpEngine& e = processor->engineRecord();
  const float gain = 0.6f, gate = 0.4f, out = 0.7f;
  EXPECT_EQ(e.ampType, 1);  // 3 - trunc(2/3 * 3 + 0.5) = 1: soft
  EXPECT_EQ(e.drive, gain * gain * 50.0f);
  EXPECT_EQ(e.gateSq, gate * gate);
  EXPECT_EQ(e.outSq, out * out);
  EXPECT_EQ(e.lowGain, static_cast<float>(static_cast<double>(0.1f * 8.0f) + 0.3));
  EXPECT_EQ(e.midLowGain, static_cast<float>(static_cast<double>(0.2f * 8.0f) + 0.3));
  EXPECT_EQ(e.midHiGain, static_cast<float>(static_cast<double>(0.3f * 8.0f) + 0.3));
  EXPECT_EQ(e.hiGain, static_cast<float>(static_cast<double>(0.9f * 8.0f) + 0.1));
  EXPECT_EQ(e.midLowFreq, 0.25f * 800.0f + 200.0f);
  EXPECT_EQ(e.midHiFreq, 0.75f * 2000.0f + 1000.0f);
  EXPECT_EQ(e.micCm, 0.5f * 50.0f);
  EXPECT_EQ(e.phase, 1.0f);
  EXPECT_EQ(e.mix, 0.6f);
  EXPECT_EQ(e.cabIndex, 1);  // Profile 1 lit from the start

  Changes clean;
  clean.add(103, {1.0});
  block(&clean, nullptr);
  EXPECT_EQ(processor->engineRecord().ampType, 0);
  EXPECT_EQ(processor->engineRecord().drive, static_cast<float>(2.0 * std::sqrt(static_cast<double>(gain))));
}

TEST_F(AmpPlugin, MetersAndBypass) {
  activate(44100, 512);
  Changes in;
  in.add(kParamGain, {0.9});
  block(&in, nullptr);
  for (bool bypassed : {false, true, false}) {
    Changes params, out;
    params.add(qx::kBypassId, {bypassed ? 1.0 : 0.0});
    block(&params, &out);
    const auto* meterIn = out.find(kTagMeterIn);
    const auto* meterOut = out.find(kTagMeterOut);
    ASSERT_NE(meterIn, nullptr);
    ASSERT_NE(meterOut, nullptr);
    ASSERT_EQ(out.getParameterCount(), 2);
    EXPECT_EQ(out.at(0)->id(), kTagMeterIn);  // input first
    ASSERT_EQ(meterIn->points().size(), 1u);
    ASSERT_EQ(meterOut->points().size(), 1u);
    EXPECT_EQ(meterIn->writes(), 1);
    EXPECT_EQ(meterOut->writes(), 1);
    EXPECT_EQ(meterIn->points()[0].offset, 0);
    if (bypassed) {
      EXPECT_EQ(meterIn->points()[0].value, 0.0);
      EXPECT_EQ(meterOut->points()[0].value, 0.0);
    } else {
      EXPECT_GT(meterIn->points()[0].value, 0.0);
      EXPECT_GT(meterOut->points()[0].value, 0.0);
      float peak = 0;
      for (float x : lastOut) peak = std::max(peak, std::fabs(x));
      EXPECT_EQ(meterOut->points()[0].value, static_cast<double>(peak));
    }
  }
}

// 5.1 passes the bus rule, and the engine processes one channel: the other five carry
// their input, and bypassed all six do.
TEST_F(AmpPlugin, SurroundChannelsCarryTheirInput) {
  SpeakerArrangement arr = SpeakerArr::k51;
  ASSERT_EQ(processor->setBusArrangements(&arr, 1, &arr, 1), kResultOk);
  activate(44100, 512);
  for (bool bypassed : {false, true}) {
    SCOPED_TRACE(bypassed);
    qx::test::WideBlock b(6, 6, 256);
    ASSERT_EQ(b.run(processor, bypassed, qx::kBypassId), kResultOk);
    for (std::size_t c = 0; c < 6; ++c) {
      EXPECT_FALSE(b.holdsMarker(c)) << c;
      EXPECT_EQ(b.carriesInput(c), bypassed || c > 0) << c;  // channel 0 is the amp's
    }
  }
}

// Bypassed, mono and stereo outputs are their input exactly: the processor gives each
// output its input before the engine runs, and the bypassed engine leaves it there.
TEST_F(AmpPlugin, BypassedMonoAndStereoCarryTheirInput) {
  for (SpeakerArrangement arr : {SpeakerArr::kMono, SpeakerArr::kStereo}) {
    const int32 channels = SpeakerArr::getChannelCount(arr);
    ASSERT_EQ(processor->setBusArrangements(&arr, 1, &arr, 1), kResultOk);
    activate(44100, 512);
    qx::test::WideBlock b(channels, channels, 256);
    ASSERT_EQ(b.run(processor, true, qx::kBypassId), kResultOk);
    for (int32 c = 0; c < channels; ++c) EXPECT_TRUE(b.carriesInput(static_cast<std::size_t>(c))) << channels;
    ASSERT_EQ(processor->setActive(false), kResultOk);
  }
}

// The state stream, field by field.
std::vector<char> state_bytes(int32 bypass, const std::vector<float>& values, const std::string& path,
                              bool terminator = true) {
  std::vector<char> b = qx::test::le32(static_cast<uint32>(bypass));
  for (float v : values) {
    auto f = qx::test::leFloat(v);
    b.insert(b.end(), f.begin(), f.end());
  }
  b.insert(b.end(), path.begin(), path.end());
  if (terminator) b.push_back(0);
  return b;
}

TEST_F(AmpPlugin, StateRoundTripWithPathAndMessage) {
  // A fresh instance: twenty values and an empty path.
  const std::vector<char> fresh = processorState();
  ASSERT_EQ(fresh.size(), 4u + 20 * 4 + 1);
  EXPECT_EQ(fresh.back(), 0);

  ASSERT_EQ(processor->receiveText("/home/me/IR/room.wav"), kResultOk);
  EXPECT_EQ(pathOf(*processor), "/home/me/IR/room.wav");
  Changes in;
  in.add(qx::kBypassId, {1.0});
  in.add(kParamMix, {0.375});
  activate(44100, 512);
  block(&in, nullptr);
  const std::vector<char> saved = processorState();
  EXPECT_EQ(saved, state_bytes(1, {0.3f,  0.5f, 1.0f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,   0.5f,
                                   0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.375f, 0.0f},
                               "/home/me/IR/room.wav"));

  // A second instance reads it back and tells its controller.
  auto* other = new PlugProcessor;
  ASSERT_EQ(other->initialize(&host), kResultOk);
  other->connect(controller);
  std::vector<char> bytes = saved;
  qx::test::ByteStream stream(bytes);
  ASSERT_EQ(other->setState(&stream), kResultOk);
  EXPECT_TRUE(other->isBypassed());
  EXPECT_EQ(other->value(18), 0.375);
  EXPECT_EQ(pathOf(*other), "/home/me/IR/room.wav");
  EXPECT_EQ(controller->getPath(), std::string("/home/me/IR/room.wav"));
  MemoryStream again;
  ASSERT_EQ(other->getState(&again), kResultOk);
  EXPECT_EQ(qx::test::bytesOf(again), saved);
  other->disconnect(controller);
  other->terminate();
  other->release();
}

TEST_F(AmpPlugin, StateEdges) {
  ASSERT_EQ(processor->receiveText("/ir/a.wav"), kResultOk);
  struct Case {
    const char* name;
    std::vector<char> bytes;
    tresult result;
    bool bypass;
    double gain;
    std::string path;        // the processor's afterwards
    std::string controller;  // the path the controller was sent ("-": none sent)
  } cases[] = {
      {"ends after the bypass", qx::test::le32(1), kResultFalse, true, 0.3, "/ir/a.wav", "-"},
      {"ends before the path", state_bytes(0, std::vector<float>(20, 0.25f), "", false), kResultOk, false, 0.25, "",
       ""},
      {"path ends with the stream", state_bytes(0, std::vector<float>(20, 0.5f), "/ir/b.wav", false), kResultOk, false,
       0.5, "/ir/b.wav", "/ir/b.wav"},
      {"path with a newline", state_bytes(0, std::vector<float>(20, 0.5f), "/ir/new\nline.wav"), kResultOk, false, 0.5,
       "/ir/new\nline.wav", "/ir/new\nline.wav"},
      {"255 bytes fit", state_bytes(0, std::vector<float>(20, 0.5f), slash_path(254, 'x')), kResultOk, false, 0.5,
       slash_path(254, 'x'), slash_path(254, 'x')},
      {"256 bytes are refused", state_bytes(0, std::vector<float>(20, 0.5f), slash_path(255, 'y')), kResultOk, false,
       0.5, slash_path(254, 'x'), "-"},
  };
  for (auto& c : cases) {
    std::string before = controller->getPath();
    qx::test::ByteStream stream(c.bytes);
    // The controller hears of the path only through the processor's message.
    controller->receiveText("-");
    EXPECT_EQ(processor->setState(&stream), c.result) << c.name;
    EXPECT_EQ(processor->isBypassed(), c.bypass) << c.name;
    EXPECT_EQ(processor->value(0), c.gain) << c.name;
    EXPECT_EQ(pathOf(*processor), c.path) << c.name;
    EXPECT_EQ(std::string(controller->getPath()), c.controller) << c.name;
  }
  EXPECT_EQ(processor->setState(nullptr), kResultFalse);

  // A reserved value outside 0..1 is carried by both sides; the path after it still arrives.
  std::vector<float> values(20, 0.5f);
  values[19] = 7.0f;
  std::vector<char> reserved = state_bytes(0, values, "/ir/r.wav");
  qx::test::ByteStream toProcessor(reserved);
  EXPECT_EQ(processor->setState(&toProcessor), kResultOk);
  EXPECT_EQ(processor->value(PlugProcessor::kReservedSlot), 7.0);
  std::vector<char> again = reserved;
  qx::test::ByteStream toController(again);
  controller->receiveText("-");
  EXPECT_EQ(controller->setComponentState(&toController), kResultOk);
  EXPECT_EQ(controller->getPath(), "/ir/r.wav");
}

TEST_F(AmpPlugin, TextsTooLongForThePathAreRefused) {
  ASSERT_EQ(processor->receiveText("/ir/kept.wav"), kResultOk);
  const std::string tooLong = slash_path(300, 'z');
  EXPECT_EQ(processor->receiveText(tooLong.c_str()), kResultOk);
  EXPECT_EQ(pathOf(*processor), "/ir/kept.wav");
  EXPECT_EQ(processor->receiveText(nullptr), kResultOk);
  EXPECT_EQ(pathOf(*processor), "/ir/kept.wav");
  EXPECT_EQ(controller->receiveText("/ir/c.wav"), kResultOk);
  EXPECT_EQ(controller->receiveText(tooLong.c_str()), kResultOk);
  EXPECT_EQ(controller->getPath(), std::string("/ir/c.wav"));
}

// The file a text message names is loaded off the audio thread and taken over at the next
// block; a rebuild loads this instance's own file again, not whatever another instance
// left in the module-wide buffer.
TEST_F(AmpPlugin, FileLoadsAndRebuildsKeepTheInstancesOwnFile) {
  qx::test::TempFile x("x.wav", qx::test::wave_file({.frames = 100}));
  qx::test::TempFile y("y.wav", qx::test::wave_file({.frames = 300}));
  auto lengthAfterBlock = [this](PlugProcessor* p) {
    Changes none;
    PlugProcessor* saved = processor;
    processor = p;
    block(&none, nullptr);
    processor = saved;
    return p->engineRecord().cabinet[kAmpFileCabinet - 1].length;
  };
  activate(44100, 512);
  ASSERT_EQ(processor->receiveText(x.path()), kResultOk);
  const int32_t lengthX = lengthAfterBlock(processor);
  EXPECT_GT(lengthX, 0);

  auto* other = new PlugProcessor;
  ASSERT_EQ(other->initialize(&host), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  other->setupProcessing(setup);
  other->setActive(true);
  ASSERT_EQ(other->receiveText(y.path()), kResultOk);  // the module-wide buffer now holds y
  const int32_t lengthY48 = lengthAfterBlock(other);
  EXPECT_NE(lengthY48, 0);

  ASSERT_EQ(processor->setActive(false), kResultOk);
  activate(48000, 512);  // rebuilt
  const int32_t rebuilt = lengthAfterBlock(processor);
  EXPECT_NE(rebuilt, lengthY48);
  ASSERT_EQ(other->receiveText(x.path()), kResultOk);
  EXPECT_EQ(lengthAfterBlock(other), rebuilt);  // x at 48 kHz
  other->terminate();
  other->release();
}

//--- controller -----------------------------------------------------------------------------

TEST_F(AmpPlugin, ParametersAndTexts) {
  ASSERT_EQ(controller->getParameterCount(), 20);
  const ParamValue defaults[] = {0,   0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                                 0.5, 0,   0,   0,   0,   0,   0.5, 0.5, 0.5, 0.5};
  for (int32 i = 0; i < 20; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, static_cast<ParamID>(100 + i));
    EXPECT_EQ(info.defaultNormalizedValue, defaults[i]) << info.id;
    EXPECT_EQ(info.stepCount, i == 0 ? 1 : 0);
    EXPECT_EQ(info.flags,
              i == 0 ? ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass : ParameterInfo::kCanAutomate);
  }
  struct Case {
    ParamID tag;
    double v;
    const char* text;
  } cases[] = {{109, 0.5, "2.0 kHz"},  {107, 0.5, "600 Hz"}, {117, 1.0, "20"},  {101, 0.5, "50%"},
               {119, 1.0, "100%"},     {103, 1.0, "100"},    {111, 0.25, "25"}, {118, 0.0, "0"},
               {109, 0.25, "1.5 kHz"}, {117, 0.51, "10"},    {117, 0.53, "11"}};
  for (const auto& c : cases) EXPECT_EQ(text(c.tag, c.v), c.text) << c.tag << " " << c.v;
  // Texts parse back to the value they show.
  for (ParamID tag : {101u, 103u, 107u, 109u, 117u}) {
    String128 t{};
    controller->getParamStringByValue(tag, 0.75, t);
    ParamValue back = -1;
    ASSERT_EQ(controller->getParamValueByString(tag, t, back), kResultOk);
    EXPECT_NEAR(back, 0.75, 1e-9) << tag;
  }
}

TEST_F(AmpPlugin, ProfileRadioGroup) {
  controller->setParamNormalized(kParamFile, 0.8);  // before any state: stored as it is
  handler.clear();
  // The unlit Profile 3 clicked (a select button toggles 0 to 1).
  EXPECT_EQ(controller->setParamNormalized(kParamProfile3, 1.0), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamProfile3), 0.8);
  for (ParamID p : {kParamProfile1, kParamProfile2, kParamProfile4, kParamFile})
    EXPECT_EQ(controller->getParamNormalized(p), 0.0) << p;
  EXPECT_EQ(handler.calls(), (std::vector<std::string>{"begin 112", "perform 112 0.000", "end 112", "begin 113",
                                                       "perform 113 0.000", "end 113", "begin 115", "perform 115 0.000",
                                                       "end 115", "begin 116", "perform 116 0.000", "end 116"}));
  // The lit one clicked again (it keeps 0.8): nothing moves.
  EXPECT_EQ(controller->setParamNormalized(kParamProfile3, 0.8), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamProfile3), 0.8);
  // Exactly 0 is stored as it is.
  handler.clear();
  EXPECT_EQ(controller->setParamNormalized(kParamProfile3, 0.0), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamProfile3), 0.0);
  EXPECT_TRUE(handler.edits.empty());
  // Meters without an editor: dropped, answered kResultOk.
  EXPECT_EQ(controller->setParamNormalized(kTagMeterIn, 1.0), kResultOk);
  EXPECT_EQ(controller->setParamNormalized(kTagMeterOut, 1.0), kResultOk);
}

// A fresh controller, before any state, takes the values the processor starts with by the
// radio rules, quietly: Profile 1 lit (0.8), the other Profile buttons and File off, no edit
// reported to a handler set before initialize, no dialog; the File button keeps its
// behaviour before a state. Its editor draws what an editor draws on a controller given the
// fresh processor's state.
TEST_F(AmpPlugin, FreshControllerTakesTheProcessorsProfileQuietly) {
  qx::test::RecordingHandler told;
  auto* fresh = new PlugController;
  ASSERT_EQ(fresh->setComponentHandler(&told), kResultOk);
  ASSERT_EQ(fresh->initialize(&host), kResultOk);
  EXPECT_EQ(fresh->getParamNormalized(kParamProfile), 0.25);
  EXPECT_EQ(fresh->getParamNormalized(kParamProfile1), PlugController::kLit);
  for (ParamID p : {kParamProfile2, kParamProfile3, kParamProfile4, kParamFile})
    EXPECT_EQ(fresh->getParamNormalized(p), 0.0) << p;
  EXPECT_FALSE(fresh->isStateLoaded());
  EXPECT_TRUE(told.edits.empty()) << ::testing::PrintToString(told.calls());

  std::vector<char> state = processorState();  // the fixture's processor, fresh
  qx::test::ByteStream stream(state);
  ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
  auto picture = [](PlugController* c) {
    std::vector<uint32> pixels;
    IPlugView* view = c->createView("editor");
    {
      VSTGUI::OffscreenEditor screen(view);
      EXPECT_TRUE(screen.isOpen());
      pixels = qx::test::pixels_of(screen, 0, 0, screen.width(), screen.height());
    }
    view->release();
    return pixels;
  };
  const std::vector<uint32> shown = picture(fresh);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown, picture(controller));
  EXPECT_EQ(gDialog.runs, 0);
  EXPECT_TRUE(told.edits.empty()) << ::testing::PrintToString(told.calls());
  fresh->setComponentHandler(nullptr);
  fresh->terminate();
  fresh->release();
}

TEST_F(AmpPlugin, FileButtonBeforeAndAfterAState) {
  // Before any state the value is stored without the dialog; a positive value clears the profiles.
  EXPECT_EQ(controller->setParamNormalized(kParamFile, 0.3), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.3);
  EXPECT_EQ(controller->getParamNormalized(kParamProfile1), 0.0);
  EXPECT_FALSE(controller->isStateLoaded());

  std::vector<char> bytes = state_bytes(0, {0.3f,  0.5f, 1.0f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                            0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 1.0f, 0.0f},
                                        "C:\\IR\\room.wav");
  qx::test::ByteStream first(bytes);
  ASSERT_EQ(controller->setComponentState(&first), kResultOk);
  EXPECT_TRUE(controller->isStateLoaded());
  EXPECT_EQ(controller->getParamNormalized(kParamFile), static_cast<double>(0.8f));
  EXPECT_EQ(controller->getPath(), std::string("C:\\IR\\room.wav"));
  EXPECT_EQ(gDialog.runs, 0);  // no editor

  // After a state, with File at 0: 0.5 or less stores nothing, more lights it (0.8).
  controller->setParamNormalized(kParamProfile2, 1.0);
  EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.0);
  EXPECT_EQ(controller->setParamNormalized(kParamFile, 0.5), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.0);
  EXPECT_EQ(controller->getParamNormalized(kParamProfile2), 0.0);  // a positive value cleared the profiles
  EXPECT_EQ(controller->setParamNormalized(kParamFile, 1.0), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.8);
  // Lit: nothing is stored.
  EXPECT_EQ(controller->setParamNormalized(kParamFile, 0.0), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.8);
  EXPECT_EQ(gDialog.runs, 0);
}

// The editor offscreen: the dialog, the label, the lamps.
TEST_F(AmpPlugin, FileDialogInTheEditor) {
  std::vector<char> bytes = state_bytes(0, std::vector<float>(20, 0.0f), "");
  qx::test::ByteStream first(bytes);
  ASSERT_EQ(controller->setComponentState(&first), kResultOk);

  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  VST3EditorEx* editor = controller->getEditor();
  ASSERT_EQ(editor->controller, controller);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    ASSERT_NE(editor->fileNameView(), nullptr);
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "");

    // File clicked with no file chosen yet: lit, and the dialog opens.
    gDialog.answer = {"C:\\IR\\room.wav"};
    handler.clear();
    screen.mouseDown(22 + 90, 334 + 5);
    screen.mouseUp(22 + 90, 334 + 5);
    ASSERT_EQ(gDialog.runs, 1);
    EXPECT_EQ(gDialog.title, "Select Impulse...");
    EXPECT_EQ(gDialog.filters, (std::vector<std::string>{"AIFF-File|aif|audio", "WAVE-File|wav|audio"}));
    EXPECT_EQ(gDialog.defaultExtension, "WAVE-File|wav");
    EXPECT_TRUE(editor->fileLoaded);
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "room.wav");
    EXPECT_EQ(pathOf(*processor), "C:\\IR\\room.wav");  // sent to the processor
    EXPECT_EQ(controller->getPath(), std::string(""));  // the controller's own path is unchanged
    EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.8);

    // A click on the lit File button opens the dialog again; cancelling lights Profile 1.
    gDialog.answer = {};
    handler.clear();
    screen.mouseDown(22 + 90, 334 + 5);
    screen.mouseUp(22 + 90, 334 + 5);
    EXPECT_EQ(gDialog.runs, 2);
    EXPECT_FALSE(editor->fileLoaded);
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "");
    EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.0);
    EXPECT_EQ(controller->getParamNormalized(kParamProfile1), 0.8);
    EXPECT_EQ(pathOf(*processor), "");
    // The click itself first clears the four profiles (a positive File value); the cancel
    // then reports File 0 and Profile 1 lit.
    const auto performs = handler.performs();
    const std::vector<std::string> head(performs.begin(), performs.begin() + std::min<std::size_t>(6, performs.size()));
    EXPECT_EQ(head,
              (std::vector<std::string>{"112 0.000", "113 0.000", "114 0.000", "115 0.000", "116 0.000", "112 0.800"}));

    // A path without separators shows whole; a text message reaches the label.
    controller->receiveText("room.wav");
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "room.wav");
    controller->receiveText("/a/b/cab.aif");
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "cab.aif");
    EXPECT_TRUE(editor->fileLoaded);

    // A chosen path too long for the path buffer is refused like a cancel.
    gDialog.answer = {slash_path(300, 'q') + ".wav"};
    controller->setParamNormalized(kParamFile, 1.0);  // from the host: lights, no dialog
    EXPECT_EQ(gDialog.runs, 2);
    EXPECT_EQ(controller->getParamNormalized(kParamFile), 0.8);
    screen.mouseDown(22 + 90, 334 + 5);  // a click on the lit button opens it again
    screen.mouseUp(22 + 90, 334 + 5);
    EXPECT_EQ(gDialog.runs, 3);
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "");
    EXPECT_EQ(pathOf(*processor), "");

    // The lamps follow the meter tags.
    EXPECT_EQ(controller->setParamNormalized(kTagMeterIn, 0.6), kResultOk);
    EXPECT_EQ(controller->setParamNormalized(kTagMeterOut, 1.0), kResultOk);
    EXPECT_EQ(editor->displayView(kTagMeterIn)->getValue(), 0.6f);
    EXPECT_EQ(editor->displayView(kTagMeterOut)->getValue(), 1.0f);

    // Messages other than the dialog's end are answered and ignored.
    EXPECT_EQ(editor->notify(nullptr, VSTGUI::CNewFileSelector::kSelectEndMessage), VSTGUI::kMessageNotified);
    EXPECT_EQ(editor->notify(editor, "other"), VSTGUI::kMessageNotified);
  }
  // Reopened: the label shows the controller's path at once.
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "cab.aif");
  }
  view->release();
  EXPECT_EQ(controller->getEditor(), nullptr);
  EXPECT_EQ(controller->setParamNormalized(kTagMeterIn, 0.5), kResultOk);
}

// The toolkit's own dialog (a stand-in "zenity" on the PATH that runs `body`), which stays
// open while the editor runs on.
class AmpDialogProcess : public AmpPlugin {
 protected:
  void SetUp() override {
    AmpPlugin::SetUp();
    VSTGUI::CNewFileSelector::setBackend(nullptr);
    dir = std::filesystem::temp_directory_path().string() + "/qx_amp_dialog_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // A project saved with an impulse file, as the host restores it.
    state = state_bytes(0, {0.3f,  0.5f, 1.0f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                            0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 1.0f, 0.0f},
                        "/ir/hall.wav");
    qx::test::ByteStream forProcessor(state), forController(state);
    ASSERT_EQ(processor->setState(&forProcessor), kResultOk);
    ASSERT_EQ(controller->setComponentState(&forController), kResultOk);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
    AmpPlugin::TearDown();
  }
  void fakeZenity(const std::string& body) {
    const std::string path = dir + "/zenity";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
  }
  std::string dir, oldPath;
  std::vector<char> state;
};

// A click on the lit File button opens the dialog. Ended by the editor's close, it changes
// nothing: no edit reaches the host, the processor keeps its file and the next saved project
// still names it. Only the user's own cancel lights Profile 1 and empties the path.
TEST_F(AmpDialogProcess, OnlyTheUsersCancelFollowsTheCancelRule) {
  const struct {
    const char* dialog;
    bool userCancels;
  } cases[] = {{"exec sleep 30", false}, {"exit 1", true}};
  for (const auto& c : cases) {
    fakeZenity(c.dialog);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    {
      VSTGUI::OffscreenEditor screen(view);
      ASSERT_TRUE(screen.isOpen());
      screen.mouseDown(22 + 90, 334 + 5);  // the lit File button clicked
      screen.mouseUp(22 + 90, 334 + 5);
      handler.clear();
      for (int i = 0; i < (c.userCancels ? 400 : 20) && handler.performs().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        screen.advanceTime(50);
      }
    }
    view->release();
    const auto performs = handler.performs();
    if (!c.userCancels) {
      EXPECT_TRUE(performs.empty());
      EXPECT_EQ(controller->getParamNormalized(kParamFile), static_cast<double>(0.8f));
      EXPECT_EQ(controller->getParamNormalized(kParamProfile1), 0.0);
      EXPECT_EQ(pathOf(*processor), "/ir/hall.wav");
      EXPECT_EQ(processorState(), state);
      continue;
    }
    ASSERT_GE(performs.size(), 2u);
    EXPECT_EQ(performs[0], "116 0.000");
    EXPECT_EQ(performs[1], "112 0.800");
    EXPECT_EQ(controller->getParamNormalized(kParamProfile1), PlugController::kLit);
    EXPECT_EQ(pathOf(*processor), "");
  }
}

// A host that opens a second editor: each one gets the lamps and the file name, a File
// click opens the dialog in the editor that was clicked, and closing either editor first
// leaves the other one fully working.
TEST_F(AmpPlugin, TwoEditorsEitherClosedFirstLeavesTheOtherWorking) {
  std::vector<char> bytes = state_bytes(0, std::vector<float>(20, 0.0f), "");
  qx::test::ByteStream state(bytes);
  ASSERT_EQ(controller->setComponentState(&state), kResultOk);
  auto clickFile = [](VSTGUI::OffscreenEditor& screen) {
    screen.mouseDown(22 + 90, 334 + 5);
    screen.mouseUp(22 + 90, 334 + 5);
  };
  for (int closedFirst : {0, 1}) {
    IPlugView* views[2] = {controller->createView("editor"), controller->createView("editor")};
    std::unique_ptr<VSTGUI::OffscreenEditor> screens[2];
    VST3EditorEx* editors[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(views[i], nullptr);
      screens[i] = std::make_unique<VSTGUI::OffscreenEditor>(views[i]);
      ASSERT_TRUE(screens[i]->isOpen());
      editors[i] = dynamic_cast<VST3EditorEx*>(views[i]);
      ASSERT_EQ(editors[i]->controller, controller);
    }
    auto label = [&](int i) { return std::string(editors[i]->fileNameView()->getText()); };
    controller->setParamNormalized(kTagMeterIn, 1.0);
    controller->receiveText("/ir/both.wav");
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(editors[i]->displayView(kTagMeterIn)->getValue(), 1.0f) << i;
      EXPECT_EQ(label(i), "both.wav") << i;
    }
    // The click of the editor that will close: its own dialog.
    controller->setParamNormalized(kParamProfile1, 1.0);  // File off, so the click lights it
    editors[closedFirst]->fileLoaded = false;
    gDialog.answer = {"/ir/mine.wav"};
    const int runs = gDialog.runs;
    clickFile(*screens[closedFirst]);
    EXPECT_EQ(gDialog.runs, runs + 1);
    EXPECT_EQ(label(closedFirst), "mine.wav");

    screens[closedFirst].reset();
    views[closedFirst]->release();
    const int open = 1 - closedFirst;
    SCOPED_TRACE(closedFirst == 0 ? "first editor closed first" : "second editor closed first");
    EXPECT_EQ(controller->getEditor(), editors[open]);
    controller->setParamNormalized(kTagMeterIn, 0.0);
    EXPECT_EQ(editors[open]->displayView(kTagMeterIn)->getValue(), 0.0f);
    controller->receiveText("/ir/left.wav");
    EXPECT_EQ(label(open), "left.wav");
    // The File button of the editor that stays still opens the dialog.
    controller->setParamNormalized(kParamProfile1, 1.0);
    editors[open]->fileLoaded = false;
    gDialog.answer = {"/ir/other.wav"};
    clickFile(*screens[open]);
    EXPECT_EQ(gDialog.runs, runs + 2);
    EXPECT_EQ(label(open), "other.wav");
    EXPECT_EQ(pathOf(*processor), "/ir/other.wav");

    screens[open].reset();
    views[open]->release();
    EXPECT_EQ(controller->getEditor(), nullptr);
  }
}

// A text message delivered on another thread reaches the label at the editor's next idle
// call, on the editor's own thread.
TEST_F(AmpPlugin, TextFromAnotherThreadWaitsForTheEditorsIdle) {
  IPlugView* view = controller->createView("editor");
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    VST3EditorEx* editor = controller->getEditor();
    std::thread message([this] { controller->receiveText("/far/away.wav"); });
    message.join();
    EXPECT_EQ(controller->getPath(), "/far/away.wav");
    EXPECT_TRUE(editor->fileLoaded);
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "");
    screen.advanceTime(20);
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "away.wav");
    // A text shown on the editor's thread since replaces one still waiting.
    std::thread late([this] { controller->receiveText("/far/stale.wav"); });
    late.join();
    controller->receiveText("/near/fresh.wav");
    screen.advanceTime(20);
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "fresh.wav");
  }
  view->release();
}

// File values that reach the controller from the host while an editor is open (automation,
// a host's own editor, a randomised preset, a restored state) light or keep the button by
// the radio rules and open no dialog; a click on the button still opens one.
TEST_F(AmpPlugin, FileFromTheHostOpensNoDialogWhileAClickDoes) {
  std::vector<float> values(20, 0.0f);
  values[15] = 0.8f;  // File lit
  std::vector<char> bytes = state_bytes(0, values, "");
  IPlugView* view = controller->createView("editor");
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    VST3EditorEx* editor = controller->getEditor();
    // A restored state, the first and a later one.
    for (int k = 0; k < 2; ++k) {
      std::vector<char> copy = bytes;
      qx::test::ByteStream stream(copy);
      ASSERT_EQ(controller->setComponentState(&stream), kResultOk);
      EXPECT_EQ(controller->getParamNormalized(kParamFile), static_cast<double>(0.8f));
    }
    EXPECT_TRUE(controller->isStateLoaded());
    EXPECT_FALSE(editor->fileLoaded);

    // Automation and a generic editor: unlit to lit, and values on the lit button.
    controller->setParamNormalized(kParamProfile2, 1.0);
    ASSERT_EQ(controller->getParamNormalized(kParamFile), 0.0);
    for (ParamValue v : {1.0, 0.8, 0.9, 0.6, 1.0, 0.51}) {
      EXPECT_EQ(controller->setParamNormalized(kParamFile, v), kResultOk);
      EXPECT_EQ(controller->getParamNormalized(kParamFile), PlugController::kLit) << v;
      EXPECT_EQ(controller->getParamNormalized(kParamProfile2), 0.0) << v;
    }
    // A host's randomise over every parameter, many times.
    qx::test::Lcg rng{5u};
    for (int k = 0; k < 300; ++k)
      for (ParamID id = kParamGain; id <= kParamMix; ++id)
        controller->setParamNormalized(id, static_cast<double>(rng.next24()) / static_cast<double>(1 << 24));
    EXPECT_EQ(gDialog.runs, 0);

    // The user's click on the File button opens the dialog, lit or not.
    controller->setParamNormalized(kParamFile, 1.0);
    ASSERT_EQ(controller->getParamNormalized(kParamFile), PlugController::kLit);
    gDialog.answer = {};  // cancelled: Profile 1 lit, File off
    screen.mouseDown(22 + 90, 334 + 5);
    screen.mouseUp(22 + 90, 334 + 5);
    EXPECT_EQ(gDialog.runs, 1);
    ASSERT_EQ(controller->getParamNormalized(kParamFile), 0.0);
    screen.mouseDown(22 + 90, 334 + 5);
    screen.mouseUp(22 + 90, 334 + 5);
    EXPECT_EQ(gDialog.runs, 2);
  }
  view->release();
}

// One click on the File button opens one dialog whatever the host does with the edits it
// is told: keeps them, hands each back from inside performEdit (once or twice, while the
// click is still on the stack) or hands them back after the click. A file chosen in that
// dialog stays chosen; a cancel lights Profile 1 and empties the path.
TEST_F(AmpPlugin, OneDialogPerClickWhateverTheHostDoesWithTheEdit) {
  using HandBack = qx::test::RecordingHandler::HandBack;
  const struct {
    HandBack handBack;
    const char* name;
  } hosts[] = {{HandBack::None, "edits kept by the host"},
               {HandBack::AtOnce, "each edit handed back at once"},
               {HandBack::Twice, "each edit handed back twice at once"},
               {HandBack::Later, "each edit handed back after the click"}};
  // The answers of successive clicks' dialogs (empty: cancelled).
  using Answers = std::vector<std::vector<std::string>>;
  const Answers sequences[] = {
      {{"/ir/a.wav"}}, {{}}, {{"/ir/a.wav"}, {}}, {{}, {"/ir/b.wav"}}, {{"/ir/a.wav"}, {"C:\\IR\\b.wav"}}};
  std::vector<char> bytes = state_bytes(0, std::vector<float>(20, 0.0f), "");
  handler.controller = controller;
  for (const auto& host : hosts) {
    for (const Answers& answers : sequences) {
      handler.handBack = HandBack::None;
      std::vector<char> copy = bytes;
      qx::test::ByteStream state(copy);
      ASSERT_EQ(controller->setComponentState(&state), kResultOk);
      handler.handBack = host.handBack;
      handler.keptBack.clear();
      IPlugView* view = controller->createView("editor");
      ASSERT_NE(view, nullptr);
      {
        VSTGUI::OffscreenEditor screen(view);
        ASSERT_TRUE(screen.isOpen());
        VST3EditorEx* editor = controller->getEditor();
        for (std::size_t k = 0; k < answers.size(); ++k) {
          SCOPED_TRACE(std::string(host.name) + ", click " + std::to_string(k + 1) + " of " +
                       std::to_string(answers.size()) + (answers[k].empty() ? ", cancelled" : ", " + answers[k][0]));
          gDialog.next = {answers[k]};
          gDialog.answer = {};
          gDialog.budget = 8;
          const int runs = gDialog.runs;
          screen.mouseDown(22 + 90, 334 + 5);
          screen.mouseUp(22 + 90, 334 + 5);
          if (host.handBack == HandBack::Later) handler.handBackHeld();
          EXPECT_EQ(gDialog.runs, runs + 1);
          const bool chosen = !answers[k].empty();
          EXPECT_EQ(pathOf(*processor), chosen ? answers[k][0] : "");
          EXPECT_EQ(editor->fileLoaded, chosen);
          EXPECT_EQ(std::string(editor->fileNameView()->getText()),
                    chosen ? qx::amp::path_name_part(answers[k][0].c_str()) : "");
          EXPECT_EQ(controller->getParamNormalized(kParamFile), chosen ? PlugController::kLit : 0.0);
          EXPECT_EQ(controller->getParamNormalized(kParamProfile1), chosen ? 0.0 : PlugController::kLit);
        }
      }
      view->release();
    }
  }
  handler.handBack = HandBack::None;
}

TEST_F(AmpPlugin, EditorScreenshotShowsEveryControl) {
  controller->receiveText("/home/me/IR/Vintage 4x12.wav");
  controller->setParamNormalized(kParamProfile2, 1.0);
  controller->setParamNormalized(kParamPhase, 1.0);
  controller->setParamNormalized(kParamType, 1.0 / 3.0);
  controller->setParamNormalized(kParamGain, 0.7);
  IPlugView* view = controller->createView("editor");
  ASSERT_NE(view, nullptr);
  {
    VSTGUI::OffscreenEditor screen(view);
    ASSERT_TRUE(screen.isOpen());
    EXPECT_EQ(screen.width(), 409);
    EXPECT_EQ(screen.height(), 368);
    controller->setParamNormalized(kTagMeterIn, 1.0);
    controller->setParamNormalized(kTagMeterOut, 0.4);
    screen.render();
    EXPECT_TRUE(screen.savePNG("/tmp/qxamp_editor.png"));
    VST3EditorEx* editor = controller->getEditor();
    for (int32 tag : {kTagMeterIn, kTagMeterOut, kTagFileName}) EXPECT_NE(editor->displayView(tag), nullptr) << tag;
    EXPECT_EQ(std::string(editor->fileNameView()->getText()), "Vintage 4x12.wav");
    // Every control is drawn: the frame shows more than the background at each place.
    struct Spot {
      int x, y, w, h;
    } spots[] = {{24, 58, 64, 54},   {104, 58, 64, 54},  {186, 60, 84, 49},  {300, 58, 64, 54},  {24, 170, 64, 54},
                 {110, 183, 32, 28}, {150, 183, 32, 28}, {226, 183, 32, 28}, {266, 183, 32, 28}, {320, 170, 64, 54},
                 {22, 274, 183, 11}, {22, 289, 183, 11}, {22, 304, 183, 11}, {22, 319, 183, 11}, {22, 334, 183, 11},
                 {236, 284, 32, 28}, {238, 334, 27, 11}, {310, 272, 64, 54}, {338, 17, 8, 8},    {378, 17, 8, 8}};
    for (const auto& s : spots) {
      int distinct = 0;
      const uint32 first = screen.pixel(s.x + 1, s.y + 1);
      for (int y = s.y; y < s.y + s.h; ++y)
        for (int x = s.x; x < s.x + s.w; ++x) distinct += screen.pixel(x, y) != first;
      EXPECT_GT(distinct, 0) << s.x << "," << s.y;
    }
  }
  view->release();
}

}  // namespace
