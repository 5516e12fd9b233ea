#include "plugins/exciter/exciter_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/ring_bound.h"
#include "dsp/waveshaper.h"
#include "dsp/work_buffer.h"

namespace {

// Only the six coefficients: each chain keeps its own history.
void copy_coefficients(Biquad& to, const Biquad& from) {
  to.enable = from.enable;
  to.w = from.w;
  to.q = from.q;
  to.type = from.type;
  to.a2 = from.a2;
  to.a1 = from.a1;
  to.a0 = from.a0;
  to.b2 = from.b2;
  to.b1 = from.b1;
  to.b0 = from.b0;
}

constexpr float kLoCutQ = 0.2f;

// biquad_set's high-pass at 30 Hz, Q 0.2, with the normalised frequency 60 / rate.
void design_lo_cut(Biquad& f, std::int32_t rate) {
  const float w = std::min(60.0f / static_cast<float>(rate), 1.0f);
  f.type = kBiquadHighPass;
  f.q = kLoCutQ;
  f.w = w;
  f.enable = 1.0f;
  biquad_coefficients(&f, kBiquadHighPass, w, kLoCutQ);
}

// One channel, up to maxBlock samples.
void process_piece(ExciterEngine* e, ExciterChain& c, float* out, const float* in, std::int32_t n) {
  float* const a = e->bufA;
  float* const b = e->bufB;

  biquad_process(&c.loPass, a, in, n);
  const float loDrive = e->loDrive, loScale = e->lo + e->lo;
  float loMeter = e->loMeter;
  for (std::int32_t i = 0; i < n; ++i) {
    const float v = (a[i] * loDrive) * 5.0f;
    if (v > loMeter) loMeter = v;
    b[i] = loScale * sine_rational_clip(v);
  }
  e->loMeter = loMeter;
  biquad_process(&c.loCut, b, b, n);  // b: the low band

  biquad_process(&c.hiPass, a, in, n);
  const float hiDrive = e->hiDrive;
  const double hiScale = static_cast<double>(e->hi) * 0.8;
  float hiMeter = e->hiMeter;
  for (std::int32_t i = 0; i < n; ++i) {
    const float w = (a[i] * hiDrive) * 16.0f;
    if (w > hiMeter) hiMeter = w;
    b[i] = static_cast<float>(hiScale * static_cast<double>(asym_rational_clip(w)) + static_cast<double>(b[i]));
  }
  e->hiMeter = hiMeter;

  if (e->solo != 0) {
    std::memcpy(out, b, sizeof(float) * n);
  } else {
    for (std::int32_t i = 0; i < n; ++i) out[i] = b[i] + in[i];
  }
}

}  // namespace

std::int32_t exciter_tail_samples(std::int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  // After full-scale input, bounded stage by stage (ring_bound.h) with the coefficients
  // the sections run with at this rate, at the largest drives and band levels and at both
  // ends of each band's corner range (the lowest corners ring longest). The low band's
  // 30 Hz high-pass rings longest: its slow pole lies near 6.3 Hz, and a full low band (up
  // to 2) ends in a step into it.
  const RingBound input = ring_input(1.0);
  Biquad loCut{};
  biquad_init(&loCut, sampleRate);
  design_lo_cut(loCut, sampleRate);
  std::int32_t longest = 0;
  for (std::int32_t loHz : {80, 200}) {
    Biquad loPass{};
    biquad_init(&loPass, sampleRate);
    biquad_set(&loPass, kBiquadLowPass, loHz, 1, 0.3f);
    // 2 x Lo x curve(5 x Lo Drive x band): the curve is at most its input and at most 1.
    const RingBound low = ring_through_biquad(loCut, ring_through_curve(ring_through_biquad(loPass, input), 10.0, 2.0));
    for (std::int32_t hiHz : {3000, 10000}) {
      Biquad hiPass{};
      biquad_init(&hiPass, sampleRate);
      biquad_set(&hiPass, kBiquadHighPass, hiHz, 1, 0.2f);
      // 0.8 x Hi x curve(16 x Hi Drive x band): the curve is at most its input and at most 1.91.
      const RingBound high = ring_through_curve(ring_through_biquad(hiPass, input), 12.8, 0.8 * 1.91);
      // The input itself is silent after the stop.
      longest = std::max(longest, ring_samples_below(ring_sum(low, high), kRingSilence));
    }
  }
  return longest;
}

