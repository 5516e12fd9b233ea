#pragma once
// The shape every effect's processor shares. A plug-in describes itself in one table
// (a "Desc" struct of constants) and derives its PlugProcessor from
// qx::EffectProcessor<PlugProcessor, Desc>, adding only the calls into its engine.
//
//   struct Desc {
//     static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXLimit;
//     // parameter ID held by each value slot, in the plug-in's parameter order
//     static constexpr std::array<ParamID, 4> kParams {101, 102, 104, 105};
//     static constexpr std::array<double, 4> kInitial {0.5, 1.0, 0.0, 0.25};
//     static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
//     // optional:
//     static constexpr std::size_t kSlots = 4;                  // more slots than parameters
//     static constexpr std::array<std::size_t, 4> kStateOrder;  // slot order in the stream
//     static constexpr std::array<ParamID, 1> kSwitches {200};  // int32 words after bypass
//     static constexpr std::array<ParamID, 2> kMeters {403, 404};
//   };
//
// Hooks the derived class may define (CRTP; defaults do nothing):
//   tresult set_active (TBool);                   activation of its own (end with the base's)
//   void on_initialize ();                        initial values are set; before AudioEffect::initialize
//   void engine_set_params ();                    every block that gets past the early return
//   void engine_block (ProcessData&);             the engine's part of such a block (by default runEngine)
//   void engine_process (float** out, float** in, int32 samples, int32 channels);
//   double meter_value (std::size_t meterIndex);
//   void send_extra_outputs (IParameterChanges* out);  after the meters, when the host gave a list
//   void on_block_done (ProcessData&);            last, every block past the early return
//   void apply_parameter (ParamID, ParamValue);   to take over the default (call apply_default)
//   void write_state_extras (IBStreamer&);        after the values (field-by-field form)
//   bool read_state_extras (IBStreamer&);
//   bool state_value_valid (std::size_t slot, float value);
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/source/fstreamer.h"
#include "framework/core/denormals.h"
#include "framework/core/finite_input.h"
#include "framework/core/module.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

namespace qx {

using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

// How setState treats a stream that ends early or holds an unusable value.
enum class StateForm {
  FieldByField,  // each field applied after its read; stop at the first failure
  AllOrNothing,  // applied only when every field was read
};

// The effects' bus rule: exactly one input and one output with equal arrangements.
inline bool effect_bus_rule_accepts(const Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                    const Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) {
  return numIns == 1 && numOuts == 1 && inputs && outputs && inputs[0] == outputs[0];
}

// A normalised value as a host may send it, made fit to store: not finite gives false (the
// point is ignored), anything else is held to 0..1. One such value would otherwise stay in
// the stored values, reach the engine's formulas and be written into the state.
inline bool host_value_usable(ParamValue& value) {
  if (!std::isfinite(value)) return false;
  value = std::clamp(value, 0.0, 1.0);
  return true;
}

// Calls apply(id, value) with the last point of every queue in `changes`; earlier points
// are never read. Queues without points, whose last point cannot be fetched, or whose last
// point is not finite are skipped; values are held to 0..1 (host_value_usable).
template <typename Apply>
void for_each_last_point(Steinberg::Vst::IParameterChanges* changes, Apply&& apply) {
  if (!changes) return;
  const int32 count = changes->getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue) continue;
    const int32 points = queue->getPointCount();
    if (points <= 0) continue;
    int32 offset = 0;
    ParamValue value = 0;
    if (queue->getPoint(points - 1, offset, value) != Steinberg::kResultTrue) continue;
    if (!host_value_usable(value)) continue;
    apply(queue->getParameterId(), value);
  }
}

// One point at offset 0 with `value` for `id`, when the host gives a queue for it. Hosts
// take what they get as a normalised value: a meter's level above full scale goes out as
// 1, anything below 0 (or not a number) as 0.
inline void send_output_value(Steinberg::Vst::IParameterChanges* out, ParamID id, ParamValue value) {
  if (!out) return;
  value = value > 0.0 ? std::min(value, 1.0) : 0.0;
  int32 queueIndex = 0;
  if (Steinberg::Vst::IParamValueQueue* queue = out->addParameterData(id, queueIndex)) {
    int32 pointIndex = 0;
    queue->addPoint(0, value, pointIndex);
  }
}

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

