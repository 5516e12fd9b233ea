#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/multitap.h"
#include "dsp/soft_clip.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

using qx::test::noise;
using qx::test::same_bits;
using qx::test::same_samples;

namespace {

struct Taps {
  std::vector<int> delays;
  std::vector<float> gains;
};

// Sample-by-sample tap sum on a plain array: each tap reads its delay behind the write
// position before the input is written.
struct ModelTapLine {
  std::vector<float> buf;
  int pos = 0;
  float step(const Taps& t, float outGain, bool add, float x, float prior) {
    const int cap = static_cast<int>(buf.size());
    float sum = 0.0f;
    for (std::size_t j = 0; j < t.delays.size(); ++j) {
      int q = pos - t.delays[j];
      if (q < 0) q += cap;
      sum = sum + t.gains[j] * buf[q];
    }
    buf[pos] = x;
    if (++pos >= cap) pos = 0;
    return add ? sum + prior : sum * outGain;
  }
};

MultiTapLine* new_line() {
  auto* l = new MultiTapLine;
  std::memset(static_cast<void*>(l), 0, sizeof *l);
  return l;
}

}  // namespace

TEST(MultiTap, InitIsAPlainDelay) {
  MultiTapLine* l = new_line();
  ASSERT_EQ(multitap_init(l, 5), 0);
  EXPECT_EQ(l->capacity, 5);
  EXPECT_EQ(l->tapCount, 1);
  EXPECT_EQ(l->tapDelays[0], 5);
  EXPECT_EQ(l->tapGains[0], 1.0f);
  EXPECT_EQ(l->outputGain, 1.0f);
  EXPECT_EQ(l->end, l->data + 5);
  const std::vector<float> in = noise(300, 1);
  std::vector<float> out(300);
  ASSERT_EQ(multitap_process(l, out.data(), in.data(), 300), 0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(out[i], i < 5 ? 0.0f : in[i - 5]) << i;
  multitap_free(l);
  EXPECT_EQ(l->data, nullptr);
  EXPECT_EQ(l->capacity, 0);
  EXPECT_EQ(l->tapCount, 0);
  delete l;
}

TEST(MultiTap, SetTapsRulesAndRefusals) {
  MultiTapLine* l = new_line();
  multitap_init(l, 100);
  const int d[3] = {1, 50, 100};
  const float g[3] = {0.5f, 0.25f, 0.125f};
  // count -1: only the output gain.
  ASSERT_EQ(multitap_set_taps(l, 0.7f, -1, nullptr, nullptr), 0);
  EXPECT_EQ(l->outputGain, 0.7f);
  EXPECT_EQ(l->tapCount, 1);
  EXPECT_EQ(l->tapDelays[0], 100);
  ASSERT_EQ(multitap_set_taps(l, 0.9f, 3, d, g), 0);
  EXPECT_EQ(l->tapCount, 3);
  EXPECT_EQ(l->tapDelays[2], 100);
  EXPECT_EQ(l->tapGains[1], 0.25f);
  // Refused, changing nothing: too many taps, missing arrays, delays outside the line.
  std::vector<int> many(257, 1);
  std::vector<float> manyg(257, 1.0f);
  const int bad_low[2] = {3, -1}, bad_high[2] = {3, 101};
  struct Case {
    int count;
    const int* delays;
    const float* gains;
  };
  const Case refused[] = {
      {257, many.data(), manyg.data()}, {2, nullptr, g}, {2, d, nullptr}, {2, bad_low, g}, {2, bad_high, g}};
  for (const Case& c : refused) {
    EXPECT_EQ(multitap_set_taps(l, 0.1f, c.count, c.delays, c.gains), -2);
    EXPECT_EQ(l->outputGain, 0.9f);
    EXPECT_EQ(l->tapCount, 3);
    EXPECT_EQ(l->tapDelays[0], 1);
  }
  // 256 taps and a delay of 0 are accepted; count 0 leaves a silent line.
  std::vector<int> full(256, 0);
  std::vector<float> fullg(256, 0.5f);
  EXPECT_EQ(multitap_set_taps(l, 1.0f, 256, full.data(), fullg.data()), 0);
  EXPECT_EQ(l->tapCount, 256);
  EXPECT_EQ(multitap_set_taps(l, 1.0f, 0, nullptr, nullptr), 0);
  EXPECT_EQ(l->tapCount, 0);
  EXPECT_EQ(multitap_set_taps(nullptr, 1.0f, 0, nullptr, nullptr), -1);
  multitap_free(l);
  delete l;
}

// Tap sums bit for bit against the model: short and long lines (shorter and longer
// than the internal chunk), delays 0, 1, capacity and in between, plain and adding
// output, uneven blocks, and in-place processing.
TEST(MultiTap, MatchesModelBitForBit) {
  struct Case {
    int cap;
    Taps taps;
    float outGain;
  };
  std::vector<Case> cases = {
      {5, {{1, 2, 5, 0, 3}, {0.5f, -0.25f, 0.125f, 0.3f, 0.7f}}, 0.8f},
      {1, {{1, 0}, {1.0f, 0.5f}}, 1.5f},
      {63, {{1, 62, 63, 30}, {0.9f, 0.1f, -0.2f, 0.33f}}, 0.5f},
      {200, {{0, 1, 64, 65, 199, 200, 128, 7}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}}, 1.0f},
  };
  // 27 taps spread over a cabinet-length line.
  Taps cab;
  for (int j = 0; j < 27; ++j) {
    cab.delays.push_back(1 + j * 37);
    cab.gains.push_back(0.9f / static_cast<float>(j + 1));
  }
  cases.push_back({1000, cab, 0.75f});
  for (const Case& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {  // 0 plain, 1 add, 2 in place
      MultiTapLine* l = new_line();
      ASSERT_EQ(multitap_init(l, c.cap), 0);
      ASSERT_EQ(multitap_set_taps(l, c.outGain, static_cast<int>(c.taps.delays.size()), c.taps.delays.data(),
                                  c.taps.gains.data()),
                0);
      ModelTapLine m;
      m.buf.assign(static_cast<std::size_t>(c.cap), 0.0f);
      const std::vector<float> in = noise(3000, static_cast<unsigned>(c.cap + mode));
      std::vector<float> out = (mode == 2) ? in : noise(3000, 5), expect = out;
      int i = 0;
      for (int n : qx::test::uneven_blocks(3000, 150)) {
        const float* src = (mode == 2) ? out.data() + i : in.data() + i;
        if (mode == 1)
          ASSERT_EQ(multitap_process_add(l, out.data() + i, src, n), 0);
        else
          ASSERT_EQ(multitap_process(l, out.data() + i, src, n), 0);
        for (int k = i; k < i + n; ++k) expect[k] = m.step(c.taps, c.outGain, mode == 1, in[k], expect[k]);
        i += n;
      }
      EXPECT_TRUE(same_samples(out, expect)) << c.cap << " mode " << mode;
      multitap_free(l);
      delete l;
    }
  }
}

