/*
 * Shared test helpers: seeded noise, bitwise sample comparison, an uneven block splitter, and
 * zero-filled records.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace qx_test {

// Deterministic noise in [-amp, amp).
inline std::vector<float> noise(int n, unsigned seed, float amp = 1.0f) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps; the top 24 bits minus 2^23, over 2^23, lie in [-1, 1).
    seed = seed * 1664525u + 1013904223u;
    v[static_cast<std::size_t>(i)] =
        amp * (static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23));
  }
  return v;
}

// Compares bits, so 0 and -0 differ and identical NaNs match.
inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool same_samples(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Block lengths 1, 2, 3, ... cycling through 1..max: splits a stream in uneven blocks.
inline std::vector<int> uneven_blocks(int total, int max) {
  std::vector<int> blocks;
  int k = 0;
  while (total > 0) {
    // Total 10 with max 3 gives 1, 2, 3, 1, 2, then 1 (clipped).
    const int n = (k % max) + 1;
    blocks.push_back(n < total ? n : total);
    total -= blocks.back();
    ++k;
  }
  return blocks;
}

template <typename T>
T zeroed() {
  T t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  return t;
}

}  // namespace qx_test
