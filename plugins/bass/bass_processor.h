// The bass amp's audio processor: six values mapped to the engine every block, the input
// and output peaks sent as meters 401 and 402, the 28-byte state read field by field.
#pragma once

#include <array>

#include "framework/core/engine_effect.h"
#include "plugins/bass/bass_engine.h"
#include "plugins/bass/bass_ids.h"

namespace Steinberg::Vst::QXBass {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXBass;
  static constexpr std::array<ParamID, 6> kParams{kParamDirect, kParamSub,     kParamDrive,
                                                  kParamGain,   kParamContour, kParamCabinet};
  static constexpr std::array<double, 6> kInitial{1.0, 0.5, 0.5, 0.0, 0.0, 0.0};
  static constexpr std::array<ParamID, 2> kMeters{kTagMeterIn, kTagMeterOut};
  static constexpr std::array<float BassEngine::*, 2> kMeterFields{&BassEngine::inPeak, &BassEngine::outPeak};
  static constexpr qx::StateForm kStateForm = qx::StateForm::FieldByField;
  static constexpr qx::EngineCalls<BassEngine> kEngine{&bass_init, &bass_free, &bass_process, &bass_tail_samples};
};

class PlugProcessor : public qx::EngineEffect<PlugProcessor, Desc, BassEngine> {
 public:
  // The stored values are within 0..1: the framework holds a host's points and refuses
  // states outside.
  void engine_set_params();
};

}  // namespace Steinberg::Vst::QXBass