TEST(MultiTap, MissingBuffersAndRefusedInit) {
  MultiTapLine* l = new_line();
  float o[2] = {4, 4};
  const float x[2] = {1, 1};
  EXPECT_EQ(multitap_init(l, 0), -2);
  EXPECT_EQ(multitap_init(l, -3), -2);
  EXPECT_EQ(l->data, nullptr);
  EXPECT_EQ(multitap_process(l, o, x, 2), -3);
  EXPECT_EQ(multitap_process_add(l, o, x, 2), -3);
  EXPECT_EQ(o[0], 4.0f);
  EXPECT_EQ(multitap_process(nullptr, o, x, 2), -1);
  EXPECT_EQ(multitap_clear(nullptr), -1);
  EXPECT_EQ(multitap_free(nullptr), -1);
  EXPECT_EQ(multitap_init(nullptr, 4), -1);
  ASSERT_EQ(multitap_init(l, 4), 0);
  multitap_process(l, o, x, 2);
  ASSERT_EQ(multitap_clear(l), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l->data[i], 0.0f);
  EXPECT_EQ(multitap_process(l, nullptr, x, 2), -3);
  multitap_free(l);
  delete l;
}

namespace {

// The curve written out step by step, each term in the precision (float or double) the
// module keeps.
float soft_clip_reference(float x, float t) {
  const float e = 1.0f - t;
  const float k = e * 0.01f;
  const float kh = k + 0.5f;
  const double q = 0.5 / static_cast<double>(kh);
  const float s = static_cast<float>(static_cast<double>(k) / (static_cast<double>(e) - q * static_cast<double>(e)));
  if (x > t) {
    const float u = (x + 0.5f) - t;
    const double v =
        (static_cast<double>(e) - (0.5 / static_cast<double>(u)) * static_cast<double>(e)) * static_cast<double>(s) +
        static_cast<double>(t);
    return static_cast<float>(v);
  }
  if (x < -t) {
    const float u = (0.5f - x) - t;
    const double v =
        (static_cast<double>(e) - (0.5 / static_cast<double>(u)) * static_cast<double>(e)) * static_cast<double>(s) +
        static_cast<double>(t);
    return -static_cast<float>(v);
  }
  return x;
}

}  // namespace

