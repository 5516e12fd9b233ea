// The reverb's processor: six parameters mapped to the engine every block, the engine
// built on activation for the host's rate and largest block, and the engine's tail
// reported for that rate so that hosts which stop on silence let the reverb ring out.
#pragma once

#include <array>

#include "framework/core/engine_effect.h"
#include "plugins/reverb/reverb_engine.h"
#include "plugins/reverb/reverb_ids.h"

namespace Steinberg::Vst::QXReverb {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXReverb;
  // Type comes first, in the value slots and in the state stream.
  static constexpr std::array<ParamID, 6> kParams{kParamType,    kParamTime, kParamDelay,
                                                  kParamDensity, kParamDamp, kParamMix};
  static constexpr std::array<double, 6> kInitial{0.5, 0.5, 0.2, 0.2, 0.5, 0.5};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
  static constexpr std::array<float ReverbEngine::*, 0> kMeterFields{};  // no meters
  static constexpr std::int32_t kBuildChannels = 2;
  static constexpr qx::EngineCalls<ReverbEngine> kEngine{&reverb_engine_init, &reverb_engine_free,
                                                         &reverb_engine_process, &reverb_tail_samples};
};

class PlugProcessor : public qx::EngineEffect<PlugProcessor, Desc, ReverbEngine> {
 public:
  void engine_set_params();
};

}  // namespace Steinberg::Vst::QXReverb
