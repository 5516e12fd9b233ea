// Parameter and display tags of the drum sampler.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst::QXDrums {

inline constexpr int32 kParamCount = 8;      // tags 101 to 108
inline constexpr ParamID kFirstParam = 101;  // "Set"
inline constexpr ParamID kMeterTag = 201;    // velocity of the last note event

}  // namespace Steinberg::Vst::QXDrums
