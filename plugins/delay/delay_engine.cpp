#include "plugins/delay/delay_engine.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/line_walk.h"
#include "dsp/work_buffer.h"
#include "framework/core/numeric.h"

namespace {

// (time x rate) / 1000, held between one sample and the line's capacity: a loop needs at
// least one sample of delay, and a length above the capacity would reallocate the line.
std::int32_t delay_length(std::int32_t ms, std::int32_t rate, const DelayLine& line) {
  const std::int64_t n = static_cast<std::int64_t>(ms) * static_cast<std::int64_t>(rate) / 1000;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 1, std::max(line.capacity, 1)));
}

// The 100 Hz high-pass with Q 0.4 that biquad_set would design, with the normalised
// frequency formed as 200 / rate.
void set_high_pass(Biquad* f, std::int32_t rate) {
  const float w = std::min(200.0f / static_cast<float>(rate), 1.0f);
  f->enable = 1.0f;
  f->type = kBiquadHighPass;
  f->q = 0.4f;
  f->w = w;  // a rate of 0 gives 1: the limit response
  biquad_coefficients(f, kBiquadHighPass, w, 0.4f);
}

// The low-pass frequency for a damp value: trunc(damp x 10000 + 1000) Hz.
std::int32_t low_pass_frequency(float damp) { return qx::trunc_int(damp * 10000.0f + 1000.0f); }

// The left and right sections of one filter side by side, the left in lane 0 and the right
// in lane 1 (lanes 2 and 3 stay 0): each lane takes the steps of biquad_process in the
// same order and precision, and the two recurrences share one chain of instructions.
BiquadLanes<Lanes4> section_pair(const Biquad& l, const Biquad& r) {
  const BiquadSection left(l), right(r);
  const BiquadSection* const sections[2] = {&left, &right};
  return biquad_gather<Lanes4>(sections);
}

void store_pair(const BiquadLanes<Lanes4>& pair, Biquad& l, Biquad& r) {
  Biquad* const filters[2] = {&l, &r};
  biquad_scatter(pair, filters);
}

// Lane 0 from a, lane 1 from b, lanes 2 and 3 zero.
__m128 pair(const float* a, const float* b) { return _mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b)); }

// One piece of at most the shorter delay: each sample reads its delayed sample from the
// lines before it writes the new one, so the feedback is exact to the sample.
void stereo_piece(DelayEngine* e, float* outL, float* outR, const float* inL, const float* inR, std::int32_t n) {
  float* const yL = e->w0;
  float* const yR = e->w1;
  float* const xL = e->w2;
  float* const xR = e->w3;
  // Per channel: the low-pass of the delayed sample, its share fed back onto the input
  // (yL fbL + inL on the left, fbR yR + inR on the right: the same products and sums),
  // and the high-pass of that into the line. Both filters' recurrences run in one loop,
  // so that the processor overlaps them; the lines are walked in runs without a wrap.
  const __m128 fb = _mm_setr_ps(e->feedbackLeft, e->feedbackRight, 0.0f, 0.0f);
  BiquadLanes<Lanes4> low = section_pair(e->lowPassLeft, e->lowPassRight);
  BiquadLanes<Lanes4> high = section_pair(e->highPassLeft, e->highPassRight);
  lines_walk(
      n,
      [&](std::int32_t i, std::int32_t m, float* slotL, float* slotR) {
        for (std::int32_t j = 0; j < m; ++j) {
          const __m128 y = low.run(pair(slotL + j, slotR + j));
          yL[i + j] = y[0];
          yR[i + j] = y[1];
          const __m128 x = high.run(y * fb + pair(inL + i + j, inR + i + j));
          slotL[j] = x[0];
          slotR[j] = x[1];
        }
      },
      e->delayLeft, e->delayRight);
  store_pair(low, e->lowPassLeft, e->lowPassRight);
  store_pair(high, e->highPassLeft, e->highPassRight);
  comb_diffuser_process(&e->diffuserLeft, xL, yL, n);
  comb_diffuser_process(&e->diffuserRight, xR, yR, n);
  const float cross = e->crossover, other = e->crossoverComplement, mix = e->mix, dry = 1.0f - e->mix;
  for (std::int32_t i = 0; i < n; ++i) {
    const float l = inL[i], r = inR[i];
    outL[i] = (xL[i] * cross + xR[i] * other) * mix + dry * l;
    outR[i] = (xR[i] * cross + xL[i] * other) * mix + dry * r;
  }
}

