// Second-order filter section: low-pass, high-pass and constant-skirt band-pass,
// coefficients designed in double and stored in single precision, direct form I.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

struct Biquad {
  float enable;  // the enable argument of biquad_set; nothing reads it
  float w;       // min(2f/sr, 1)
  float q;
  std::int32_t type;  // 1 low-pass, 2 high-pass, 4 band-pass
  std::int32_t sampleRate;
  float a2, a1, a0;
  float b2, b1, b0;
  float x2, x1;  // last two inputs, x1 the most recent
  float y2, y1;  // last two outputs, y1 the most recent
};

static_assert(sizeof(Biquad) == 60, "Biquad layout");
static_assert(offsetof(Biquad, sampleRate) == 16 && offsetof(Biquad, a2) == 20 && offsetof(Biquad, b0) == 40 &&
                  offsetof(Biquad, y1) == 56,
              "Biquad field order");

inline constexpr std::int32_t kBiquadLowPass = 1;
inline constexpr std::int32_t kBiquadHighPass = 2;
inline constexpr std::int32_t kBiquadBandPass = 4;

// Stores the rate, clears the history and sets all six coefficients to 1.
DspResult biquad_init(Biquad* f, int sampleRate);
// Designs the section for the stored sample rate; the history is kept. An unknown
// type stores type, q, w and enable but keeps the former coefficients.
DspResult biquad_set(Biquad* f, int type, int frequency, int enable, float q);
// Filters n samples. out and in may be the same array. -3 when n > 0 and an array is null.
DspResult biquad_process(Biquad* f, float* out, const float* in, std::int32_t n);
DspResult biquad_check(const Biquad* f);
