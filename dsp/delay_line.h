// Plain circular delay: each sample comes out exactly length samples after it went in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

struct DelayLine {
  float* data;            // owned sample buffer
  std::int32_t capacity;  // samples the line may cycle through without reallocating
  std::int32_t length;    // current delay in samples
  float* start;           // first slot of the cycle (= data)
  float* end;             // start + length
  float* position;        // slot read, then overwritten, by the next sample
};

static_assert(offsetof(DelayLine, capacity) == 8 && offsetof(DelayLine, length) == 12 &&
                  offsetof(DelayLine, start) == 16 && offsetof(DelayLine, position) == 32,
              "DelayLine field order");

// n >= 0 samples, cleared. A negative n is refused with -2 and changes nothing.
// A buffer the record already holds is not released: free the line first.
DspResult delay_init(DelayLine* line, std::int32_t n);
// n < 0: nothing changes. n above the capacity: a new, cleared buffer of n + 128 samples,
// capacity = length = n, the line restarts at its first slot. Otherwise only the length.
DspResult delay_set_length(DelayLine* line, std::int32_t n);
DspResult delay_clear(DelayLine* line);
DspResult delay_free(DelayLine* line);
// out and in may be the same array (each input sample is read before its output is stored).
// -3 without a buffer (or a zero-sample one).
DspResult delay_process(DelayLine* line, float* out, const float* in, std::int32_t count);
DspResult delay_process_add(DelayLine* line, float* out, const float* in, std::int32_t count);
