// Clipper engine at 48 kHz stereo on -12 dBFS white noise (uniform in +/-0.25) with the
// processor's initial settings (Gain 0.334, Limit 0.755, Soft 0.5). Counters: per_frame
// (seconds per stereo frame) and core_percent (share of one core at 48 kHz, in %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/clipper/clipper_engine.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

void BM_Clipper(benchmark::State& state) {
  auto e = std::make_unique<ClipperEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(ClipperEngine));
  clipper_init(e.get(), 2, 44100);
  const float gain = static_cast<float>(std::pow(2.0, 6.0 * 0.334 - 2.0));
  const float limit = static_cast<float>(0.8 * 0.755 + 0.2);
  const float soft = 0.5f;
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
    clipper_set_params(e.get(), 0, gain, limit, soft);
    const float* in[2] = {left.data() + pos, right.data() + pos};
    clipper_process(e.get(), out, in, kBlock, 2);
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
BENCHMARK(BM_Clipper);

}  // namespace

BENCHMARK_MAIN();
