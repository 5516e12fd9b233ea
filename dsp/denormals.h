#pragma once
// The floating-point mode every engine computes in, for the length of a scope: subnormals
// flushed (FTZ) and read as zero (DAZ), rounding to nearest. Filter and line tails decay
// into subnormal floats once the input stops; those are slow on x86 and must not reach the
// host. The rounding is the engines' own because a host's thread may round toward zero or
// either infinity, and every sum and product would then give other bits: the same project
// would sound different in another host. The host's whole mode (its rounding, exception
// masks and flags) is restored when the scope ends. The processors open one guard around
// each call that computes audio or what it is made from (blocks, activation, engine builds);
// the VST2 wrapper opens one around each call a VST2 host makes into it, for the wrapper's
// own arithmetic (note velocities, program values) and any processor that opens none.
#include <xmmintrin.h>

namespace qx {

class DenormalGuard {
 public:
  DenormalGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr((saved & ~kRoundingBits) | kFlushBits); }
  ~DenormalGuard() { _mm_setcsr(saved); }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

  static constexpr unsigned int kFlushBits = 0x8040u;     // FTZ (bit 15) | DAZ (bit 6)
  static constexpr unsigned int kRoundingBits = 0x6000u;  // RC (bits 13 and 14); 0 rounds to nearest

 private:
  unsigned int saved;
};

}  // namespace qx
