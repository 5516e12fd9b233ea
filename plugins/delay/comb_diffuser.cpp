#include "plugins/delay/comb_diffuser.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "dsp/work_buffer.h"
#include "framework/core/numeric.h"
#include "plugins/delay/line_runs.h"

namespace {

// x * factor in single precision, plus offset in double, rounded once to single.
float time_gain(std::int32_t ms, float factor, double offset) {
  return static_cast<float>(static_cast<double>(static_cast<float>(ms) * factor) + offset);
}

bool has_buffer(const CircularLine& c) { return c.data != nullptr && c.capacity >= 1; }

// work[i] = 0 + c0 + c1 + c2 + c3, the four combs' delayed samples summed in index order,
// each comb taking d g + x[i]: what clearing work and comb_process_add of each comb give,
// with all four lines walked together.
void comb_sum(CombLine* combs, float* work, const float* x, std::int32_t n) {
  CombLine &c0 = combs[0], &c1 = combs[1], &c2 = combs[2], &c3 = combs[3];
  const float g0 = c0.gain, g1 = c1.gain, g2 = c2.gain, g3 = c3.gain;
  const __m128 v0 = _mm_set1_ps(g0), v1 = _mm_set1_ps(g1), v2 = _mm_set1_ps(g2), v3 = _mm_set1_ps(g3);
  for (std::int32_t i = 0; i < n;) {
    const std::int32_t run = std::min({n - i, run_left(c0), run_left(c1), run_left(c2), run_left(c3)});
    float *const p0 = c0.position, *const p1 = c1.position, *const p2 = c2.position, *const p3 = c3.position;
    const float* const in = x + i;
    float* const out = work + i;
    std::int32_t j = 0;
    for (; j + 4 <= run; j += 4) {
      const __m128 v = _mm_loadu_ps(in + j);
      const __m128 d0 = _mm_loadu_ps(p0 + j), d1 = _mm_loadu_ps(p1 + j), d2 = _mm_loadu_ps(p2 + j),
                   d3 = _mm_loadu_ps(p3 + j);
      _mm_storeu_ps(p0 + j, d0 * v0 + v);
      _mm_storeu_ps(p1 + j, d1 * v1 + v);
      _mm_storeu_ps(p2 + j, d2 * v2 + v);
      _mm_storeu_ps(p3 + j, d3 * v3 + v);
      _mm_storeu_ps(out + j, (((_mm_setzero_ps() + d0) + d1) + d2) + d3);
    }
    for (; j < run; ++j) {
      const float v = in[j];
      const float d0 = p0[j], d1 = p1[j], d2 = p2[j], d3 = p3[j];
      p0[j] = d0 * g0 + v;
      p1[j] = d1 * g1 + v;
      p2[j] = d2 * g2 + v;
      p3[j] = d3 * g3 + v;
      out[j] = (((0.0f + d0) + d1) + d2) + d3;
    }
    for (CombLine* c : {&c0, &c1, &c2, &c3}) advance(*c, run);
    i += run;
  }
}

// One sample of allpass_process: w = 0.8 x in double plus the float product g d, rounded
// once to float; the line takes w and the output is d - g w.
inline void allpass_sample(float* slot, float* io, float g) {
  const float d = *slot;
  const float w = static_cast<float>(0.8 * static_cast<double>(*io) + static_cast<double>(g * d));
  *slot = w;
  *io = d - g * w;
}

// allpass_process in place, four samples at a time in SSE2 registers: the conversions,
// products and sums of each lane are those of allpass_sample.
void allpass_in_place(AllpassLine& a, float* work, std::int32_t n) {
  const float g = a.gain;
  const __m128 gv = _mm_set1_ps(g);
  const __m128d scale = _mm_set1_pd(0.8);
  for (std::int32_t i = 0; i < n;) {
    const std::int32_t run = std::min(n - i, run_left(a));
    float* const p = a.position;
    float* const io = work + i;
    std::int32_t j = 0;
    for (; j + 4 <= run; j += 4) {
      const __m128 x = _mm_loadu_ps(io + j);
      const __m128 d = _mm_loadu_ps(p + j);
      const __m128 gd = gv * d;
      const __m128d lo = scale * _mm_cvtps_pd(x) + _mm_cvtps_pd(gd);
      const __m128d hi = scale * _mm_cvtps_pd(_mm_movehl_ps(x, x)) + _mm_cvtps_pd(_mm_movehl_ps(gd, gd));
      const __m128 w = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
      _mm_storeu_ps(p + j, w);
      _mm_storeu_ps(io + j, d - gv * w);
    }
    for (; j < run; ++j) allpass_sample(p + j, io + j, g);
    advance(a, run);
    i += run;
  }
}

// The same with the four sums in one AVX register of doubles, for processors that have
// AVX (chosen at init): no fused multiply-add, so the bits are those of the SSE2 path.
__attribute__((target("avx"))) void allpass_in_place_avx(AllpassLine& a, float* work, std::int32_t n) {
  const float g = a.gain;
  const __m128 gv = _mm_set1_ps(g);
  const __m256d scale = _mm256_set1_pd(0.8);
  for (std::int32_t i = 0; i < n;) {
    const std::int32_t run = std::min(n - i, run_left(a));
    float* const p = a.position;
    float* const io = work + i;
    std::int32_t j = 0;
    for (; j + 4 <= run; j += 4) {
      const __m128 d = _mm_loadu_ps(p + j);
      const __m256d sum = scale * _mm256_cvtps_pd(_mm_loadu_ps(io + j)) + _mm256_cvtps_pd(gv * d);
      const __m128 w = _mm256_cvtpd_ps(sum);
      _mm_storeu_ps(p + j, w);
      _mm_storeu_ps(io + j, d - gv * w);
    }
    for (; j < run; ++j) allpass_sample(p + j, io + j, g);
    advance(a, run);
    i += run;
  }
}

bool processor_has_avx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

}  // namespace

