// Parameter and display tags of the saturator.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXSaturate {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamGain = 101,
  kParamLimit = 102,
  kParamOut = 103,
  kParamMode = 201,
  kParamDisplay = 400,
  // Display-only tags: the diagram view and a second route into its levels.
  kTagDiagram = 300,
  kTagPushInput = 301,
  kTagPushOutput = 302,
};

}  // namespace Steinberg::Vst::QXSaturate
