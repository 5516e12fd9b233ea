// A plug-in's processor and controller as a host holds them: initialised (every set-up
// call's result checked), the controller given a component handler that records what it
// is told, the two connected to each other (or the processor to a peer that keeps its
// messages, or to nothing), and blocks run through the processor with parameter changes in and output
// values out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/connection_peer.h"
#include "tests/support/host_doubles.h"
#include "tests/support/parameters.h"
#include "tests/support/process_data.h"
#include "tests/support/signals.h"
#include "tools/testhost/hostdata.h"

namespace qx::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// What the processor is connected to.
enum class Peer {
  Controller,  // the controller, and the controller to the processor: as a host does
  Log,         // a ConnectionPeer that keeps the processor's messages
  None,        // nothing
};
inline constexpr Peer kMessagesToLog = Peer::Log;
inline constexpr Peer kUnconnected = Peer::None;

template <class Processor, class Controller>
struct PluginPair {
  HostApplication host;
  RecordingHandler handler;
  ConnectionPeer log;
  Processor* processor = nullptr;
  Controller* controller = nullptr;
  Changes inParams;
  Changes outParams;
  std::vector<float> in[2], out[2];      // the last run(left, right)
  std::vector<std::vector<float>> outs;  // what the last runChannels left in the outputs
  int32 channels = 2;
  float outputFill = 0.0f;  // what the host's output buffers hold before a block
  bool active = false;
  Peer peer;

  explicit PluginPair(Peer connectTo = Peer::Controller) : peer(connectTo) {
    processor = new Processor;
    controller = new Controller;
    EXPECT_EQ(processor->initialize(&host), kResultOk);
    EXPECT_EQ(controller->initialize(&host), kResultOk);
    EXPECT_EQ(controller->setComponentHandler(&handler), kResultOk);
    if (peer == Peer::Controller) {
      EXPECT_EQ(processor->connect(controller), kResultOk);
      EXPECT_EQ(controller->connect(processor), kResultOk);
    } else if (peer == Peer::Log) {
      EXPECT_EQ(processor->connect(&log), kResultOk);
    }
  }
  ~PluginPair() {
    if (active) deactivate();
    if (peer == Peer::Controller) {
      processor->disconnect(controller);
      controller->disconnect(processor);
    } else if (peer == Peer::Log) {
      processor->disconnect(&log);
    }
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
  }
  PluginPair(const PluginPair&) = delete;
  PluginPair& operator=(const PluginPair&) = delete;

  void arrange(int32 channelCount) {
    channels = channelCount;
    SpeakerArrangement arr = channelCount == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    EXPECT_EQ(processor->setBusArrangements(&arr, 1, &arr, 1), kResultOk);
  }
  void activate(double rate = 44100.0, int32 maxBlock = 4096, int32 channelCount = 2) {
    arrange(channelCount);
    start(rate, maxBlock);
  }
  // Set up for `rate` and `maxBlock` and switched on, in the arrangement the processor has.
  void start(double rate, int32 maxBlock) {
    ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
    EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(processor->setActive(true), kResultOk);
    // A processor may leave setProcessing to the SDK, which does not implement it.
    const tresult processing = processor->setProcessing(true);
    EXPECT_TRUE(processing == kResultOk || processing == kNotImplemented) << processing;
    active = true;
  }
  void deactivate() {
    processor->setProcessing(false);
    EXPECT_EQ(processor->setActive(false), kResultOk);
    active = false;
  }
  // A change for the next block (its last point is what the processor reads).
  void set(ParamID id, ParamValue v) { EXPECT_TRUE(inParams.add(id, 0, v)) << id; }

  // One block: channel 0 of the input is left (channel 1 right); outputs kept in out[].
  void run(const std::vector<float>& left, const std::vector<float>& right) { runFilled(left, right, outputFill); }
  void run(int32 n, float left, float right) { run(std::vector<float>(n, left), std::vector<float>(n, right)); }

  // One block of the harness's channel count (channel 0 of `inputs` is the left one, the
  // last the right one); `outputs` are filled with `fill` first, so what the processor
  // leaves alone can be seen.
  void run(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs, float fill = 0.0f) {
    runFilled(inputs[0], inputs[static_cast<std::size_t>(channels) - 1], fill);
    outputs.assign(out, out + channels);
  }

  // One block of as many channels as `input` has; the outputs start at `outFill`. With
  // inPlace, the output buffers are the input buffers.
  void runChannels(const std::vector<std::vector<float>>& input, float outFill = 0.0f, bool inPlace = false) {
    FixedBlock block(input, &inParams, {.outFill = outFill, .inPlace = inPlace, .outChanges = &outParams});
    outParams.clear();
    EXPECT_EQ(processor->process(block.data), kResultOk);
    inParams.clear();
    outs = inPlace ? block.in : block.out;
  }

