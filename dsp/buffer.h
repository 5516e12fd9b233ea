// Sample-buffer allocation shared by the line modules (internal to the library).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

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

}  // namespace qx_dsp_detail
