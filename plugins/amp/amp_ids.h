// Parameter and display tags of the amp simulator.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXAmp {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamGain = 101,
  kParamGate = 102,
  kParamType = 103,
  kParamOut = 104,
  kParamLow = 105,
  kParamMidLow = 106,
  kParamMidLowFreq = 107,
  kParamMidHi = 108,
  kParamMidHiFreq = 109,
  kParamHi = 110,
  kParamProfile = 111,
  kParamProfile1 = 112,
  kParamProfile2 = 113,
  kParamProfile3 = 114,
  kParamProfile4 = 115,
  kParamFile = 116,
  kParamMic = 117,
  kParamPhase = 118,
  kParamMix = 119,
  kTagReserved = 120,  // the state's twentieth value; no parameter
  kTagFileName = 301,
  kTagMeterIn = 401,
  kTagMeterOut = 402,
};

}  // namespace Steinberg::Vst::QXAmp
