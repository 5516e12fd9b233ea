/*
 * Maps the stored values to the engine each time it is called: bypass and the solo switch as 0 or
 * 1, values 0, 1, 4 and 5 as levels and drives, and values 2 and 3 as band corners in hertz.
 */
#include "plugins/exciter/exciter_processor.h"

namespace Steinberg::Vst::QXExiter {

// For example, LoFreq 0.5 gives trunc(140.0) = 140 Hz and HiFreq 0.5 gives 6500 Hz.
int32 lo_band_hz(double loFreq) { return qx::trunc_int(loFreq * 120.0 + 80.0); }
int32 hi_band_hz(double hiFreq) { return qx::trunc_int(hiFreq * 7000.0 + 3000.0); }

void PlugProcessor::engine_set_params() {
  constexpr int32 kModeBlock = 4;
  exciter_set_params(&engine, kModeBlock, isBypassed() ? 1 : 0, isSwitchOn(0) ? 1 : 0, static_cast<float>(value(0)),
                     static_cast<float>(value(1)), lo_band_hz(value(2)), hi_band_hz(value(3)),
                     static_cast<float>(value(4)), static_cast<float>(value(5)));
}

}  // namespace Steinberg::Vst::QXExiter
