// Second-order filter section: low-pass, high-pass and constant-skirt band-pass,
// coefficients designed in double and stored in single precision, direct form I.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dsp/dsp_result.h"
#include "dsp/lanes.h"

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

// The step of biquad_process for sections side by side, one in each lane of V (float:
// one section; see dsp/lanes.h): the coefficients over a0 taken as products with
// inv = 1 / a0, and the history of the last two inputs and outputs.
template <typename V>
struct BiquadLanes {
  V b0, b1, b2, a1, a2, inv, x1, x2, y1, y2;
  QX_DSP_INLINE V run(V x) {
    const V y = ((((b0 * x + b1 * x1) + b2 * x2) - a1 * y1) - a2 * y2) * inv;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A section's coefficients and history in locals, stepped exactly as biquad_process steps
// them. Engines that run several sections side by side, so that their independent
// recurrences overlap in the processor, step one of these per section (or gather them
// into the lanes of one vector) and store the history back after the block.
struct BiquadSection : BiquadLanes<float> {
  explicit BiquadSection(const Biquad& f)
      : BiquadLanes<float>{f.b0, f.b1, f.b2, f.a1, f.a2, 1.0f / f.a0, f.x1, f.x2, f.y1, f.y2} {}
  void store(Biquad& f) const {
    f.x1 = x1;
    f.x2 = x2;
    f.y1 = y1;
    f.y2 = y2;
  }
};

// Sections 0..N-1 in lanes 0..N-1 of V (the lanes beyond them 0), and their history
// back into the sections (or into the Biquad records they were made from).
namespace qx_dsp_detail {

template <typename V, typename Section, std::size_t N, std::size_t... K>
QX_DSP_INLINE BiquadLanes<V> biquad_gather(Section* const (&s)[N], std::index_sequence<K...>) {
  // Lane K from section K, 0 in the lanes beyond the sections.
#define QX_BIQUAD_LANES(field) \
  V { (K < N ? s[K < N ? K : 0]->field : 0.0f)... }
  return {QX_BIQUAD_LANES(b0),  QX_BIQUAD_LANES(b1), QX_BIQUAD_LANES(b2), QX_BIQUAD_LANES(a1), QX_BIQUAD_LANES(a2),
          QX_BIQUAD_LANES(inv), QX_BIQUAD_LANES(x1), QX_BIQUAD_LANES(x2), QX_BIQUAD_LANES(y1), QX_BIQUAD_LANES(y2)};
#undef QX_BIQUAD_LANES
}

}  // namespace qx_dsp_detail

template <typename V, typename Section, std::size_t N>
QX_DSP_INLINE BiquadLanes<V> biquad_gather(Section* const (&s)[N]) {
  static_assert(N * sizeof(float) <= sizeof(V), "a lane for every section");
  return qx_dsp_detail::biquad_gather<V>(s, std::make_index_sequence<sizeof(V) / sizeof(float)>{});
}

template <typename V, typename Section, std::size_t N>
QX_DSP_INLINE void biquad_scatter(const BiquadLanes<V>& v, Section* const (&s)[N]) {
  for (std::size_t k = 0; k < N; ++k) {
    s[k]->x1 = v.x1[k];
    s[k]->x2 = v.x2[k];
    s[k]->y1 = v.y1[k];
    s[k]->y2 = v.y2[k];
  }
}

DspResult biquad_check(const Biquad* f);
