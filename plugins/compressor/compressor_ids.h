// Parameter and display tags of the compressor.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXCompress {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamGain = 101,
  kParamLimit = 102,
  kParamRatio = 103,
  kParamAttack = 104,
  kParamDecay = 105,
  kParamKnee = 106,
  kParamRms = 107,
  kParamPeak = 108,
  kParamDisplay = 400,
  // Display-only tags: the diagram view, a second route into its traces, the meters.
  kTagDiagram = 300,
  kTagPushInput = 301,
  kTagPushOutput = 302,
  kTagPushGain = 303,
  kTagMeterIn = 304,
  kTagMeterOut = 305,
  kTagMeterComp = 306,
};

}  // namespace Steinberg::Vst::QXCompress