TEST(SoftClip, NamedPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Threshold 1 (or NaN): identity for every x.
  for (float x : {-1e30f, -2.0f, -0.5f, 0.0f, 0.3f, 1.0f, 7.5f, inf}) {
    EXPECT_TRUE(same_bits(soft_clip(x, 1.0f), x)) << x;
    EXPECT_TRUE(same_bits(soft_clip(x, nan), x)) << x;
  }
  EXPECT_EQ(soft_clip(0.3f, 0.5f), 0.3f);
  EXPECT_EQ(soft_clip(-0.5f, 0.5f), -0.5f);
  EXPECT_EQ(soft_clip(0.5f, 0.5f), 0.5f);
  for (float x : {0.6f, 2.0f, 10.0f, 1e6f}) EXPECT_EQ(soft_clip(-x, 0.5f), -soft_clip(x, 0.5f)) << x;
  // Just above the threshold it starts at t with slope 1 + 0.02 (1 - t).
  EXPECT_NEAR((soft_clip(0.5f + 1e-4f, 0.5f) - 0.5f) / 1e-4f, 1.01f, 1.5e-3f);
  // Approaches t + 0.5 + 0.01 (1 - t) for large inputs.
  EXPECT_NEAR(soft_clip(1e7f, 0.5f), 1.005f, 1e-5f);
  EXPECT_NEAR(soft_clip(1e7f, 0.2f), 0.708f, 1e-5f);
}

// Thresholds within a few millionths of 1 (k + 0.5 rounds to 0.5 in float) would divide
// by zero in the shoulder's scale: the curve is the identity there, as at t = 1.
TEST(SoftClip, FiniteOverTheWholeThresholdRange) {
  for (float x : {-1e30f, -2.0f, -1.0f, 1.0f, 2.0f, 1e30f}) {
    for (float t = 0.0f; t < 1.0f; t = std::nextafter(t, 2.0f) + std::max(0.0f, (0.99f - t) * 1e-3f)) {
      const float y = soft_clip(x, t);
      ASSERT_TRUE(std::isfinite(y)) << x << " " << t;
      ASSERT_LE(std::fabs(y), std::max(std::fabs(x), 1.51f)) << x << " " << t;
    }
  }
  EXPECT_EQ(soft_clip(2.0f, 0.999999f), 2.0f);
  EXPECT_EQ(soft_clip(-2.0f, 0.99999994f), -2.0f);
  EXPECT_TRUE(std::isfinite(soft_clip(2.0f, 0.99f)));
}

TEST(SoftClip, StepByStepPrecisionAndClosedForm) {
  const float ts[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 0.9f, 0.99f};
  const std::vector<float> xs = noise(2000, 9, 4.0f);
  for (float t : ts) {
    for (float x : xs) {
      const float y = soft_clip(x, t);
      ASSERT_TRUE(same_bits(y, soft_clip_reference(x, t))) << x << " " << t;
      // Near t = 1 the float k + 0.5 leaves few digits for s: the closed form holds loosely.
      if (std::fabs(x) > t && t < 0.95f) {
        const double v = std::fabs(static_cast<double>(x)) - t;
        const double k = (1.0 - t) * 0.01;
        const double closed = t + (k + 0.5) * v / (v + 0.5);
        EXPECT_NEAR(std::fabs(y), closed, 1e-5) << x << " " << t;
      }
    }
  }
}
