// Comparing samples bit for bit, fingerprints of renders, and engine records zero-filled
// as the processors make them before their first build.
#pragma once

#include <cstddef>
#include <cstdint>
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

// FNV-1a over bytes: a fingerprint of renders, to hold a loop's output and records to
// what an earlier build of it gave. It starts from FNV's offset basis unless given another
// start (a table of digests recorded from another start keeps it).
struct Fnv64 {
  std::uint64_t h = 14695981039346656037ull;
  void add(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const std::vector<T>& v) {
    add(v.data(), v.size() * sizeof(T));
  }
  // One sample's bits, lowest byte first on every machine.
  void add(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 0xffu)) * 1099511628211ull;
  }
  // n samples' bits, each as add(float) takes it.
  void add_samples(const float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) add(p[i]);
  }
};

template <typename T>
T zeroed() {
  T t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  return t;
}

}  // namespace qx::test
