// Comparing samples bit for bit, and engine records zero-filled as the processors make
// them before their first build.
#pragma once

#include <cstring>
#include <vector>

namespace qx::test {

inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool same_samples(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every channel the same, bit for bit.
inline bool same_samples(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t c = 0; c < a.size(); ++c)
    if (!same_samples(a[c], b[c])) return false;
  return true;
}

template <typename T>
T zeroed() {
  T t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  return t;
}

}  // namespace qx::test
