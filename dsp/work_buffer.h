// Work buffers of the engines: sample blocks allocated cleared, so that no stale memory
// can reach an output, and released back to null.
#pragma once

#include <cstdint>

#include "dsp/buffer.h"

// n samples, all 0; null when n is below 1 or memory is short.
inline float* work_buffer_alloc(std::int32_t n) { return n > 0 ? qx_dsp_detail::alloc_cleared(n) : nullptr; }

inline void work_buffer_free(float*& p) {
  qx_dsp_detail::release(p);
  p = nullptr;
}
