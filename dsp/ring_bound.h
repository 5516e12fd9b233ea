// Bounds on how long a chain of filter sections keeps sounding once its input stops, for
// the tails engines report. Hosts stop calling a plug-in once its reported tail has passed
// after the input fell silent, and expect every output sample below 1e-7 from then on: a
// tail must cover the loudest input and the slowest setting, at the rate in use.
//
// A RingBound describes one signal of the chain: while the input plays every sample is at
// most `peak` in magnitude; m samples after the input stopped (m = 0 is the first silent
// input sample) it is at most the sum over its terms of scale * radius^max(0, m - delay)
// (a delay comes from taps that read back into the input). Each stage maps
// the bound of its input to the bound of its output, a section's poles one by one, so that
// a fast part of the signal is not charged at the slowest decay; ring_samples_below turns
// the last bound into a sample count. Plain functions on plain records, in double
// precision, from the coefficients the sections really run with.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"

// What hosts take as silence once a tail has passed: every sample below this.
inline constexpr double kRingSilence = 1e-7;

struct RingTerm {
  double scale;        // up to m = delay
  double radius;       // decay per sample after that, 0 to below 1
  std::int32_t delay;  // samples
};

inline constexpr int kRingMaxTerms = 16;

struct RingBound {
  double peak;  // largest magnitude while the input plays
  std::int32_t count;
  RingTerm terms[kRingMaxTerms];
};

// The chain's input: at most `peak` while it plays, 0 after.
RingBound ring_input(double peak);
// Through a biquad section (direct form I, with the coefficients it holds). Taps belong
// at the end of a chain: a delayed term that cannot be restated without delay gives a
// bound that never decays.
RingBound ring_through_biquad(const Biquad& f, const RingBound& in);
// Multiplied by a gain of at most `gain` in magnitude.
RingBound ring_scaled(const RingBound& in, double gain);
// Through a memoryless curve with |curve(x)| <= slope |x| and |curve(x)| <= limit.
RingBound ring_through_curve(const RingBound& in, double slope, double limit);
// Through a sparse FIR whose tap gains sum to at most `gain` in magnitude and whose taps
// read at most `longest` samples back.
RingBound ring_through_taps(const RingBound& in, double gain, std::int32_t longest);
// The sum of two signals.
RingBound ring_sum(const RingBound& a, const RingBound& b);
// The samples after the stop from which the bound stays below `level`: 0 when it already
// is at the stop, INT32_MAX when it never falls below it.
std::int32_t ring_samples_below(const RingBound& b, double level);
