#include "plugins/drums/drum_processor.h"

#include <cmath>
#include <cstring>

#include "base/source/fstreamer.h"
#include "dsp/denormals.h"
#include "framework/core/numeric.h"
#include "framework/core/processor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Steinberg::Vst::QXDrums {

namespace {

// The velocity meter shows the last note's velocity; a host value outside 0..1 (or NaN)
// would be no valid parameter value, so it is held to that range.
float meter_of(float velocity) {
  if (!(velocity > 0.f)) return 0.f;
  return velocity > 1.f ? 1.f : velocity;
}

}  // namespace

PlugProcessor::PlugProcessor() {
  for (auto& p : params) p.store(0.0, std::memory_order_relaxed);
  std::memset(&engine, 0, sizeof(engine));
  drum_pending_reset(&pending);
  setControllerClass(qx::ClassIds<qx::ids::QXDrums>::controller);
}

FUnknown* PlugProcessor::createInstance(void* context) { return qx::create_processor<PlugProcessor>(context); }

tresult PLUGIN_API PlugProcessor::initialize(FUnknown* context) {
  for (auto& p : params) p.store(0.0, std::memory_order_relaxed);
  // The host does not process before activation, so the audio thread cannot be
  // reading the engine or the hand-over record here.
  std::memset(&engine, 0, sizeof(engine));
  drum_pending_reset(&pending);
  if (AudioEffect::initialize(context) != kResultOk) return kResultFalse;
  addEventInput(u"QXDrums", 1, kMain, BusInfo::kDefaultActive);
  static const char16_t* const kOutputNames[kOutputBusCount] = {u"Main",  u"Kick", u"Snare", u"Toms",
                                                                u"Crash", u"Ride", u"HiHat", u"Else"};
  for (const char16_t* name : kOutputNames) addAudioOutput(name, SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
  return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setActive(TBool state) {
  if (state) {
    sampleRate = qx::rate_to_int(processSetup.sampleRate);
    // Initialisation and the stored choices reach the audio thread as one group, so a
    // block never plays fresh slots without them. The choices are those the processor
    // holds (a restored project's, or the musician's since the last kit change), not the
    // kit's: hosts activate after restoring a state and whenever the setup changes.
    drum_pending_begin(&pending);
    drum_pending_init(&pending, sampleRate, 1);
    postStoredChoices();
    drum_pending_end(&pending);
  } else {
    drum_pending_off(&pending);
  }
  return AudioEffect::setActive(state);
}

tresult PLUGIN_API PlugProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts) {
  if (numIns != 0 || numOuts != kOutputBusCount) return kResultFalse;
  return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API PlugProcessor::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  IBStreamer s(state, kLittleEndian);
  for (const auto& p : params) s.writeFloat(static_cast<float>(p.load(std::memory_order_relaxed)));
  return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setState(IBStream* state) {
  if (!state) return kResultFalse;
  IBStreamer s(state, kLittleEndian);
  for (auto& p : params) {
    float f = 0.f;
    // A value no parameter can hold (NaN, infinite, outside 0..1) counts as a failed
    // read: a damaged stream must not put such values into the host's parameters.
    if (!s.readFloat(f) || !drum_state_value_valid(f))
      return kResultFalse;  // the values read so far stay; the engine is not touched
    p.store(static_cast<double>(f), std::memory_order_relaxed);
  }
  postStoredChoices();
  return kResultOk;
}

void PlugProcessor::postStoredChoices() {
  // The kit's choices first (kick 2 and snare 2 have no parameter of their own), then
  // each group's stored choice; params[1..6] keep their values. One group, so the audio
  // thread never plays the kit without the stored choices.
  drum_pending_begin(&pending);
  drum_kit_post(&pending, drum_kit_index(params[0].load(std::memory_order_relaxed)));
  for (int32 tag = kParamBase; tag <= kParamHiHat; ++tag)
    drum_group_post(&pending, tag, params[static_cast<size_t>(tag - kParamSet)].load(std::memory_order_relaxed));
  drum_pending_end(&pending);
}

tresult PlugProcessor::applyParameter(int32 tag) {
  if (tag == kParamSet) {
    const int32 kit = drum_kit_index(params[0].load(std::memory_order_relaxed));
    const int32* choices = drum_kit_choices(kit);
    // Kit choices in code order: kick, snare, kick 2, snare 2, toms, hi-hats, crashes, rides.
    params[1].store(drum_group_value(kParamBase, choices[0]), std::memory_order_relaxed);
    params[2].store(drum_group_value(kParamSnare, choices[1]), std::memory_order_relaxed);
    params[3].store(drum_group_value(kParamToms, choices[4]), std::memory_order_relaxed);
    params[4].store(drum_group_value(kParamCrash, choices[6]), std::memory_order_relaxed);
    params[5].store(drum_group_value(kParamRide, choices[7]), std::memory_order_relaxed);
    params[6].store(drum_group_value(kParamHiHat, choices[5]), std::memory_order_relaxed);
    drum_kit_apply(&engine, kit);
  } else if (tag >= kParamBase && tag <= kParamHiHat) {
    const double value = params[static_cast<size_t>(tag - kParamSet)].load(std::memory_order_relaxed);
    drum_group_apply(&engine, tag, value);
  }
  return kResultOk;
}

void PlugProcessor::sendGroupValues(IParameterChanges* out, ParamID first) {
  if (!out) return;
  for (ParamID tag = first; tag <= kParamHiHat; ++tag)
    qx::send_output_value(out, tag, params[tag - kParamSet].load(std::memory_order_relaxed));
}

void PlugProcessor::handleEvents(ProcessData& data) {
  IEventList* events = data.inputEvents;
  if (!events) return;
  IParameterChanges* out = data.outputParameterChanges;
  bool sawNote = false;
  const int32 count = events->getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event e{};
    if (events->getEvent(i, e) != kResultOk) continue;
    if (e.type == Event::kNoteOnEvent) {
      sawNote = true;
      meter = meter_of(e.noteOn.velocity);
      const int32 pitch = e.noteOn.pitch;
      int32 tag = 0;
      float value = 0.f;
      if (pitch >= 31 && pitch <= 59) {
        drum_note(&engine, e.noteOn.channel, 144, e.noteOn.noteId, e.sampleOffset, pitch,
                  drum_velocity_from_float(e.noteOn.velocity));
      } else if (drum_selection_note(pitch, &tag, &value)) {
        params[static_cast<size_t>(tag - kParamSet)].store(static_cast<double>(value), std::memory_order_relaxed);
        applyParameter(tag);
        if (tag == kParamSet)
          sendGroupValues(out, kParamSet);
        else
          qx::send_output_value(out, static_cast<ParamID>(tag),
                                params[static_cast<size_t>(tag - kParamSet)].load(std::memory_order_relaxed));
      }
    } else if (e.type == Event::kNoteOffEvent) {
      sawNote = true;
      meter = meter_of(e.noteOff.velocity);
      const int32 pitch = e.noteOff.pitch;
      if (pitch >= 31 && pitch <= 59)
        drum_note(&engine, e.noteOff.channel, 144, e.noteOff.noteId, e.sampleOffset, pitch, 0);
    }
  }
  if (sawNote) qx::send_output_value(out, kTagMeter, meter);
}

tresult PLUGIN_API PlugProcessor::process(ProcessData& data) {
  // The voices' gains and the engine's build in one floating-point mode, whatever the
  // host's audio thread has: the same notes give the same samples in every host.
  const qx::DenormalGuard mode;
  // What setActive and setState posted comes first, in every block, also in those
  // that end early below.
  drum_pending_apply(&engine, &pending);

  bool kitChanged = false;
  qx::for_each_last_point(data.inputParameterChanges, [&](ParamID id, ParamValue v) {
    if (id < kParamSet || id > kParamSpare) return;
    auto& slot = params[id - kParamSet];
    if (v == slot.load(std::memory_order_relaxed)) return;  // an unchanged value costs no engine work
    slot.store(v, std::memory_order_relaxed);
    applyParameter(static_cast<int32>(id));
    kitChanged = kitChanged || id == kParamSet;
  });
  // A kit change reports the group values once every change of the block is in: when
  // the host also moved a group in the same block, the host is told the value that plays.
  if (kitChanged) sendGroupValues(data.outputParameterChanges, kParamBase);

  handleEvents(data);

  if (data.numOutputs <= 0 || !data.outputs || data.numSamples <= 0) return kResultOk;
  if (data.symbolicSampleSize != kSample32)
    return kResultOk;  // 64-bit blocks: outputs untouched, voices where they are

  // Channels 0 and 1 of each bus the host passed; what it did not pass stays null and
  // is never written.
  DrumOutputs outs{};
  const int32 buses = data.numOutputs < kOutputBusCount ? data.numOutputs : kOutputBusCount;
  for (int32 b = 0; b < buses; ++b) {
    AudioBusBuffers& bus = data.outputs[b];
    if (!bus.channelBuffers32) continue;
    if (bus.numChannels >= 1) outs.channels[2 * b] = bus.channelBuffers32[0];
    if (bus.numChannels >= 2) outs.channels[2 * b + 1] = bus.channelBuffers32[1];
    bus.silenceFlags = 0;
  }
  drum_engine_process(&engine, &outs, 0, data.numSamples);
  return kResultOk;
}

}  // namespace Steinberg::Vst::QXDrums
