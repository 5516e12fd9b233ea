// Audio calls: a host block through the processor in pieces of at most the announced size,
// with the host's changes handed in at its start and the values the processor reports
// taken after each piece; and the one-sample block that hands values to a suspended
// processor. The steps of a piece are inline: they run once per piece on the audio thread.
#include <algorithm>
#include <cmath>

#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

void BlockRunner::reserve(int32_t params) {
  inChanges.setCapacity(params, 1);
  outChanges.setCapacity(params + kUnlistedIds, kOutputPointsPerParam);
  pendingEvents.setCapacity(kMaxEvents);
  blockEvents.setCapacity(kMaxEvents);
  outEvents.setCapacity(kMaxEvents);
}

void BlockRunner::prepare(double rate, int32_t block) {
  runRate = rate;
  runBlock = std::min(block, kMaxBlockLimit);
  const size_t frames = static_cast<size_t>(runBlock);
  const size_t ins = static_cast<size_t>(pins.inChannels), outs = static_cast<size_t>(pins.outChannels);
  inScratch.assign(std::max<size_t>(ins, 1) * frames, 0.f);
  outScratch.assign(std::max<size_t>(outs, 1) * frames, 0.f);
  accumScratch.assign(std::max<size_t>(outs, 1) * frames, 0.f);
  inPtrs.assign(std::max<size_t>(ins, 1), nullptr);
  outPtrs.assign(std::max<size_t>(outs, 1), nullptr);
  accumPtrs.assign(std::max<size_t>(outs, 1), nullptr);
  noOutputs.assign(std::max<size_t>(outs, 1), nullptr);
  for (size_t c = 0; c < outs; ++c) accumPtrs[c] = accumScratch.data() + c * frames;
  inBufs.assign(pins.in.size(), AudioBusBuffers{});
  outBufs.assign(pins.out.size(), AudioBusBuffers{});
  for (size_t b = 0; b < pins.in.size(); ++b) {
    inBufs[b].numChannels = pins.in[b].channels;
    inBufs[b].channelBuffers32 = inPtrs.data() + pins.in[b].firstChannel;
  }
  for (size_t b = 0; b < pins.out.size(); ++b) {
    outBufs[b].numChannels = pins.out[b].channels;
    outBufs[b].channelBuffers32 = outPtrs.data() + pins.out[b].firstChannel;
  }
  samplePosition = 0;
  pendingEvents.clear();
}

// Inputs: the host's buffers, or silence where the host gave none; copied first when an
// output shares its memory, because a VST3 processor may read its input after writing.
inline void BlockRunner::pointBuffers(float** inputs, float** outputs, int32 offset, int32 frames, bool scratchOut) {
  const int32 maxFrames = runBlock;
  const int32 inChannels = pins.inChannels, outChannels = pins.outChannels;
  const bool isSynth = pins.isSynth;
  bool shared = false;
  for (int32 i = 0; i < inChannels && !shared; ++i) {
    const float* in = (!isSynth && inputs) ? inputs[i] : nullptr;
    for (int32 o = 0; in && o < outChannels && !shared; ++o) shared = outputs && outputs[o] == in;
  }
  for (int32 i = 0; i < inChannels; ++i) {
    float* in = (!isSynth && inputs) ? inputs[i] : nullptr;
    float* scratch = inScratch.data() + static_cast<size_t>(i) * static_cast<size_t>(maxFrames);
    if (!in)
      std::fill(scratch, scratch + frames, 0.f);
    else if (shared)
      std::copy(in + offset, in + offset + frames, scratch);
    inPtrs[static_cast<size_t>(i)] = (!in || shared) ? scratch : in + offset;
  }
  for (int32 o = 0; o < outChannels; ++o) {
    float* out = outputs ? outputs[o] : nullptr;
    // A pin the host gives no buffer writes into scratch of its own.
    outPtrs[static_cast<size_t>(o)] = scratchOut ? out
                                      : out
                                          ? out + offset
                                          : outScratch.data() + static_cast<size_t>(o) * static_cast<size_t>(maxFrames);
  }
}

