// Parameter and display tags of the exciter.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXExiter {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamLo = 101,
  kParamHi = 102,
  kParamLoFreq = 103,
  kParamHiFreq = 104,
  kParamLoDrive = 105,
  kParamHiDrive = 106,
  kParamSolo = 200,
  kTagMeterIn = 401,  // display tags no view of the description carries
  kTagMeterOut = 402,
  kParamLoMeter = 403,  // read-only parameters the processor writes
  kParamHiMeter = 404,
};

}  // namespace Steinberg::Vst::QXExiter
