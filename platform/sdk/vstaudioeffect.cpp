/*
 * Keeps the base audio effect's state. The processing setup starts from fixed defaults until a
 * host's setupProcessing replaces it. The add calls fill four bus lists that the index getters and
 * the arrangement calls read back. A flag makes initialize refuse a second call until terminate
 * clears it. setActive records the block size the effect is activated with.
 */
#include "public.sdk/source/vst/vstaudioeffect.h"

#include <cmath>

namespace Steinberg {
namespace Vst {

// Defaults of 32-bit realtime processing, 1024 frames and 44100 Hz stand until setupProcessing
// accepts a host's setup.
AudioEffect::AudioEffect() {
  processSetup.processMode = kRealtime;
  processSetup.symbolicSampleSize = kSample32;
  processSetup.maxSamplesPerBlock = 1024;
  processSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags) {
  auto* bus = new AudioBus(name, busType, flags, arr);
  // The IPtr adopts the reference that new gave instead of adding one, so the list owns the bus;
  // the returned pointer lives as long as the list entry.
  audioInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags) {
  auto* bus = new AudioBus(name, busType, flags, arr);
  audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags) {
  auto* bus = new EventBus(name, busType, flags, channels);
  eventInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags) {
  auto* bus = new EventBus(name, busType, flags, channels);
  eventOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

namespace {
// A negative or too large index gives nullptr; the cast takes every entry of the list to be an
// AudioBus.
AudioBus* busAt(BusList& list, int32 index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return static_cast<AudioBus*>(list.at(static_cast<size_t>(index)).get());
}
}  // namespace

AudioBus* AudioEffect::getAudioInput(int32 index) { return busAt(audioInputs, index); }
AudioBus* AudioEffect::getAudioOutput(int32 index) { return busAt(audioOutputs, index); }

tresult PLUGIN_API AudioEffect::initialize(FUnknown* context) {
  // The flag is set only on success, so a failed initialize may be retried.
  if (initialized) return kResultFalse;
  tresult result = Component::initialize(context);
  if (result == kResultOk) initialized = true;
  return result;
}

tresult PLUGIN_API AudioEffect::terminate() {
  initialized = false;
  return Component::terminate();
}

tresult PLUGIN_API AudioEffect::setActive(TBool state) {
  // On deactivation the value recorded at the last activation is kept.
  if (state) maxBlockAtActivation = processSetup.maxSamplesPerBlock;
  return Component::setActive(state);
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
  if (numIns < 0 || numOuts < 0) return kInvalidArgument;
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
  // With 2 input buses and numIns 1, only bus 0 changes and bus 1 keeps its arrangement; more
  // arrangements than buses change nothing.
  if (static_cast<size_t>(numIns) > audioInputs.size() || static_cast<size_t>(numOuts) > audioOutputs.size())
    return kResultFalse;

  for (int32 i = 0; i < numIns; ++i)
    static_cast<AudioBus*>(audioInputs.at(static_cast<size_t>(i)).get())->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    static_cast<AudioBus*>(audioOutputs.at(static_cast<size_t>(i)).get())->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  // A direction other than input or output is answered like a bad index.
  AudioBus* bus = dir == kInput ? getAudioInput(index) : dir == kOutput ? getAudioOutput(index) : nullptr;
  if (!bus) return kInvalidArgument;
  arr = bus->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup) {
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  // A rate or block size no engine could be built for is refused before it reaches one.
  if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock <= 0)
    return kInvalidArgument;
  // The setup is copied whole only after every check passes, so a refused one leaves the previous
  // setup in place.
  processSetup = setup;
  return kResultOk;
}

}  // namespace Vst
}  // namespace Steinberg
