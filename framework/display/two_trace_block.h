// The block loop of the memoryless level-display engines (saturator, clipper): per
// sample an input gain, a transfer curve, the block's peaks and two peak traces, the
// input's before the gain and the output's.
//
// One block, for 1 or 2 channels:
//   - the input trace takes |in| (stereo: left, then right, with a slot of 2 x sps
//     values, so that a slot spans sps frames in mono and stereo alike);
//   - x = in x gain; inPeak takes |x| when larger; y = shape(x); out = y; outPeak takes
//     |y| when larger; the output trace takes |y| like the input trace;
//   - bypassed: the input is copied through, the input trace counts as above, the output
//     trace counts one 0 per frame with a slot of sps values, and both peaks stay 0.
// The peaks are set to 0 and every trace that completed a slot is cleared before the
// block; other channel counts stop there and leave the outputs as they are.
//
// The output is a function of each sample alone, so any split of a host block gives
// the same audio. The traces hold at most their 256 slots.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/dsp_result.h"
#include "framework/display/peak_trace.h"

namespace qx {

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

namespace detail {

inline float larger(float a, float m) { return a > m ? a : m; }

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
  // One frame: each input magnitude to takeIn; bypassed, the input copied; otherwise the
  // gained input's magnitudes into inPeak, the shaped output written and each output
  // magnitude to takeOut.
  auto frame = [&](std::int32_t k, auto&& takeIn, auto&& takeOut) {
    const float a0 = in0[k];
    const float a1 = in1[k];
    takeIn(std::fabs(a0));
    if (Channels == 2) takeIn(std::fabs(a1));
    if (Bypass) {
      out0[k] = a0;
      if (Channels == 2) out1[k] = a1;
      return;
    }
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
    for (const std::int32_t end = i + quiet; i < end; ++i)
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
