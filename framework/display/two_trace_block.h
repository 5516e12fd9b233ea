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
// four frames at a time with SSE2 (Lanes4), where its values lie in that span; one value
// at a time otherwise. Both paths take one step over the lane types of dsp/lanes.h, each
// lane doing a value's steps above. The path (kTwoTracePaths) is chosen with
// simd_choose at every block: the engines' records are message formats with no room to
// keep the choice, and the answer is the one the processor gave first (or a test's cap).
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <concepts>
#include <cstdint>

#include "dsp/cpu_features.h"
#include "dsp/dsp_result.h"
#include "dsp/lanes.h"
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

inline float larger(float a, float m) { return lanes_larger(a, m); }

// How the step shapes its lanes. One frame at a time (float): the shape itself, for every
// value.
template <class Shape>
struct EachValue {
  static constexpr bool kLinearSpan = false;
  const Shape& shape;
  float shaped(float x) const { return shape(x); }
};

// Four frames at a time (Lanes4), for a shape with a linear span: x * scale in every
// lane, the shape's own value in the lanes outside the span (NaN included), which gives
// the shape's value in every lane.
template <class Shape>
struct LinearSpanLanes {
  static constexpr bool kLinearSpan = true;
  const Shape& shape;
  Lanes4 low, high, scale;

  explicit LinearSpanLanes(const Shape& s)
      : shape(s),
        low(lanes_set<Lanes4>(s.linearSpan().low)),
        high(lanes_set<Lanes4>(s.linearSpan().high)),
        scale(lanes_set<Lanes4>(s.linearSpan().scale)) {}
  // The lanes outside the span (NaN included), as the bits of movemask.
  int outside(Lanes4 x) const { return _mm_movemask_ps(_mm_or_ps(_mm_cmpnge_ps(x, low), _mm_cmpnle_ps(x, high))); }
  // Whether every lane of x0 and x1 lies inside the span: from the lower and the upper of
  // each pair. minps and maxps give their second operand where one is NaN, so the lower
  // is min(x0, x1) and the upper max(x1, x0): a NaN x1 becomes the lower, a NaN x0 the
  // upper, and each fails its test.
  template <int Channels>
  bool inside(Lanes4 x0, Lanes4 x1) const {
    if (Channels == 1) return outside(x0) == 0;
    return _mm_movemask_ps(
               _mm_or_ps(_mm_cmpnge_ps(_mm_min_ps(x0, x1), low), _mm_cmpnle_ps(_mm_max_ps(x1, x0), high))) == 0;
  }
  Lanes4 shaped(Lanes4 x) const {
    Lanes4 y = x * scale;
    if (const int mask = outside(x); mask != 0)
      for (int j = 0; j < 4; ++j)
        if ((mask >> j) & 1) y[j] = shape(x[j]);
    return y;
  }
};

// What a stretch of frames gathers, lane by lane, from its groups of frames. A group whose
// values all lie in the shape's linear span gives only its |a|, to a maximum of its own
// (`linear`): its |y| are |a| x |g| x |scale|, whose largest is the largest |a| times |g|
// times |scale| (a rounded product grows with its factor). Every other group gives |a|
// and |y| to these.
template <typename V>
struct ShapedMaxima {
  V in{}, out{};
};

// The shaped values of a group that is not all in the linear span, with their maxima.
template <int Channels, typename V, class Shaping>
QX_DSP_INLINE void shaped_group(const Shaping& s, float* out0, float* out1, V a0, V a1, V x0, V x1,
                                ShapedMaxima<V>& m) {
  const V y0 = s.shaped(x0);
  lanes_store(out0, y0);
  m.in = lanes_larger(lanes_abs(a0), m.in);
  m.out = lanes_larger(lanes_abs(y0), m.out);
  if (Channels == 2) {
    const V y1 = s.shaped(x1);
    lanes_store(out1, y1);
    m.in = lanes_larger(lanes_abs(a1), m.in);
    m.out = lanes_larger(lanes_abs(y1), m.out);
  }
}

// Kept out of line for four frames, so that the loop over groups inside the span keeps its
// values in registers.
template <int Channels, typename V, class Shaping>
[[gnu::noinline]] void shaped_group_apart(const Shaping& s, float* out0, float* out1, V a0, V a1, V x0, V x1,
                                          ShapedMaxima<V>& m) {
  shaped_group<Channels>(s, out0, out1, a0, a1, x0, x1, m);
}

