// Parameter and display tags of the drum sampler. No SDK include: the engine's parameter
// mapping and the display-name table (which the bitmap generator compiles on its own) use
// these names too. The values serve as the SDK's ParamID (an unsigned 32-bit type); they
// are signed here, so that the engine's int32 tags and the SDK's ids compare with them
// alike.
#pragma once

#include <cstdint>

namespace Steinberg::Vst::QXDrums {

enum : std::int32_t {
  kParamSet = 101,    // the kit
  kParamBase = 102,   // kick
  kParamSnare = 103,  // snares
  kParamToms = 104,
  kParamCrash = 105,
  kParamRide = 106,
  kParamHiHat = 107,
  kParamSpare = 108,  // accepted and kept in the state; no parameter
  kTagMeter = 201,    // velocity of the last note event (no parameter)
  kTagSpareDisplay = 202,
};

// The values the processor holds and the state carries: kParamSet to kParamSpare.
inline constexpr std::int32_t kParamCount = 8;

}  // namespace Steinberg::Vst::QXDrums
