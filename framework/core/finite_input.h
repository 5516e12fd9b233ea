#pragma once
// Input samples that are not finite (NaN, +Inf, -Inf), and finite ones at or above a
// magnitude no audio reaches (kInputBound, 2^16, about +96 dBFS), are taken as 0 before an
// engine sees them. One such sample from an upstream glitch would otherwise stay in a
// filter's or a line's history and turn everything after it into NaN, or pass straight to
// the output. A huge finite sample does the same by other means: FLT_MAX overflows the
// first filter sum it enters, and a sample of 1e6 leaves the rounding error of its own
// magnitude in a running sum after it has left the sum's window.
//
// Ordinary audio pays one scan per channel: a loop of integer operations that the compiler
// turns into vector code. Only a block that holds a bad sample is copied, into the output
// buffers the engine writes anyway, so nothing is allocated and no block is too long or
// too wide for it.
#include <bit>
#include <cstdint>

namespace qx {

// The smallest input magnitude taken as 0. Twice the largest sample of 16-bit audio
// scaled as integers, so that even such a mis-scaled stream passes; 2^20 would let a
// sample leave the compressor's average detector off by 0.5 dB for good (its window sum
// keeps the rounding error of the sample's size), 2^16 leaves it within 0.04 dB.
inline constexpr float kInputBound = 65536.0f;
inline constexpr std::uint32_t kInputBoundBits = 0x47800000u;
static_assert(std::bit_cast<std::uint32_t>(kInputBound) == kInputBoundBits);

// Added to a sample's magnitude bits, this carries into bit 31 exactly when the magnitude
// is at least the bound: every NaN and both infinities, whose magnitude bits are at least
// 0x7F800000, lie above it. The largest magnitude bits, 0x7FFFFFFF, plus this stay below
// 2^32, so the sum never wraps.
inline constexpr std::uint32_t kOutOfBoundCarry = 0x80000000u - kInputBoundBits;

// True when every one of the n samples is finite and below the bound in magnitude. The
// loop ORs the sums of magnitude bits and carry together without a branch, so that it
// vectorises; four vectors a turn keep the loop's own steps small beside the work.
inline bool samples_in_bound(const float* x, std::int32_t n) {
  std::uint32_t any = 0;
#pragma GCC unroll 4
  for (std::int32_t i = 0; i < n; ++i) any |= (std::bit_cast<std::uint32_t>(x[i]) & 0x7FFFFFFFu) + kOutOfBoundCarry;
  return (any & 0x80000000u) == 0;
}

inline bool sample_in_bound(float x) {
  return ((std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu) + kOutOfBoundCarry) < 0x80000000u;
}

// The buffers an engine reads for `channels` channels of `samples` samples: `in` itself
// when every sample is in bound; otherwise `out`, after each out[c] has been given in[c]
// with every sample that is not set to 0. The input buffers are only read (an out[c] that
// is in[c], as a host may pass them, is rewritten in place: it is the block's output).
// Engines process in place, so out then serves as their input and their output.
inline float** bounded_inputs(float** in, float** out, std::int32_t channels, std::int32_t samples) {
  std::int32_t c = 0;
  while (c < channels && samples_in_bound(in[c], samples)) ++c;
  if (c == channels) return in;
  for (c = 0; c < channels; ++c) {
    const float* src = in[c];
    float* dst = out[c];
    for (std::int32_t i = 0; i < samples; ++i) dst[i] = sample_in_bound(src[i]) ? src[i] : 0.0f;
  }
  return out;
}

}  // namespace qx
