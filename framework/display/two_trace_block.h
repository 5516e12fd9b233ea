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
#include "plugins/compressor/peak_trace.h"

namespace qx {

// A trace held in locals while a block runs: the slot being filled lives in a register
// and goes to the record when it completes and when the block ends. The steps are those
// of peaktrace_push_magnitude; once all 256 slots are complete, values are dropped until
// the trace is cleared.
struct TraceCursor {
  PeakTrace* trace;
  std::int32_t index, counter;
  float current;

  explicit TraceCursor(PeakTrace* t) : trace(t), index(t->index), counter(t->counter), current(0.0f) {
    if (index >= 0 && index < kPeakTraceSlots) current = t->slot[index];
  }
  inline void push(float a, std::int32_t n) {
    if (index < 0 || index >= kPeakTraceSlots) return;
    if (a > current) current = a;
    if (++counter < n) return;
    counter = 0;
    trace->slot[index] = current;
    ++index;
    current = 0.0f;  // the next slot starts empty
  }
  void store() {
    if (index >= 0 && index < kPeakTraceSlots) trace->slot[index] = current;
    trace->index = index;
    trace->counter = counter;
  }
};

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

template <int Channels, class Shape>
void two_trace_run(TwoTraceRecord& r, const Shape& shape, float* const* out, const float* const* in, std::int32_t n) {
  const std::int32_t sps = r.samplesPerSlot;
  // Both channels' values count into one slot: 2 x sps, held within int32.
  const std::int32_t spsWide = (Channels == 2) ? (sps > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * sps) : sps;
  TraceCursor inT(&r.inTrace), outT(&r.outTrace);
  const float* const in0 = in[0];
  const float* const in1 = in[Channels - 1];
  float* const out0 = out[0];
  float* const out1 = out[Channels - 1];
  if (r.bypass) {
    for (std::int32_t i = 0; i < n; ++i) {
      const float x0 = in0[i];
      const float x1 = in1[i];
      inT.push(std::fabs(x0), spsWide);
      if (Channels == 2) inT.push(std::fabs(x1), spsWide);
      outT.push(0.0f, sps);
      out0[i] = x0;
      if (Channels == 2) out1[i] = x1;
    }
  } else {
    const float g = r.gain;
    float inPeak = r.inPeak, outPeak = r.outPeak;
    for (std::int32_t i = 0; i < n; ++i) {
      const float a0 = in0[i];
      const float a1 = in1[i];
      inT.push(std::fabs(a0), spsWide);
      if (Channels == 2) inT.push(std::fabs(a1), spsWide);
      const float x0 = a0 * g;
      const float x1 = a1 * g;
      const float ax0 = std::fabs(x0);
      if (ax0 > inPeak) inPeak = ax0;
      if (Channels == 2) {
        const float ax1 = std::fabs(x1);
        if (ax1 > inPeak) inPeak = ax1;
      }
      const float y0 = shape(x0);
      const float y1 = (Channels == 2) ? shape(x1) : 0.0f;
      out0[i] = y0;
      if (Channels == 2) out1[i] = y1;
      const float b0 = std::fabs(y0);
      if (b0 > outPeak) outPeak = b0;
      outT.push(b0, spsWide);
      if (Channels == 2) {
        const float b1 = std::fabs(y1);
        if (b1 > outPeak) outPeak = b1;
        outT.push(b1, spsWide);
      }
    }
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
  if (channels == 2)
    detail::two_trace_run<2>(r, shape, out, in, n);
  else
    detail::two_trace_run<1>(r, shape, out, in, n);
  return kDspOk;
}

}  // namespace qx
