// What the level engines' tests share: planar channel buffers, and a peak trace's steps
// written out value by value, to compare an engine's traces with.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/display/peak_trace.h"

namespace qx::test {

// Planar channel buffers.
struct Block {
  std::vector<std::vector<float>> ch;
  std::vector<float*> ptr;
  Block(int channels, int n, float fill = 0.0f)
      : ch(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(n), fill)) {
    for (auto& c : ch) ptr.push_back(c.data());
  }
  // Copies into the existing storage: the channel pointers stay valid.
  void fill(int c, const std::vector<float>& v) {
    std::copy(v.begin(), v.end(), ch[static_cast<std::size_t>(c)].begin());
  }
  float* const* out() { return ptr.data(); }
  const float* const* in() { return const_cast<const float* const*>(ptr.data()); }
};

// A trace's steps written out plainly, for comparison.
struct TraceModel {
  float slot[256] = {};
  int index = 0, counter = 0;
  void reset() {
    if (index > 0) *this = TraceModel();
  }
  void push(float a, int n) {
    if (index >= 256) return;
    if (a > slot[index]) slot[index] = a;
    if (++counter < n) return;
    counter = 0;
    ++index;
    if (index < 256) slot[index] = 0.0f;
  }
  bool equals(const PeakTrace& t) const {
    return index == t.index && counter == t.counter && std::memcmp(slot, t.slot, sizeof slot) == 0;
  }
};

}  // namespace qx::test