  // Left and right through the processor in place, as many hosts do, in blocks of `block`
  // frames (the last may be shorter).
  void runInPlace(std::vector<float>& left, std::vector<float>& right, int block) {
    for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t>(block)) {
      const int32 n = static_cast<int32>(std::min(static_cast<std::size_t>(block), left.size() - start));
      float* ch[2] = {left.data() + start, right.data() + start};
      AudioBusBuffers bus = bus_of(ch, 2);
      process(n, bus, bus);
    }
  }

  // Mono or stereo input of one signal on every channel, in blocks; channel 0 of the output.
  std::vector<float> render(const std::vector<float>& signal, std::size_t block) {
    std::vector<float> result;
    for (std::size_t start = 0; start < signal.size(); start += block) {
      const std::size_t n = std::min(block, signal.size() - start);
      const std::vector<float> piece(signal.begin() + static_cast<long>(start),
                                     signal.begin() + static_cast<long>(start + n));
      run(piece, piece);
      result.insert(result.end(), out[0].begin(), out[0].end());
    }
    return result;
  }

  // The last point the processor sent for id in the last block, or -1 when it sent none.
  double output(ParamID id) {
    auto* q = outParams.find(id);
    if (q == nullptr || q->points().empty()) return -1.0;
    return q->points().back().value;
  }

  // The processor's state, as bytes.
  std::vector<char> processorState() {
    MemoryStream s;
    EXPECT_EQ(processor->getState(&s), kResultOk);
    return bytesOf(s);
  }

  // The controller's text for a value ("<fail>" when it refuses), and the value it reads
  // back from a text (-1 when it refuses).
  std::string text(ParamID id, ParamValue v) { return text_of(controller, id, v); }
  double valueOf(ParamID id, const char* text) { return value_of(controller, id, text); }

  // Allocations made while the processor runs 20 stereo blocks of 512 frames, `id`
  // taking a new value in each.
  long allocationsWhileProcessing(ParamID id) {
    const std::vector<float> samples = noise(512, 13u, 0.5f);
    FixedBlock block({samples, samples}, &inParams);
    processor->process(block.data);
    const AllocationCount count;
    for (int k = 0; k < 20; ++k) {
      inParams.clear();
      inParams.add(id, 0, 0.05 * k);
      processor->process(block.data);
    }
    inParams.clear();
    return count.count();
  }

 private:
  // run(left, right) with the outputs holding `fill` before the block.
  void runFilled(const std::vector<float>& left, const std::vector<float>& right, float fill) {
    const int32 n = static_cast<int32>(left.size());
    in[0] = left;
    in[1] = right;
    out[0].assign(n, fill);
    out[1].assign(n, fill);
    float* inPtr[2] = {in[0].data(), in[1].data()};
    float* outPtr[2] = {out[0].data(), out[1].data()};
    AudioBusBuffers inBus = bus_of(inPtr, channels), outBus = bus_of(outPtr, channels);
    process(n, inBus, outBus);
  }

  // One block of n frames on the given buses, with the queued changes in and the output
  // values out.
  void process(int32 n, AudioBusBuffers& inBus, AudioBusBuffers& outBus) {
    ProcessData data = process_data(
        {.frames = n, .inputs = &inBus, .outputs = &outBus, .inChanges = &inParams, .outChanges = &outParams});
    outParams.clear();
    EXPECT_EQ(processor->process(data), kResultOk);
    inParams.clear();
  }
};

// Renders `signal` through a fresh plug-in at 44.1 kHz (set up by `configure`) in blocks
// of each size; answers the block sizes whose output differs from one block of the whole.
template <class Pair, class Configure>
std::vector<std::size_t> blocks_that_change_the_audio(const std::vector<float>& signal,
                                                      std::initializer_list<std::size_t> blocks, Configure configure) {
  auto render = [&](std::size_t block) {
    Pair p;
    p.activate(44100, static_cast<int32>(signal.size()));
    configure(p);
    return p.render(signal, block);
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
template <class Pair, class Check>
int for_each_failing_build(const std::vector<float>& in, Check check) {
  int failures = 0;
  for (int skip = 0; skip < 64; ++skip) {
    Pair p;
    p.activate(44100, static_cast<int32>(in.size()));
    p.run(in, in);
    p.processor->setActive(false);
    bool failed = false;
    {
      FailingAllocation fail(skip);
      p.processor->setActive(true);
      failed = allocations_counted() > skip;
    }
    if (!failed) break;
    ++failures;
    check(p, skip);
  }
  return failures;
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

}  // namespace qx::test