DspResult comb_diffuser_init(CombDiffuser* d, std::int32_t workSize, std::int32_t sampleRate, std::int32_t role) {
  if (d == nullptr) return kDspNoRecord;
  comb_diffuser_free(d);
  d->sampleRate = sampleRate;
  d->role = role;
  d->wide = processor_has_avx();
  const std::int32_t capacity = std::max(sampleRate / 21, 0);
  bool ok = true;
  for (int k = 0; k < kDiffuserLines; ++k) {
    ok = comb_init(&d->combs[k], capacity) == kDspOk && ok;
    comb_set(&d->combs[k], std::min(qx::scale_length(kDiffuserCombLengths[k], sampleRate), capacity),
             kDiffuserCombGains[k]);
  }
  for (int k = 0; k < kDiffuserLines; ++k) {
    ok = allpass_init(&d->allpasses[k], capacity) == kDspOk && ok;
    if (role >= 0 && role <= 2)
      allpass_set(&d->allpasses[k], std::min(qx::scale_length(kDiffuserAllpassLengths[role][k], sampleRate), capacity),
                  0.7f);
  }
  d->workSize = std::max(workSize, 1);
  d->work = work_buffer_alloc(d->workSize);
  if (!ok || d->work == nullptr) {
    comb_diffuser_free(d);
    return kDspNoMemory;
  }
  return kDspOk;
}

DspResult comb_diffuser_set(CombDiffuser* d, std::int32_t ms, float diffuse) {
  if (d == nullptr) return kDspNoRecord;
  d->diffuse = diffuse;
  d->time = ms;
  const float combGain = time_gain(ms, 0.00033333333f, 0.7);
  for (CombLine& c : d->combs) comb_set(&c, c.length, combGain);
  const float allpassGain = time_gain(ms, 0.0005f, 0.6);
  if (allpassGain >= 0.0f && allpassGain <= 1.0f)
    for (AllpassLine& a : d->allpasses) allpass_set(&a, -1, allpassGain);
  return kDspOk;
}

DspResult comb_diffuser_process(CombDiffuser* d, float* out, const float* in, std::int32_t count) {
  if (d == nullptr) return kDspNoRecord;
  if (count <= 0) return kDspOk;
  if (d->work == nullptr || out == nullptr || in == nullptr) return kDspNoBuffer;
  float* const work = d->work;
  const float dry = 1.0f - d->diffuse;
  const float wet = 0.25f * d->diffuse;
  for (std::int32_t start = 0; start < count; start += d->workSize) {
    const std::int32_t n = std::min(d->workSize, count - start);
    const float* x = in + start;
    float* y = out + start;
    if (std::all_of(std::begin(d->combs), std::end(d->combs), has_buffer)) {
      comb_sum(d->combs, work, x, n);
    } else {  // below 21 Hz the lines hold no sample and add nothing
      std::memset(work, 0, sizeof(float) * static_cast<std::size_t>(n));
      for (CombLine& c : d->combs) comb_process_add(&c, work, x, n);
    }
    for (AllpassLine& a : d->allpasses)
      if (has_buffer(a)) (d->wide ? allpass_in_place_avx : allpass_in_place)(a, work, n);
    for (std::int32_t i = 0; i < n; ++i) y[i] = wet * work[i] * 3.0f + dry * x[i];
  }
  return kDspOk;
}

DspResult comb_diffuser_clear(CombDiffuser* d) {
  if (d == nullptr) return kDspNoRecord;
  for (CombLine& c : d->combs) comb_clear(&c);
  for (AllpassLine& a : d->allpasses) allpass_clear(&a);
  if (d->work != nullptr) std::memset(d->work, 0, sizeof(float) * static_cast<std::size_t>(d->workSize));
  return kDspOk;
}

DspResult comb_diffuser_free(CombDiffuser* d) {
  if (d == nullptr) return kDspNoRecord;
  for (CombLine& c : d->combs) comb_free(&c);
  for (AllpassLine& a : d->allpasses) allpass_free(&a);
  work_buffer_free(d->work);
  d->workSize = 0;
  return kDspOk;
}
