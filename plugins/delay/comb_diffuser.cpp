#include "plugins/delay/comb_diffuser.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "dsp/line_walk.h"
#include "dsp/work_buffer.h"
#include "framework/core/numeric.h"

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
  const float g[kDiffuserLines] = {combs[0].gain, combs[1].gain, combs[2].gain, combs[3].gain};
  lines_walk(
      n,
      [&](std::int32_t i, std::int32_t m, float* s0, float* s1, float* s2, float* s3) {
        four_combs_run(s0, s1, s2, s3, g, work + i, x + i, m, 0.0f);
      },
      combs[0], combs[1], combs[2], combs[3]);
}

// allpass_process in place on a run of slots, with the step the library's allpass takes;
// the loop is vectorised for the instruction set of the function it is inlined into.
QX_DSP_INLINE void allpass_run(float* __restrict slot, float* __restrict io, float g, std::int32_t m) {
  for (std::int32_t j = 0; j < m; ++j) {
    float w;
    io[j] = allpass_step(io[j], slot[j], g, w);
    slot[j] = w;
  }
}

QX_DSP_INLINE void allpass_in_place(AllpassLine& a, float* work, std::int32_t n) {
  const float g = a.gain;
  lines_walk(
      n, [&](std::int32_t i, std::int32_t m, float* slot) { allpass_run(slot, work + i, g, m); }, a);
}

// The allpasses in series on the x86-64 baseline (SSE2), and with AVX for processors that
// have it (chosen at init): no fused multiply-add, so the bits are those of the baseline.
void allpasses_sse2(AllpassLine* lines, float* work, std::int32_t n) {
  for (std::int32_t k = 0; k < kDiffuserLines; ++k)
    if (has_buffer(lines[k])) allpass_in_place(lines[k], work, n);
}

__attribute__((target("avx"))) void allpasses_avx(AllpassLine* lines, float* work, std::int32_t n) {
  for (std::int32_t k = 0; k < kDiffuserLines; ++k)
    if (has_buffer(lines[k])) allpass_in_place(lines[k], work, n);
}

}  // namespace

DspResult comb_diffuser_init(CombDiffuser* d, std::int32_t workSize, std::int32_t sampleRate, std::int32_t role) {
  if (d == nullptr) return kDspNoRecord;
  comb_diffuser_free(d);
  d->sampleRate = sampleRate;
  d->role = role;
  d->path = simd_choose(kDiffuserPaths);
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
    (d->path == SimdPath::kAvx ? allpasses_avx : allpasses_sse2)(d->allpasses, work, n);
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
