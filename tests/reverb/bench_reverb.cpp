// Reverb engine at 48 kHz stereo on white noise with the processor's initial values
// (chamber, Time 0.5, Delay 0.2, Density 0.2, Damp 0.5, Mix 0.5), in 512-frame blocks,
// with subnormals flushed as the processor runs it. Also each type at its longest time,
// and the initial values through each narrower build of the processing than the one init
// chooses (path 1: the x86-64 baseline, eight lanes split into SSE2 halves; 3: AVX2).
// The loop and its counters: tests/support/level_bench.h.
#include <cstring>
#include <memory>
#include <optional>

#include "dsp/denormals.h"
#include "plugins/reverb/reverb_engine.h"
#include "tests/support/level_bench.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = qx::test::kBenchRate;

void run(benchmark::State& state, float type, float time, std::optional<SimdPath> path = std::nullopt) {
  qx::DenormalGuard flush;
  std::optional<SimdCap> cap;
  if (path) cap.emplace(*path);
  auto e = std::make_unique<ReverbEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(ReverbEngine));
  reverb_engine_init(e.get(), kBlock, 2, kRate);
  if (path && e->core[0].path != *path) {
    state.SkipWithError("this processor does not run that path");
    reverb_engine_free(e.get());
    return;
  }
  const int frames = kRate * 2;
  const qx::test::StereoSignal noise{qx::test::noise(frames, 99u, 0.5f), qx::test::noise(frames, 98u, 0.5f)};
  qx::test::run_stereo_bench(state, noise, kBlock, [&](float* const* out, const float* const* in, int n) {
    reverb_engine_set_params(e.get(), 0, type, time, 0.2f, 0.2f, 0.5f, 0.5f);
    reverb_engine_process(e.get(), out, in, n, 2);
  });
  reverb_engine_free(e.get());
}

void BM_ReverbInitialValues(benchmark::State& state) { run(state, 0.5f, 0.5f); }
BENCHMARK(BM_ReverbInitialValues);

void BM_ReverbInitialValuesPath(benchmark::State& state) {
  run(state, 0.5f, 0.5f, static_cast<SimdPath>(state.range(0)));
}
BENCHMARK(BM_ReverbInitialValuesPath)
    ->ArgName("path")
    ->Arg(static_cast<int>(SimdPath::kSse2))
    ->Arg(static_cast<int>(SimdPath::kAvx2));

void BM_ReverbTypeLongest(benchmark::State& state) { run(state, static_cast<float>(state.range(0)) * 0.25f, 1.0f); }
BENCHMARK(BM_ReverbTypeLongest)->ArgName("type_quarter")->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
