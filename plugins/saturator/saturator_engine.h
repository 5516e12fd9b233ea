// Saturator engine: an input gain, one of two memoryless transfer curves and an output
// gain, with the block's peaks and two level traces. The whole record is also the "Core"
// message of the level display, so its byte layout is fixed (checked below).
//
// Mode 0 is asym_soft_clip: linear between a negative knee at -0.9 L and a positive knee
// at L, with hyperbolic shoulders beyond them. Mode 1 is sine_saturate: sine-shaped knees
// and an output that never leaves +/-0.63661975.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "dsp/dsp_result.h"
#include "framework/display/peak_trace.h"

struct SaturatorEngine {
  std::int32_t channels;        //    0 channel count given to init; processing does not read it
  std::int32_t sampleRate;      //    4 rate given to init
  std::int32_t mode;            //    8 0: asym_soft_clip; any other value: sine_saturate
  float gain;                   //   12 linear input gain, before the curve
  float limit;                  //   16 the curves' knee parameter L
  float outGain;                //   20 linear gain after the curve
  float inPeak;                 //   24 largest |input x gain| of the last block
  float outPeak;                //   28 largest |output| of the last block
  std::int32_t reserved;        //   32 never written by the engine
  std::int32_t bypass;          //   36 non-zero: the outputs are left as they are
  std::int32_t samplesPerSlot;  //   40 sampleRate / 200
  PeakTrace inTrace;            //   44 |input| before the gain
  PeakTrace outTrace;           // 1076 |output|
};

static_assert(sizeof(SaturatorEngine) == 2108, "SaturatorEngine is a message format: 2108 bytes");
static_assert(offsetof(SaturatorEngine, sampleRate) == 4 && offsetof(SaturatorEngine, mode) == 8 &&
                  offsetof(SaturatorEngine, gain) == 12 && offsetof(SaturatorEngine, limit) == 16 &&
                  offsetof(SaturatorEngine, outGain) == 20 && offsetof(SaturatorEngine, inPeak) == 24 &&
                  offsetof(SaturatorEngine, outPeak) == 28 && offsetof(SaturatorEngine, reserved) == 32 &&
                  offsetof(SaturatorEngine, bypass) == 36 && offsetof(SaturatorEngine, samplesPerSlot) == 40 &&
                  offsetof(SaturatorEngine, inTrace) == 44 && offsetof(SaturatorEngine, outTrace) == 1076 &&
                  offsetof(SaturatorEngine, inTrace) + offsetof(PeakTrace, index) == 1068 &&
                  offsetof(SaturatorEngine, outTrace) + offsetof(PeakTrace, index) == 2100,
              "SaturatorEngine field positions are part of the message format");

// Every function answers -1 for a missing record (and does nothing), else 0.
// Channels and rate stored; mode 0, gain 1, limit 0.5, outGain 1, peaks and bypass 0,
// samplesPerSlot = sampleRate / 200, both traces cleared. The reserved word is kept.
DspResult saturator_init(SaturatorEngine* e, std::int32_t channels, std::int32_t sampleRate);
// channels, sampleRate and mode to 0; everything else kept.
DspResult saturator_reset(SaturatorEngine* e);
DspResult saturator_reset_peaks(SaturatorEngine* e);
DspResult saturator_set_params(SaturatorEngine* e, std::int32_t bypass, std::int32_t mode, float gain, float limit,
                               float outGain);
// One block of 1 or 2 channels (other counts: peaks 0, traces reset, outputs untouched).
// out and in may be the same buffers. -3 when a channel array is missing.
DspResult saturator_process(SaturatorEngine* e, float* const* out, const float* const* in, std::int32_t frames,
                            std::int32_t channels);

// ---- the curves -----------------------------------------------------------------------