// True when an output channel's buffer is another channel's input buffer, as a host may
// pass them (one buffer as a mono source's two inputs and as the first output, or
// channels crossed in place), for a bus of at most kMaxCrossedChannels output channels:
// writing one output would change an input not read yet. carry_inputs then copies frame
// by frame, and the engine reads its input from the outputs (engineInputs).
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
// channel as another channel's input, so the processor works the block in buffers of its
// own instead (EffectProcessor::runBlock).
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

namespace detail {
template <typename D>
constexpr std::size_t slotCount() {
  if constexpr (requires { D::kSlots; })
    return D::kSlots;
  else
    return D::kParams.size();
}

template <typename D>
constexpr auto stateOrder() {
  if constexpr (requires { D::kStateOrder; })
    return D::kStateOrder;
  else {
    std::array<std::size_t, slotCount<D>()> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
  }
}

template <typename D>
constexpr auto switches() {
  if constexpr (requires { D::kSwitches; })
    return D::kSwitches;
  else
    return std::array<ParamID, 0>{};
}

template <typename D>
constexpr auto meters() {
  if constexpr (requires { D::kMeters; })
    return D::kMeters;
  else
    return std::array<ParamID, 0>{};
}
}  // namespace detail

template <typename Derived, typename Desc>
class EffectProcessor : public Steinberg::Vst::AudioEffect {
 public:
  static constexpr std::size_t kSlotCount = detail::slotCount<Desc>();
  static constexpr std::size_t kParamCount = Desc::kParams.size();
  static constexpr auto kStateOrder = detail::stateOrder<Desc>();
  static constexpr auto kSwitchIds = detail::switches<Desc>();
  static constexpr auto kMeterIds = detail::meters<Desc>();
  static constexpr int32 kMaxPieceChannels = 32;

  static_assert(kParamCount <= kSlotCount, "every parameter needs a value slot");
  static_assert(Desc::kInitial.size() == kSlotCount, "one initial value per slot");

  EffectProcessor() { setControllerClass(ClassIds<Desc::kIdentity>::controller); }

  static Steinberg::FUnknown* createInstance(void* context) { return create_processor<Derived>(context); }

  //--- IPluginBase
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE {
    // A second initialize is refused before it could reset values or build an engine twice.
    if (isInitialized()) return Steinberg::kResultFalse;
    const DenormalGuard mode;  // an engine built here computes its coefficients in it
    setBypass(false);
    for (std::size_t i = 0; i < kSwitchIds.size(); ++i) setSwitch(i, false);
    for (std::size_t i = 0; i < kSlotCount; ++i) setValue(i, Desc::kInitial[i]);
    self().on_initialize();
    if (AudioEffect::initialize(context) != Steinberg::kResultOk) return Steinberg::kResultFalse;
    addAudioInput(u"AudioInput", Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::kMain,
                  Steinberg::Vst::BusInfo::kDefaultActive);
    addAudioOutput(u"AudioOutput", Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::kMain,
                   Steinberg::Vst::BusInfo::kDefaultActive);
    return Steinberg::kResultOk;
  }

  //--- IAudioProcessor
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE {
    if (!effect_bus_rule_accepts(inputs, numIns, outputs, numOuts)) return Steinberg::kResultFalse;
    return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
  }

  // Every call that computes what the plug-in sounds like runs in the engines' own
  // floating-point mode (DenormalGuard): subnormals flushed and rounding to nearest,
  // whatever mode the host's thread has, so that the same input gives the same output in
  // every host. A plug-in adds its own steps in the engine_block and set_active hooks,
  // never in process or setActive themselves.
  //
  // The block, in the order every effect follows:
  //   1. the parameter changes (applyParameterChanges);
  //   2. the early return for a block with nothing to process (isEarlyReturn);
  //   3. the stored values to the engine (the engine_set_params hook);
  //   4. the engine's part of the block (the engine_block hook: by default runEngine);
  //   5. the meters (sendMeters), then the on_block_done hook.
  // Always answers kResultOk.
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE final {
    const DenormalGuard mode;
    applyParameterChanges(data);
    if (isEarlyReturn(data)) return Steinberg::kResultOk;
    self().engine_set_params();
    self().engine_block(data);
    sendMeters(data);
    self().on_block_done(data);
    return Steinberg::kResultOk;
  }

  tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE final {
    const DenormalGuard mode;
    if (state) prepareOwnBuffers();
    return self().set_active(state);
  }

  //--- IComponent
  tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE {
    if (!state) return Steinberg::kInvalidArgument;
    Steinberg::IBStreamer s(state, kLittleEndian);
    s.writeInt32(isBypassed() ? 1 : 0);
    for (std::size_t i = 0; i < kSwitchIds.size(); ++i) s.writeInt32(isSwitchOn(i) ? 1 : 0);
    for (std::size_t slot : kStateOrder) s.writeFloat(static_cast<float>(value(slot)));
    self().write_state_extras(s);
    return Steinberg::kResultOk;
  }

  tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE {
    if (!state) return Steinberg::kResultFalse;
    Steinberg::IBStreamer s(state, kLittleEndian);
    if constexpr (Desc::kStateForm == StateForm::FieldByField) {
      int32 word = 0;
      if (!s.readInt32(word)) return Steinberg::kResultFalse;
      setBypass(word != 0);
      for (std::size_t i = 0; i < kSwitchIds.size(); ++i) {
        if (!s.readInt32(word)) return Steinberg::kResultFalse;
        setSwitch(i, word != 0);
      }
      for (std::size_t slot : kStateOrder) {
        float f = 0.f;
        if (!s.readFloat(f) || !self().state_value_valid(slot, f)) return Steinberg::kResultFalse;
        setValue(slot, static_cast<double>(f));
      }
      if (!self().read_state_extras(s)) return Steinberg::kResultFalse;
      return Steinberg::kResultOk;
    } else {
      int32 bypassWord = 0;
      std::array<int32, kSwitchIds.size()> switchWords{};
      std::array<float, kStateOrder.size()> read{};
      if (!s.readInt32(bypassWord)) return Steinberg::kResultFalse;
      for (int32& w : switchWords)
        if (!s.readInt32(w)) return Steinberg::kResultFalse;
      for (std::size_t i = 0; i < kStateOrder.size(); ++i)
        if (!s.readFloat(read[i]) || !self().state_value_valid(kStateOrder[i], read[i])) return Steinberg::kResultFalse;
      setBypass(bypassWord != 0);
      for (std::size_t i = 0; i < kSwitchIds.size(); ++i) setSwitch(i, switchWords[i] != 0);
      for (std::size_t i = 0; i < kStateOrder.size(); ++i) setValue(kStateOrder[i], static_cast<double>(read[i]));
      return Steinberg::kResultOk;
    }
  }

  //--- what the processor holds, for the plug-in and for tests (see the members below)
  bool isBypassed() const { return bypass.load(std::memory_order_relaxed); }
  bool isSwitchOn(std::size_t index) const { return switchOn[index].load(std::memory_order_relaxed); }
  double value(std::size_t slot) const { return values[slot].load(std::memory_order_relaxed); }
  // Every slot's value, for settings worked out from all of them at once.
  std::array<double, kSlotCount> valueArray() const {
    std::array<double, kSlotCount> all{};
    for (std::size_t i = 0; i < kSlotCount; ++i) all[i] = value(i);
    return all;
  }

  // The value slot that holds parameter `id`, or -1.
  static constexpr int slotOf(ParamID id) {
    for (std::size_t i = 0; i < kParamCount; ++i)
      if (Desc::kParams[i] == id) return static_cast<int>(i);
    return -1;
  }

  // Default handling of one parameter change: 100 sets bypass when above 0.5, the
  // switches likewise, the plug-in's parameters are stored unchanged, other IDs ignored.
  void apply_default(ParamID id, ParamValue v) {
    if (id == kBypassId) {
      setBypass(v > 0.5);
      return;
    }
    for (std::size_t i = 0; i < kSwitchIds.size(); ++i)
      if (kSwitchIds[i] == id) {
        setSwitch(i, v > 0.5);
        return;
      }
    const int slot = slotOf(id);
    if (slot >= 0) setValue(static_cast<std::size_t>(slot), v);
  }

