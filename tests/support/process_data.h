// What a host hands process() for one block, built in one place: ProcessData from the
// block's parts, a bus over channel pointers, and a block of owned buffers made once so
// that a test can run it again and again without allocating.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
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

// How a FixedBlock's outputs start and what its process data carries besides the input
// changes: outputs holding a copy of the input unless given a fill value (what the host's
// memory held), each in a buffer of its own unless in place (each output channel in its
// input channel's buffer), and a list for the output changes when given one.
struct BlockOptions {
  std::optional<float> outFill{};
  bool inPlace = false;
  IParameterChanges* outChanges = nullptr;
};

// One block's buffers and process data, made once: `input` (one vector per channel, all of
// one length) on one input bus, as many output channels on one output bus. A test may
// point channels elsewhere (ins, outs) or spoil fields of `data` or the buses before it
// runs the block; outAt reads an output channel wherever its buffer is.
struct FixedBlock {
  std::vector<std::vector<float>> in, out;
  std::vector<float*> ins, outs;
  AudioBusBuffers inBus{}, outBus{};
  ProcessData data{};

  FixedBlock(std::vector<std::vector<float>> input, IParameterChanges* changes, const BlockOptions& options = {})
      : in(std::move(input)), out(in) {
    for (std::size_t c = 0; c < in.size(); ++c) {
      if (options.outFill) out[c].assign(out[c].size(), *options.outFill);
      ins.push_back(in[c].data());
      outs.push_back(options.inPlace ? in[c].data() : out[c].data());
    }
    inBus = bus_of(ins.data(), static_cast<int32>(ins.size()));
    outBus = bus_of(outs.data(), static_cast<int32>(outs.size()));
    data = process_data({.frames = frames(),
                         .inputs = &inBus,
                         .outputs = &outBus,
                         .inChanges = changes,
                         .outChanges = options.outChanges});
  }
  FixedBlock(const FixedBlock&) = delete;
  FixedBlock& operator=(const FixedBlock&) = delete;

  int32 frames() const { return in.empty() ? 0 : static_cast<int32>(in[0].size()); }
  float outAt(int c, int i) const { return outs[static_cast<std::size_t>(c)][i]; }
};

}  // namespace qx::test
