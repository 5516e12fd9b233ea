/*
 * Turns the normalised parameters into the compressor engine's settings each block, hands the
 * audio to the engine, and reads its three meters from the engine's peaks and block-start gain.
 */
#include "plugins/compressor/compressor_processor.h"

#include <cmath>
#include <limits>

#include "framework/core/numeric.h"
#include "framework/display/level.h"

namespace Steinberg::Vst::QXCompress {

namespace {

using qx::held_product;
using qx::held_sum;
using qx::trunc_int;

}  // namespace

CompressorSettings compressor_settings(double gain, double limit, double ratio, double attack, double decay,
                                       double knee, double rms, std::int32_t hostRate) {
  CompressorSettings s{};
  s.inputGain = norm_to_gain(static_cast<float>(gain), 12.0f, -6.0f);
  s.threshold = norm_to_gain(static_cast<float>(limit), 0.0f, -24.0f);
  s.ratioExponent = static_cast<float>(1.0 / (9.0 * ratio + 1.0));
  // Integer division drops the fraction: 44,100 Hz gives 44 samples per ms, and 48,000 Hz gives
  // 48.
  const std::int32_t perMs = hostRate / 1000;
  // Attack 0.35: 54 x 0.35 + 0.5 = 19.4, cut to 19, plus 1 is 20 ms, times 44 is 880 samples at
  // 44,100 Hz.
  s.attack = held_product(held_sum(trunc_int(54.0 * attack + 0.5), 1), perMs);
  s.release = held_product(held_sum(trunc_int(270.0 * decay + 0.5), 10), perMs);
  s.softKnee = trunc_int(knee);
  s.rms = trunc_int(rms);
  return s;
}

void PlugProcessor::engine_set_params() {
  // value(0) to value(6) follow kParams from gain to rms; peak and display feed no engine setting.
  const CompressorSettings s =
      compressor_settings(value(0), value(1), value(2), value(3), value(4), value(5), value(6), sampleRate);
  compressor_set_params(&engine, isBypassed() ? 1 : 0, s.rms, s.softKnee, s.inputGain, s.threshold, s.ratioExponent,
                        s.attack, s.release);
}

void PlugProcessor::engine_process(float** out, float** in, int32 frames, int32 channels) {
  compressor_process(&engine, out, in, frames, channels);
}

void PlugProcessor::clear_bypassed_levels() {
  engine.inPeak = engine.outPeak = 0.0f;
  engine.blockStartGain = 1.0f;
}

double PlugProcessor::meter_value(std::size_t meterIndex) {
  switch (meterIndex) {
    case 0:
      return gain_to_norm(engine.inPeak, 12.0f, -36.0f);
    case 1:
      return gain_to_norm(engine.outPeak, 12.0f, -36.0f);
    default:
      // Index 2 and any other index read one minus the gain's place on the 0 to -18 dB scale.
      return 1.0f - gain_to_norm(engine.blockStartGain, 0.0f, -18.0f);
  }
}

}  // namespace Steinberg::Vst::QXCompress
