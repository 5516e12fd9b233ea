// Buses, buffers and the run state: the component's buses as the host's pins, the storage
// the audio thread uses (sized at each resume), resume and suspend, and a suspend's wait
// for the audio call under way.
#include <algorithm>
#include <limits>
#include <thread>

#include "platform/sdk/utf16_to_utf8.h"
#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

// Every bus active, in its default arrangement: a VST2 host sees all channels as pins.
bool Effect::configure() {
  auto readBuses = [this](BusDirection dir, std::vector<BusShape>& buses, int32_t& total,
                          std::vector<SpeakerArrangement>& arrs) {
    total = 0;
    for (int32 b = 0, n = component->getBusCount(kAudio, dir); b < n; ++b) {
      BusInfo info{};
      if (component->getBusInfo(kAudio, dir, b, info) != kResultOk) info.channelCount = 0;
      BusShape shape;
      shape.channels = std::max(info.channelCount, 0);
      shape.firstChannel = total;
      shape.name = qx::utf8_from_utf16(info.name, 128);
      total += shape.channels;
      buses.push_back(shape);
      SpeakerArrangement arr = 0;
      processor->getBusArrangement(dir, b, arr);
      arrs.push_back(arr);
      component->activateBus(kAudio, dir, b, true);
    }
  };
  std::vector<SpeakerArrangement> inArr, outArr;
  readBuses(kInput, inBuses, inChannels, inArr);
  readBuses(kOutput, outBuses, outChannels, outArr);
  if (!inArr.empty() || !outArr.empty())
    processor->setBusArrangements(inArr.empty() ? nullptr : inArr.data(), static_cast<int32>(inArr.size()),
                                  outArr.empty() ? nullptr : outArr.data(), static_cast<int32>(outArr.size()));
  for (int32 b = 0, n = component->getBusCount(kEvent, kInput); b < n; ++b) {
    component->activateBus(kEvent, kInput, b, true);
    hasEventInput = true;
  }
  for (int32 b = 0, n = component->getBusCount(kEvent, kOutput); b < n; ++b)
    component->activateBus(kEvent, kOutput, b, true);
  return true;
}

void Effect::allocateBuffers() {
  const size_t frames = static_cast<size_t>(runBlock);
  const size_t ins = static_cast<size_t>(inChannels), outs = static_cast<size_t>(outChannels);
  inScratch.assign(std::max<size_t>(ins, 1) * frames, 0.f);
  outScratch.assign(std::max<size_t>(outs, 1) * frames, 0.f);
  accumScratch.assign(std::max<size_t>(outs, 1) * frames, 0.f);
  inPtrs.assign(std::max<size_t>(ins, 1), nullptr);
  outPtrs.assign(std::max<size_t>(outs, 1), nullptr);
  accumPtrs.assign(std::max<size_t>(outs, 1), nullptr);
  noOutputs.assign(std::max<size_t>(outs, 1), nullptr);
  for (size_t c = 0; c < outs; ++c) accumPtrs[c] = accumScratch.data() + c * frames;
  inBufs.assign(inBuses.size(), AudioBusBuffers{});
  outBufs.assign(outBuses.size(), AudioBusBuffers{});
  for (size_t b = 0; b < inBuses.size(); ++b) {
    inBufs[b].numChannels = inBuses[b].channels;
    inBufs[b].channelBuffers32 = inPtrs.data() + inBuses[b].firstChannel;
  }
  for (size_t b = 0; b < outBuses.size(); ++b) {
    outBufs[b].numChannels = outBuses[b].channels;
    outBufs[b].channelBuffers32 = outPtrs.data() + outBuses[b].firstChannel;
  }
}

// Both run with the audio thread out of the processor: the host has suspended the effect (or
// never resumed it), so nothing here is in use while it changes.
void Effect::resume() {
  if (componentActive) return;
  runRate = sampleRate;
  runBlock = std::min(blockSize, kMaxBlockLimit);
  ProcessSetup setup{kRealtime, kSample32, runBlock, runRate};
  processor->setupProcessing(setup);
  allocateBuffers();
  component->setActive(true);
  componentActive = true;
  samplePosition = 0;
  pendingEvents.clear();
  int32_t latency =
      static_cast<int32_t>(std::min<uint32>(processor->getLatencySamples(), std::numeric_limits<int32_t>::max()));
  if (latency != effect.initialDelay) {
    effect.initialDelay = latency;
    host(audioMasterIOChanged);
  }
  processor->setProcessing(true);
}

void Effect::suspend() {
  if (!componentActive) return;
  processor->setProcessing(false);
  component->setActive(false);
  componentActive = false;
}

// effMainsChanged.
void Effect::mainsChanged(bool on) {
  flushToController();
  if (on) {
    resume();
    // Release: the audio thread's next call sees what resume prepared. A resume of a
    // resumed effect leaves the state alone (an audio call may be inside).
    int suspended = RunState::kSuspended;
    runState.compare_exchange_strong(suspended, RunState::kResumed, std::memory_order_release,
                                     std::memory_order_relaxed);
  } else {
    stopAudioCalls();
    suspend();
  }
}

void Effect::stopAudioCalls() {
  int expected = RunState::kResumed;
  while (!runState.compare_exchange_weak(expected, RunState::kSuspended, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
    if (expected == RunState::kSuspended) return;
    expected = RunState::kResumed;
    std::this_thread::yield();  // an audio call is inside: it ends within its block
  }
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
