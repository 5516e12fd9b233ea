#pragma once
// Buffers a host shares between channels: hosts point outputs they do not use at one
// buffer (VST2 hosts do it for an instrument's extra outputs), and pass one buffer as an
// effect's input and output (in-place processing). What a plug-in writes into such a
// buffer must never be read back as if it were still another channel's: the main output
// comes out bit for bit as with a buffer for every channel.
//
// Channels are numbered across buses, outputs and inputs apart; the first `mainOutputs`
// output channels are the main output.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/testhost/session.h"

namespace qx::testhost {

struct BufferLayout {
  std::string name;
  std::vector<int32> out;  // the buffer of each output channel
  std::vector<int32> in;   // the buffer of each input channel
  int32 buffers = 0;       // buffers 0 to buffers - 1
};

// Every channel in a buffer of its own (the reference), then each way of sharing that the
// channel counts allow: in-place (each main input channel's buffer is the same output
// channel's), in-place with the channels crossed, a mono source in place (one buffer as the
// first two inputs and the first output, then as both outputs too), the main output's
// channels in one buffer, the
// other outputs in one buffer, the other outputs on the main output's buffers, every
// output in one buffer. Inputs share buffers only with outputs and in the mono source.
std::vector<BufferLayout> buffer_layouts(int32 outputs, int32 mainOutputs, int32 inputs);

// Samples, one vector per channel or per buffer, block after block.
using Tracks = std::vector<std::vector<float>>;

// What each input channel holds in `layout` when the inputs are copied into their buffers in
// channel order: input channels that share a buffer all hold the last one's samples. The
// reference of a layout is rendered with these inputs.
Tracks layout_inputs(const BufferLayout& layout, const Tracks& input);

// What each output buffer of `layout` ended with (`rendered`, one track per buffer) against
// the reference render (one track per output channel): a buffer of one output channel must
// hold that channel's samples bit for bit; a buffer several output channels share must hold
// those of one of them, and one of the main output's where it is among them (the main
// output wins). Answers a description of each buffer that does not, naming channels with
// `channelName`.
std::vector<std::string> compare_layout(const BufferLayout& layout, const Tracks& reference, const Tracks& rendered,
                                        int32 mainOutputs, const std::function<std::string(int32)>& channelName);

// The comparison a host makes over the layouts of buffer_layouts: for each block length and
// each set of values, a reference render with a buffer per channel, then a render through
// each other layout, held against the reference by compare_layout (where the layout's
// inputs share buffers, against a reference rendered with what those inputs hold,
// layout_inputs).
struct SharedBufferComparison {
  std::vector<BufferLayout> layouts;  // buffer_layouts: the reference first
  Tracks input;                       // every input channel, long enough for every render
  int32 outputs = 0;
  int32 mainOutputs = 0;
  std::vector<int32> lengths;  // of the blocks rendered in
  int32 announced = 0;         // the block size the host announced before
  int sets = 2;                // sets of values: 0 the default values, 1 random ones
  std::function<std::string(int32)> channelName;
  // One render through a fresh instance in `layout` with the values of `set`, `input` and
  // blocks of `length`: one track per buffer into `rendered`. False (with the failure
  // recorded) ends the comparison.
  std::function<bool(const BufferLayout& layout, int set, const Tracks& input, int32 length, Tracks& rendered)> render;
  // Whether a reference (one track per output channel) is one to compare with; the set
  // named `setName` is left out where it is not. Empty: every reference is.
  std::function<bool(const std::string& setName, const Tracks& reference)> usable;
  // What compare_layout found for `layout` in the set named `setName` ("random values,
  // blocks of 1000 after announcing 512").
  std::function<void(const std::string& setName, const BufferLayout& layout, const std::vector<std::string>& problems)>
      report;
};
void compare_shared_buffers(const SharedBufferComparison& run);

// The notes an instrument gets in block `block` of `frames` frames (two per block, in time
// order, over the notes 31 to 59 so that every group of a drum kit sounds): pitch, offset
// and velocity 0..1.
struct SharedBufferNote {
  int16 pitch;
  int32 offset;
  float velocity;
};
std::vector<SharedBufferNote> shared_buffer_notes(int32 block, int32 frames);

// Input of `channels` channels and `frames` frames: noise of changing level, each channel
// its own, so that a channel read in another's place shows.
Tracks shared_buffer_input(int32 channels, int32 frames, uint64_t seed);

}  // namespace qx::testhost
