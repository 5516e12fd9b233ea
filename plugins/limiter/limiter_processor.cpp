#include "plugins/limiter/limiter_processor.h"

#include <algorithm>

#include "framework/core/numeric.h"
#include "framework/display/level.h"

namespace Steinberg::Vst::QXLimit {

// The record travels as "Core": its size and trace positions are the display channel's row.
static_assert(sizeof(LimiterEngine) == qx::kLimiterTraces.recordSize &&
                  offsetof(LimiterEngine, inTrace) == static_cast<std::size_t>(qx::kLimiterTraces.inTrace) &&
                  offsetof(LimiterEngine, outTrace) == static_cast<std::size_t>(qx::kLimiterTraces.outTrace) &&
                  offsetof(LimiterEngine, gainTrace) == static_cast<std::size_t>(qx::kLimiterTraces.gainTrace),
              "LimiterEngine is the limiter's row of the display channel");

namespace {

using qx::held_product;
using qx::held_sum;
using qx::trunc_int;

}  // namespace

// The values come within 0..1 (the framework holds what a host sends), so the ceiling
// never rises above 0 dB.
LimiterSettings limiter_settings(double gain, double limit, double lookahead, double release, std::int32_t hostRate) {
  LimiterSettings s{};
  s.inputGain = norm_to_gain(static_cast<float>(gain), 12.0f, -6.0f);
  s.threshold = norm_to_gain(static_cast<float>(limit), 0.0f, -9.0f);
  const std::int32_t perMs = hostRate / 1000;
  s.lookahead = held_product(held_sum(trunc_int(54.0 * lookahead + 0.5), 1), perMs);
  s.release = held_product(held_sum(trunc_int(299.0 * release + 0.5), 1), perMs);
  return s;
}

void PlugProcessor::engine_set_params() {
  const LimiterSettings s = limiter_settings(value(0), value(1), value(2), value(3), sampleRate);
  limiter_set_params(&engine, isBypassed() ? 1 : 0, s.inputGain, s.threshold, s.lookahead, s.release);
}

void PlugProcessor::engine_process(float** out, float** in, int32 frames, int32 channels) {
  if (limiter_process(&engine, out, in, frames, channels) != kDspNoBuffer) return;
  // Not built (processing before activation, or its allocation failed): silence
  // rather than the input without its delay.
  for (int32 c = 0; c < channels; ++c) std::fill(out[c], out[c] + frames, 0.0f);
}

void PlugProcessor::clear_bypassed_levels() {
  engine.inPeak = engine.outPeak = 0.0f;
  engine.minGain = 1.0f;
}

double PlugProcessor::meter_value(std::size_t /*meterIndex*/) {
  if (engine.buffer == nullptr) return 0.0;  // nothing processed, nothing reduced
  return 1.0f - limit_gain_to_norm(engine.minGain, 0.0f, -12.0f);
}

}  // namespace Steinberg::Vst::QXLimit
