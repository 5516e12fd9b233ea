#include "plugins/limiter/limiter_processor.h"

#include <algorithm>

#include "framework/core/numeric.h"
#include "framework/display/level.h"
#include "pluginterfaces/vst/vstspeaker.h"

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

std::int32_t latency_frames(std::int32_t channels) { return limiter_latency_frames(kRingFloats, channels); }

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

PlugProcessor::~PlugProcessor() { limiter_free(&engine); }

tresult PLUGIN_API PlugProcessor::terminate() {
  limiter_free(&engine);
  return LevelProcessor::terminate();
}

// Look-ahead and release follow the host's rate; ring and display slots do not.
void PlugProcessor::engine_activate() {
  sampleRate = qx::rate_to_int(processSetup.sampleRate);
  limiter_init(&engine, 2, kEngineRate);
}

void PlugProcessor::engine_deactivate() { limiter_free(&engine); }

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

tresult PlugProcessor::process_block(ProcessData& data) {
  LevelProcessor::process_block(data);
  if (!isEarlyReturn(data)) sendMeters(data);
  return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts) {
  return qx::arrange_telling_latency(
      *this, latency_frames, [&] { return EffectProcessor::setBusArrangements(inputs, numIns, outputs, numOuts); });
}

uint32 PLUGIN_API PlugProcessor::getLatencySamples() {
  return static_cast<uint32>(qx::arrangement_latency(*this, latency_frames));
}

}  // namespace Steinberg::Vst::QXLimit
