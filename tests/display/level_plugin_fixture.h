// What the saturator's and the clipper's plug-in tests add to the shared processor and
// controller pair: the processor talking to a peer that records its messages instead of
// the controller, blocks of any channel count (in place too), the allocation count of
// blocks with a changing parameter, state streams, the parameter table and the texts with
// their read-back, and an open editor with its level view.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/source/fstreamer.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/display/plugin_pair.h"
#include "tests/display/view_canvas.h"
#include "tests/dsp/test_util.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

extern std::atomic<long> g_test_allocations;

namespace qxtest {

using qx_test::noise;

// A connection peer that keeps what the processor sends: each message's id, its "Core"
// bytes and its "State" value.
struct MessageLog : IConnectionPoint {
  struct Entry {
    std::string id;
    std::vector<unsigned char> core;
    double state = -1.0;
  };
  std::vector<Entry> entries;

  tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API notify(IMessage* message) override {
    Entry e;
    e.id = message->getMessageID() != nullptr ? message->getMessageID() : "";
    if (IAttributeList* a = message->getAttributes()) {
      const void* data = nullptr;
      uint32 size = 0;
      if (a->getBinary("Core", data, size) == kResultOk && data != nullptr)
        e.core.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
      a->getFloat("State", e.state);
    }
    entries.push_back(std::move(e));
    return kResultOk;
  }
  // The last message with this id, or null.
  const Entry* last(const char* id) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }
  int count(const char* id) const {
    int n = 0;
    for (const Entry& e : entries) n += e.id == id;
    return n;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

// One block's buffers and process data, made once, so that a test can run the processor
// again and again without allocating anything itself.
struct FixedBlock {
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtr, outPtr;
  AudioBusBuffers inBus{}, outBus{};
  ProcessData data{};

  FixedBlock(const std::vector<std::vector<float>>& input, IParameterChanges* changes) : in(input), out(input) {
    for (auto& c : in) inPtr.push_back(c.data());
    for (auto& c : out) outPtr.push_back(c.data());
    inBus.numChannels = outBus.numChannels = static_cast<int32>(in.size());
    inBus.channelBuffers32 = inPtr.data();
    outBus.channelBuffers32 = outPtr.data();
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = in.empty() ? 0 : static_cast<int32>(in[0].size());
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;
  }
};

// LevelPlugin's argument for a processor that talks to its MessageLog.
inline constexpr bool kMessagesToLog = true;

template <class Processor, class Controller>
struct LevelPlugin : PluginPair<Processor, Controller> {
  using Pair = PluginPair<Processor, Controller>;
  MessageLog log;
  std::vector<std::vector<float>> outs;  // what runChannels left in the outputs
  bool logged;

  // logged: the processor talks to `log` instead of the controller.
  explicit LevelPlugin(bool toLog = false) : Pair(!toLog), logged(toLog) {
    if (logged) this->processor->connect(&log);
  }
  ~LevelPlugin() {
    if (this->active) this->deactivate();
    if (logged) this->processor->disconnect(&log);
  }

  // One block of as many channels as `input` has; the outputs start at `outFill`. With
  // inPlace, the output buffers are the input buffers.
  void runChannels(const std::vector<std::vector<float>>& input, float outFill = 0.0f, bool inPlace = false) {
    FixedBlock block(input, &this->inParams);
    for (auto& c : block.out) c.assign(c.size(), outFill);
    if (inPlace) block.outBus.channelBuffers32 = block.inPtr.data();
    this->processor->process(block.data);
    this->inParams.clear();
    outs = inPlace ? block.in : block.out;
  }

  // Allocations made while the processor runs 20 stereo blocks of 512 frames, `id`
  // taking a new value in each (counted by tests/display/alloc_counter.cpp).
  long allocationsWhileProcessing(ParamID id) {
    const std::vector<float> samples = noise(512, 13u, 0.5f);
    FixedBlock block({samples, samples}, &this->inParams);
    this->processor->process(block.data);
    const long before = g_test_allocations.load();
    for (int k = 0; k < 20; ++k) {
      this->inParams.clear();
      this->inParams.add(id, 0, 0.05 * k);
      this->processor->process(block.data);
    }
    this->inParams.clear();
    return g_test_allocations.load() - before;
  }
};

// A state stream: an int32 bypass word and floats, little-endian, read from the start.
inline MemoryStream* stream_of(std::int32_t bypass, std::initializer_list<float> values) {
  auto* s = new MemoryStream;
  IBStreamer w(s, kLittleEndian);
  w.writeInt32(bypass);
  for (float v : values) w.writeFloat(v);
  s->seek(0, IBStream::kIBSeekSet, nullptr);
  return s;
}

// What the controller registered, in order: id, title, units, short title, steps,
// default and flags of each parameter.
struct ParamRow {
  ParamID id;
  const char* title;
  const char* units;
  const char* shortTitle;
  int32 steps;
  double def;
  int32 flags;
};

inline std::string ascii_of(const String128 s) {
  std::string r;
  for (int i = 0; i < 128 && s[i]; ++i) r += static_cast<char>(s[i]);
  return r;
}

inline void expect_parameters(IEditController* controller, const std::vector<ParamRow>& rows) {
  ASSERT_EQ(controller->getParameterCount(), static_cast<int32>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(static_cast<int32>(i), info), kResultOk);
    EXPECT_EQ(info.id, rows[i].id);
    EXPECT_EQ(ascii_of(info.title), rows[i].title);
    EXPECT_EQ(ascii_of(info.units), rows[i].units);
    EXPECT_EQ(ascii_of(info.shortTitle), rows[i].shortTitle);
    EXPECT_EQ(info.stepCount, rows[i].steps);
    EXPECT_EQ(info.defaultNormalizedValue, rows[i].def);
    EXPECT_EQ(info.flags, rows[i].flags);
  }
}

// A value, the text it shows, and whether that text reads back to the same text.
struct TextCase {
  ParamID id;
  double value;
  const char* text;
  bool readsBack = true;
};

template <class Controller>
void expect_texts(Controller* c, std::initializer_list<TextCase> cases) {
  for (const TextCase& k : cases) {
    EXPECT_EQ(text_of(c, k.id, k.value), k.text) << k.id << " " << k.value;
    if (!k.readsBack) continue;
    String128 t{};
    for (int i = 0; k.text[i]; ++i) t[i] = static_cast<TChar>(k.text[i]);
    ParamValue back = -1;
    ASSERT_EQ(c->getParamValueByString(k.id, t, back), kResultOk) << k.text;
    EXPECT_EQ(text_of(c, k.id, back), k.text);
  }
}

// A plug-in with its editor open offscreen on the UI description in uiDir(), and the
// editor's level view.
template <class Processor, class Controller, class View>
class LevelEditorTest : public ::testing::Test {
 protected:
  virtual const char* uiDir() const = 0;
  void SetUp() override {
    VSTGUI::setResourceFolder(uiDir());
    view = p.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    off = std::make_unique<VSTGUI::OffscreenEditor>(view);
    ASSERT_TRUE(off->isOpen());
    diagram = p.controller->getEditor()->diagramView();
    ASSERT_NE(diagram, nullptr);
  }
  void TearDown() override {
    off.reset();
    if (view) view->release();
    VSTGUI::setResourceFolder("");
  }
  // Pixels of the last render inside the level view (13..111, 15..113) with this
  // colour (0xAARRGGBB).
  int viewPixels(Steinberg::uint32 colour) const {
    int n = 0;
    for (int y = 15; y < 114; ++y)
      for (int x = 13; x < 112; ++x) n += off->pixel(x, y) == colour;
    return n;
  }
  // Renders and, when the environment names a file, keeps the picture.
  void renderAndKeep(const char* variable) {
    off->render();
    if (const char* path = std::getenv(variable); path != nullptr && *path) {
      EXPECT_TRUE(off->savePNG(path));
    }
  }

  LevelPlugin<Processor, Controller> p;
  IPlugView* view = nullptr;
  std::unique_ptr<VSTGUI::OffscreenEditor> off;
  View* diagram = nullptr;
};

// Where the saturator's and the clipper's editors place their level views.
inline const VSTGUI::CRect kLevelViewRect(13, 15, 112, 114);

}  // namespace qxtest
