#pragma once
// Input samples that are not finite (NaN, +Inf, -Inf) are taken as 0 before an engine sees
// them. One such sample from an upstream glitch would otherwise stay in a filter's or a
// line's history and turn everything after it into NaN, or pass straight to the output.
//
// Ordinary audio pays one scan per channel: a loop of integer operations that the compiler
// turns into vector code. Only a block that holds a bad sample is copied, into the output
// buffers the engine writes anyway, so nothing is allocated and no block is too long or
// too wide for it.
#include <bit>
#include <cstdint>

namespace qx {

// True when none of the n samples is NaN or infinite. A float is not finite exactly when
// its exponent bits are all set, that is when its magnitude bits are at least 0x7F800000:
// adding 0x00800000 to the magnitude then carries into bit 31, which no finite value
// reaches. The loop ORs those sums together without a branch, so that it vectorises; four
// vectors a turn keep the loop's own steps small beside the work.
inline bool samples_finite(const float* x, std::int32_t n) {
  std::uint32_t any = 0;
#pragma GCC unroll 4
  for (std::int32_t i = 0; i < n; ++i) any |= (std::bit_cast<std::uint32_t>(x[i]) & 0x7FFFFFFFu) + 0x00800000u;
  return (any & 0x80000000u) == 0;
}

inline bool sample_finite(float x) {
  return ((std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu) + 0x00800000u) < 0x80000000u;
}

// The buffers an engine reads for `channels` channels of `samples` samples: `in` itself
// when every sample is finite; otherwise `out`, after each out[c] has been given in[c]
// with every sample that is not finite set to 0. The input buffers are only read (an
// out[c] that is in[c], as a host may pass them, is rewritten in place: it is the block's
// output). Engines process in place, so out then serves as their input and their output.
inline float** finite_inputs(float** in, float** out, std::int32_t channels, std::int32_t samples) {
  std::int32_t c = 0;
  while (c < channels && samples_finite(in[c], samples)) ++c;
  if (c == channels) return in;
  for (c = 0; c < channels; ++c) {
    const float* src = in[c];
    float* dst = out[c];
    for (std::int32_t i = 0; i < samples; ++i) dst[i] = sample_finite(src[i]) ? src[i] : 0.0f;
  }
  return out;
}

}  // namespace qx
