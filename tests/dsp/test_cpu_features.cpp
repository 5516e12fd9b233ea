// The processor's features and the paths engines choose from them: the widest path of an
// engine's set the processor allows, never wider than a cap, and the list tests render.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/cpu_features.h"

namespace {

std::vector<SimdPath> listed(SimdPaths set) {
  std::vector<SimdPath> paths;
  for (const SimdPath p : simd_runnable(set)) paths.push_back(p);
  return paths;
}

TEST(CpuFeatures, TheWidestPathFollowsTheFeatures) {
  const CpuFeatures f = cpu_features();
  SimdPath want = SimdPath::kSse2;
  if (f.avx) want = SimdPath::kAvx;
  if (f.avx && f.avx2) want = f.avx512 && f.amd ? SimdPath::kAvx512 : SimdPath::kAvx2;
  EXPECT_EQ(simd_widest(), want);
  // Asked once: the same answer again.
  const CpuFeatures again = cpu_features();
  EXPECT_EQ(again.avx, f.avx);
  EXPECT_EQ(again.avx2, f.avx2);
  EXPECT_EQ(again.avx512, f.avx512);
  EXPECT_EQ(again.amd, f.amd);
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
