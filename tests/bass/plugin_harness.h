// A processor and its controller connected as a host connects them, driven block by
// block with parameter changes in and meter values out (the bass amp's and the exciter's
// plug-in tests share it).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/bass/failing_alloc.h"
#include "tests/framework/host_doubles.h"
#include "vstgui/offscreen.h"

namespace qx::test {

template <class Processor, class Controller>
struct PluginHarness {
  HostApplication host;
  Processor* processor = nullptr;
  Controller* controller = nullptr;
  Changes inParams;
  Changes outParams;
  int32 channels = 2;

  PluginHarness() {
    processor = new Processor;
    controller = static_cast<Controller*>(static_cast<IEditController*>(Controller::createInstance(nullptr)));
    EXPECT_EQ(processor->initialize(&host), kResultOk);
    EXPECT_EQ(controller->initialize(&host), kResultOk);
    processor->connect(controller);
    controller->connect(processor);
  }
  ~PluginHarness() {
    processor->setActive(false);
    processor->disconnect(controller);
    controller->disconnect(processor);
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
  }
  PluginHarness(const PluginHarness&) = delete;
  PluginHarness& operator=(const PluginHarness&) = delete;

  void activate(double rate, int32 maxBlock, int32 channelCount = 2) {
    channels = channelCount;
    SpeakerArrangement arr = channelCount == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    EXPECT_EQ(processor->setBusArrangements(&arr, 1, &arr, 1), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
    EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(processor->setActive(true), kResultOk);
  }

  // A change for the next block (its last point is what the processor reads).
  void set(ParamID id, ParamValue v) { inParams.add(id, {v}); }

  // One 32-bit block; `outputs` are filled with `fill` first, so what the processor leaves
  // alone can be seen. Parameter changes queued with set() go with it.
  void run(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs, float fill = 0.0f) {
    const int32 n = static_cast<int32>(inputs[0].size());
    std::vector<std::vector<float>> in = inputs;
    outputs.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(n), fill));
    float* ins[2] = {in[0].data(), in[static_cast<std::size_t>(channels) - 1].data()};
    float* outs[2] = {outputs[0].data(), outputs[static_cast<std::size_t>(channels) - 1].data()};
    AudioBusBuffers ib{}, ob{};
    ib.numChannels = ob.numChannels = channels;
    ib.channelBuffers32 = ins;
    ob.channelBuffers32 = outs;
    ProcessData d{};
    d.processMode = kRealtime;
    d.symbolicSampleSize = kSample32;
    d.numSamples = n;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &ib;
    d.outputs = &ob;
    outParams.queues.clear();
    d.inputParameterChanges = &inParams;
    d.outputParameterChanges = &outParams;
    EXPECT_EQ(processor->process(d), kResultOk);
    inParams.queues.clear();
  }

  // Mono or stereo input of one signal on every channel, in blocks; channel 0 of the output.
  std::vector<float> render(const std::vector<float>& signal, std::size_t block) {
    std::vector<float> result;
    std::vector<std::vector<float>> out;
    for (std::size_t start = 0; start < signal.size(); start += block) {
      const std::size_t n = std::min(block, signal.size() - start);
      std::vector<float> piece(signal.begin() + static_cast<long>(start),
                               signal.begin() + static_cast<long>(start + n));
      run(std::vector<std::vector<float>>(static_cast<std::size_t>(channels), piece), out);
      result.insert(result.end(), out[0].begin(), out[0].end());
    }
    return result;
  }

  // The value sent for `id` in the last block; -1 when none was sent.
  double sent(ParamID id) const {
    const Queue* q = outParams.find(id);
    if (q == nullptr || q->points.empty()) return -1.0;
    return q->points[q->points.size() - 1].value;
  }

  std::vector<char> processorState() {
    MemoryStream s;
    EXPECT_EQ(processor->getState(&s), kResultOk);
    return bytesOf(s);
  }

  std::string text(ParamID tag, ParamValue v) {
    String128 t{};
    if (controller->getParamStringByValue(tag, v, t) != kResultOk) return "<fail>";
    std::string s;
    for (int i = 0; i < 128 && t[i]; ++i) s += static_cast<char>(t[i]);
    return s;
  }

