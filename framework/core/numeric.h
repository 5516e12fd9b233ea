#pragma once
// Integer conversions every engine and processor of the suite uses. Hosts and state
// streams can hand over any double (NaN, infinities, 1e300); none of these conversions
// may then be undefined, so each one saturates at the ends of its result type.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qx {

// trunc(x) as an int32; values beyond its range are held at its ends, NaN is 0.
inline std::int32_t trunc_int(double x) {
  if (!(x == x)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(x, lo, hi)));
}

// a * b and a + b, held at the ends of int32 instead of overflowing.
inline std::int32_t held_product(std::int32_t a, std::int32_t b) {
  const std::int64_t p = static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b);
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(p, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

inline std::int32_t held_sum(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(a) + b,
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The host's sample rate as the whole number of hertz the engines are built for:
// trunc(rate); 0 for a rate that is not positive (or NaN), held at INT32_MAX above it.
inline std::int32_t rate_to_int(double rate) {
  if (!(rate > 0.0)) return 0;
  if (rate >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rate);
}

// A length or delay given in samples at 44,100 Hz, converted to `rate`:
// trunc(length x rate / 44100). The product is formed in 64 bits (32 bits overflow
// above about 1 MHz for the longest tables); the result is held within int32.
inline std::int32_t scale_length(std::int32_t length, std::int32_t rate) {
  const std::int64_t q = static_cast<std::int64_t>(length) * static_cast<std::int64_t>(rate) / 44100;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(q, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A normalised value held within 0..1, NaN as 0: what an engine may be given from a
// host's value, and what may be sent back to a host as a parameter value.
inline double unit_value(double v) {
  if (!(v >= 0.0)) return 0.0;
  return v <= 1.0 ? v : 1.0;
}

}  // namespace qx