void mono_piece(DelayEngine* e, float* out, const float* in, std::int32_t n) {
  float* const y = e->w0;
  float* const x = e->w2;
  // The input plus the fed-back delayed sample, high-passed, then low-passed into the
  // line: one loop, so that the two recurrences overlap.
  const float fb = e->feedbackLeft;
  BiquadSection high(e->highPassLeft), low(e->lowPassLeft);
  lines_walk(
      n,
      [&](std::int32_t i, std::int32_t m, float* slot) {
        for (std::int32_t j = 0; j < m; ++j) {
          const float delayed = slot[j];
          y[i + j] = delayed;
          slot[j] = low.run(high.run(fb * delayed + in[i + j]));
        }
      },
      e->delayLeft);
  high.store(e->highPassLeft);
  low.store(e->lowPassLeft);
  comb_diffuser_process(&e->diffuserLeft, x, y, n);
  const float mix = e->mix, dry = 1.0f - e->mix;
  for (std::int32_t i = 0; i < n; ++i) out[i] = dry * in[i] + mix * x[i];
}

}  // namespace

bool delay_engine_ready(const DelayEngine* e) {
  return e != nullptr && e->w0 != nullptr && e->w1 != nullptr && e->w2 != nullptr && e->w3 != nullptr &&
         e->delayLeft.data != nullptr && e->delayRight.data != nullptr && e->diffuserLeft.work != nullptr &&
         e->diffuserRight.work != nullptr && e->maxBlock > 0;
}

DspResult delay_engine_init(DelayEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  delay_engine_free(e);
  const std::int32_t rate = std::max(sampleRate, 0);
  e->maxBlock = std::max(maxBlock, 1);
  e->channels = channels;
  e->sampleRate = rate;
  e->lengthLeft = rate / 5;
  e->lengthRight = rate / 6;
  e->bypass = 0;
  e->feedbackLeft = e->feedbackRight = 0.5f;
  e->damp = 1.0f;
  e->diffuse = 0.0f;
  e->crossover = e->crossoverComplement = 0.0f;
  e->mix = 0.5f;
  e->filtersDesigned = false;
  e->lowPassFrequency = 0;
  for (Biquad* f : {&e->highPassLeft, &e->highPassRight, &e->lowPassLeft, &e->lowPassRight}) biquad_init(f, rate);
  bool ok = delay_init(&e->delayLeft, rate / 2 + 128) == kDspOk;
  ok = delay_init(&e->delayRight, rate / 2 + 128) == kDspOk && ok;
  ok = comb_diffuser_init(&e->diffuserLeft, rate / 10, rate, 1) == kDspOk && ok;
  ok = comb_diffuser_init(&e->diffuserRight, rate / 10, rate, 2) == kDspOk && ok;
  for (float** w : {&e->w0, &e->w1, &e->w2, &e->w3}) {
    *w = work_buffer_alloc(e->maxBlock);
    ok = *w != nullptr && ok;
  }
  if (!ok) {
    delay_engine_free(e);
    return kDspNoMemory;
  }
  return kDspOk;
}

