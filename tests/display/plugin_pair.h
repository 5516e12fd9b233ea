// A level-display plug-in's processor and controller connected as a host connects them,
// with the host's message objects, a component handler that records restart requests,
// and a helper that runs blocks through the processor. The compressor's and the
// limiter's plug-in tests build on it.
#pragma once

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tools/testhost/hostdata.h"

namespace qxtest {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct RestartRecorder : IComponentHandler {
  std::atomic<int32> flags{0};
  std::atomic<int> restarts{0};
  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32 f) override {
    flags |= f;
    ++restarts;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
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
struct PluginPair {
  HostApplication host;
  RestartRecorder handler;
  Processor* processor = nullptr;
  Controller* controller = nullptr;
  qx::testhost::ParameterChanges inParams{64, 16};
  qx::testhost::ParameterChanges outParams{64, 16};
  std::vector<float> in[2], out[2];
  int32 channels = 2;
  float outputFill = 0.0f;  // what the host's output buffers hold before a block
  bool active = false;

  explicit PluginPair(bool connectThem = true) {
    processor = new Processor;
    processor->initialize(&host);
    controller = new Controller;
    controller->initialize(&host);
    controller->setComponentHandler(&handler);
    if (connectThem) {
      processor->connect(controller);
      controller->connect(processor);
    }
  }
  ~PluginPair() {
    if (active) deactivate();
    processor->disconnect(controller);
    controller->disconnect(processor);
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
  }

  void arrange(int32 channelCount) {
    channels = channelCount;
    SpeakerArrangement arr = channelCount == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    processor->setBusArrangements(&arr, 1, &arr, 1);
  }
  void activate(double rate = 44100.0, int32 maxBlock = 4096, int32 channelCount = 2) {
    arrange(channelCount);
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

  // One block: channel 0 of the input is left (channel 1 right); outputs kept in out[].
  void run(const std::vector<float>& left, const std::vector<float>& right) {
    const int32 n = static_cast<int32>(left.size());
    in[0] = left;
    in[1] = right;
    out[0].assign(n, outputFill);
    out[1].assign(n, outputFill);
    float* inPtr[2] = {in[0].data(), in[1].data()};
    float* outPtr[2] = {out[0].data(), out[1].data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = channels;
    inBus.channelBuffers32 = inPtr;
    outBus.numChannels = channels;
    outBus.channelBuffers32 = outPtr;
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
  }
  void run(int32 n, float left, float right) { run(std::vector<float>(n, left), std::vector<float>(n, right)); }

  // The last point the processor sent for id, or -1.
  double output(ParamID id) {
    auto* q = outParams.find(id);
    if (q == nullptr || q->points().empty()) return -1.0;
    return q->points().back().value;
  }
};

// The controller's text for a value of `id`, as ASCII ("<fail>" when refused).
template <class Controller>
std::string text_of(Controller* c, ParamID id, ParamValue v) {
  String128 t{};
  if (c->getParamStringByValue(id, v, t) != kResultOk) return "<fail>";
  std::string s;
  for (int i = 0; i < 128 && t[i]; ++i) s += static_cast<char>(t[i]);
  return s;
}

// Index of the largest magnitude (-1 for silence).
inline int peak_index(const std::vector<float>& x) {
  int best = -1;
  float peak = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > peak) {
      peak = std::fabs(x[i]);
      best = static_cast<int>(i);
    }
  return best;
}

}  // namespace qxtest
