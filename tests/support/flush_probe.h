#pragma once
// What an engine call sees of the floating-point mode, for the tests that show every
// processor shape runs its engine with subnormals flushed (FTZ: results that would be
// subnormal become 0; DAZ: subnormal inputs count as 0) and rounding to nearest, and hands
// the host its own mode back when process returns. Filter and line tails decay into
// subnormals once the input stops, and those are slow on x86; a host's own rounding mode
// would change every sample's bits: without the processor's guard an engine would run in
// whatever mode the host's audio thread happens to have.
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace qx::test {

inline constexpr unsigned int kFtzBit = 0x8000u;  // MXCSR bit 15
inline constexpr unsigned int kDazBit = 0x0040u;  // MXCSR bit 6
// Rounding control, MXCSR bits 13 and 14.
inline constexpr unsigned int kRoundDown = 0x2000u;
inline constexpr unsigned int kRoundUp = 0x4000u;
inline constexpr unsigned int kRoundTowardZero = 0x6000u;
// Every MXCSR bit but the six sticky exception flags, which any arithmetic may set.
inline constexpr unsigned int kModeBits = 0xFFC0u;

struct FlushSeen {
  bool called = false;
  bool ftz = false;
  bool daz = false;
  bool resultFlushed = false;  // 1e-30 x 1e-10 gave 0, not the subnormal 1e-40
  bool inputZeroed = false;    // the subnormal 1e-40 x 2^24 gave 0, not 1.7e-33
  bool nearest = false;        // 1 + 0.75 ulp and -1 - 0.75 ulp rounded away from 1 and -1
  bool flushed() const { return called && ftz && daz && resultFlushed && inputZeroed; }
  // The engines' whole mode: flushed and rounding to nearest.
  bool engineMode() const { return flushed() && nearest; }
};

// A float's bits say whether it is zero: a comparison with 0 would itself count a
// subnormal as 0 under DAZ.
inline bool is_zero_bits(float x) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 0x7FFFFFFFu) == 0;
}

// The mode of this moment, read in the middle of an engine call. The operands are
// volatile so that the arithmetic is done here, and so are the results: a compiler may move
// arithmetic across a change of mode (it does not see the mode as an input), but not past
// a volatile store.
inline FlushSeen flush_seen_now() {
  volatile float tiny = 1e-30f, small = 1e-10f, subnormal = 1e-40f, scale = 16777216.0f;
  // Three quarters of the spacing of floats just above 1: only rounding to nearest takes
  // both sums to the next float away from 1 (down and toward zero keep 1, up keeps -1).
  volatile float one = 1.0f, threeQuarterUlp = 0x1.8p-24f;
  const unsigned int csr = _mm_getcsr();
  volatile float product = tiny * small;
  volatile float scaled = subnormal * scale;
  volatile float above = one + threeQuarterUlp;
  volatile float below = -one - threeQuarterUlp;
  FlushSeen s;
  s.called = true;
  s.ftz = (csr & kFtzBit) != 0;
  s.daz = (csr & kDazBit) != 0;
  s.resultFlushed = is_zero_bits(product);
  s.inputZeroed = is_zero_bits(scaled);
  s.nearest = (csr & kRoundTowardZero) == 0 && above == 0x1.000002p0f && below == -0x1.000002p0f;
  return s;
}

// The modes a host's audio thread may run in: every exception masked, as hosts leave
// them, with and without flushing of its own and with each rounding mode of its own.
inline constexpr unsigned int kHostModes[] = {
    0x1F80u,                                         // the default: round to nearest, nothing flushed
    0x1F80u | kFtzBit,                               // FTZ alone
    0x1F80u | kDazBit,                               // DAZ alone
    0x1F80u | kFtzBit | kDazBit,                     // both already set
    0x1F80u | kRoundDown,                            // rounding down
    0x1F80u | kRoundUp,                              // rounding up
    0x1F80u | kRoundTowardZero,                      // rounding toward zero
    0x1F80u | kRoundTowardZero | kFtzBit | kDazBit,  // toward zero, flushed
};

// Sets the test thread's mode for a scope (as a host's audio thread would have it) and
// puts the test's own back at its end.
class HostMode {
 public:
  explicit HostMode(unsigned int mode) : saved(_mm_getcsr()) { _mm_setcsr(mode); }
  ~HostMode() { _mm_setcsr(saved); }
  HostMode(const HostMode&) = delete;
  HostMode& operator=(const HostMode&) = delete;

 private:
  unsigned int saved;
};

}  // namespace qx::test
