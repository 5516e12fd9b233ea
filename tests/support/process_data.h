// What a host hands process() for one block, built in one place: ProcessData from the
// block's parts, a bus over channel pointers, and a block of owned buffers made once so
// that a test can run it again and again without allocating.
#pragma once

#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace qx::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The parts of one block; what a test leaves out is absent (no buses, no lists). A block
// is realtime and 32-bit unless it says otherwise.
struct BlockParts {
  int32 frames = 0;
  AudioBusBuffers* inputs = nullptr;  // `inputBuses` of them
  int32 inputBuses = 1;
  AudioBusBuffers* outputs = nullptr;  // `outputBuses` of them
  int32 outputBuses = 1;
  IParameterChanges* inChanges = nullptr;
  IParameterChanges* outChanges = nullptr;
  IEventList* events = nullptr;
  int32 sampleSize = kSample32;
  int32 mode = kRealtime;
};

inline ProcessData process_data(const BlockParts& b) {
  ProcessData d{};
  d.processMode = b.mode;
  d.symbolicSampleSize = b.sampleSize;
  d.numSamples = b.frames;
  d.numInputs = b.inputs != nullptr ? b.inputBuses : 0;
  d.inputs = b.inputs;
  d.numOutputs = b.outputs != nullptr ? b.outputBuses : 0;
  d.outputs = b.outputs;
  d.inputParameterChanges = b.inChanges;
  d.outputParameterChanges = b.outChanges;
  d.inputEvents = b.events;
  return d;
}

// A bus of `count` channels of 32-bit or 64-bit samples.
inline AudioBusBuffers bus_of(float** channels, int32 count) {
  AudioBusBuffers bus{};
  bus.numChannels = count;
  bus.channelBuffers32 = channels;
  return bus;
}
inline AudioBusBuffers bus_of(double** channels, int32 count) {
  AudioBusBuffers bus{};
  bus.numChannels = count;
  bus.channelBuffers64 = channels;
  return bus;
}

// One block's buffers and process data, made once: `input` in, as many output channels
// (holding a copy of the input), one input and one output bus.
struct FixedBlock {
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtr, outPtr;
  AudioBusBuffers inBus{}, outBus{};
  ProcessData data{};

  FixedBlock(const std::vector<std::vector<float>>& input, IParameterChanges* changes) : in(input), out(input) {
    for (auto& c : in) inPtr.push_back(c.data());
    for (auto& c : out) outPtr.push_back(c.data());
    inBus = bus_of(inPtr.data(), static_cast<int32>(in.size()));
    outBus = bus_of(outPtr.data(), static_cast<int32>(out.size()));
    data = process_data({.frames = in.empty() ? 0 : static_cast<int32>(in[0].size()),
                         .inputs = &inBus,
                         .outputs = &outBus,
                         .inChanges = changes});
  }
  FixedBlock(const FixedBlock&) = delete;
  FixedBlock& operator=(const FixedBlock&) = delete;
};

}  // namespace qx::test
