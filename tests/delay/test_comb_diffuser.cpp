// The comb diffuser: lengths and gains from the table and the delay time, the dry/wet
// blend, and a result that does not depend on how the stream is cut into calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugins/delay/comb_diffuser.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::noise;
using qx::test::same_samples;
using qx::test::uneven_blocks;
using qx::test::zeroed;

struct Diffuser {
  CombDiffuser d = zeroed<CombDiffuser>();
  Diffuser(int rate, int role, int workSize = -1) {
    EXPECT_EQ(comb_diffuser_init(&d, workSize < 0 ? rate / 10 : workSize, rate, role), 0);
  }
  ~Diffuser() { comb_diffuser_free(&d); }
  std::vector<float> run(const std::vector<float>& in, const std::vector<int>& blocks) {
    std::vector<float> out(in.size());
    std::size_t at = 0;
    for (int n : blocks) {
      EXPECT_EQ(comb_diffuser_process(&d, out.data() + at, in.data() + at, n), 0);
      at += static_cast<std::size_t>(n);
    }
    return out;
  }
};

TEST(CombDiffuser, LengthsScaleWithTheRateAndFollowTheRole) {
  struct Case {
    int rate, role;
    std::vector<int> combs, allpasses;
  };
  const std::vector<Case> cases = {
      {48000, 1, {980, 846, 1100, 1222}, {134, 46, 10, 227}},
      {44100, 1, {901, 778, 1011, 1123}, {124, 43, 10, 209}},
      {44100, 2, {901, 778, 1011, 1123}, {126, 40, 14, 213}},
      {44100, 0, {901, 778, 1011, 1123}, {125, 42, 12, 211}},
      {44100, 7, {901, 778, 1011, 1123}, {2100, 2100, 2100, 2100}},  // no row: lines at capacity
      {1000, 1, {20, 17, 22, 25}, {2, 0, 0, 4}},
  };
  for (const Case& c : cases) {
    // Twice at the same rate: the table never changes, so neither do the lengths.
    for (int again = 0; again < 2; ++again) {
      Diffuser x(c.rate, c.role);
      for (int k = 0; k < kDiffuserLines; ++k) {
        EXPECT_EQ(x.d.combs[k].length, c.combs[k]) << c.rate << " comb " << k;
        EXPECT_EQ(x.d.combs[k].capacity, c.rate / 21);
        EXPECT_EQ(x.d.combs[k].gain, kDiffuserCombGains[k]);
        EXPECT_EQ(x.d.allpasses[k].length, c.allpasses[k]) << c.rate << " role " << c.role << " allpass " << k;
        EXPECT_EQ(x.d.allpasses[k].gain, c.role <= 2 ? 0.7f : 0.4f);
      }
    }
  }
  EXPECT_EQ(kDiffuserCombLengths[3], 1123);
}

TEST(CombDiffuser, GainsGrowWithTheTime) {
  struct Case {
    int ms;
    float comb, allpass;
  };
  // Above 800 ms (allpasses) and 900 ms (combs) a gain would exceed 1 and is not taken:
  // the one set for 500 ms stays.
  for (const Case& c : {Case{50, 0.71666664f, 0.625f}, Case{500, 0.8666667f, 0.85f}, Case{850, 0.98333335f, 0.85f},
                        Case{950, 0.8666667f, 0.85f}}) {
    Diffuser x(44100, 1);
    comb_diffuser_set(&x.d, 500, 0.5f);
    comb_diffuser_set(&x.d, c.ms, 0.25f);
    EXPECT_EQ(x.d.time, c.ms);
    EXPECT_EQ(x.d.diffuse, 0.25f);
    for (int k = 0; k < kDiffuserLines; ++k) {
      EXPECT_EQ(x.d.combs[k].gain, c.comb) << c.ms;
      EXPECT_EQ(x.d.allpasses[k].gain, c.allpass) << c.ms;
      EXPECT_EQ(x.d.combs[k].length, kDiffuserCombLengths[k]);
    }
  }
}