// The one step of the block loop: a group of frames from in0/in1 (one frame for float,
// four side by side for Lanes4), each lane taking the steps at the top for its frame: x =
// in x g; y = shape(x) written out; the group's maxima gathered. Bypassed, only the input
// magnitudes.
template <int Channels, bool Bypass, typename V, class Shaping>
QX_DSP_INLINE void two_trace_step(const Shaping& s, V g, const float* in0, const float* in1, float* out0, float* out1,
                                  V& linear, ShapedMaxima<V>& m) {
  const V a0 = lanes_load<V>(in0);
  const V a1 = Channels == 2 ? lanes_load<V>(in1) : a0;
  if (Bypass) {
    m.in = lanes_larger(lanes_abs(a0), m.in);
    if (Channels == 2) m.in = lanes_larger(lanes_abs(a1), m.in);
    return;
  }
  const V x0 = a0 * g;
  const V x1 = a1 * g;
  if constexpr (Shaping::kLinearSpan) {
    if (s.template inside<Channels>(x0, x1)) {
      // No NaN here (a NaN input gives a NaN x, which is outside), so either order of the
      // operands gives the same maximum; this one keeps it in its register.
      linear = lanes_larger(linear, lanes_abs(a0));
      lanes_store(out0, x0 * s.scale);
      if (Channels == 2) {
        linear = lanes_larger(linear, lanes_abs(a1));
        lanes_store(out1, x1 * s.scale);
      }
      return;
    }
  }
  if constexpr (kLaneCount<V> == 1)
    shaped_group<Channels>(s, out0, out1, a0, a1, x0, x1, m);
  else
    shaped_group_apart<Channels>(s, out0, out1, a0, a1, x0, x1, m);
}

// Frames [i, end), or as many of them as fill whole groups of V's lanes, by the step:
// outputs written, the frames' largest input and output magnitudes raised into inLargest
// and outLargest, and inPeak raised by the gained input's largest magnitude. Answers the
// first frame not done.
//
// The maxima need no order: they are of magnitudes and never take a NaN. And |a x g| is
// |a| x |g| (rounding is symmetric), and a rounded product grows with its factor (flushed
// inputs and results too), so the largest |a x g| is the largest |a| times |g|. Where
// such a product is NaN (an infinite |a| times a gain of 0, or a NaN gain) the values it
// stands for are NaN or 0, which leave a maximum as it is, as the NaN does.
template <int Channels, bool Bypass, typename V, class Shaping>
QX_DSP_INLINE std::int32_t stretch(const Shaping& s, float* out0, float* out1, const float* in0, const float* in1,
                                   float g, std::int32_t i, std::int32_t end, float& inLargest, float& outLargest,
                                   float& inPeak) {
  constexpr std::int32_t kLanes = kLaneCount<V>;
  if (end - i < kLanes) return i;
  const V gv = lanes_set<V>(g);
  V linear{};
  ShapedMaxima<V> m;
  for (const std::int32_t last = end - kLanes; i <= last; i += kLanes)
    two_trace_step<Channels, Bypass>(s, gv, in0 + i, in1 + i, out0 + i, out1 + i, linear, m);
  const float linearTop = lanes_largest(linear);
  const float inTop = larger(lanes_largest(m.in), linearTop);
  inLargest = larger(inTop, inLargest);
  if (Bypass) return i;
  const float g1 = std::fabs(g);
  inPeak = larger(inTop * g1, inPeak);
  outLargest = larger(lanes_largest(m.out), outLargest);
  if constexpr (Shaping::kLinearSpan) outLargest = larger((linearTop * g1) * std::fabs(s.scale[0]), outLargest);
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
  const EachValue<Shape> each{shape};
  const auto fourLanes = [&shape] {
    if constexpr (HasLinearSpan<Shape>)
      return LinearSpanLanes<Shape>(shape);
    else
      return 0;
  }();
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
        i = stretch<Channels, Bypass, Lanes4>(fourLanes, out0, out1, in0, in1, g, i, end, inLargest, outLargest,
                                              inPeak);
    i = stretch<Channels, Bypass, float>(each, out0, out1, in0, in1, g, i, end, inLargest, outLargest, inPeak);
    outPeak = larger(outLargest, outPeak);
    inT.pushQuiet(inLargest, quiet * Channels);
    outT.pushQuiet(outLargest, quiet * outPerFrame);
    if (i == n) break;
    // A frame that completes a slot: the same step, its values then pushed one by one
    // (the inputs read first: the outputs may be the same buffers).
    const float a0 = std::fabs(in0[i]);
    const float a1 = std::fabs(in1[i]);
    float frameIn = 0.0f, frameOut = 0.0f;
    stretch<Channels, Bypass, float>(each, out0, out1, in0, in1, g, i, i + 1, frameIn, frameOut, inPeak);
    inT.push(a0, spsWide);
    if (Channels == 2) inT.push(a1, spsWide);
    if (Bypass) {
      outT.push(0.0f, sps);
    } else {
      outPeak = larger(frameOut, outPeak);
      outT.push(std::fabs(out0[i]), spsWide);
      if (Channels == 2) outT.push(std::fabs(out1[i]), spsWide);
    }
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
