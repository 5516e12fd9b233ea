// The stereo delay's audio processor: maps the seven values into engine units once per
// block, builds the engine on activation and reports the engine's longest decay as its
// tail. The state holds twenty values, seven of them parameters.
#pragma once

#include <array>

#include "framework/core/engine_effect.h"
#include "plugins/delay/delay_engine.h"
#include "plugins/delay/delay_ids.h"

namespace Steinberg::Vst::QXDelay {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXDelay;
  static constexpr std::array<ParamID, 7> kParams{kParamTimeLeft, kParamTimeRight, kParamFeedback, kParamDamp,
                                                  kParamDiffuse,  kParamCrossover, kParamMix};
  // Slots 7 to 19 carry no parameter; the state keeps them. Slot 7 starts at 0.5, the
  // others at 0.
  static constexpr std::size_t kSlots = 20;
  static constexpr std::array<double, 20> kInitial{0.3, 0.35, 0.2, 0.2, 0.5, 0.0, 0.1, 0.5, 0.0, 0.0,
                                                   0.0, 0.0,  0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  static constexpr qx::StateForm kStateForm = qx::StateForm::FieldByField;
  static constexpr qx::EngineCalls<DelayEngine> kEngine{&delay_engine_init, &delay_engine_free, &delay_engine_process,
                                                        &delay_engine_tail_samples};
  static constexpr std::array<float DelayEngine::*, 0> kMeterFields{};  // no meters
  static constexpr std::int32_t kBuildChannels = 2;
};

// The engine's arguments of one block, from the normalised values (within 0..1: the
// framework holds what a host sends).
struct DelaySettings {
  std::int32_t timeLeft, timeRight;  // ms, 50 + trunc(450 v)
  float feedback, damp, diffuse, crossover, crossoverComplement, mix;
};
DelaySettings delay_settings(double timeLeft, double timeRight, double feedback, double damp, double diffuse,
                             double crossover, double mix);

class PlugProcessor : public qx::EngineEffect<PlugProcessor, Desc, DelayEngine> {
 public:
  static constexpr int32 kEngineMode = 4;  // the mode word set_params is given; not read

  void engine_set_params();
};

}  // namespace Steinberg::Vst::QXDelay
