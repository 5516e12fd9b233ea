// Buses and the run state: the component's buses as the host's pins, resume and suspend
// (the block runner's storage sized at each resume), and a suspend's wait for the audio
// call under way (the run gate).
#include <algorithm>
#include <limits>

#include "platform/sdk/utf16_to_utf8.h"
#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

// Every bus active, in its default arrangement: a VST2 host sees all channels as pins.
bool Effect::configure() {
  auto readBuses = [this](BusDirection dir, std::vector<Pins::Bus>& buses, int32_t& total,
                          std::vector<SpeakerArrangement>& arrs) {
    total = 0;
    for (int32 b = 0, n = component->getBusCount(kAudio, dir); b < n; ++b) {
      BusInfo info{};
      if (component->getBusInfo(kAudio, dir, b, info) != kResultOk) info.channelCount = 0;
      Pins::Bus shape;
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
  readBuses(kInput, pins.in, pins.inChannels, inArr);
  readBuses(kOutput, pins.out, pins.outChannels, outArr);
  if (!inArr.empty() || !outArr.empty())
    processor->setBusArrangements(inArr.empty() ? nullptr : inArr.data(), static_cast<int32>(inArr.size()),
                                  outArr.empty() ? nullptr : outArr.data(), static_cast<int32>(outArr.size()));
  for (int32 b = 0, n = component->getBusCount(kEvent, kInput); b < n; ++b) {
    component->activateBus(kEvent, kInput, b, true);
    pins.hasEventInput = true;
  }
  for (int32 b = 0, n = component->getBusCount(kEvent, kOutput); b < n; ++b)
    component->activateBus(kEvent, kOutput, b, true);
  return true;
}

// Both run with the audio thread out of the processor: the host has suspended the effect (or
// never resumed it), so nothing here is in use while it changes.
void Effect::resume() {
  if (componentActive) return;
  const int32_t block = std::min(blockSize, kMaxBlockLimit);
  ProcessSetup setup{kRealtime, kSample32, block, sampleRate};
  processor->setupProcessing(setup);
  runner.prepare(sampleRate, block);
  component->setActive(true);
  componentActive = true;
  updateLatency();
  processor->setProcessing(true);
}

void Effect::suspend() {
  if (!componentActive) return;
  processor->setProcessing(false);
  component->setActive(false);
  componentActive = false;
}

// The processor's latency as the host reads it (setup lock held); the host is told when it
// changed.
void Effect::updateLatency() {
  const int32_t latency =
      static_cast<int32_t>(std::min<uint32>(processor->getLatencySamples(), std::numeric_limits<int32_t>::max()));
  if (latency == effect.initialDelay) return;
  effect.initialDelay = latency;
  hostLine.owe(audioMasterIOChanged);
}

// effMainsChanged, under the setup lock only: the controller takes the host's values now
// if no other thread is serving it, else on that thread's next call.
void Effect::mainsChanged(bool on) {
  if (controllerLock.try_lock()) {
    flushToController();
    controllerLock.unlock();
  }
  if (on) {
    resume();
    gate.open();
  } else {
    gate.close();
    suspend();
  }
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