// asym_soft_clip(x, L): identity for L = 1; otherwise identity from -Ln (Ln = 0.9 L) to L,
// a positive shoulder beyond L that approaches L + 0.5 + 0.01 (1 - L), and a negative
// shoulder below -Ln. Two cases differ from the plain formulas:
//   - where (1 - L) x 0.01 + 0.5 rounds to 0.5 in float (L within about 3e-6 of 1), the
//     shoulder's scale would divide by zero: the curve is the identity there, its limit
//     at L = 1;
//   - the negative shoulder takes its scale from min(L, 0.9): up to L = 0.9 nothing
//     changes, above it the shoulder keeps the scale of 0.9 instead of one that grows
//     without bound as L nears 1, so that no input leaves more than 0.6 dB above its
//     level.
float asym_soft_clip(float x, float L);
// asym_soft_clip with the negative knee at 0.8 L.
float asym_soft_clip_08(float x, float L);
// Sine knees: the positive one from e = 0.63662 - (1.2 - L) x 2/pi over a width of
// 1.2 - L, the negative one from -0.44563407 over 0.3; the result never leaves
// +/-0.63661975. L = 0: identity inside (-1, 1).
float sine_saturate(float x, float L);
// Sine knees at L and at -0.6 L, flattening at x = +/-1; identity for L = 1.
float asym_sine_clip(float x, float L);

// The curves with the terms that depend on L alone worked out once: apply(x) gives
// exactly the curve's value, so a block loop pays only for the per-sample steps.
struct AsymSoftClipCurve {
  float L, Ln, kn, s, sNeg;
  double kd, knd, sd, sNegd, Ld, Lnd;
  bool identity;

  AsymSoftClipCurve(float L, float negativeFactor);
  // apply(x) is x itself for every x in [linearLow(), linearHigh()] (none for a NaN L).
  float linearLow() const { return identity ? -std::numeric_limits<float>::infinity() : -Ln; }
  float linearHigh() const { return identity ? std::numeric_limits<float>::infinity() : L; }
  inline float apply(float x) const {
    if (identity) return x;
    if (x > L) {
      const float t = (x + 0.5f) - L;
      return static_cast<float>((kd - (0.5 / static_cast<double>(t)) * kd) * sd + Ld);
    }
    if (x >= -Ln) return x;
    const float t = (0.5f - x) - Ln;
    return -static_cast<float>((knd - (0.5 / static_cast<double>(t)) * knd) * sNegd + Lnd);
  }
};

inline constexpr float kSinePeak = 0.63661975f;           // float nearest 0.6366197466850281
inline constexpr float kSineNegativeKnee = 0.44563407f;   // float nearest 0.44563406705856323
inline constexpr double kHalfPi = 1.570796327;            // the knees' quarter period
inline constexpr double kTwoOverPi = 0.6366197722844561;  // 2 / 3.141592654
inline constexpr float kBelowOne = 0.99999994f;           // the float below 1

struct SineSaturateCurve {
  float e;         // start of the positive knee
  double W, Wk;    // its width, and width x 2/pi
  bool outerOnly;  // L = 0: identity inside (-1, 1)

  explicit SineSaturateCurve(float L);
  // apply(x) is x itself for every x in [linearLow(), linearHigh()]: inside (-1, 1), and
  // at or above the negative knee and not past e unless only the outer limits apply.
  float linearLow() const { return outerOnly ? -kBelowOne : -kSineNegativeKnee; }
  float linearHigh() const { return !outerOnly && e < kBelowOne ? e : kBelowOne; }
  inline float apply(float x) const {
    float r = x;
    if (x >= 1.0f)
      r = kSinePeak;
    else if (x <= -1.0f)
      r = -kSinePeak;
    if (outerOnly) return r;
    if (x > e) {
      const float u = static_cast<float>(static_cast<double>(x - e) * kHalfPi / W);
      if (static_cast<double>(u) >= kHalfPi) return kSinePeak;
      return static_cast<float>(std::sin(static_cast<double>(u)) * Wk + static_cast<double>(e));
    }
    if (x >= -kSineNegativeKnee) return r;
    const float u = static_cast<float>(static_cast<double>(x + kSineNegativeKnee) * 5.235987756666667);
    if (static_cast<double>(u) > -kHalfPi)
      return static_cast<float>(std::sin(static_cast<double>(u)) * 0.1909859316853368 - 0.44563406705856323);
    return -kSinePeak;
  }
};
