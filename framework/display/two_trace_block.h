// The block loop of the memoryless level-display engines (saturator, clipper, four-band
// clipper): per
// sample an input gain, a transfer curve, the block's peaks and two peak traces, the
// input's before the gain and the output's.
//
// One block, for 1 or 2 channels:
//   - the input trace takes |in| (stereo: left, then right, with a slot of 2 x sps
//     values, so that a slot spans sps frames in mono and stereo alike);
//   - x = in x gain; inPeak takes |x| when larger; y = shape(x); out = y; outPeak takes
//     |y| when larger; the output trace takes |y| like the input trace;
//   - bypassed: the outputs are left as they are (the processor has given each output
//     its input), the input trace counts as above, the output trace counts one 0 per
//     frame with a slot of sps values, and both peaks stay 0.
// The peaks are set to 0 and every trace that completed a slot is cleared before the
// block; other channel counts stop there and leave the outputs as they are.
//
// The output is a function of each sample alone, so any split of a host block gives
// the same audio. The traces hold at most their 256 slots.
//
// A shape that names the span it passes through scaled (linearSpan(), below) is run
// four frames at a time with SSE2 where its values lie in that span; the results are
// the bits of the steps above, value by value. The path (kTwoTracePaths) is chosen with
// simd_choose at every block: the engines' records are message formats with no room to
// keep the choice, and the answer is the one the processor gave first (or a test's cap).
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <concepts>
#include <cstdint>

#include "dsp/cpu_features.h"
#include "dsp/dsp_result.h"
#include "framework/display/peak_trace.h"

namespace qx {

// One value at a time, or four frames at a time where a shape has a linear span.
inline constexpr SimdPaths kTwoTracePaths = simd_paths(SimdPath::kScalar, SimdPath::kSse2);

// What one block works on: the engine record's fields, by reference.
struct TwoTraceRecord {
  PeakTrace& inTrace;
  PeakTrace& outTrace;
  float& inPeak;
  float& outPeak;
  std::int32_t samplesPerSlot;
  bool bypass;
  float gain;
};

// What a shape may tell the block loop: for every x with low <= x <= high its output is
// exactly x * scale (the one multiplication). A shape that has linearSpan() lets the
// loop work four values at a time, calling the shape only for values outside the span
// (and for NaN); the results are the same bits as calling it for every value.
struct LinearSpan {
  float low, high, scale;
};

template <class Shape>
concept HasLinearSpan = requires(const Shape& s) {
  { s.linearSpan() } -> std::same_as<LinearSpan>;
};

namespace detail {

inline float larger(float a, float m) { return a > m ? a : m; }

// Four frames at a time. Each lane does what the scalar steps do: products and
// magnitudes are the same single-precision operations, and maxps(a, m) is a > m ? a : m
// like larger(a, m), so a NaN never enters a maximum. The maxima are of non-negative
// values and no NaN, so taking them lane by lane and then across the lanes gives the same
// value as taking them in sample order.
struct Lanes {
  __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 low, high, scale;