  // The value the controller reads back from `text`; -1 when it refuses it.
  double valueOf(ParamID tag, const char* text) {
    String128 t{};
    for (int i = 0; text[i] != 0 && i < 127; ++i) t[i] = static_cast<char16>(text[i]);
    ParamValue v = -1.0;
    if (controller->getParamValueByString(tag, t, v) != kResultOk) return -1.0;
    return v;
  }
};

// Every parameter's registration, as the controller lists it.
struct ParamRow {
  ParamID id;
  const char* title;
  const char* shortTitle;
  const char* units;  // null: none
  int32 stepCount;
  double defaultValue;
  int32 flags;
};

inline std::string utf8(const String128 s) {
  std::string out;
  for (int i = 0; i < 128 && s[i]; ++i) out += static_cast<char>(s[i]);
  return out;
}

inline void expect_parameters(IEditController& controller, const std::vector<ParamRow>& rows) {
  ASSERT_EQ(controller.getParameterCount(), static_cast<int32>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(controller.getParameterInfo(static_cast<int32>(i), info), kResultOk);
    const ParamRow& r = rows[i];
    EXPECT_EQ(info.id, r.id) << i;
    EXPECT_EQ(utf8(info.title), r.title) << r.id;
    EXPECT_EQ(utf8(info.shortTitle), r.shortTitle) << r.id;
    EXPECT_EQ(utf8(info.units), r.units ? r.units : "") << r.id;
    EXPECT_EQ(info.stepCount, r.stepCount) << r.id;
    EXPECT_EQ(info.defaultNormalizedValue, r.defaultValue) << r.id;
    EXPECT_EQ(info.flags, r.flags) << r.id;
    EXPECT_EQ(info.unitId, 0) << r.id;
  }
}

// Renders `signal` through a fresh plug-in at 44.1 kHz (set up by `configure`) in blocks
// of each size; answers the block sizes whose output differs from one block of the whole.
template <class Harness, class Configure>
std::vector<std::size_t> blocks_that_change_the_audio(const std::vector<float>& signal,
                                                      std::initializer_list<std::size_t> blocks, Configure configure) {
  auto render = [&](std::size_t block) {
    Harness h;
    h.activate(44100, static_cast<int32>(signal.size()));
    configure(h);
    return h.render(signal, block);
  };
  const std::vector<float> whole = render(signal.size());
  std::vector<std::size_t> differing;
  for (std::size_t block : blocks) {
    const std::vector<float> out = render(block);
    if (std::memcmp(out.data(), whole.data(), out.size() * sizeof(float)) != 0) differing.push_back(block);
  }
  return differing;
}

// For each allocation of an activation in turn: a plug-in that sounded with a first build
// is deactivated and activated again with that allocation failing, then handed to
// `check`. Answers how many activations had a failing allocation.
template <class Harness, class Check>
int for_each_failing_build(const std::vector<float>& in, Check check) {
  int failures = 0;
  for (int skip = 0; skip < 64; ++skip) {
    Harness h;
    h.activate(44100, static_cast<int32>(in.size()));
    std::vector<std::vector<float>> out;
    h.run({in, in}, out);
    h.processor->setActive(false);
    bool failed = false;
    {
      FailingAllocation fail(skip);
      h.processor->setActive(true);
      failed = allocations_counted() > skip;
    }
    if (!failed) break;
    ++failures;
    check(h, skip);
  }
  return failures;
}

// The pixels of a rectangle of the rendered editor, row by row.
inline std::vector<uint32> pixels_of(VSTGUI::OffscreenEditor& screen, int x, int y, int w, int h) {
  screen.render();
  std::vector<uint32> pixels;
  for (int row = y; row < y + h; ++row)
    for (int column = x; column < x + w; ++column) pixels.push_back(screen.pixel(column, row));
  return pixels;
}

// Something is drawn in the rectangle: not all of its pixels are alike.
inline bool drawn(VSTGUI::OffscreenEditor& screen, int x, int y, int w, int h) {
  const std::vector<uint32> pixels = pixels_of(screen, x, y, w, h);
  for (uint32 p : pixels)
    if (p != pixels.front()) return true;
  return false;
}

}  // namespace qx::test
