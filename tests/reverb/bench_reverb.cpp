// Reverb engine at 48 kHz stereo on white noise with the processor's initial values
// (chamber, Time 0.5, Delay 0.2, Density 0.2, Damp 0.5, Mix 0.5), in 512-frame blocks,
// with subnormals flushed as the processor runs it. Also each type at its longest time,
// and the initial values through each narrower build of the processing than the one init
// chooses (path 1: the x86-64 baseline, eight lanes split into SSE2 halves; 3: AVX2).
// Counters: per_frame (seconds per stereo frame) and core_percent (share of one core
// at 48 kHz, in %).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "dsp/denormals.h"
#include "plugins/reverb/reverb_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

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
  const std::vector<float> left = qx::test::noise(frames, 99u, 0.5f), right = qx::test::noise(frames, 98u, 0.5f);
  std::vector<float> outL(kBlock), outR(kBlock);
  float* out[2] = {outL.data(), outR.data()};
  int pos = 0;
  for (auto _ : state) {
    reverb_engine_set_params(e.get(), 0, type, time, 0.2f, 0.2f, 0.5f, 0.5f);
    const float* in[2] = {left.data() + pos, right.data() + pos};
    reverb_engine_process(e.get(), out, in, kBlock, 2);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > frames) pos = 0;
  }
  const double total = static_cast<double>(state.iterations()) * kBlock;
  state.counters["per_frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core_percent"] =
      benchmark::Counter(total / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
