// Parameter and display tags of the bass amp.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXBass {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamDirect = 101,
  kParamSub = 102,
  kParamDrive = 103,
  kParamGain = 104,
  kParamContour = 105,
  kParamCabinet = 106,
  kTagMeterIn = 401,   // input peak; no view in the editor
  kTagMeterOut = 402,  // output peak: the title strip
};

}  // namespace Steinberg::Vst::QXBass
