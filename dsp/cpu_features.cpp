/*
 * The processor is asked once through the compiler's CPU builtins and the answer is kept as bits.
 * processor_widest maps those bits to a SimdPath, and update_widest lowers that to the test cap
 * and publishes it in g_simdWidest, which the inline simd_widest reads. SimdCap lowers the cap and
 * republishes it, then restores and republishes it when it ends.
 */
#include "dsp/cpu_features.h"

#include <algorithm>
#include <atomic>

namespace {

// kAskedBit keeps the stored bits non-zero even on a processor with none of the features, so
// feature_bits does not ask again.
constexpr int kAvxBit = 1, kAvx2Bit = 2, kAvx512Bit = 4, kAmdBit = 8, kAskedBit = 16;

// The processor's answers as bits, kAskedBit once asked. Threads that ask at the same
// time get the same answer, so a race only asks twice.
std::atomic<int> g_features{0};

// The cap tests set; no cap by default.
std::atomic<std::int32_t> g_cap{static_cast<std::int32_t>(SimdPath::kAvx512)};

int ask_processor() {
  __builtin_cpu_init();
  int bits = kAskedBit;
  if (__builtin_cpu_supports("avx") != 0) bits |= kAvxBit;
  if (__builtin_cpu_supports("avx2") != 0) bits |= kAvx2Bit;
  // AVX-512 counts only when all four subsets are present.
  if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
      __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512dq") != 0)
    bits |= kAvx512Bit;
  if (__builtin_cpu_is("amd") != 0) bits |= kAmdBit;
  return bits;
}

int feature_bits() {
  int bits = g_features.load(std::memory_order_relaxed);
  if (bits == 0) {
    bits = ask_processor();
    g_features.store(bits, std::memory_order_relaxed);
  }
  return bits;
}

std::int32_t processor_widest() {
  const CpuFeatures f = cpu_features();
  SimdPath widest = SimdPath::kSse2;
  if (f.avx) widest = SimdPath::kAvx;
  // AVX2 without AVX stays at the baseline, and AVX-512 on a non-AMD processor gives kAvx2.
  if (f.avx && f.avx2) widest = f.avx512 && f.amd ? SimdPath::kAvx512 : SimdPath::kAvx2;
  return static_cast<std::int32_t>(widest);
}

void update_widest() {
  // With a cap of kAvx (2) on a kAvx2 (3) processor, 2 is published.
  const std::int32_t widest = std::min(processor_widest(), g_cap.load(std::memory_order_relaxed));
  qx_dsp_detail::g_simdWidest.store(widest, std::memory_order_relaxed);
}

}  // namespace

// -1 tells simd_widest that nothing has been published yet, so it calls simd_ask.
std::atomic<std::int32_t> qx_dsp_detail::g_simdWidest{-1};

std::int32_t qx_dsp_detail::simd_ask() {
  update_widest();
  return g_simdWidest.load(std::memory_order_relaxed);
}

CpuFeatures cpu_features() {
  const int bits = feature_bits();
  return {(bits & kAvxBit) != 0, (bits & kAvx2Bit) != 0, (bits & kAvx512Bit) != 0, (bits & kAmdBit) != 0};
}

SimdPathList simd_runnable(SimdPaths built) {
  const std::int32_t widest = static_cast<std::int32_t>(simd_widest());
  SimdPathList list{};
  for (std::int32_t p = 0; p <= widest; ++p)
    if (((built >> p) & 1u) != 0) list.path[list.count++] = static_cast<SimdPath>(p);
  // When no built path is within the widest, the list holds simd_choose's answer: the narrowest
  // built path, or kScalar for an empty set.
  if (list.count == 0) list.path[list.count++] = simd_choose(built);
  return list;
}

SimdCap::SimdCap(SimdPath cap) : before_(static_cast<SimdPath>(g_cap.load(std::memory_order_relaxed))) {
  // Nested caps keep the narrowest. Each one restores the cap it saw when it was made, so caps
  // must end in the reverse order of their creation.
  const std::int32_t narrowest = std::min(static_cast<std::int32_t>(cap), static_cast<std::int32_t>(before_));
  g_cap.store(narrowest, std::memory_order_relaxed);
  update_widest();
}

SimdCap::~SimdCap() {
  g_cap.store(static_cast<std::int32_t>(before_), std::memory_order_relaxed);
  update_widest();
}
