// Circular buffer read by up to 256 weighted taps: a sparse FIR filter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

inline constexpr std::int32_t kMultiTapMaxTaps = 256;

struct MultiTapLine {
  float* data;                               // owned sample buffer
  std::int32_t capacity;                     // samples in data; also the line's length
  std::int32_t tapCount;                     // taps in use, 0...256
  std::int32_t tapDelays[kMultiTapMaxTaps];  // 1...capacity: the sample written d samples ago; 0 = capacity
  float tapGains[kMultiTapMaxTaps];
  float outputGain;  // applied to the tap sum by multitap_process
  float* start;      // = data
  float* end;        // data + capacity
  float* position;   // slot that receives the next input sample
};

static_assert(offsetof(MultiTapLine, tapCount) == 12 && offsetof(MultiTapLine, tapDelays) == 16 &&
                  offsetof(MultiTapLine, tapGains) == 1040 && offsetof(MultiTapLine, outputGain) == 2064 &&
                  offsetof(MultiTapLine, start) == 2072,
              "MultiTapLine field order");

// n >= 1 samples, cleared; one tap of delay n and gain 1, output gain 1. A smaller n is
// refused with -2 and changes nothing.
DspResult multitap_init(MultiTapLine* line, std::int32_t n);
// Output gain is always taken (when the call is accepted). count < 0 keeps the taps.
// Refused with -2, changing nothing: a count above 256, missing delay or gain arrays for
// a positive count, or a delay outside 0...capacity (it would read outside the line).
DspResult multitap_set_taps(MultiTapLine* line, float outputGain, std::int32_t count, const std::int32_t* delays,
                            const float* gains);
// out[i] = (tap sum before in[i] is stored) * output gain. out and in may be the same array.
DspResult multitap_process(MultiTapLine* line, float* out, const float* in, std::int32_t count);
// out[i] = tap sum + out[i]; the output gain is not applied.
DspResult multitap_process_add(MultiTapLine* line, float* out, const float* in, std::int32_t count);
DspResult multitap_clear(MultiTapLine* line);
DspResult multitap_free(MultiTapLine* line);
