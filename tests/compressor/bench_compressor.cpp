// Compressor engine at 48 kHz stereo on -12 dBFS white noise with the processor's
// initial settings, peak and average detection. Counters: per_frame (seconds per
// stereo frame, SI-prefixed) and core_percent (share of one core at 48 kHz, in %).
// Noise level: arg 1 = 0 for a -12 dBFS peak (uniform in +/-0.25), 1 for a -12 dBFS RMS
// level (uniform in +/-0.433, peaks near -7 dBFS).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/display/level.h"
#include "plugins/compressor/compressor_engine.h"
#include "tests/support/signals.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

void BM_Compressor(benchmark::State& state) {
  const int rms = static_cast<int>(state.range(0));
  const float amp = state.range(1) == 0 ? 0.25f : 0.25f * std::sqrt(3.0f);
  auto e = std::make_unique<CompressorEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(CompressorEngine));
  compressor_init(e.get(), 2, 44100);
  // The processor's initial values: Gain 0.335, Limit 0.75, Ratio 0.175, Attack 0.35, Decay 0.705.
  const float inputGain = norm_to_gain(0.335f, 12, -6);
  const float threshold = norm_to_gain(0.75f, 0, -24);
  const float ratio = static_cast<float>(1.0 / (9.0 * static_cast<double>(0.175f) + 1.0));
  const int attack = (static_cast<int>(54.0 * 0.35 + 0.5) + 1) * (kRate / 1000);
  const int release = (static_cast<int>(270.0 * 0.705 + 0.5) + 10) * (kRate / 1000);

  // A few seconds of noise, cycled through block by block.
  const int frames = kRate * 4;
  std::vector<float> left(frames), right(frames);
  qx::test::Lcg rng{99u};
  for (int i = 0; i < frames; ++i) {
    left[i] = amp * static_cast<float>(rng.uniform());
    right[i] = amp * static_cast<float>(rng.uniform());
  }
  std::vector<float> outL(kBlock), outR(kBlock);
  float* out[2] = {outL.data(), outR.data()};
  int pos = 0;
  for (auto _ : state) {
    compressor_set_params(e.get(), 0, rms, 0, inputGain, threshold, ratio, attack, release);
    const float* in[2] = {left.data() + pos, right.data() + pos};
    compressor_process(e.get(), out, in, kBlock, 2);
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
  state.counters["gain"] = e->gain;
  compressor_free(e.get());
}
BENCHMARK(BM_Compressor)->ArgNames({"rms", "rmsnoise"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();