  explicit Lanes(const LinearSpan& span)
      : low(_mm_set1_ps(span.low)), high(_mm_set1_ps(span.high)), scale(_mm_set1_ps(span.scale)) {}
  __m128 abs(__m128 v) const { return _mm_and_ps(v, absMask); }
  // The lanes of x outside the span (NaN included), as a mask.
  __m128 outside(__m128 x) const { return _mm_or_ps(_mm_cmpnge_ps(x, low), _mm_cmpnle_ps(x, high)); }
  // The lanes where x0 or x1 is outside the span (NaN included), from the lower and the
  // upper of each pair. minps and maxps give their second operand where one is NaN, so
  // the lower is min(x0, x1) and the upper max(x1, x0): a NaN x1 becomes the lower, a
  // NaN x0 the upper, and each fails its test.
  __m128 outsideEither(__m128 x0, __m128 x1) const {
    return _mm_or_ps(_mm_cmpnge_ps(_mm_min_ps(x0, x1), low), _mm_cmpnle_ps(_mm_max_ps(x1, x0), high));
  }
  // shape(x) in the lanes of `mask` (bits of movemask), x * scale kept in the others.
  template <class Shape>
  static __m128 fix(const Shape& shape, __m128 x, __m128 y, int mask) {
    alignas(16) float xs[4], ys[4];
    _mm_store_ps(xs, x);
    _mm_store_ps(ys, y);
    for (int j = 0; j < 4; ++j)
      if ((mask >> j) & 1) ys[j] = shape(xs[j]);
    return _mm_load_ps(ys);
  }
  // The others' maxima: |a| and |y| of groups with values outside the span.
  struct OutsideMaxima {
    __m128 in = _mm_setzero_ps(), out = _mm_setzero_ps();
  };
  // A group with values outside the span: the shape for those, the outputs written and
  // the group's |a| and |y| taken into m. Kept out of line so that the loop over groups
  // inside the span keeps its values in registers.
  template <int Channels, class Shape>
  [[gnu::noinline]] static void outside_group(const Shape& shape, const Lanes& lanes, float* out0, float* out1,
                                              __m128 a0, __m128 a1, __m128 x0, __m128 x1, OutsideMaxima& m) {
    __m128 y0 = _mm_mul_ps(x0, lanes.scale);
    if (const int m0 = _mm_movemask_ps(lanes.outside(x0)); m0 != 0) y0 = fix(shape, x0, y0, m0);
    _mm_storeu_ps(out0, y0);
    m.in = _mm_max_ps(lanes.abs(a0), m.in);
    m.out = _mm_max_ps(lanes.abs(y0), m.out);
    if (Channels == 2) {
      __m128 y1 = _mm_mul_ps(x1, lanes.scale);
      if (const int m1 = _mm_movemask_ps(lanes.outside(x1)); m1 != 0) y1 = fix(shape, x1, y1, m1);
      _mm_storeu_ps(out1, y1);
      m.in = _mm_max_ps(lanes.abs(a1), m.in);
      m.out = _mm_max_ps(lanes.abs(y1), m.out);
    }
  }
  static float largest(__m128 v) {
    const __m128 half = _mm_max_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_max_ss(half, _mm_shuffle_ps(half, half, 1)));
  }
};

// Frames [i, end) that complete no trace slot, four at a time (the rest of the stretch
// is left to the caller): outputs written, the stretch's largest input and output
// magnitudes raised into inLargest and outLargest, and inPeak raised by the gained
// input's largest magnitude. Answers the first frame not done.
//
// Most maxima need no work per value. |a x g| is |a| x |g| (rounding is symmetric), and
// a rounded product grows with its factor (flushed inputs and results too), so the
// largest |a x g| is the largest |a| times |g|; where every value of a group lies inside
// the shape's span, |y| is |a x g| x |scale| likewise. So the groups inside the span
// keep only their largest |a|, and the others also their largest |y|. Where such a
// product is NaN (an infinite |a| times a gain of 0, or a NaN gain) the values it stands
// for are NaN or 0, which leave a maximum as it is, as the NaN does.
template <int Channels, bool Bypass, class Shape>
std::int32_t quiet_frames4(const Shape& shape, float* out0, float* out1, const float* in0, const float* in1, float g,
                           std::int32_t i, std::int32_t end, float& inLargest, float& outLargest, float& inPeak) {
  if (end - i < 4) return i;
  const Lanes lanes(shape.linearSpan());
  const __m128 gv = _mm_set1_ps(g);
  if constexpr (Bypass) {
    __m128 inMax = _mm_setzero_ps();
    for (; i + 4 <= end; i += 4) {
      const __m128 a0 = _mm_loadu_ps(in0 + i);
      inMax = _mm_max_ps(lanes.abs(a0), inMax);
      if (Channels == 2) inMax = _mm_max_ps(lanes.abs(_mm_loadu_ps(in1 + i)), inMax);
    }
    inLargest = larger(Lanes::largest(inMax), inLargest);
    return i;
  }
  // |a| of the groups inside the span; |a| and |y| of the others.
  __m128 inLinear = _mm_setzero_ps();
  Lanes::OutsideMaxima other;
  for (const std::int32_t last = end - 4; i <= last; i += 4) {
    const __m128 a0 = _mm_loadu_ps(in0 + i);
    const __m128 a1 = Channels == 2 ? _mm_loadu_ps(in1 + i) : a0;
    const __m128 x0 = _mm_mul_ps(a0, gv);
    const __m128 x1 = Channels == 2 ? _mm_mul_ps(a1, gv) : x0;
    if (_mm_movemask_ps(Channels == 2 ? lanes.outsideEither(x0, x1) : lanes.outside(x0)) != 0) {
      Lanes::outside_group<Channels>(shape, lanes, out0 + i, out1 + i, a0, a1, x0, x1, other);
      continue;
    }
    // No NaN here (a NaN input gives a NaN x, which is outside), so either order of
    // the operands gives the same maximum; this one keeps it in its register.
    inLinear = _mm_max_ps(inLinear, lanes.abs(a0));
    _mm_storeu_ps(out0 + i, _mm_mul_ps(x0, lanes.scale));
    if (Channels == 2) {
      inLinear = _mm_max_ps(inLinear, lanes.abs(a1));
      _mm_storeu_ps(out1 + i, _mm_mul_ps(x1, lanes.scale));
    }
  }
  const float g1 = std::fabs(g), scale1 = std::fabs(_mm_cvtss_f32(lanes.scale));
  const float linearTop = Lanes::largest(inLinear);
  const float inTop = larger(Lanes::largest(other.in), linearTop);
  inLargest = larger(inTop, inLargest);
  inPeak = larger(inTop * g1, inPeak);
  outLargest = larger(Lanes::largest(other.out), outLargest);
  outLargest = larger((linearTop * g1) * scale1, outLargest);
  return i;
}

// The block runs in stretches of frames that complete no trace slot, where the traces
// only need the stretch's largest values, and single frames that complete one, pushed
// value by value. Both give exactly what pushing every value would.
template <int Channels, bool Bypass, class Shape>
void two_trace_run(TwoTraceRecord& r, const Shape& shape, float* const* out, const float* const* in, std::int32_t n) {
  const std::int32_t sps = r.samplesPerSlot;
  // Both channels' values count into one slot: 2 x sps, held within int32.
  const std::int32_t spsWide = (Channels == 2) ? (sps > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * sps) : sps;
  // The output trace counts one 0 per frame in bypass, each output value otherwise.
  const std::int32_t outPerFrame = Bypass ? 1 : Channels;
  const std::int32_t outSlot = Bypass ? sps : spsWide;
  PeakTraceWriter inT(&r.inTrace), outT(&r.outTrace);
  const float* const in0 = in[0];
  const float* const in1 = in[Channels - 1];
  float* const out0 = out[0];
  float* const out1 = out[Channels - 1];
  const float g = r.gain;
  float inPeak = r.inPeak, outPeak = r.outPeak;
  const bool fourAtATime = HasLinearSpan<Shape> && simd_choose(kTwoTracePaths) == SimdPath::kSse2;
  // One frame: each input magnitude to takeIn; bypassed, nothing more; otherwise the
  // gained input's magnitudes into inPeak, the shaped output written and each output
  // magnitude to takeOut.
  auto frame = [&](std::int32_t k, auto&& takeIn, auto&& takeOut) {
    const float a0 = in0[k];
    const float a1 = in1[k];
    takeIn(std::fabs(a0));
    if (Channels == 2) takeIn(std::fabs(a1));
    if (Bypass) return;
    const float x0 = a0 * g;
    const float x1 = a1 * g;
    inPeak = larger(std::fabs(x0), inPeak);
    if (Channels == 2) inPeak = larger(std::fabs(x1), inPeak);
    const float y0 = shape(x0);
    out0[k] = y0;
    takeOut(std::fabs(y0));
    if (Channels == 2) {
      const float y1 = shape(x1);
      out1[k] = y1;
      takeOut(std::fabs(y1));
    }
  };
  std::int32_t i = 0;
  while (i < n) {
    std::int32_t quiet = n - i;
    const std::int32_t inQuiet = inT.quietFrames(spsWide, Channels);
    const std::int32_t outQuiet = outT.quietFrames(outSlot, outPerFrame);
    if (inQuiet < quiet) quiet = inQuiet;
    if (outQuiet < quiet) quiet = outQuiet;
    float inLargest = 0.0f, outLargest = 0.0f;
    const std::int32_t end = i + quiet;
    if constexpr (HasLinearSpan<Shape>)
      if (fourAtATime)
        i = quiet_frames4<Channels, Bypass>(shape, out0, out1, in0, in1, g, i, end, inLargest, outLargest, inPeak);
    for (; i < end; ++i)
      frame(
          i, [&inLargest](float a) { inLargest = larger(a, inLargest); },
          [&outLargest](float b) { outLargest = larger(b, outLargest); });
    outPeak = larger(outLargest, outPeak);
    inT.pushQuiet(inLargest, quiet * Channels);
    outT.pushQuiet(outLargest, quiet * outPerFrame);
    if (i == n) break;
    // A frame that completes a slot, value by value.
    frame(
        i, [&](float a) { inT.push(a, spsWide); },
        [&](float b) {
          outPeak = larger(b, outPeak);
          outT.push(b, spsWide);
        });
    if (Bypass) outT.push(0.0f, sps);
    ++i;
  }
  if (!Bypass) {
    r.inPeak = inPeak;
    r.outPeak = outPeak;
  }
  inT.store();
  outT.store();
}

}  // namespace detail

