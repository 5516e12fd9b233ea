/*
 * Out-of-line peak trace operations: clearing, the conditional reset, and pushing a signed sample
 * by its magnitude.
 */
#include "framework/display/peak_trace.h"

#include <cstring>

DspResult peaktrace_clear(PeakTrace* t) {
  if (t == nullptr) return kDspNoRecord;
  std::memset(t->slot, 0, sizeof t->slot);
  t->index = 0;
  t->counter = 0;
  return kDspOk;
}

DspResult peaktrace_reset(PeakTrace* t) {
  if (t == nullptr) return kDspNoRecord;
  if (t->index > 0) return peaktrace_clear(t);
  return kDspOk;
}

DspResult peaktrace_push(PeakTrace* t, float x, std::int32_t n) {
  if (t == nullptr) return kDspNoRecord;
  // A negative sample counts by its size, so -0.5 enters the slot as 0.5.
  return peaktrace_push_magnitude(t, std::fabs(x), n);
}
