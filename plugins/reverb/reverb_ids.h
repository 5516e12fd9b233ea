// Parameter and display tags of the reverb.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXReverb {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamTime = 101,
  kParamDelay = 102,
  kParamDensity = 103,
  kParamDamp = 104,
  kParamMix = 105,
  kParamType = 300,
  // Display-only: the label that shows the time the type makes of Time.
  kTagTextTime = 106,
};

}  // namespace Steinberg::Vst::QXReverb
