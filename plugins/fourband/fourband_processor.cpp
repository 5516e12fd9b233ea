#include "plugins/fourband/fourband_processor.h"

#include <algorithm>

#include "dsp/clip_curves.h"
#include "framework/core/numeric.h"
#include "framework/display/level.h"

namespace Steinberg::Vst::QX4BandClip {

FourBandSettings fourband_settings(const std::array<double, 8>& v) {
  FourBandSettings s{};
  s.gain = static_cast<float>(wide_gain(v[0]));
  for (int b = 0; b < 4; ++b) s.limit[b] = clip_limit(v[1 + b]);
  s.soft = static_cast<float>(v[5]);
  s.band = qx::trunc_int(4.0 * v[6]);  // 0 to 4: the framework holds the value within 0..1
  return s;
}

PlugProcessor::~PlugProcessor() { fourband_free(&engine); }

void PlugProcessor::on_initialize() {
  fourband_free(&engine);  // nothing to release unless an earlier life left buffers
  LevelProcessor::on_initialize();
}

tresult PLUGIN_API PlugProcessor::terminate() {
  fourband_free(&engine);
  return LevelProcessor::terminate();
}

void PlugProcessor::apply_parameter(ParamID id, ParamValue v) {
  if (id == kParamLearn) {
    learn = v > 0.5;
    return;
  }
  apply_default(id, v);
}

// Built again on every activation for the rate and largest block of that moment (the
// engine releases what it held first).
void PlugProcessor::engine_activate() {
  fourband_init(&engine, processSetup.maxSamplesPerBlock, 2, qx::rate_to_int(processSetup.sampleRate));
}

void PlugProcessor::engine_deactivate() { fourband_free(&engine); }

void PlugProcessor::engine_set_params() {
  const FourBandSettings s = fourband_settings(valueArray());
  fourband_set_params(&engine, isBypassed() ? 1 : 0, learn ? 1 : 0, s.gain, s.limit[0], s.limit[1], s.limit[2],
                      s.limit[3], s.soft, s.band);
}

// An engine without work buffers (not active, or out of memory) writes nothing: the
// outputs keep the input the processor shape gave them.
void PlugProcessor::engine_process(float** out, float** in, int32 frames, int32 channels) {
  fourband_process(&engine, out, in, frames, channels);
}

// The record goes out as the engine left it; a bypassed block's band meters are 0.
void PlugProcessor::engine_block(ProcessData& data) {
  LevelProcessor::engine_block(data);
  if (isBypassed()) engine.bandPeak1 = engine.bandPeak2 = engine.bandPeak3 = engine.bandPeak4 = 0.0f;
}

// After the meters and the proposals went out, the proposals are the processor's own
// limits from the next block on, as if the host had sent them back: the engine clips at
// them and the state saves them. A host that does send them back changes nothing.
void PlugProcessor::on_block_done(ProcessData& /*data*/) {
  if (learn)
    for (std::int32_t b = 1; b <= 4; ++b)
      setValue(kLimitSlot + b - 1, fourband_proposal(fourband_learned_peak(&engine, b)));
}

// The band peaks go out as meter values within 0..1 (the view shows no more than that).
double PlugProcessor::meter_value(std::size_t meterIndex) {
  const double peak = fourband_band_peak(&engine, static_cast<std::int32_t>(meterIndex) + 1);
  return peak > 0.0 ? std::min(peak, 1.0) : 0.0;
}

void PlugProcessor::send_extra_outputs(IParameterChanges* out) {
  if (!learn) return;
  for (std::int32_t b = 1; b <= 4; ++b)
    qx::send_output_value(out, kParamLow + static_cast<ParamID>(b - 1),
                          fourband_proposal(fourband_learned_peak(&engine, b)));
}

uint32 PLUGIN_API PlugProcessor::getTailSamples() {
  // The rate the engine runs at while it is built, otherwise the rate of the current setup.
  const std::int32_t rate = engine.buffers[0] != nullptr ? engine.sampleRate : qx::rate_to_int(processSetup.sampleRate);
  return static_cast<uint32>(fourband_tail_samples(rate));
}

}  // namespace Steinberg::Vst::QX4BandClip
