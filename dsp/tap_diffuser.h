// Feedback line whose feedback signal is a weighted sum of three taps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

struct TapDiffuser {
  float* data;            // owned sample buffer
  std::int32_t capacity;  // samples the line cycles through
  std::int32_t taps[7];   // tap distances derived from the init length; 4, 5 and 6 are read
  float gain;             // feedback gain, 0.4 after init
  float* start;
  float* end;  // start + capacity
  float* position;
};

static_assert(offsetof(TapDiffuser, taps) == 12 && offsetof(TapDiffuser, gain) == 40 &&
                  offsetof(TapDiffuser, start) == 48 && offsetof(TapDiffuser, position) == 64,
              "TapDiffuser field order");

// n >= 1 samples, cleared, gain 0.4, taps (8n)/9+10, (3n)/4+1, (5n)/8+1, n/2+1, (4n)/9+1,
// (3n)/7+1, n/3+1. A smaller n is refused with -2 and changes nothing.
DspResult diffuser_init(TapDiffuser* line, std::int32_t n);
// n above the capacity: a new, cleared buffer of n samples, the line restarting at its
// first slot but still cycling through its first capacity samples with its init taps.
// n >= 0: end = start + capacity. A gain in [0, 1] is taken.
DspResult diffuser_set(TapDiffuser* line, std::int32_t n, float g);
DspResult diffuser_clear(TapDiffuser* line);
// out and in may be the same array. -3 without a buffer.
DspResult diffuser_process(TapDiffuser* line, float* out, const float* in, std::int32_t count);
DspResult diffuser_free(TapDiffuser* line);
