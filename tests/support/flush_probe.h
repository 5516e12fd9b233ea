#pragma once
// What an engine call sees of the floating-point mode, for the tests that show every
// processor shape runs its engine with subnormals flushed (FTZ: results that would be
// subnormal become 0; DAZ: subnormal inputs count as 0) and hands the host its own mode
// back when process returns. Filter and line tails decay into subnormals once the input
// stops, and those are slow on x86: without the processor's guard an engine would run
// in whatever mode the host's audio thread happens to have.
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace qx::test {

inline constexpr unsigned int kFtzBit = 0x8000u;  // MXCSR bit 15
inline constexpr unsigned int kDazBit = 0x0040u;  // MXCSR bit 6
// Every MXCSR bit but the six sticky exception flags, which any arithmetic may set.
inline constexpr unsigned int kModeBits = 0xFFC0u;

struct FlushSeen {
  bool called = false;
  bool ftz = false;
  bool daz = false;
  bool resultFlushed = false;  // 1e-30 x 1e-10 gave 0, not the subnormal 1e-40
  bool inputZeroed = false;    // the subnormal 1e-40 x 2^24 gave 0, not 1.7e-33
  bool flushed() const { return called && ftz && daz && resultFlushed && inputZeroed; }
};

// A float's bits say whether it is zero: a comparison with 0 would itself count a
// subnormal as 0 under DAZ.
inline bool is_zero_bits(float x) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 0x7FFFFFFFu) == 0;
}

// The mode of this moment, read in the middle of an engine call. The operands are
// volatile so that the products are computed here, under the current mode.
inline FlushSeen flush_seen_now() {
  volatile float tiny = 1e-30f, small = 1e-10f, subnormal = 1e-40f, scale = 16777216.0f;
  FlushSeen s;
  const unsigned int csr = _mm_getcsr();
  s.called = true;
  s.ftz = (csr & kFtzBit) != 0;
  s.daz = (csr & kDazBit) != 0;
  s.resultFlushed = is_zero_bits(tiny * small);
  s.inputZeroed = is_zero_bits(subnormal * scale);
  return s;
}

// The modes a host's audio thread may run in: every exception masked, as hosts leave
// them, with and without flushing of its own and with a rounding mode of its own.
inline constexpr unsigned int kHostModes[] = {
    0x1F80u,                      // the default: round to nearest, nothing flushed
    0x1F80u | kFtzBit,            // FTZ alone
    0x1F80u | kDazBit,            // DAZ alone
    0x1F80u | kFtzBit | kDazBit,  // both already set
    0x1F80u | 0x6000u,            // rounding toward zero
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
