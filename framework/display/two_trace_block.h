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

// A trace held in locals while a block runs: the slot being filled lives in a register
// and goes to the record when it completes and when the block ends. The steps are those
// of peaktrace_push_magnitude; once all 256 slots are complete, values are dropped until
// the trace is cleared.
struct TraceCursor {
  PeakTrace* trace;
  std::int32_t index, counter;
  float current;

  explicit TraceCursor(PeakTrace* t) : trace(t), index(t->index), counter(t->counter), current(0.0f) {
    if (!full()) current = t->slot[index];
  }
  bool full() const { return index < 0 || index >= kPeakTraceSlots; }
  inline void push(float a, std::int32_t n) {
    if (full()) return;
    if (a > current) current = a;
    if (++counter < n) return;
    counter = 0;
    trace->slot[index] = current;
    ++index;
    current = 0.0f;  // the next slot starts empty
  }
  // Frames that can pass, `perFrame` values each, before a value completes the slot.
  std::int32_t quietFrames(std::int32_t n, std::int32_t perFrame) const {
    if (full()) return 0x7FFFFFFF;  // nothing is counted any more
    const std::int32_t room = n - 1 - counter;
    return room > 0 ? room / perFrame : 0;
  }
  // `count` values completing no slot, of which `largest` is the largest magnitude.
  inline void pushQuiet(float largest, std::int32_t count) {
    if (full()) return;
    if (largest > current) current = largest;
    counter += count;
  }
  void store() {
    if (!full()) trace->slot[index] = current;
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

inline float larger(float a, float m) { return a > m ? a : m; }

// The block runs in stretches of frames that complete no trace slot, where the traces
// only need the stretch's largest values, and single frames that complete one, pushed
// value by value. Both give exactly what pushing every value would.
template <int Channels, class Shape>
void two_trace_run(TwoTraceRecord& r, const Shape& shape, float* const* out, const float* const* in, std::int32_t n) {
  const std::int32_t sps = r.samplesPerSlot;
  // Both channels' values count into one slot: 2 x sps, held within int32.
  const std::int32_t spsWide = (Channels == 2) ? (sps > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * sps) : sps;
  // The output trace counts one 0 per frame in bypass, each output value otherwise.
  const std::int32_t outPerFrame = r.bypass ? 1 : Channels;
  const std::int32_t outSlot = r.bypass ? sps : spsWide;
  TraceCursor inT(&r.inTrace), outT(&r.outTrace);
  const float* const in0 = in[0];
  const float* const in1 = in[Channels - 1];
  float* const out0 = out[0];
  float* const out1 = out[Channels - 1];
  const float g = r.gain;
  float inPeak = r.inPeak, outPeak = r.outPeak;
  std::int32_t i = 0;
  while (i < n) {
    std::int32_t quiet = n - i;
    const std::int32_t inQuiet = inT.quietFrames(spsWide, Channels);
    const std::int32_t outQuiet = outT.quietFrames(outSlot, outPerFrame);
    if (inQuiet < quiet) quiet = inQuiet;
    if (outQuiet < quiet) quiet = outQuiet;
    const std::int32_t end = i + quiet;
    float inLargest = 0.0f, outLargest = 0.0f;
    if (r.bypass) {
      for (; i < end; ++i) {
        const float a0 = in0[i];
        const float a1 = in1[i];
        inLargest = larger(std::fabs(a0), inLargest);
        if (Channels == 2) inLargest = larger(std::fabs(a1), inLargest);
        out0[i] = a0;
        if (Channels == 2) out1[i] = a1;
      }
    } else {
      for (; i < end; ++i) {
        const float a0 = in0[i];
        const float a1 = in1[i];
        inLargest = larger(std::fabs(a0), inLargest);
        if (Channels == 2) inLargest = larger(std::fabs(a1), inLargest);
        const float x0 = a0 * g;
        const float x1 = a1 * g;
        inPeak = larger(std::fabs(x0), inPeak);
        if (Channels == 2) inPeak = larger(std::fabs(x1), inPeak);
        const float y0 = shape(x0);
        out0[i] = y0;
        outLargest = larger(std::fabs(y0), outLargest);
        if (Channels == 2) {
          const float y1 = shape(x1);
          out1[i] = y1;
          outLargest = larger(std::fabs(y1), outLargest);
        }
      }
      outPeak = larger(outLargest, outPeak);
    }
    inT.pushQuiet(inLargest, quiet * Channels);
    outT.pushQuiet(outLargest, quiet * outPerFrame);
    if (i == n) break;
    // A frame that completes a slot, value by value.
    const float a0 = in0[i];
    const float a1 = in1[i];
    inT.push(std::fabs(a0), spsWide);
    if (Channels == 2) inT.push(std::fabs(a1), spsWide);
    if (r.bypass) {
      outT.push(0.0f, sps);
      out0[i] = a0;
      if (Channels == 2) out1[i] = a1;
    } else {
      const float x0 = a0 * g;
      const float x1 = a1 * g;
      inPeak = larger(std::fabs(x0), inPeak);
      if (Channels == 2) inPeak = larger(std::fabs(x1), inPeak);
      const float y0 = shape(x0);
      out0[i] = y0;
      const float b0 = std::fabs(y0);
      outPeak = larger(b0, outPeak);
      outT.push(b0, spsWide);
      if (Channels == 2) {
        const float y1 = shape(x1);
        out1[i] = y1;
        const float b1 = std::fabs(y1);
        outPeak = larger(b1, outPeak);
        outT.push(b1, spsWide);
      }
    }
    ++i;
  }
  if (!r.bypass) {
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
