#include "plugins/saturator/saturator_processor.h"

#include <cmath>
#include <cstring>

#include "framework/core/numeric.h"
#include "framework/display/level.h"

namespace Steinberg::Vst::QXSaturate {

SaturatorSettings saturator_settings(double gain, double limit, double out, double mode) {
  SaturatorSettings s{};
  s.mode = qx::trunc_int(mode);
  s.gain = static_cast<float>(wide_gain(gain));
  s.limit = static_cast<float>(0.9 * limit + 0.1);
  s.outGain = static_cast<float>(std::pow(2.0, 4.0 * out - 2.0));
  return s;
}

// Built for two channels at 44,100 Hz whatever the host's rate: the display's slots
// always span 220 frames, and the curves do not depend on the rate.
void PlugProcessor::engine_activate() { saturator_init(&engine, 2, 44100); }

void PlugProcessor::engine_deactivate() { saturator_reset(&engine); }

void PlugProcessor::engine_set_params() {
  const std::array<double, 4> now{value(0), value(1), value(2), value(3)};
  if (!settingsKnown || std::memcmp(now.data(), settingsFrom.data(), sizeof now) != 0) {
    settings = saturator_settings(now[0], now[1], now[2], now[3]);
    settingsFrom = now;
    settingsKnown = true;
  }
  saturator_set_params(&engine, isBypassed() ? 1 : 0, settings.mode, settings.gain, settings.limit, settings.outGain);
}

void PlugProcessor::engine_process(float** out, float** in, int32 frames, int32 channels) {
  saturator_process(&engine, out, in, frames, channels);
}

}  // namespace Steinberg::Vst::QXSaturate
