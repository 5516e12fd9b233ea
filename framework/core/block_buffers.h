#pragma once
// The buffers an effect's engine works a block in. Hosts lay out their buffers as they
// like: an output in its input's buffer (in place), channels crossed, one buffer for a
// mono source's two inputs, both outputs in one buffer. Whatever the layout and the block
// length, the engine gets an input and an output buffer per channel in which nothing it
// writes for one channel changes what it reads for another, and input samples that are
// not finite or at or above the bound taken as 0 (finite_input.h):
// - every output channel first carries its input (carry_inputs);
// - where the host shares buffers between channels, the block is worked in the
//   processor's own buffers (OwnBuffers), made at activation for the announced maximum;
// - a block longer than that goes to the engine in pieces of it (run_block).
// Nothing here allocates while a block runs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "framework/core/finite_input.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace qx {

using Steinberg::int32;

// True when the first `channels` buffers of a bus are all present.
inline bool channels_present(const Steinberg::Vst::AudioBusBuffers& bus, int32 channels) {
  if (!bus.channelBuffers32) return false;
  for (int32 c = 0; c < channels; ++c)
    if (!bus.channelBuffers32[c]) return false;
  return true;
}

// Output channels a carry handles frame by frame (see outputs_cross_inputs); hosts pass
// far fewer.
inline constexpr int32 kMaxCrossedChannels = 32;

// Channels of a block the engine takes in pieces, and of the own buffers.
inline constexpr int32 kMaxPieceChannels = 32;

// True when an output channel's buffer is another channel's input buffer, as a host may
// pass them (one buffer as a mono source's two inputs and as the first output, or
// channels crossed in place), for a bus of at most kMaxCrossedChannels output channels:
// writing one output would change an input not read yet. carry_inputs then copies frame
// by frame, and the engine reads its input from the outputs (engine_inputs).
inline bool outputs_cross_inputs(const Steinberg::Vst::AudioBusBuffers& in,
                                 const Steinberg::Vst::AudioBusBuffers& out) {
  if (!in.channelBuffers32 || !out.channelBuffers32 || out.numChannels > kMaxCrossedChannels) return false;
  for (int32 c = 0; c < out.numChannels; ++c) {
    const float* o = out.channelBuffers32[c];
    if (!o) continue;
    for (int32 k = 0; k < in.numChannels; ++k)
      if (k != c && in.channelBuffers32[k] == o) return true;
  }
  return false;
}

// True when the host shares a buffer between channels other than an input with its own
// output (in-place): both outputs in one buffer, a mono source in place on both outputs,
// channels crossed. An engine working in such buffers would read what it wrote for one
// channel as another channel's input, so the block is worked in buffers of the
// processor's own instead (run_block).
inline bool buffers_shared(const Steinberg::Vst::AudioBusBuffers& in, const Steinberg::Vst::AudioBusBuffers& out) {
  if (!out.channelBuffers32) return false;
  if (outputs_cross_inputs(in, out)) return true;
  for (int32 c = 0; c < out.numChannels; ++c)
    for (int32 d = c + 1; d < out.numChannels; ++d)
      if (out.channelBuffers32[c] && out.channelBuffers32[c] == out.channelBuffers32[d]) return true;
  return false;
}