TEST(CombDiffuser, DiffuseBlendsDryAndThreeQuartersOfTheWetSignal) {
  const std::vector<float> in = noise(3000, 5, 0.5f);
  Diffuser dry(44100, 1), wet(44100, 1), half(44100, 1), wetHalf(44100, 1);
  comb_diffuser_set(&dry.d, 200, 0.0f);
  comb_diffuser_set(&wet.d, 200, 1.0f);
  comb_diffuser_set(&half.d, 200, 0.5f);
  comb_diffuser_set(&wetHalf.d, 200, 1.0f);
  EXPECT_TRUE(same_samples(dry.run(in, {3000}), in));
  const std::vector<float> w = wet.run(in, {3000});
  const std::vector<float> h = half.run(in, {3000});
  // Diffuse 1 is the wet signal alone, so half of it blends half of each.
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(h[i], 0.5f * w[i] + 0.5f * in[i], 1e-6f) << i;
  float peak = 0.0f;
  for (float v : w) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.05f);
  // The combs start at their length: before the shortest one the wet part is silent.
  for (int i = 0; i < 778; ++i) EXPECT_EQ(w[static_cast<std::size_t>(i)], 0.0f) << i;
}

// Each call sums its combs from zero: any split of the stream, pieces longer than the
// work buffer included, gives the same samples; a block of silence after the signal
// still carries the decaying tail.
TEST(CombDiffuser, OutputDoesNotDependOnTheBlockSplit) {
  std::vector<float> in = noise(20000, 9);
  for (std::size_t i = 12000; i < in.size(); ++i) in[i] = 0.0f;
  Diffuser whole(44100, 2), uneven(44100, 2), single(44100, 2), small(44100, 2, 100);
  for (Diffuser* x : {&whole, &uneven, &single, &small}) comb_diffuser_set(&x->d, 350, 0.7f);
  const std::vector<float> reference = whole.run(in, {20000});  // pieces of 4410
  EXPECT_TRUE(same_samples(uneven.run(in, uneven_blocks(20000, 1500)), reference));
  EXPECT_TRUE(same_samples(single.run(in, std::vector<int>(20000, 1)), reference));
  EXPECT_TRUE(same_samples(small.run(in, {8192, 8192, 3616}), reference));
  float tail = 0.0f;
  for (std::size_t i = 12000; i < 13000; ++i) tail = std::max(tail, std::fabs(reference[i]));
  EXPECT_GT(tail, 1e-3f);
}

TEST(CombDiffuser, RecordsWithoutBuffers) {
  float b[4] = {1, 2, 3, 4}, o[4] = {9, 9, 9, 9};
  EXPECT_EQ(comb_diffuser_init(nullptr, 10, 44100, 1), -1);
  EXPECT_EQ(comb_diffuser_set(nullptr, 10, 0.5f), -1);
  EXPECT_EQ(comb_diffuser_process(nullptr, o, b, 4), -1);
  EXPECT_EQ(comb_diffuser_clear(nullptr), -1);
  EXPECT_EQ(comb_diffuser_free(nullptr), -1);
  CombDiffuser d = zeroed<CombDiffuser>();
  EXPECT_EQ(comb_diffuser_process(&d, o, b, 4), -3);
  EXPECT_EQ(o[0], 9.0f);
  // A second init releases what the first built (the sanitizer build sees any leak);
  // clear silences every line.
  ASSERT_EQ(comb_diffuser_init(&d, 4410, 44100, 1), 0);
  ASSERT_EQ(comb_diffuser_init(&d, 4410, 44100, 1), 0);
  std::vector<float> in = noise(2000, 3), out(2000);
  comb_diffuser_set(&d, 300, 1.0f);
  comb_diffuser_process(&d, out.data(), in.data(), 2000);
  comb_diffuser_clear(&d);
  std::vector<float> silence(2000, 0.0f);
  comb_diffuser_process(&d, out.data(), silence.data(), 2000);
  EXPECT_TRUE(same_samples(out, silence));
  comb_diffuser_free(&d);
  EXPECT_EQ(d.work, nullptr);
  EXPECT_EQ(d.combs[0].data, nullptr);
}

}  // namespace