// The host's changes since the last block go in at offset 0 of its first piece; the values
// the processor reports (meters) go to the controller on the thread that serves it.
inline void BlockRunner::processPiece(float** inputs, float** outputs, int32 offset, int32 frames, bool first,
                                      bool scratchOut, const HostTime& time) {
  pointBuffers(inputs, outputs, offset, frames, scratchOut);
  inChanges.clear();
  if (first) slots.collect(inChanges);
  eventsOfPiece(offset, frames);
  outChanges.clear();
  outEvents.clear();
  fillContext(offset, time);

  data = ProcessData{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = static_cast<int32>(inBufs.size());
  data.numOutputs = static_cast<int32>(outBufs.size());
  data.inputs = inBufs.empty() ? nullptr : inBufs.data();
  data.outputs = outBufs.empty() ? nullptr : outBufs.data();
  for (auto& b : outBufs) b.silenceFlags = 0;
  data.inputParameterChanges = &inChanges;
  data.outputParameterChanges = &outChanges;
  data.inputEvents = pins.hasEventInput ? &blockEvents : nullptr;
  data.outputEvents = &outEvents;
  data.processContext = &context;
  processor->process(data);
  slots.take(outChanges);
}

inline void BlockRunner::processBlock(float** inputs, float** outputs, int32_t frames, const HostTime& time) {
  const int32 maxFrames = runBlock;
  sortPendingEvents();
  blockFrames = frames;
  for (int32 offset = 0; offset < frames; offset += maxFrames) {
    const int32 n = std::min(maxFrames, frames - offset);
    if (outputs) {
      processPiece(inputs, outputs, offset, n, offset == 0, false, time);
      continue;
    }
    // The deprecated accumulating call: the piece goes to scratch, then is added.
    processPiece(inputs, accumPtrs.data(), offset, n, offset == 0, true, time);
    for (int32 o = 0; o < pins.outChannels; ++o) {
      float* out = accumTarget ? accumTarget[o] : nullptr;
      const float* add = accumPtrs[static_cast<size_t>(o)];
      if (out)
        for (int32 k = 0; k < n; ++k) out[offset + k] += add[k];
    }
  }
  pendingEvents.clear();
  samplePosition += frames;
}

void BlockRunner::replace(float** inputs, float** outputs, int32_t frames, const HostTime& time) {
  processBlock(inputs, outputs ? outputs : noOutputs.data(), frames, time);
}

void BlockRunner::accumulate(float** inputs, float** outputs, int32_t frames, const HostTime& time) {
  accumTarget = outputs;
  processBlock(inputs, nullptr, frames, time);
  accumTarget = nullptr;
}

// Some processors ignore the changes of an empty block: one sample, into scratch. The host
// is asked for nothing (no time): this runs inside a dispatcher call.
void BlockRunner::flushValues() {
  blockFrames = 1;
  processPiece(nullptr, noOutputs.data(), 0, 1, true, false, HostTime{});
}

//------------------------------------------------------------------------
void Effect::processReplacing(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0) return;
  const HostTime time = gate.suspended() ? HostTime{} : askHostTime();
  const RunGate::Call call(gate);
  if (!call) {
    for (int32 o = 0; outputs && o < pins.outChannels; ++o)
      if (outputs[o]) std::fill(outputs[o], outputs[o] + frames, 0.f);
    return;
  }
  runner.replace(inputs, outputs, frames, time);
}

void Effect::processAccumulating(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0 || !outputs || gate.suspended()) return;
  const HostTime time = askHostTime();
  const RunGate::Call call(gate);
  if (!call) return;
  runner.accumulate(inputs, outputs, frames, time);
}

// Values the host set while suspended have not reached the processor, whose state the chunk
// is: a host that sets parameters and saves without playing must still find them. They are
// handed over in a block of one silent sample; the processor is not running, so this thread
// may call it, and it is deactivated again before any audio reaches it (the effect stays
// suspended throughout, so a host's processReplacing meanwhile gets silence).
void Effect::flushToSuspendedProcessor() {
  if (!gate.suspended(std::memory_order_acquire) || componentActive || !params.anyForProcessor()) return;
  resume();
  runner.flushValues();
  suspend();
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