// Gives every output channel of a block a defined content before an engine writes into
// it: its input channel (copied unless the host passed one buffer for both) or, past the
// input's channels, silence. An engine then overwrites the channels it processes; the ones
// it leaves alone (the third and later channels of a 5.1 bus on an engine of one or two,
// every channel of a bypassed engine, a block it cannot take) carry their input instead
// of whatever the host's memory held. Engines rely on it: a bypassed engine leaves its
// outputs alone rather than copying its input through again.
inline void carry_inputs(const Steinberg::Vst::AudioBusBuffers& in, Steinberg::Vst::AudioBusBuffers& out,
                         int32 samples) {
  if (samples <= 0 || !out.channelBuffers32) return;
  if (outputs_cross_inputs(in, out)) {
    // Every input sample of a frame is read before any output sample of it is written.
    const int32 channels = out.numChannels;
    float frame[kMaxCrossedChannels];
    for (int32 i = 0; i < samples; ++i) {
      for (int32 c = 0; c < channels; ++c) {
        const float* src = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
        frame[c] = src ? src[i] : 0.0f;
      }
      for (int32 c = 0; c < channels; ++c)
        if (float* dst = out.channelBuffers32[c]) dst[i] = frame[c];
    }
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(samples) * sizeof(float);
  for (int32 c = 0; c < out.numChannels; ++c) {
    float* dst = out.channelBuffers32[c];
    if (!dst) continue;
    const float* src = (in.channelBuffers32 && c < in.numChannels) ? in.channelBuffers32[c] : nullptr;
    if (!src)
      std::memset(dst, 0, bytes);
    else if (src != dst)
      std::memmove(dst, src, bytes);
  }
}

// The input buffers an engine reads from the host's buffers, after carry_inputs: the
// host's own, or, for a block with a sample that is not finite or lies at or above
// kInputBound in magnitude, the output buffers holding the input with that sample taken
// as 0 (bounded_inputs). Where outputs cross inputs the outputs hold the inputs and
// serve as them: some of the host's input buffers hold outputs by now.
inline float** engine_inputs(const Steinberg::Vst::AudioBusBuffers& in, const Steinberg::Vst::AudioBusBuffers& out,
                             int32 channels, int32 samples) {
  float** const source = outputs_cross_inputs(in, out) ? out.channelBuffers32 : in.channelBuffers32;
  return bounded_inputs(source, out.channelBuffers32, channels, samples);
}

// The processor's own buffers for blocks whose channels share the host's buffers: one per
// channel of the output bus, of the announced maximum block, made at activation (on the
// host's UI thread, never while a block runs). A longer block goes through them in
// pieces; a block with more channels than they have is worked in the host's buffers,
// carried frame by frame.
class OwnBuffers {
 public:
  // `channels` buffers (at most kMaxPieceChannels) of `frames` frames, zero-filled; kept
  // as they are when they already have that shape. None when they cannot be allocated:
  // shared buffers are then carried frame by frame.
  void prepare(int32 channels, int32 frames) {
    channels = std::clamp(channels, int32{0}, kMaxPieceChannels);
    frames = std::max(frames, int32{0});
    if (channels == count && frames == length) return;
    count = 0;
    length = 0;
    try {
      store.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames), 0.0f);
    } catch (...) {
      return;
    }
    for (int32 c = 0; c < channels; ++c) channel[c] = store.data() + static_cast<std::size_t>(c) * frames;
    count = channels;
    length = frames;
  }

  // True when they can take a block with `channels` output channels.
  bool take(int32 channels) const { return length > 0 && channels <= count; }
  int32 frames() const { return length; }
  float** channels() { return channel.data(); }

  // Frames start to start + n of every output channel's input (silence past the input's
  // channels) into the buffers, from their beginning.
  void load(const Steinberg::Vst::AudioBusBuffers& in, int32 outChannels, int32 start, int32 n) {
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
    for (int32 c = 0; c < outChannels; ++c) {
      const float* src = (in.channelBuffers32 && c < in.numChannels) ? in.channelBuffers32[c] : nullptr;
      if (src)
        std::memcpy(channel[c], src + start, bytes);
      else
        std::memset(channel[c], 0, bytes);
    }
  }

  // The buffers' first n frames to frames start to start + n of the host's outputs,
  // channel after channel (of outputs sharing a buffer, the last one's samples stay).
  void unload(Steinberg::Vst::AudioBusBuffers& out, int32 start, int32 n) const {
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
    for (int32 c = 0; c < out.numChannels; ++c)
      if (float* dst = out.channelBuffers32[c]) std::memcpy(dst + start, channel[c], bytes);
  }

 private:
  std::vector<float> store;
  std::array<float*, kMaxPieceChannels> channel{};
  int32 count = 0;
  int32 length = 0;
};

// Calls call(out, in, start, samples, channels) for the engine's work in a 32-bit block
// (64-bit blocks keep their outputs as the host passed them), with as many channels as
// both the first input and the first output bus have, all present: once for the whole
// block where the host's buffers serve, or once per piece of at most `limit` frames where
// the block is longer. Where the host shares buffers between channels, the block is
// worked in `own` (when it can take the bus), in pieces of its length where it is longer:
// each piece's inputs are copied in, worked, and handed to the host's buffers before the
// next piece's inputs are read, which lie in later frames and so are still the host's.
template <typename Call>
void run_block(Steinberg::Vst::ProcessData& data, OwnBuffers& own, int32 limit, Call&& call) {
  if (data.symbolicSampleSize != Steinberg::Vst::kSample32) return;
  Steinberg::Vst::AudioBusBuffers& in = data.inputs[0];
  Steinberg::Vst::AudioBusBuffers& out = data.outputs[0];
  const int32 channels = std::min(in.numChannels, out.numChannels);
  if (channels <= 0 || !channels_present(in, channels) || !channels_present(out, channels)) return;
  const int32 samples = data.numSamples;
  if (buffers_shared(in, out) && own.take(out.numChannels)) {
    float** const buffers = own.channels();
    for (int32 start = 0; start < samples; start += own.frames()) {
      const int32 n = std::min(own.frames(), samples - start);
      own.load(in, out.numChannels, start, n);
      call(buffers, bounded_inputs(buffers, buffers, channels, n), start, n, channels);
      own.unload(out, start, n);
    }
    return;
  }
  carry_inputs(in, out, samples);
  float** const outs = out.channelBuffers32;
  float** const ins = engine_inputs(in, out, channels, samples);
  if (samples <= limit) {
    call(outs, ins, 0, samples, channels);
    return;
  }
  if (limit <= 0 || channels > kMaxPieceChannels) return;
  float* inPiece[kMaxPieceChannels];
  float* outPiece[kMaxPieceChannels];
  for (int32 start = 0; start < samples; start += limit) {
    const int32 n = std::min(limit, samples - start);
    for (int32 c = 0; c < channels; ++c) {
      inPiece[c] = ins[c] + start;
      outPiece[c] = outs[c] + start;
    }
    call(outPiece, inPiece, start, n, channels);
  }
}

}  // namespace qx
