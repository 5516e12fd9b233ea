// Sample-buffer allocation shared by the line modules (internal to the library).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "dsp/dsp_result.h"

namespace qx_dsp_detail {

// Allocates n samples, all 0, or returns null. Cleared so that no stale memory ever
// reaches an output, also after a line grows.
inline float* alloc_cleared(std::int64_t n) {
  if (n < 0) return nullptr;
  float* p = new (std::nothrow) float[static_cast<std::size_t>(n)];
  if (p != nullptr && n > 0) std::memset(p, 0, static_cast<std::size_t>(n) * sizeof(float));
  return p;
}

inline void release(float* p) { delete[] p; }

inline void clear(float* p, std::int32_t n) {
  if (p != nullptr && n > 0) std::memset(p, 0, static_cast<std::size_t>(n) * sizeof(float));
}

// Shared by the circular lines: any record with data, capacity, start, end and position.
// Walks the cycle in runs that need no wrap test inside; a position left beyond a
// shortened end (or a line of length 0) takes one sample and returns to start.
// step(slot, i) handles one sample; runs never exceed the line length, so each slot
// is read and written once per run.
template <typename Line, typename Step>
DspResult cycle_run(Line* line, float* out, const float* in, std::int32_t count, Step step) {
  if (line == nullptr) return kDspNoRecord;
  if (count <= 0) return kDspOk;
  if (line->data == nullptr || line->capacity < 1 || out == nullptr || in == nullptr) return kDspNoBuffer;
  float* const start = line->start;
  float* const end = line->end;
  float* pos = line->position;
  std::int32_t i = 0;
  while (i < count) {
    if (pos >= end) {
      step(pos, i);
      ++i;
      pos = start;
      continue;
    }
    std::int32_t run = static_cast<std::int32_t>(end - pos);
    if (run > count - i) run = count - i;
    for (std::int32_t j = 0; j < run; ++j) step(pos + j, i + j);
    i += run;
    pos += run;
    if (pos >= end) pos = start;
  }
  line->position = pos;
  return kDspOk;
}

}  // namespace qx_dsp_detail
