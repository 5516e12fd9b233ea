#include "plugins/exciter/exciter_processor.h"

namespace Steinberg::Vst::QXExiter {

int32 lo_band_hz(double loFreq) { return qx::trunc_int(loFreq * 120.0 + 80.0); }
int32 hi_band_hz(double hiFreq) { return qx::trunc_int(hiFreq * 7000.0 + 3000.0); }

void PlugProcessor::engine_set_params() {
  constexpr int32 kModeBlock = 4;
  auto v = [this](std::size_t slot) { return qx::unit_value(values[slot]); };
  exciter_set_params(&engine, kModeBlock, bypass ? 1 : 0, switchOn[0] ? 1 : 0, static_cast<float>(v(0)),
                     static_cast<float>(v(1)), lo_band_hz(v(2)), hi_band_hz(v(3)), static_cast<float>(v(4)),
                     static_cast<float>(v(5)));
}

}  // namespace Steinberg::Vst::QXExiter
