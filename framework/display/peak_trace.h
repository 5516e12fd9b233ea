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

// Zeroes all slots, index and counter.
DspResult peaktrace_clear(PeakTrace* t);
// As clear, but only when the trace completed at least one slot: a trace still filling
// its first slot keeps it, so a slot may span several short blocks.
DspResult peaktrace_reset(PeakTrace* t);
// Pushes |x| with slot length n. -1 for a missing trace, when the push completed the
// last slot, or when the trace is already full.
DspResult peaktrace_push(PeakTrace* t, float x, std::int32_t n);
