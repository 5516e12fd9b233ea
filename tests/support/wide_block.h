#pragma once
// 32-bit blocks of any channel counts through an effect's processor, with output buffers
// that hold a marker where the host's memory would hold stale samples, so a test sees
// which output channels the plug-in wrote and what: WideBlock runs one with a bypass
// point; MarkedBlock is kept for a test to change and run as it likes.
#include <cstring>
#include <utility>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"

namespace qx::test {

struct WideBlock {
  static constexpr float kMarker = 1234.5f;  // no input or output of these tests comes near it

  WideBlock(int32 inChannels, int32 outChannels, int32 frames)
      : in(static_cast<std::size_t>(inChannels)), out(static_cast<std::size_t>(outChannels)), frames(frames) {
    for (std::size_t c = 0; c < in.size(); ++c) {
      in[c].resize(static_cast<std::size_t>(frames));
      // A different, audible signal on every channel.
      for (int32 i = 0; i < frames; ++i)
        in[c][static_cast<std::size_t>(i)] = 0.1f * static_cast<float>(c + 1) * ((i % 7) - 3) / 3.0f;
    }
    for (auto& ch : out) ch.assign(static_cast<std::size_t>(frames), kMarker);
  }

  // Runs the block, with bypass set first when asked.
  tresult run(IAudioProcessor* p, bool bypass, ParamID bypassId = 100) {
    std::vector<float*> ins, outs;
    for (auto& ch : in) ins.push_back(ch.data());
    for (auto& ch : out) {
      std::fill(ch.begin(), ch.end(), kMarker);
      outs.push_back(ch.data());
    }
    AudioBusBuffers ib = bus_of(ins.data(), static_cast<int32>(in.size()));
    AudioBusBuffers ob = bus_of(outs.data(), static_cast<int32>(out.size()));
    Changes changes;
    changes.add(bypassId, {bypass ? 1.0 : 0.0});
    ProcessData d = process_data({.frames = frames, .inputs = &ib, .outputs = &ob, .inChanges = &changes});
    return p->process(d);
  }

  bool carriesInput(std::size_t c) const { return c < in.size() && out[c] == in[c]; }
  bool silent(std::size_t c) const {
    for (float x : out[c])
      if (x != 0.0f) return false;
    return true;
  }
  bool holdsMarker(std::size_t c) const {
    for (float x : out[c])
      if (x == kMarker) return true;
    return false;
  }

  std::vector<std::vector<float>> in, out;
  int32 frames;
};

// The changes a MarkedBlock owns, made before the block that points at them.
struct BlockChanges {
  Changes inChanges, outChanges;
};

// A FixedBlock with lists of changes in and out of its own and output channels holding
// WideBlock::kMarker, or each output channel in its input channel's buffer when the host
// processes `inPlace`. A test adds changes before it runs the block.
struct MarkedBlock : BlockChanges, FixedBlock {
  static constexpr float kMarker = WideBlock::kMarker;

  explicit MarkedBlock(std::vector<std::vector<float>> input, bool inPlace = false)
      : FixedBlock(std::move(input), &inChanges, {.outFill = kMarker, .inPlace = inPlace, .outChanges = &outChanges}) {}
};

}  // namespace qx::test
