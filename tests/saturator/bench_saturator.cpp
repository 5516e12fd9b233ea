// Saturator engine at 48 kHz stereo on -12 dBFS white noise (uniform in +/-0.25) with the
// processor's initial settings (Gain 0.332, Limit 0.5, Out 0.5), in both modes.
// Counters: per_frame (seconds per stereo frame) and core_percent (share of one core at
// 48 kHz, in %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/saturator/saturator_engine.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

void BM_Saturator(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto e = std::make_unique<SaturatorEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(SaturatorEngine));
  saturator_init(e.get(), 2, 44100);
  const float gain = static_cast<float>(std::pow(2.0, 6.0 * 0.332 - 2.0));
  const float limit = static_cast<float>(0.9 * 0.5 + 0.1);
  const float outGain = static_cast<float>(std::pow(2.0, 4.0 * 0.5 - 2.0));
  const int frames = kRate * 4;
  std::vector<float> left(frames), right(frames);
  unsigned seed = 99u;
  for (int i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    left[i] = 0.25f * (static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23));
    seed = seed * 1664525u + 1013904223u;
    right[i] = 0.25f * (static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23));
  }
  std::vector<float> outL(kBlock), outR(kBlock);
  float* out[2] = {outL.data(), outR.data()};
  int pos = 0;
  for (auto _ : state) {
    saturator_set_params(e.get(), 0, mode, gain, limit, outGain);
    const float* in[2] = {left.data() + pos, right.data() + pos};
    saturator_process(e.get(), out, in, kBlock, 2);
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
}
BENCHMARK(BM_Saturator)->ArgName("mode")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
