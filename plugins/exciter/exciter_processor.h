// The exciter's audio processor: bypass, solo and six values mapped to the engine every
// block, the band meters sent as parameters 403 and 404, the 32-byte state read field by
// field.
#pragma once

#include <array>

#include "framework/core/engine_effect.h"
#include "plugins/exciter/exciter_engine.h"
#include "plugins/exciter/exciter_ids.h"

namespace Steinberg::Vst::QXExiter {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXExiter;
  static constexpr std::array<ParamID, 6> kParams{kParamLo,     kParamHi,      kParamLoFreq,
                                                  kParamHiFreq, kParamLoDrive, kParamHiDrive};
  static constexpr std::array<double, 6> kInitial{0.1, 0.1, 0.5, 0.5, 0.1, 0.1};
  static constexpr std::array<ParamID, 1> kSwitches{kParamSolo};
  static constexpr std::array<ParamID, 2> kMeters{kParamLoMeter, kParamHiMeter};
  static constexpr std::array<float ExciterEngine::*, 2> kMeterFields{&ExciterEngine::loMeter, &ExciterEngine::hiMeter};
  static constexpr qx::StateForm kStateForm = qx::StateForm::FieldByField;
  static constexpr qx::EngineCalls<ExciterEngine> kEngine{&exciter_init, &exciter_free, &exciter_process,
                                                          &exciter_tail_samples};
};

// The band corners the engine takes: trunc(LoFreq x 120 + 80) and trunc(HiFreq x 7000 + 3000) Hz.
int32 lo_band_hz(double loFreq);
int32 hi_band_hz(double hiFreq);

class PlugProcessor : public qx::EngineEffect<PlugProcessor, Desc, ExciterEngine> {
 public:
  // The stored values are within 0..1: the framework holds a host's points and refuses
  // states outside.
  void engine_set_params();
};

}  // namespace Steinberg::Vst::QXExiter
