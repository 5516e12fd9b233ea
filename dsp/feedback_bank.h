// Four-line feedback delay network on eight fixed-length lines (lines 4 to 7 are
// allocated and cleared but not processed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

inline constexpr int kFeedbackBankLines = 8;

struct FeedbackBank {
  float* data[kFeedbackBankLines];  // owned buffers
  std::int32_t length[kFeedbackBankLines];
  float feedback;
  float cross;
  float* start[kFeedbackBankLines];
  float* end[kFeedbackBankLines];
  float* position[kFeedbackBankLines];
};

static_assert(offsetof(FeedbackBank, length) == 64 && offsetof(FeedbackBank, feedback) == 96 &&
                  offsetof(FeedbackBank, cross) == 100 && offsetof(FeedbackBank, start) == 104,
              "FeedbackBank field order");

// Lengths 1896, 2337, 2601, 2955, 3219, 3484, 3925, 4277 samples at any rate; lines
// cleared; feedback and cross 0 until bank_set. -2 (and no line held) when an
// allocation fails. Buffers the record already holds are not released.
DspResult bank_init(FeedbackBank* bank);
// Each value is taken only when it lies in [0, 1].
DspResult bank_set(FeedbackBank* bank, float feedback, float cross);
// Every line back to its first slot, cleared.
DspResult bank_reset(FeedbackBank* bank);
// -3 when lines 0 to 3 hold no buffer. out and in may be the same array.
DspResult bank_process(FeedbackBank* bank, float* out, const float* in, std::int32_t count);
DspResult bank_free(FeedbackBank* bank);
