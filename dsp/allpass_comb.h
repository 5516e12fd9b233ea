// Circular feedback lines: the Schroeder allpass (input scaled by 0.8) and the feedback
// comb. Both share one record layout; init, set, clear and free are the same operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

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
