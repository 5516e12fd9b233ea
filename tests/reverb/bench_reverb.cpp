// Reverb engine at 48 kHz stereo on white noise with the processor's initial values
// (chamber, Time 0.5, Delay 0.2, Density 0.2, Damp 0.5, Mix 0.5), in 512-frame blocks,
// with subnormals flushed as the processor runs it. Also each type at its longest time,
// and the initial values through each narrower build of the processing than the one init
// chose (code 0: four lanes, the x86-64 baseline; 1: AVX2).
// Counters: per_frame (seconds per stereo frame) and core_percent (share of one core
// at 48 kHz, in %).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/core/denormals.h"
#include "plugins/reverb/reverb_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

void run(benchmark::State& state, float type, float time, std::int32_t code = -1) {
  qx::DenormalGuard flush;
  auto e = std::make_unique<ReverbEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(ReverbEngine));
  reverb_engine_init(e.get(), kBlock, 2, kRate);
  if (code >= 0) {
    if (code > e->core[0].code) {
      state.SkipWithError("this processor does not run that code");
      reverb_engine_free(e.get());
      return;
    }
    for (ReverbCore& c : e->core) c.code = code;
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

void BM_ReverbInitialValuesCode(benchmark::State& state) {
  run(state, 0.5f, 0.5f, static_cast<std::int32_t>(state.range(0)));
}
BENCHMARK(BM_ReverbInitialValuesCode)->ArgName("code")->DenseRange(kReverbCodeBaseline, kReverbCodeAvx2);

void BM_ReverbTypeLongest(benchmark::State& state) { run(state, static_cast<float>(state.range(0)) * 0.25f, 1.0f); }
BENCHMARK(BM_ReverbTypeLongest)->ArgName("type_quarter")->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
