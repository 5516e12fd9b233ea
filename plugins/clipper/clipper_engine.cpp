/*
 * Holds the clipper's settings and peaks in one record and runs each block through the shared
 * two-trace routine, with the knee clip as the per-sample curve. clipper_init must run before
 * processing, since it sets samplesPerSlot and clears both traces.
 */
#include "plugins/clipper/clipper_engine.h"

#include "framework/display/two_trace_block.h"

DspResult clipper_init(ClipperEngine* e, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = channels;
  e->sampleRate = sampleRate;
  e->gain = 1.0f;
  e->limit = 0.5f;
  e->soft = 1.0f;
  e->inPeak = e->outPeak = 0.0f;
  e->bypass = 0;
  // At 48,000 Hz this gives 240 samples per trace slot, 5 ms each.
  e->samplesPerSlot = sampleRate / 200;
  peaktrace_clear(&e->inTrace);
  peaktrace_clear(&e->outTrace);
  return kDspOk;
}

DspResult clipper_reset(ClipperEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = e->sampleRate = 0;
  return kDspOk;
}

DspResult clipper_reset_peaks(ClipperEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->inPeak = e->outPeak = 0.0f;
  return kDspOk;
}

DspResult clipper_set_params(ClipperEngine* e, std::int32_t bypass, float gain, float limit, float soft) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  e->gain = gain;
  e->limit = limit;
  e->soft = soft;
  return kDspOk;
}

DspResult clipper_process(ClipperEngine* e, float* const* out, const float* const* in, std::int32_t frames,
                          std::int32_t channels) {
  if (e == nullptr) return kDspNoRecord;
  qx::TwoTraceRecord r{e->inTrace, e->outTrace, e->inPeak, e->outPeak, e->samplesPerSlot, e->bypass != 0, e->gain};
  // Built fresh each block from limit and soft, so new settings apply from the next block.
  const KneeClipCurve curve(e->limit, e->soft);
  return qx::two_trace_process(
      r, [&curve](float x) { return curve.apply(x); }, out, in, frames, channels);
}