  //--- hook defaults
  tresult set_active(Steinberg::TBool state) { return AudioEffect::setActive(state); }
  void on_initialize() {}
  void engine_set_params() {}
  void engine_block(Steinberg::Vst::ProcessData& data) { runEngine(data); }
  void engine_process(float** /*out*/, float** /*in*/, int32 /*samples*/, int32 /*channels*/) {}
  double meter_value(std::size_t /*meterIndex*/) { return 0.0; }
  void send_extra_outputs(Steinberg::Vst::IParameterChanges* /*out*/) {}
  void on_block_done(Steinberg::Vst::ProcessData& /*data*/) {}
  void apply_parameter(ParamID id, ParamValue v) { apply_default(id, v); }
  void write_state_extras(Steinberg::IBStreamer& /*s*/) {}
  bool read_state_extras(Steinberg::IBStreamer& /*s*/) { return true; }
  // A stored value that no parameter could hold is refused like a failed read: values of
  // parameters lie in [0, 1], the other slots are finite.
  bool state_value_valid(std::size_t slot, float f) {
    if (!std::isfinite(f)) return false;
    return slot >= kParamCount || (f >= 0.f && f <= 1.f);
  }

 protected:
  // The steps of process, numbered as there; the shapes' engine_block hooks call runEngine
  // or runBlock.
  // 1. The last point of every queue; earlier points are never read.
  void applyParameterChanges(Steinberg::Vst::ProcessData& data) {
    for_each_last_point(data.inputParameterChanges,
                        [this](ParamID id, ParamValue v) { self().apply_parameter(id, v); });
  }

  // 2. No input bus, no output bus or no samples: nothing more to do for this block.
  static bool isEarlyReturn(const Steinberg::Vst::ProcessData& data) {
    return data.numInputs <= 0 || !data.inputs || data.numOutputs <= 0 || !data.outputs || data.numSamples <= 0;
  }

  // 4. 32-bit blocks only; 64-bit blocks keep their outputs as the host passed them.
  // The engine over the block, in pieces of the announced maximum where the host passes a
  // longer one: engines size their work buffers for that maximum.
  void runEngine(Steinberg::Vst::ProcessData& data) {
    runBlock(data, blockLimit(), [this](float** out, float** in, int32 /*start*/, int32 samples, int32 channels) {
      self().engine_process(out, in, samples, channels);
    });
  }

