// A level-display plug-in's processor and controller connected as a host connects them
// (or the processor alone with a peer that records its messages), with the host's message
// objects and a helper that runs blocks of any channel count through the processor.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tools/testhost/hostdata.h"

namespace qxtest {

using namespace Steinberg;
using namespace Steinberg::Vst;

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

template <class Processor, class Controller>
struct LevelPlugin {
  HostApplication host;
  MessageLog log;
  Processor* processor = nullptr;
  Controller* controller = nullptr;
  qx::testhost::ParameterChanges inParams{64, 16};
  qx::testhost::ParameterChanges outParams{64, 16};
  std::vector<std::vector<float>> in, out;
  bool connected = false;
  bool active = false;

  // connectThem false: the processor talks to `log` instead of the controller.
  explicit LevelPlugin(bool connectThem = true) : connected(connectThem) {
    processor = new Processor;
    processor->initialize(&host);
    controller = new Controller;
    controller->initialize(&host);
    if (connected) {
      processor->connect(controller);
      controller->connect(processor);
    } else {
      processor->connect(&log);
    }
  }
  ~LevelPlugin() {
    if (active) deactivate();
    if (connected) {
      processor->disconnect(controller);
      controller->disconnect(processor);
    } else {
      processor->disconnect(&log);
    }
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
  }

  void activate(double rate = 44100.0, int32 maxBlock = 4096, int32 channelCount = 2) {
    SpeakerArrangement arr = channelCount == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    processor->setBusArrangements(&arr, 1, &arr, 1);
    ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    active = true;
  }
  void deactivate() {
    processor->setProcessing(false);
    processor->setActive(false);
    active = false;
  }
  void set(ParamID id, ParamValue v) { inParams.add(id, 0, v); }

  // One block of as many channels as `input` has; the outputs start at `outFill` and are
  // kept in out[]. With inPlace, the output buffers are the input buffers.
  void run(const std::vector<std::vector<float>>& input, float outFill = 0.0f, bool inPlace = false) {
    const int32 channels = static_cast<int32>(input.size());
    const int32 n = channels > 0 ? static_cast<int32>(input[0].size()) : 0;
    in = input;
    out.assign(input.size(), std::vector<float>(static_cast<std::size_t>(n), outFill));
    std::vector<float*> inPtr, outPtr;
    for (auto& c : in) inPtr.push_back(c.data());
    for (auto& c : out) outPtr.push_back(c.data());
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = channels;
    inBus.channelBuffers32 = inPtr.data();
    outBus.numChannels = channels;
    outBus.channelBuffers32 = inPlace ? inPtr.data() : outPtr.data();
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    outParams.clear();
    data.inputParameterChanges = &inParams;
    data.outputParameterChanges = &outParams;
    processor->process(data);
    inParams.clear();
    if (inPlace) out = in;
  }
  void run(int32 n, float left, float right) {
    run({std::vector<float>(static_cast<std::size_t>(n), left),
         std::vector<float>(static_cast<std::size_t>(n), right)});
  }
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

// n samples of uniform noise in +/-amp.
inline std::vector<float> noise(int n, unsigned seed, float amp) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = amp * (static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23));
  }
  return v;
}

}  // namespace qxtest
