// Cost of the delay engine: 48 kHz with the processor's initial values (185 ms and
// 207 ms, feedback 0.2, damp 0.2, diffuse 0.5, crossover 0, mix 0.1) on noise, in blocks
// of 512 frames, and of 256 frames as the plug-in benchmark and its peers run. The
// counter "core" is the share of one core that real-time processing takes (seconds of
// work per second of audio). "Baseline" forces the diffusers' x86-64 baseline
// instructions where the processor would use AVX.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "dsp/denormals.h"
#include "plugins/delay/delay_engine.h"
#include "tests/support/signals.h"

namespace {

void run(benchmark::State& state, int channels, float diffuse, int block = 512, bool baseline = false) {
  const int rate = 48000;
  std::optional<SimdCap> cap;
  if (baseline) cap.emplace(SimdPath::kSse2);
  DelayEngine e{};
  delay_engine_init(&e, block, 2, rate);
  const std::vector<float> l = qx::test::noise(block, 1u, 0.5f), r = qx::test::noise(block, 2u, 0.5f);
  std::vector<float> ol(block), orr(block);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  qx::DenormalGuard flush;
  for (auto _ : state) {
    delay_engine_set_params(&e, 4, 0, 185, 207, 0.2f, 0.2f, 0.2f, diffuse, 0.0f, 1.0f, 0.1f);
    delay_engine_process(&e, out, in, block, channels);
    benchmark::DoNotOptimize(ol.data());
    benchmark::DoNotOptimize(orr.data());
  }
  const double audioSeconds = static_cast<double>(state.iterations()) * block / rate;
  state.counters["core"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * block);
  delay_engine_free(&e);
}

void BM_DelayStereo48k(benchmark::State& state) { run(state, 2, 0.5f); }
void BM_DelayMono48k(benchmark::State& state) { run(state, 1, 0.5f); }
void BM_DelayStereo48kBlocksOf256(benchmark::State& state) { run(state, 2, 0.5f, 256); }
void BM_DelayStereo48kBlocksOf256Baseline(benchmark::State& state) { run(state, 2, 0.5f, 256, true); }

}  // namespace

BENCHMARK(BM_DelayStereo48k);
BENCHMARK(BM_DelayMono48k);
BENCHMARK(BM_DelayStereo48kBlocksOf256);
BENCHMARK(BM_DelayStereo48kBlocksOf256Baseline);
BENCHMARK_MAIN();
