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
// Sets all six coefficients to 1 and clears the history (the rate stays).
DspResult biquad_reset(Biquad* f);
// Designs the section for the stored sample rate; the history is kept. An unknown
// type stores type, q, w and enable but keeps the former coefficients.
DspResult biquad_set(Biquad* f, int type, int frequency, int enable, float q);
// The design of biquad_set from the normalised frequency on, for a w = min(2f/sr, 1) that
// the caller formed its own way: sets the six coefficients of a low-pass, high-pass or
// band-pass section (nothing else of the record). Unknown types change nothing and give
// false.
bool biquad_coefficients(Biquad* f, int type, float w, float q);
// The limit response of a section designed at or above the Nyquist frequency (w not
// below 1, or NaN). There the single-precision angle lies just above pi and the design's
// poles just outside the unit circle, so the section would grow without bound; instead
// the low-pass passes its input unchanged and the high-pass and band-pass pass nothing
// (a0 = 1, a1 = a2 = 0). Gives false, changing nothing, for w below 1 or an unknown type.
// biquad_coefficients (and so biquad_set) tries it before designing a section.
bool biquad_limit_response(Biquad* f, int type, float w);
// Filters n samples. out and in may be the same array. -3 when n > 0 and an array is null.
DspResult biquad_process(Biquad* f, float* out, const float* in, std::int32_t n);

// A section's coefficients and history in locals, stepped exactly as biquad_process steps
// them. Engines that run several sections side by side, so that their independent
// recurrences overlap in the processor, step one of these per section and store the
// history back after the block.
struct BiquadSection {
  float b0, b1, b2, a1, a2, inv, x1, x2, y1, y2;
  explicit BiquadSection(const Biquad& f)
      : b0(f.b0), b1(f.b1), b2(f.b2), a1(f.a1), a2(f.a2), inv(1.0f / f.a0), x1(f.x1), x2(f.x2), y1(f.y1), y2(f.y2) {}
  float run(float x) {
    const float y = ((((b0 * x + b1 * x1) + b2 * x2) - a1 * y1) - a2 * y2) * inv;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  void store(Biquad& f) const {
    f.x1 = x1;
    f.x2 = x2;
    f.y1 = y1;
    f.y2 = y2;
  }
};
DspResult biquad_check(const Biquad* f);