  // Calls call(out, in, start, samples, channels) for the engine's part of a 32-bit block,
  // in buffers prepared for it: once for the whole block where the host's buffers serve,
  // or once per piece of at most `limit` frames where the block is longer. Every output
  // channel first carries its input (carry_inputs), so none keeps what the host's buffer
  // held. Where the host shares buffers between channels (buffers_shared), the block is
  // worked in the processor's own buffers, one per output channel, in pieces of their
  // length (the announced maximum) where it is longer: each piece's inputs are copied in,
  // worked, and handed to the host's buffers channel after channel (of outputs sharing a
  // buffer, the last one's samples stay) before the next piece's inputs are read, which
  // lie in later frames and so are still the host's. Input that is not finite or at or
  // above the bound reaches the engine as 0 (bounded_inputs).
  template <typename Call>
  void runBlock(Steinberg::Vst::ProcessData& data, int32 limit, Call&& call) {
    if (data.symbolicSampleSize != Steinberg::Vst::kSample32) return;
    Steinberg::Vst::AudioBusBuffers& in = data.inputs[0];
    Steinberg::Vst::AudioBusBuffers& out = data.outputs[0];
    const int32 channels = std::min(in.numChannels, out.numChannels);
    if (channels <= 0 || !channels_present(in, channels) || !channels_present(out, channels)) return;
    const int32 samples = data.numSamples;
    if (buffers_shared(in, out) && out.numChannels <= ownCount && ownFrames > 0) {
      for (int32 start = 0; start < samples; start += ownFrames) {
        const int32 n = std::min(ownFrames, samples - start);
        loadOwn(in, out.numChannels, start, n);
        call(ownChannels.data(), bounded_inputs(ownChannels.data(), ownChannels.data(), channels, n), start, n,
             channels);
        storeOwn(out, start, n);
      }
      return;
    }
    carry_inputs(in, out, samples);
    float** const outs = out.channelBuffers32;
    float** const ins = engineInputs(data, channels);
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

  // The input buffers an engine reads from the host's buffers, after carry_inputs: the
  // host's own, or, for a block with a sample that is not finite or lies at or above
  // kInputBound in magnitude, the output buffers holding the input with that sample taken
  // as 0 (bounded_inputs). Where outputs cross inputs the outputs hold the inputs and
  // serve as them: some of the host's input buffers hold outputs by now.
  static float** engineInputs(Steinberg::Vst::ProcessData& data, int32 channels) {
    float** const out = data.outputs[0].channelBuffers32;
    float** const in = outputs_cross_inputs(data.inputs[0], data.outputs[0]) ? out : data.inputs[0].channelBuffers32;
    return bounded_inputs(in, out, channels, data.numSamples);
  }

  // 5. One point per meter, when the host gives an output list.
  void sendMeters(Steinberg::Vst::ProcessData& data) {
    if (!data.outputParameterChanges) return;
    for (std::size_t m = 0; m < kMeterIds.size(); ++m)
      send_output_value(data.outputParameterChanges, kMeterIds[m], self().meter_value(m));
    self().send_extra_outputs(data.outputParameterChanges);
  }

  void setBypass(bool on) { bypass.store(on, std::memory_order_relaxed); }
  void setSwitch(std::size_t index, bool on) { switchOn[index].store(on, std::memory_order_relaxed); }
  void setValue(std::size_t slot, double v) { values[slot].store(v, std::memory_order_relaxed); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  // The processor's own buffers for blocks whose channels share the host's buffers: one
  // per channel of the output bus, of the announced maximum block, made at activation (on
  // the host's UI thread, never while a block runs). A longer block goes through them in
  // pieces; a block with more channels than the bus announced is worked in the host's
  // buffers, carried frame by frame.
  void prepareOwnBuffers() {
    Steinberg::Vst::SpeakerArrangement arrangement = 0;
    int32 count = 0;
    if (getBusArrangement(Steinberg::Vst::kOutput, 0, arrangement) == Steinberg::kResultTrue)
      count = std::clamp(Steinberg::Vst::SpeakerArr::getChannelCount(arrangement), int32{0}, kMaxPieceChannels);
    const int32 frames = std::max(processSetup.maxSamplesPerBlock, int32{0});
    if (count == ownCount && frames == ownFrames) return;
    ownCount = 0;
    ownFrames = 0;
    try {
      ownStore.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(frames), 0.0f);
    } catch (...) {
      return;  // no own buffers: shared ones are carried frame by frame
    }
    for (int32 c = 0; c < count; ++c) ownChannels[c] = ownStore.data() + static_cast<std::size_t>(c) * frames;
    ownCount = count;
    ownFrames = frames;
  }

  // Frames start to start + n of every output channel's input (silence past the input's
  // channels) into the own buffers, from their beginning.
  void loadOwn(const Steinberg::Vst::AudioBusBuffers& in, int32 outChannels, int32 start, int32 n) {
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
    for (int32 c = 0; c < outChannels; ++c) {
      const float* src = (in.channelBuffers32 && c < in.numChannels) ? in.channelBuffers32[c] : nullptr;
      if (src)
        std::memcpy(ownChannels[c], src + start, bytes);
      else
        std::memset(ownChannels[c], 0, bytes);
    }
  }

  // The own buffers' first n frames to frames start to start + n of the host's outputs,
  // channel after channel.
  void storeOwn(Steinberg::Vst::AudioBusBuffers& out, int32 start, int32 n) const {
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
    for (int32 c = 0; c < out.numChannels; ++c)
      if (float* dst = out.channelBuffers32[c]) std::memcpy(dst + start, ownChannels[c], bytes);
  }

  // Written on the audio thread (the host's points in process, values a plug-in works out
  // itself there) and on the host's UI thread (setState), read on both (getState on the UI
  // thread while blocks run): each is a relaxed atomic, read and written whole, without a
  // lock. No ordering between them is needed: a state taken while blocks run holds each
  // value as one block or the next left it. On x86-64 these are the plain loads and stores
  // of a bool or a double.
  static_assert(std::atomic<double>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  std::vector<float> ownStore;
  std::array<float*, kMaxPieceChannels> ownChannels{};
  int32 ownCount = 0;
  int32 ownFrames = 0;

  std::atomic<bool> bypass{false};
  std::array<std::atomic<bool>, kSwitchIds.size()> switchOn{};
  std::array<std::atomic<double>, kSlotCount> values{};
};

}  // namespace qx
