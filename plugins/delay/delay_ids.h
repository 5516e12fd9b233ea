// Parameter tags of the stereo delay.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXDelay {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamTimeLeft = 101,
  kParamTimeRight = 102,
  kParamFeedback = 103,
  kParamDamp = 104,
  kParamDiffuse = 105,
  kParamCrossover = 106,
  kParamMix = 107,
};

}  // namespace Steinberg::Vst::QXDelay
