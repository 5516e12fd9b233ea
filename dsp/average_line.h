// Moving-average (box) filter on the DelayLine layout; length is the averaging window.
#pragma once

#include <cstdint>

#include "dsp/delay_line.h"
#include "dsp/dsp_result.h"

using AverageLine = DelayLine;

// As delay_init and delay_free.
DspResult average_init(AverageLine* line, std::int32_t n);
DspResult average_free(AverageLine* line);
DspResult average_clear(AverageLine* line);
// length = min(n, capacity), end = start + length, position kept, no allocation.
// A negative n changes nothing.
DspResult average_set_length(AverageLine* line, std::int32_t n);
// out[i] = (1 / length) * (float sum of the window's samples in index order, the current
// input included). A length of 0 outputs silence and leaves the line as it is.
// out and in may be the same array. -3 without a buffer.
DspResult average_process(AverageLine* line, float* out, const float* in, std::int32_t count);
