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
//   void engine_block (ProcessData&);             the engine's work in such a block (by default runEngine)
//   void engine_process (float** out, float** in, int32 samples, int32 channels);
//   double meter_value (std::size_t meterIndex);
//   void send_extra_outputs (IParameterChanges* out);  after the meters, when the host gave a list
//   void on_block_done (ProcessData&);            last, every block past the early return
//   void apply_parameter (ParamID, ParamValue);   to take over the default (call apply_default)
//   void write_state_extras (IBStreamer&);        after the values (field-by-field form)
//   bool read_state_extras (IBStreamer&);
//   bool state_value_valid (std::size_t slot, float value);
//
// The stored values and the state stream are effect_state.h's; the buffers a block is
// worked in, block_buffers.h's.
#include <algorithm>
#include <array>
#include <cstddef>

#include "dsp/denormals.h"
#include "framework/core/block_buffers.h"
#include "framework/core/effect_state.h"
#include "framework/core/module.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

namespace qx {

// The effects' bus rule: exactly one input and one output with equal arrangements.
inline bool effect_bus_rule_accepts(const Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                    const Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) {
  return numIns == 1 && numOuts == 1 && inputs && outputs && inputs[0] == outputs[0];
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

namespace detail {
template <typename D>
constexpr auto meters() {
  if constexpr (requires { D::kMeters; })
    return D::kMeters;
  else
    return std::array<ParamID, 0>{};
}
}  // namespace detail

template <typename Derived, typename Desc>
class EffectProcessor : public EffectState<Derived, Desc> {
  using State = EffectState<Derived, Desc>;

 public:
  static constexpr auto kMeterIds = detail::meters<Desc>();

  EffectProcessor() { this->setControllerClass(ClassIds<Desc::kIdentity>::controller); }

  static Steinberg::FUnknown* createInstance(void* context) { return create_processor<Derived>(context); }

  //--- IPluginBase
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE {
    // A second initialize is refused before it could reset values or build an engine twice.
    if (this->isInitialized()) return Steinberg::kResultFalse;
    const DenormalGuard mode;  // an engine built here computes its coefficients in it
    this->setInitialValues();
    self().on_initialize();
    if (State::initialize(context) != Steinberg::kResultOk) return Steinberg::kResultFalse;
    this->addAudioInput(u"AudioInput", Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::kMain,
                        Steinberg::Vst::BusInfo::kDefaultActive);
    this->addAudioOutput(u"AudioOutput", Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::kMain,
                         Steinberg::Vst::BusInfo::kDefaultActive);
    return Steinberg::kResultOk;
  }

  //--- IAudioProcessor
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE {
    if (!effect_bus_rule_accepts(inputs, numIns, outputs, numOuts)) return Steinberg::kResultFalse;
    return State::setBusArrangements(inputs, numIns, outputs, numOuts);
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
  //   4. the engine's work in the block (the engine_block hook: by default runEngine);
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

  //--- hook defaults
  tresult set_active(Steinberg::TBool state) { return State::setActive(state); }
  void on_initialize() {}
  void engine_set_params() {}
  void engine_block(Steinberg::Vst::ProcessData& data) { runEngine(data); }
  void engine_process(float** /*out*/, float** /*in*/, int32 /*samples*/, int32 /*channels*/) {}
  double meter_value(std::size_t /*meterIndex*/) { return 0.0; }
  void send_extra_outputs(Steinberg::Vst::IParameterChanges* /*out*/) {}
  void on_block_done(Steinberg::Vst::ProcessData& /*data*/) {}
  void apply_parameter(ParamID id, ParamValue v) { this->apply_default(id, v); }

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

  // 4. The engine over the block, in pieces of the announced maximum where the host passes
  // a longer one: engines size their work buffers for that maximum.
  void runEngine(Steinberg::Vst::ProcessData& data) {
    runBlock(data, this->blockLimit(), [this](float** out, float** in, int32, int32 samples, int32 channels) {
      self().engine_process(out, in, samples, channels);
    });
  }

  // The engine's work in a block with pieces of at most `limit` frames, in the buffers
  // run_block prepares (its own where the host shares buffers between channels).
  template <typename Call>
  void runBlock(Steinberg::Vst::ProcessData& data, int32 limit, Call&& call) {
    run_block(data, own, limit, call);
  }

  // 5. One point per meter, when the host gives an output list.
  void sendMeters(Steinberg::Vst::ProcessData& data) {
    if (!data.outputParameterChanges) return;
    for (std::size_t m = 0; m < kMeterIds.size(); ++m)
      send_output_value(data.outputParameterChanges, kMeterIds[m], self().meter_value(m));
    self().send_extra_outputs(data.outputParameterChanges);
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  // Made at activation (on the host's UI thread, never while a block runs): one buffer per
  // channel of the output bus, of the announced maximum block.
  void prepareOwnBuffers() {
    Steinberg::Vst::SpeakerArrangement arrangement = 0;
    int32 count = 0;
    if (this->getBusArrangement(Steinberg::Vst::kOutput, 0, arrangement) == Steinberg::kResultTrue)
      count = Steinberg::Vst::SpeakerArr::getChannelCount(arrangement);
    own.prepare(count, this->processSetup.maxSamplesPerBlock);
  }

  OwnBuffers own;
};

}  // namespace qx