DspResult exciter_init(ExciterEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  exciter_free(e);
  e->channels = channels;
  e->sampleRate = sampleRate;
  e->maxBlock = maxBlock;
  e->lo = e->hi = 0.1f;
  e->loHz = 100;
  e->hiHz = 4000;
  e->loDrive = e->hiDrive = 0.1f;
  e->inPeak = e->outPeak = e->loMeter = e->hiMeter = 0.0f;
  e->bypass = e->solo = 0;
  for (ExciterChain& c : e->chain) {
    biquad_init(&c.loPass, sampleRate);
    biquad_init(&c.loCut, sampleRate);
    biquad_init(&c.hiPass, sampleRate);
  }
  e->bufA = work_buffer_alloc(maxBlock);
  e->bufB = work_buffer_alloc(maxBlock);
  return kDspOk;
}

DspResult exciter_free(ExciterEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = 0;
  e->sampleRate = 0;
  work_buffer_free(e->bufA);
  work_buffer_free(e->bufB);
  return kDspOk;
}

DspResult exciter_set_params(ExciterEngine* e, std::int32_t /*mode*/, std::int32_t bypass, std::int32_t solo, float lo,
                             float hi, std::int32_t loHz, std::int32_t hiHz, float loDrive, float hiDrive) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  e->solo = solo;
  e->lo = lo;
  e->hi = hi;
  e->loHz = loHz;
  e->hiHz = hiHz;
  e->loDrive = loDrive;
  e->hiDrive = hiDrive;

  // Both chains take the same coefficients: designed once, copied.
  ExciterChain& c0 = e->chain[0];
  biquad_set(&c0.loPass, kBiquadLowPass, loHz, 1, 0.3f);
  design_lo_cut(c0.loCut, c0.loCut.sampleRate);
  biquad_set(&c0.hiPass, kBiquadHighPass, hiHz, 1, 0.2f);
  ExciterChain& c1 = e->chain[1];
  copy_coefficients(c1.loPass, c0.loPass);
  copy_coefficients(c1.loCut, c0.loCut);
  copy_coefficients(c1.hiPass, c0.hiPass);
  return kDspOk;
}

DspResult exciter_process(ExciterEngine* e, float* const* outputs, const float* const* inputs, std::int32_t n,
                          std::int32_t channelCount) {
  if (e == nullptr) return kDspNoRecord;
  e->inPeak = e->outPeak = e->loMeter = e->hiMeter = 0.0f;
  if (n <= 0 || channelCount < 1 || channelCount > 2 || outputs == nullptr || inputs == nullptr) return kDspOk;
  for (std::int32_t ch = 0; ch < channelCount; ++ch)
    if (outputs[ch] == nullptr || inputs[ch] == nullptr) return kDspOk;

  // Bypassed: the outputs keep what the caller put there (the processor gives every
  // output channel its input before the engine runs).
  if (e->bypass != 0) return kDspOk;
  const bool ready = e->bufA != nullptr && e->bufB != nullptr && e->maxBlock > 0;
  for (std::int32_t ch = 0; ch < channelCount; ++ch) {
    if (!ready) {
      std::memset(outputs[ch], 0, sizeof(float) * n);
      continue;
    }
    for (std::int32_t start = 0; start < n; start += e->maxBlock)
      process_piece(e, e->chain[ch], outputs[ch] + start, inputs[ch] + start, std::min(e->maxBlock, n - start));
  }
  return kDspOk;
}

DspResult exciter_reset_meters(ExciterEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->inPeak = e->outPeak = 0.0f;
  return kDspOk;
}
