// Parameter and display tags of the limiter.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXLimit {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamGain = 101,
  kParamLimit = 102,
  kParamLookahead = 104,
  kParamRelease = 105,
  // Display-only tags: the diagram view, a second route into its traces, the meters
  // (the limiter sends only the gain-reduction meter), the diagram's display mode.
  kTagDiagram = 300,
  kTagPushInput = 301,
  kTagPushOutput = 302,
  kTagPushGain = 303,
  kTagMeterIn = 304,
  kTagMeterOut = 305,
  kTagMeterComp = 306,
  kTagDisplay = 400,
};

}  // namespace Steinberg::Vst::QXLimit
