#pragma once
// Conformance checks on what a plug-in renders and sends while it runs: the decay after
// its input stops against the tail it reports, the output parameter values it sends,
// the same samples whatever the host's block split, and output buffers fully written.
#include "tools/testhost/check_support.h"

namespace qx::testhost {

// After noise, the output falls below -77.6 dBFS within the reported tail and latency plus
// 50 ms (effects; with the default values and with a random set).
void tailDecay(Check& c, const CheckTarget& t);
// Every output parameter point lies in [0, 1] at an offset inside its block.
void outputValues(Check& c, const CheckTarget& t);
// The same input rendered with blocks of 512, 64, an odd size and varying sizes gives the
// same samples (effects).
void blockSplit(Check& c, const CheckTarget& t);
// Every sample of every active output channel is written, in each arrangement the plug-in
// accepts, bypassed or not.
void outputsWritten(Check& c, const CheckTarget& t);

}  // namespace qx::testhost
