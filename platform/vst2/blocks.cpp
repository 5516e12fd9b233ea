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

// Inputs: the host's buffers, or silence where the host gave none; copied first when an
// output shares its memory, because a VST3 processor may read its input after writing.
inline void Effect::pointBuffers(float** inputs, float** outputs, int32 offset, int32 frames, bool scratchOut) {
  const int32 maxFrames = runBlock;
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

// The host's changes since the last block, at offset 0 of its first piece, with the values
// the host wrote back as they are held, if anything changed (else those are let go).
inline void Effect::collectHostChanges(bool first) {
  inChanges.clear();
  if (!first) return;
  const bool echoes = anyEcho.load(std::memory_order_relaxed) && anyEcho.exchange(false, std::memory_order_acq_rel);
  const bool changed = anyToProcessor.exchange(false, std::memory_order_acq_rel);
  if (!changed && !echoes) return;
  for (int32 i = 0; i < paramCount; ++i) {
    ParamSlot& p = params[static_cast<size_t>(i)];
    const bool echoed = echoes && p.echo.exchange(false, std::memory_order_acq_rel);
    if ((changed && p.toProcessor.exchange(false, std::memory_order_acq_rel)) || (changed && echoed))
      inChanges.add(p.id, 0, p.value.load(std::memory_order_acquire));
  }
}

// Values the processor reports (meters) go to the controller on the UI thread.
inline void Effect::takeProcessorValues() {
  for (int32 q = 0; q < outChanges.getParameterCount(); ++q) {
    IParamValueQueue* queue = outChanges.getParameterData(q);
    int32 n = queue ? queue->getPointCount() : 0;
    int32 at = 0;
    ParamValue v = 0;
    if (n <= 0 || queue->getPoint(n - 1, at, v) != kResultOk || !std::isfinite(v)) continue;
    const ParamID id = queue->getParameterId();
    int32_t index = indexOf(id);
    if (index < 0) {
      reportUnlisted(id, v);
      continue;
    }
    ParamSlot& p = params[static_cast<size_t>(index)];
    p.value.store(std::clamp(v, 0.0, 1.0), std::memory_order_release);
    p.toController.store(true, std::memory_order_release);
    anyToController.store(true, std::memory_order_release);
  }
}

inline void Effect::processPiece(float** inputs, float** outputs, int32 offset, int32 frames, bool first,
                                 bool scratchOut, const HostTime& time) {
  pointBuffers(inputs, outputs, offset, frames, scratchOut);
  collectHostChanges(first);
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
  data.inputEvents = hasEventInput ? &blockEvents : nullptr;
  data.outputEvents = &outEvents;
  data.processContext = &context;
  processor->process(data);
  takeProcessorValues();
}

inline void Effect::processBlock(float** inputs, float** outputs, int32_t frames, const HostTime& time) {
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
    for (int32 o = 0; o < outChannels; ++o) {
      float* out = accumTarget ? accumTarget[o] : nullptr;
      const float* add = accumPtrs[static_cast<size_t>(o)];
      if (out)
        for (int32 k = 0; k < n; ++k) out[offset + k] += add[k];
    }
  }
  pendingEvents.clear();
  samplePosition += frames;
}

void Effect::processReplacing(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0) return;
  const bool resumed = runState.load(std::memory_order_relaxed) != RunState::kSuspended;
  const HostTime time = resumed ? askHostTime() : HostTime{};
  const AudioCall call(runState);
  if (!call) {
    for (int32 o = 0; outputs && o < outChannels; ++o)
      if (outputs[o]) std::fill(outputs[o], outputs[o] + frames, 0.f);
    return;
  }
  if (!outputs) outputs = outPtrsNone();
  processBlock(inputs, outputs, frames, time);
}

void Effect::processAccumulating(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0 || !outputs || runState.load(std::memory_order_relaxed) == RunState::kSuspended) return;
  const HostTime time = askHostTime();
  const AudioCall call(runState);
  if (!call) return;
  accumTarget = outputs;
  processBlock(inputs, nullptr, frames, time);
  accumTarget = nullptr;
}

// Values the host set while suspended have not reached the processor, whose state the chunk
// is: a host that sets parameters and saves without playing must still find them. They are
// handed over in a block of one silent sample (some processors ignore the changes of an
// empty block); the processor is not running, so this thread may call it, and it is
// deactivated again before any audio reaches it (the effect stays suspended throughout, so
// a host's processReplacing meanwhile gets silence).
void Effect::flushToSuspendedProcessor() {
  if (runState.load(std::memory_order_acquire) != RunState::kSuspended || componentActive ||
      !anyToProcessor.load(std::memory_order_acquire))
    return;
  resume();
  blockFrames = 1;
  processPiece(nullptr, outPtrsNone(), 0, 1, true, false, askHostTime());
  suspend();
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
