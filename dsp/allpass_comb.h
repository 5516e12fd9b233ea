// Circular feedback lines: the Schroeder allpass (input scaled by 0.8) and the feedback
// comb. Both share one record layout; init, set, clear and free are the same operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"
#include "dsp/lanes.h"

struct CircularLine {
  float* data;            // owned sample buffer
  std::int32_t capacity;  // samples allocated in data
  std::int32_t length;    // samples the line cycles through (its delay)
  float gain;             // allpass coefficient or comb feedback; 0.4 after init
  float* start;           // first slot of the cycle (= data once a buffer exists)
  float* end;             // start + length
  float* position;        // slot read, then overwritten, by the next sample
};

using AllpassLine = CircularLine;
using CombLine = CircularLine;

static_assert(offsetof(CircularLine, capacity) == 8 && offsetof(CircularLine, gain) == 16 &&
                  offsetof(CircularLine, start) == 24 && offsetof(CircularLine, position) == 40,
              "CircularLine field order");

// n >= 0 samples, cleared; gain 0.4. A negative n is refused with -2 and changes nothing.
// A buffer the record already holds is not released: free the line first.
DspResult allpass_init(AllpassLine* line, std::int32_t n);
// n >= 0: a length above the capacity reallocates (cleared) and restarts at the first
// slot; otherwise only the length changes. Then a gain in [0, 1] is taken, others ignored.
DspResult allpass_set(AllpassLine* line, std::int32_t n, float g);
DspResult allpass_clear(AllpassLine* line);
DspResult allpass_free(AllpassLine* line);
// out and in may be the same array. -3 without a buffer (or a zero-sample one).
DspResult allpass_process(AllpassLine* line, float* out, const float* in, std::int32_t count);

DspResult comb_init(CombLine* line, std::int32_t n);
DspResult comb_set(CombLine* line, std::int32_t n, float g);
DspResult comb_clear(CombLine* line);
DspResult comb_free(CombLine* line);
DspResult comb_process(CombLine* line, float* out, const float* in, std::int32_t count);
// As comb_process, but adds the line's output to what out holds.
DspResult comb_process_add(CombLine* line, float* out, const float* in, std::int32_t count);

// ---- the steps, shared by the library and the engines (see dsp/lanes.h) -----------------

// The allpass scales its input by this before the line takes it, in double.
inline constexpr double kAllpassInputScale = 0.8;

// One sample of allpass_process in each lane, d the sample the line gives: the line
// takes w = 0.8 x in double plus the float product g d, rounded once to float, and the
// output is d - g w.
template <typename V>
QX_DSP_INLINE V allpass_step(V x, V d, V g, V& w) {
  DoubleLanes<V> scaled, product;
  lanes_widen(x, scaled);
  lanes_widen(g * d, product);
  w = lanes_narrow<V>(kAllpassInputScale * scaled + product);
  return d - g * w;
}

// One sample of comb_process in each lane: what the line takes when it gives d.
template <typename V>
QX_DSP_INLINE V comb_step(V d, V g, V x) {
  return d * g + x;
}

// Four combs fed the same input, over m samples in which none of the lines wraps (slots
// s0..s3 on from their positions): each line's slot takes comb_step, and out gets the
// four delayed samples added in line order onto `from`. From 0 that is comb_process_add
// of each line onto a cleared buffer; from -0 it is comb_process of the first line and
// comb_process_add of the others (x + -0 is x for every x). A loop the compiler
// vectorises for the instruction set it is inlined into.
QX_DSP_INLINE void four_combs_run(float* __restrict s0, float* __restrict s1, float* __restrict s2,
                                  float* __restrict s3, const float* g, float* __restrict out,
                                  const float* __restrict in, std::int32_t m, float from) {
  const float g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3];
  for (std::int32_t j = 0; j < m; ++j) {
    const float x = in[j];
    const float d0 = s0[j], d1 = s1[j], d2 = s2[j], d3 = s3[j];
    s0[j] = comb_step(d0, g0, x);
    s1[j] = comb_step(d1, g1, x);
    s2[j] = comb_step(d2, g2, x);
    s3[j] = comb_step(d3, g3, x);
    out[j] = (((from + d0) + d1) + d2) + d3;
  }
}
