#pragma once
// Conformance checks on what a plug-in renders and sends while it runs: the decay after
// its input stops against the tail it reports, input samples that are not finite, the
// state after the host's reset, the output parameter values it sends, the same samples
// whatever the host's block split, and output buffers fully written.
#include "tools/testhost/check_support.h"

namespace qx::testhost {

// After full-scale noise, every output sample is below 1e-7 in magnitude once the reported
// tail and latency have passed (effects; with the default values, a random set and every
// value at its maximum).
void tailDecay(Check& c, const CheckTarget& t);
// One NaN, one +Inf and one -Inf input sample in one channel, then ordinary input: no output
// sample is NaN or infinite, and the output is the one the same input gives with 0 in their
// places (effects; default and random values, bypass off and on).
void nonFiniteInput(Check& c, const CheckTarget& t);
// Input samples at and above 2^16 (FLT_MAX, 1e30, 2^20, 2^16, in one channel or all, at the
// first, a middle and the last frame of a block; 44.1 and 384 kHz, blocks of 1 to 4096):
// the output is what 0 in their places gives, sample for sample. After one sample just
// below 2^16 or a second at +-1000: no output sample NaN or infinite, and once the tail,
// the latency and the detectors' settling have passed, the level of ordinary noise within
// 0.1 dB of a fresh instance's (effects; default, random and top values).
void hugeInput(Check& c, const CheckTarget& t);
// After audio, setActive(false) and setActive(true) at the same setup, silent input gives
// exact silence, or what it gives a fresh instance where that is not silence: the host's
// reset clears every state (effects; default and random values).
void reactivation(Check& c, const CheckTarget& t);
// Every output parameter point lies in [0, 1] at an offset inside its block.
void outputValues(Check& c, const CheckTarget& t);
// The same input rendered with blocks of 512, 64, an odd size and varying sizes gives the
// same samples (effects).
void blockSplit(Check& c, const CheckTarget& t);
// Every sample of every active output channel is written, in each arrangement the plug-in
// accepts, bypassed or not.
void outputsWritten(Check& c, const CheckTarget& t);
// The same input (notes for an instrument) through fresh instances with output buffers
// shared between channels and, for effects, inputs and outputs in the same buffers: every
// buffer holds what its channel gives with a buffer for every channel, the main output's
// where the main output shares it (shared_buffers.h); default and random values.
void sharedBuffers(Check& c, const CheckTarget& t);

}  // namespace qx::testhost