// One block as described at the top. shape(float x) gives the output sample of the
// gained input x. -3 when a channel array of a processed channel count is missing
// (nothing is touched then).
template <class Shape>
DspResult two_trace_process(TwoTraceRecord r, const Shape& shape, float* const* out, const float* const* in,
                            std::int32_t n, std::int32_t channels) {
  const bool processed = channels == 1 || channels == 2;
  if (processed && n > 0) {
    if (out == nullptr || in == nullptr) return kDspNoBuffer;
    for (std::int32_t c = 0; c < channels; ++c)
      if (out[c] == nullptr || in[c] == nullptr) return kDspNoBuffer;
  }
  r.inPeak = 0.0f;
  r.outPeak = 0.0f;
  peaktrace_reset(&r.inTrace);
  peaktrace_reset(&r.outTrace);
  if (!processed || n <= 0) return kDspOk;
  if (channels == 2) {
    if (r.bypass)
      detail::two_trace_run<2, true>(r, shape, out, in, n);
    else
      detail::two_trace_run<2, false>(r, shape, out, in, n);
  } else {
    if (r.bypass)
      detail::two_trace_run<1, true>(r, shape, out, in, n);
    else
      detail::two_trace_run<1, false>(r, shape, out, in, n);
  }
  return kDspOk;
}

}  // namespace qx
