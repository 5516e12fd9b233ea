#pragma once
// Flush-to-zero and denormals-are-zero for the length of a scope. Filter and line tails
// decay into subnormal floats once the input stops; those are slow on x86 and must not
// reach the host. A processor opens one guard per process call; the host's own mode is
// restored when the call returns.
#include <xmmintrin.h>

namespace qx {

class DenormalGuard {
 public:
  DenormalGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushBits); }
  ~DenormalGuard() { _mm_setcsr(saved); }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

  static constexpr unsigned int kFlushBits = 0x8040u;  // FTZ (bit 15) | DAZ (bit 6)

 private:
  unsigned int saved;
};

}  // namespace qx
