// What the processor can run, asked once, and the one way an engine picks its code path.
//
// Engines whose processing is built for several instruction sets give the set of paths
// they are built with to simd_choose() and run the path it answers; the samples are the
// same on every path (no fused multiply-adds, no reordered sums), only the speed
// differs. Engines choose when they are built (init, at activation) and keep the answer
// in their record; an engine whose record is a fixed message format asks at each block
// instead (the answer is the kept one, a load). Tests narrow the choice with SimdCap
// before they build an engine, so that every path this processor runs is rendered.
//
// The suite is built for x86-64, whose baseline has SSE2: that path is always there.
#pragma once

#include <atomic>
#include <cstdint>

#if !defined(__SSE2__)
#error "the engines' baseline path needs SSE2 (x86-64)"
#endif

// Ordered: a wider path needs everything a narrower one does.
enum class SimdPath : std::int32_t {
  kScalar = 0,  // one sample at a time
  kSse2 = 1,    // the x86-64 baseline
  kAvx = 2,
  kAvx2 = 3,
  kAvx512 = 4,  // AVX-512 F, VL, BW and DQ
};

// A set of paths: bit 1 << path for each.
using SimdPaths = std::uint32_t;

inline constexpr std::int32_t kSimdPathCount = 5;

constexpr SimdPaths simd_paths(SimdPath p) { return SimdPaths{1} << static_cast<std::int32_t>(p); }
template <typename... More>
constexpr SimdPaths simd_paths(SimdPath p, More... more) {
  return (simd_paths(p) | ... | simd_paths(more));
}

struct CpuFeatures {
  bool avx;
  bool avx2;
  bool avx512;  // F, VL, BW and DQ, with the operating system saving the registers
  bool amd;
};

// Asked of the processor at the first call, then kept (no lock, no allocation).
CpuFeatures cpu_features();

namespace qx_dsp_detail {
// simd_widest() once asked, -1 before.
extern std::atomic<std::int32_t> g_simdWidest;
std::int32_t simd_ask();
}  // namespace qx_dsp_detail

// The widest path this processor runs well: AVX-512 only on AMD processors (Intel
// processors lower the core's clock for 512-bit arithmetic, and so for everything else
// the core runs), then AVX2, AVX, the baseline. Never wider than a SimdCap in force.
inline SimdPath simd_widest() {
  const std::int32_t widest = qx_dsp_detail::g_simdWidest.load(std::memory_order_relaxed);
  return static_cast<SimdPath>(widest >= 0 ? widest : qx_dsp_detail::simd_ask());
}

// The widest path of `built` that simd_widest() allows; the narrowest of `built` when
// it allows none. A few instructions: engines call it when they are built, or at every
// block.
inline SimdPath simd_choose(SimdPaths built) {
  const SimdPaths allowed = built & ((SimdPaths{2} << static_cast<std::int32_t>(simd_widest())) - 1);
  if (allowed != 0) return static_cast<SimdPath>(31 - __builtin_clz(allowed));
  return built != 0 ? static_cast<SimdPath>(__builtin_ctz(built)) : SimdPath::kScalar;
}

// Paths in a list, narrowest first: for (SimdPath p : list) ...
struct SimdPathList {
  SimdPath path[kSimdPathCount];
  int count;
  const SimdPath* begin() const { return path; }
  const SimdPath* end() const { return path + count; }
};

// The paths of `built` that simd_choose() can answer on this processor under the caps
// in force: what a test renders through.
SimdPathList simd_runnable(SimdPaths built);

// For tests: while one lives, no path wider than `cap` is chosen (caps nest; the
// narrowest wins). Engines choose at init, so build them after the cap. Not for use
// while engines are being built or processing on other threads.
class SimdCap {
 public:
  explicit SimdCap(SimdPath cap);
  ~SimdCap();
  SimdCap(const SimdCap&) = delete;
  SimdCap& operator=(const SimdCap&) = delete;

 private:
  SimdPath before_;
};
