// Sample-buffer allocation shared by the line modules (internal to the library).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "dsp/dsp_result.h"
#include "dsp/line_walk.h"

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
// The checks of the line functions, then the line's walk (lines_walk) with step(slot, i)
// for each sample; runs never exceed the line length, so each slot is read and written
// once per run.
template <typename Line, typename Step>
DspResult cycle_run(Line* line, float* out, const float* in, std::int32_t count, Step step) {
  if (line == nullptr) return kDspNoRecord;
  if (count <= 0) return kDspOk;
  if (line->data == nullptr || line->capacity < 1 || out == nullptr || in == nullptr) return kDspNoBuffer;
  lines_walk(
      count,
      [&](std::int32_t i, std::int32_t m, float* slot) {
        for (std::int32_t j = 0; j < m; ++j) step(slot + j, i + j);
      },
      *line);
  return kDspOk;
}

}  // namespace qx_dsp_detail