DspResult delay_engine_set_params(DelayEngine* e, std::int32_t /*mode*/, std::int32_t bypass, std::int32_t timeLeftMs,
                                  std::int32_t timeRightMs, float feedbackLeft, float feedbackRight, float damp,
                                  float diffuse, float crossover, float crossoverComplement, float mix) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  e->feedbackLeft = feedbackLeft * 0.75f;
  e->feedbackRight = feedbackRight * 0.75f;
  e->damp = damp;
  e->diffuse = diffuse;
  e->crossover = crossover;
  e->crossoverComplement = crossoverComplement;
  e->mix = mix;
  e->lengthLeft = delay_length(timeLeftMs, e->sampleRate, e->delayLeft);
  e->lengthRight = delay_length(timeRightMs, e->sampleRate, e->delayRight);
  // The same designs as before give the same coefficients: they are made only when
  // something they depend on changed.
  const std::int32_t frequency = low_pass_frequency(damp);
  if (!e->filtersDesigned) {
    set_high_pass(&e->highPassLeft, e->sampleRate);
    set_high_pass(&e->highPassRight, e->sampleRate);
  }
  if (!e->filtersDesigned || frequency != e->lowPassFrequency) {
    biquad_set(&e->lowPassLeft, kBiquadLowPass, frequency, 1, 0.4f);
    biquad_set(&e->lowPassRight, kBiquadLowPass, frequency, 1, 0.4f);
  }
  e->filtersDesigned = true;
  e->lowPassFrequency = frequency;
  // An engine without lines keeps it so: a line without a buffer would allocate here.
  if (e->delayLeft.data != nullptr) delay_set_length(&e->delayLeft, e->lengthLeft);
  if (e->delayRight.data != nullptr) delay_set_length(&e->delayRight, e->lengthRight);
  comb_diffuser_set(&e->diffuserLeft, timeLeftMs, diffuse);
  comb_diffuser_set(&e->diffuserRight, timeRightMs, diffuse);
  return kDspOk;
}

DspResult delay_engine_process(DelayEngine* e, float* const* out, const float* const* in, std::int32_t count,
                               std::int32_t channels) {
  if (e == nullptr) return kDspNoRecord;
  if (count <= 0 || out == nullptr || in == nullptr) return kDspOk;
  const bool ready = delay_engine_ready(e);
  // Bypassed or not built: the outputs keep what the caller put there (the processor
  // gives every output channel its input before the engine runs).
  if (e->bypass != 0 || !ready) return ready ? kDspOk : kDspNoBuffer;
  if (channels != 1 && channels != 2) return kDspOk;
  std::int32_t piece =
      std::min({e->maxBlock, e->diffuserLeft.workSize, e->diffuserRight.workSize, std::max(e->delayLeft.length, 1)});
  if (channels == 2) piece = std::min(piece, std::max(e->delayRight.length, 1));
  for (std::int32_t start = 0; start < count; start += piece) {
    const std::int32_t n = std::min(piece, count - start);
    if (channels == 2)
      stereo_piece(e, out[0] + start, out[1] + start, in[0] + start, in[1] + start, n);
    else
      mono_piece(e, out[0] + start, in[0] + start, n);
  }
  return kDspOk;
}

DspResult delay_engine_free(DelayEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = 0;
  e->sampleRate = 0;
  e->filtersDesigned = false;
  delay_free(&e->delayLeft);
  delay_free(&e->delayRight);
  comb_diffuser_free(&e->diffuserLeft);
  comb_diffuser_free(&e->diffuserRight);
  work_buffer_free(e->w0);
  work_buffer_free(e->w1);
  work_buffer_free(e->w2);
  work_buffer_free(e->w3);
  return kDspOk;
}

DspResult delay_engine_reset(DelayEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  for (float* w : {e->w0, e->w1, e->w2, e->w3})
    if (w != nullptr) std::memset(w, 0, sizeof(float) * static_cast<std::size_t>(e->maxBlock));
  for (Biquad* f : {&e->highPassLeft, &e->highPassRight, &e->lowPassLeft, &e->lowPassRight}) biquad_reset(f);
  e->filtersDesigned = false;
  delay_clear(&e->delayLeft);
  delay_clear(&e->delayRight);
  comb_diffuser_clear(&e->diffuserLeft);
  comb_diffuser_clear(&e->diffuserRight);
  return kDspOk;
}

std::int32_t delay_engine_tail_samples(std::int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  const double samples = std::ceil(kDelayTailSeconds * static_cast<double>(sampleRate));
  return static_cast<std::int32_t>(std::min(samples, static_cast<double>(INT32_MAX)));
}
