#pragma once
// Conformance check: a host's floating-point mode changes nothing a plug-in renders.
#include "tools/testhost/check_support.h"

namespace qx::testhost {

// The same render (default and random values, blocks of varying size) with the host's
// thread in each of the four rounding modes, with and without flush-to-zero and
// denormals-are-zero, during every call into the processor: every output sample, output
// parameter point and state byte is the one of the default mode (round to nearest, nothing
// flushed).
void floatModes(Check& c, const CheckTarget& t);

}  // namespace qx::testhost
