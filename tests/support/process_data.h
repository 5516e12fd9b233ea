// What a host hands process() for one block, built in one place: ProcessData from the
// block's parts, a bus over channel pointers, and a block of owned buffers made once so
// that a test can run it again and again without allocating.
#pragma once

#include <cstddef>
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

// `count` stereo buses over one buffer of `frames` samples per channel (an instrument's
// outputs): channel c of the buffer at channels[c], bus b over channels 2b and 2b + 1.
struct StereoBuses {
  int32 frames;
  std::vector<float> buffer;
  std::vector<float*> channels;
  std::vector<AudioBusBuffers> buses;

  StereoBuses(int32 count, int32 frames)
      : frames(frames),
        buffer(static_cast<std::size_t>(2 * count * frames), 0.0f),
        channels(static_cast<std::size_t>(2 * count)),
        buses(static_cast<std::size_t>(count)) {
    for (std::size_t c = 0; c < channels.size(); ++c)
      channels[c] = buffer.data() + c * static_cast<std::size_t>(frames);
    for (std::size_t b = 0; b < buses.size(); ++b) buses[b] = bus_of(channels.data() + 2 * b, 2);
  }
  StereoBuses(const StereoBuses&) = delete;
  StereoBuses& operator=(const StereoBuses&) = delete;
  int32 count() const { return static_cast<int32>(buses.size()); }
  // The energy of the first `frames` samples of channel c.
  double energy(std::size_t c) const {
    double e = 0;
    for (int32 i = 0; i < frames; ++i) e += double(channels[c][i]) * channels[c][i];
    return e;
  }
};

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
