// Peak traces of the level display: each slot keeps the largest magnitude of a fixed
// number of pushed values. The record travels byte for byte inside the engine records
// that the processor sends to the controller, so its layout is fixed.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"

inline constexpr std::int32_t kPeakTraceSlots = 256;

struct PeakTrace {
  float slot[kPeakTraceSlots];  // largest magnitude seen in each slot
  std::int32_t index;           // slot being filled = slots completed since the last reset
  std::int32_t counter;         // values counted into the slot being filled
};

static_assert(sizeof(PeakTrace) == 1032, "PeakTrace layout");
static_assert(offsetof(PeakTrace, index) == 1024 && offsetof(PeakTrace, counter) == 1028, "PeakTrace fields");

// Counts one value of magnitude a into the trace; n values make one slot. Once all 256
// slots of a trace are complete (only a block longer than 256 slots gets there), further
// values are dropped until the next reset: nothing is ever written past the last slot.
// Answers -1 when this value completed the last slot or the trace is full, else 0.
inline DspResult peaktrace_push_magnitude(PeakTrace* t, float a, std::int32_t n) {
  const std::int32_t i = t->index;
  if (i < 0 || i >= kPeakTraceSlots) return kDspNoRecord;
  if (a > t->slot[i]) t->slot[i] = a;
  t->counter += 1;
  if (t->counter < n) return kDspOk;
  t->counter = 0;
  t->index = i + 1;
  if (i + 1 < kPeakTraceSlots) {
    t->slot[i + 1] = 0.0f;
    return kDspOk;
  }
  return kDspNoRecord;
}

// A trace written from an engine's sample loop for the length of one block: the slot
// being filled lives in a register and goes to the record when it completes and at the
// end of the block (store). Same steps as peaktrace_push_magnitude.
struct PeakTraceWriter {
  PeakTrace* trace;
  std::int32_t index, counter;
  float current;

  explicit PeakTraceWriter(PeakTrace* t) : trace(t), index(t->index), counter(t->counter), current(0.0f) {
    if (!full()) current = t->slot[index];
  }
  // All 256 slots complete: values are dropped until the next reset.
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

// The three traces of an engine that also shows its gain (compressor, limiter), written
// from its sample loop for one block of 1 or 2 channels. A slot spans sps frames: the
// input and output traces count every value of a frame into a slot of Channels x sps
// values, the gain trace one value per frame. A bypassed frame counts a 0 into the
// output trace and a 1 into the gain trace, each with a slot of sps values.
template <int Channels>
struct GainTraceWriters {
  PeakTraceWriter in, out, gain;
  std::int32_t sps, spsWide;

  GainTraceWriters(PeakTrace* inTrace, PeakTrace* outTrace, PeakTrace* gainTrace, std::int32_t samplesPerSlot)
      : in(inTrace), out(outTrace), gain(gainTrace), sps(samplesPerSlot), spsWide(Channels * samplesPerSlot) {}
  // The frame's input magnitudes (a1 unused in mono).
  inline void input(float a0, float a1) {
    in.push(a0, spsWide);
    if (Channels == 2) in.push(a1, spsWide);
  }
  // A processed frame's output samples, which outPeak also takes when larger, and the
  // gain after the frame.
  inline void output(float y0, float y1, float g, float& outPeak) {
    const float b0 = std::fabs(y0), b1 = std::fabs(y1);
    if (b0 > outPeak) outPeak = b0;
    if (Channels == 2 && b1 > outPeak) outPeak = b1;
    gain.push(std::fabs(g), sps);
    out.push(b0, spsWide);
    if (Channels == 2) out.push(b1, spsWide);
  }
  inline void bypassed() {
    out.push(0.0f, sps);
    gain.push(1.0f, sps);
  }
  void store() {
    in.store();
    out.store();
    gain.store();
  }
};

// Zeroes all slots, index and counter.
DspResult peaktrace_clear(PeakTrace* t);
// As clear, but only when the trace completed at least one slot: a trace still filling
// its first slot keeps it, so a slot may span several short blocks.
DspResult peaktrace_reset(PeakTrace* t);
// Pushes |x| with slot length n. -1 for a missing trace, when the push completed the
// last slot, or when the trace is already full.
DspResult peaktrace_push(PeakTrace* t, float x, std::int32_t n);
