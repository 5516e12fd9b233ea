// Per-sample cost of each module's process function at 48 kHz, typical settings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dsp/biquad.h"

namespace {

constexpr int kBlock = 512;

std::vector<float> bench_noise(int n) {
  std::vector<float> v(n);
  unsigned seed = 12345u;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = 0.25f * (static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23));
  }
  return v;
}

void finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBlock), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Biquad(benchmark::State& state) {
  Biquad f;
  std::memset(&f, 0, sizeof f);
  biquad_init(&f, 48000);
  biquad_set(&f, kBiquadLowPass, 1000, 1, 0.707f);
  const std::vector<float> in = bench_noise(kBlock);
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    biquad_process(&f, out.data(), in.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  finish(state);
}
BENCHMARK(BM_Biquad);

}  // namespace

BENCHMARK_MAIN();
