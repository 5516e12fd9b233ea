// Parameter and display tags of the four-band clipper.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QX4BandClip {

enum : ParamID {
  // 100 is the bypass, qx::kBypassId (framework/core/plugin_ids.h)
  kParamGain = 101,
  kParamLow = 102,  // the limits of bands 1 to 4: 102 + band - 1
  kParamMidLow = 103,
  kParamMidHi = 104,
  kParamHigh = 105,
  kParamSoft = 106,
  kParamBand = 200,
  kParamDisplay = 400,
  kParamLearn = 401,
  // Display-only tags: the diagram view and the band meters (the peaks of bands 1 to 4).
  kTagDiagram = 300,
  kTagBandLevel1 = 302,
  kTagBandLevel2 = 303,
  kTagBandLevel3 = 304,
  kTagBandLevel4 = 305,
};

}  // namespace Steinberg::Vst::QX4BandClip
