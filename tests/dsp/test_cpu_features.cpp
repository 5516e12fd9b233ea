// The processor's features and the paths engines choose from them: every path the
// processor is found to run gives the same bits, engines get the widest path of their set
// the processor allows, never wider than a cap, and the list tests render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "dsp/allpass_comb.h"
#include "dsp/cpu_features.h"
#include "dsp/lanes.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

std::vector<SimdPath> listed(SimdPaths set) {
  std::vector<SimdPath> paths;
  for (const SimdPath p : simd_runnable(set)) paths.push_back(p);
  return paths;
}

// The library's steps as engines run them, over runs of slots whose lanes the compiler
// vectorises for the instruction set of the function they are inlined into: an allpass
// line taking a stretch several times over, and four combs fed what it gives.
QX_DSP_INLINE void library_steps(float* slots, float* combs, float* io, float* out, std::int32_t n) {
  const float g = 0.6180339f;
  const float combGains[4] = {0.83f, -0.71f, 0.5f, 0.97f};
  for (int pass = 0; pass < 3; ++pass)
    for (std::int32_t j = 0; j < n; ++j) {
      float w;
      io[j] = allpass_step(io[j], slots[j], g, w);
      slots[j] = w;
    }
  four_combs_run(combs, combs + n, combs + 2 * n, combs + 3 * n, combGains, out, io, n, 0.0f);
}

// The steps built for each path: one sample at a time, the x86-64 baseline, and the wider
// instruction sets, as the engines build them.
[[gnu::optimize("no-tree-vectorize")]] void steps_scalar(float* slots, float* combs, float* io, float* out,
                                                         std::int32_t n) {
  library_steps(slots, combs, io, out, n);
}
void steps_sse2(float* slots, float* combs, float* io, float* out, std::int32_t n) {
  library_steps(slots, combs, io, out, n);
}
__attribute__((target("avx"))) void steps_avx(float* slots, float* combs, float* io, float* out, std::int32_t n) {
  library_steps(slots, combs, io, out, n);
}
__attribute__((target("avx2"))) void steps_avx2(float* slots, float* combs, float* io, float* out, std::int32_t n) {
  library_steps(slots, combs, io, out, n);
}
__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512"))) void steps_avx512(
    float* slots, float* combs, float* io, float* out, std::int32_t n) {
  library_steps(slots, combs, io, out, n);
}

// Each path the processor runs, as the engines reach it (simd_choose under a cap), gives
// the same bits: a path the features wrongly allowed would stop the program, and one
// whose arithmetic differed (a fused multiply-add, a reordered sum) would show here.
TEST(CpuFeatures, EveryPathTheProcessorRunsGivesTheSameBits) {
  using Steps = void (*)(float*, float*, float*, float*, std::int32_t);
  const Steps steps[kSimdPathCount] = {steps_scalar, steps_sse2, steps_avx, steps_avx2, steps_avx512};
  const SimdPaths all =
      simd_paths(SimdPath::kScalar, SimdPath::kSse2, SimdPath::kAvx, SimdPath::kAvx2, SimdPath::kAvx512);
  // Values of every kind but NaN (whose payload depends on the order of the operands):
  // ordinary, tiny and subnormal, signed zeros, large and infinite.
  const std::int32_t n = 1000;
  std::vector<float> input = qx::test::noise(n, 41u, 1.0f);
  const float special[] = {0.0f, -0.0f, 1e-40f, -3e-39f, 1e-30f, 3e30f, -1e38f, INFINITY, -INFINITY};
  for (std::size_t k = 0; k < std::size(special); ++k) input[k * 97 + 5] = special[k];
  std::vector<std::vector<float>> renders;
  for (const SimdPath path : simd_runnable(all)) {
    const SimdCap cap(path);
    const SimdPath chosen = simd_choose(all);
    ASSERT_EQ(chosen, path);
    std::vector<float> slots = qx::test::noise(n, 42u, 0.5f), combs = qx::test::noise(4 * n, 43u, 0.5f), io = input;
    std::vector<float> out(n);
    steps[static_cast<int>(chosen)](slots.data(), combs.data(), io.data(), out.data(), n);
    for (const std::vector<float>* part : {&slots, &combs, &io}) out.insert(out.end(), part->begin(), part->end());
    renders.push_back(out);
  }
  for (std::size_t p = 1; p < renders.size(); ++p) EXPECT_TRUE(qx::test::same_samples(renders[p], renders[0])) << p;
}

TEST(CpuFeatures, EnginesGetTheWidestPathTheyAreBuiltWithThatTheProcessorAllows) {
  const SimdPaths reverb = simd_paths(SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512);
  const SimdPath widest = simd_widest();
  const SimdPath want = widest >= SimdPath::kAvx512 ? SimdPath::kAvx512
                        : widest >= SimdPath::kAvx2 ? SimdPath::kAvx2
                                                    : SimdPath::kSse2;
  EXPECT_EQ(simd_choose(reverb), want);
  EXPECT_EQ(simd_choose(simd_paths(SimdPath::kScalar, SimdPath::kSse2)), SimdPath::kSse2);
  // A set with nothing the processor allows gets its narrowest.
  {
    const SimdCap cap(SimdPath::kScalar);
    EXPECT_EQ(simd_choose(reverb), SimdPath::kSse2);
    EXPECT_EQ(listed(reverb), std::vector<SimdPath>{SimdPath::kSse2});
  }
}

TEST(CpuFeatures, CapsNarrowTheChoiceNestAndEnd) {
  const SimdPaths all =
      simd_paths(SimdPath::kScalar, SimdPath::kSse2, SimdPath::kAvx, SimdPath::kAvx2, SimdPath::kAvx512);
  const SimdPath widest = simd_widest();
  {
    const SimdCap outer(SimdPath::kSse2);
    EXPECT_EQ(simd_choose(all), SimdPath::kSse2);
    {
      const SimdCap inner(SimdPath::kAvx2);  // wider than the outer cap: the outer one holds
      EXPECT_EQ(simd_choose(all), SimdPath::kSse2);
      const SimdCap narrower(SimdPath::kScalar);
      EXPECT_EQ(simd_choose(all), SimdPath::kScalar);
    }
    EXPECT_EQ(simd_choose(all), SimdPath::kSse2);
    EXPECT_EQ(listed(all), (std::vector<SimdPath>{SimdPath::kScalar, SimdPath::kSse2}));
  }
  EXPECT_EQ(simd_widest(), widest);
  EXPECT_EQ(simd_choose(all), widest);
  // Every path up to the widest, narrowest first.
  const std::vector<SimdPath> paths = listed(all);
  ASSERT_EQ(paths.size(), static_cast<std::size_t>(widest) + 1);
  for (std::size_t k = 0; k < paths.size(); ++k) EXPECT_EQ(paths[k], static_cast<SimdPath>(k));
}

}  // namespace
