// Sub-octave generator: the input is written at full speed into a circular buffer and
// read back by two half-speed heads, each faded by a half-sine window, a quarter of the
// window apart. Works on sample pairs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

struct SubOctave {
  std::int32_t sampleRate;  // kept for the owner; processing does not use it
  float* buffer;            // owned, n + 4 samples (heads read one slot past the last written)
  float* window;            // owned, n weights
  std::int32_t clearCount;  // n: samples suboctave_clear sets to 0
  std::int32_t head1;       // cycles through [0, half)
  std::int32_t head2;       // cycles through [half, size)
  std::int32_t writeIndex;  // next slot to write, even steps through [0, size)
  std::int32_t half;        // n / 2
  std::int32_t size;        // n
  // Appended after the fields above: 1 while a block ended in the middle of a pair (its
  // first sample is written and its first output given; the next call completes it).
  std::int32_t pairOpen;
};

static_assert(offsetof(SubOctave, buffer) == 8 && offsetof(SubOctave, window) == 16 &&
                  offsetof(SubOctave, clearCount) == 24 && offsetof(SubOctave, size) == 44,
              "SubOctave field order");

// n >= 2 (a window needs a rising half); smaller n are refused with -2 and change nothing.
// -2 when no buffer was obtained, -3 when no window was obtained (the buffer stays, free
// releases it). Buffers the record already holds are not released.
DspResult suboctave_init(SubOctave* so, std::int32_t sampleRate, std::int32_t n);
// Any block length: an odd block leaves its last pair open and the next call completes
// it. -3 without buffer or window.
DspResult suboctave_process(SubOctave* so, float* out, const float* in, std::int32_t count);
DspResult suboctave_clear(SubOctave* so);
DspResult suboctave_free(SubOctave* so);
DspResult suboctave_set(SubOctave* so);
