#pragma once
// Conformance check: a host's floating-point mode changes nothing a plug-in renders.
#include <xmmintrin.h>

#include <string>
#include <vector>

#include "tools/testhost/check_support.h"

namespace qx::testhost {

// The host modes the checks compare: MXCSR words with every exception masked (as hosts
// run), in each of the four rounding modes, with and without flush-to-zero and
// denormals-are-zero. The first is the default mode (round to nearest, nothing flushed)
// the others are compared with.
struct HostFloatMode {
  unsigned int mxcsr;
  std::string name;  // "rounding down with FTZ and DAZ (MXCSR 0xA040)"
};
const std::vector<HostFloatMode>& hostFloatModes();

// The host's mode for the length of one call into a plug-in (0: the thread's own stays);
// the test host's own, in which its input and comparisons are computed, comes back after it.
class InHostMode {
 public:
  explicit InHostMode(unsigned int mxcsr) : saved(_mm_getcsr()) {
    if (mxcsr) _mm_setcsr(mxcsr);
  }
  ~InHostMode() { _mm_setcsr(saved); }
  InHostMode(const InHostMode&) = delete;
  InHostMode& operator=(const InHostMode&) = delete;

 private:
  unsigned int saved;
};

// The same render (default and random values, blocks of varying size) with the host's
// thread in each of the modes of hostFloatModes during every call into the processor:
// every output sample, output parameter point and state byte is the one of the default
// mode.
void floatModes(Check& c, const CheckTarget& t);

}  // namespace qx::testhost
