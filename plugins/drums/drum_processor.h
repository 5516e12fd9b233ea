// QXDrums processor: MIDI notes into the drum engine, kit and sample selection by
// parameters and by notes, its own choices and the note velocity reported back to the
// host, and the eight-value state.
//
// Threads: process runs on the audio thread and is the only code that touches `engine`.
// setActive and setState run on the host's UI thread while process may be running; they
// post their engine calls into `pending`, which process folds into the engine at the
// start of every block (no lock on the audio side). `params` is read and written by both
// threads and is held in atomics.
#pragma once

#include <array>
#include <atomic>

#include "framework/core/module.h"
#include "plugins/drums/drum_engine.h"
#include "plugins/drums/drum_ids.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

namespace Steinberg::Vst::QXDrums {

inline constexpr int32 kOutputBusCount = 8;

// A stored value the state may hold: a normalised parameter value (finite, 0 to 1).
inline bool drum_state_value_valid(float f) { return f >= 0.f && f <= 1.f; }

class PlugProcessor : public AudioEffect {
 public:
  PlugProcessor();

  static FUnknown* createInstance(void* context);

  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) SMTG_OVERRIDE;
  tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
  tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;

  // Audio thread. kParamSet: the kit of params[0] sets params[1..6] and the eight kit
  // choices; kParamBase to kParamHiHat: the group's choice from its value; other tags:
  // nothing. Always kResultOk.
  tresult applyParameter(int32 tag);

  //--- for tests
  double param(int32 index) const { return params[static_cast<size_t>(index)].load(std::memory_order_relaxed); }
  float meterValue() const { return meter; }
  const DrumEngine& engineRecord() const { return engine; }

 private:
  // UI thread: posts the kit of params[0] for kick 2 and snare 2, then the stored choice
  // of every group (params[1..6] unchanged), as one group.
  void postStoredChoices();
  void sendGroupValues(IParameterChanges* out, ParamID first);
  void handleEvents(ProcessData& data);

  std::array<std::atomic<double>, kParamCount> params;
  float meter = 0.f;  // audio thread only
  int32 sampleRate = 0;
  DrumEngine engine;
  DrumPending pending;
};

}  // namespace Steinberg::Vst::QXDrums
