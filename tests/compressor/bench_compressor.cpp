// Compressor engine at 48 kHz stereo on -12 dBFS white noise with the processor's initial
// settings, peak and average detection, in 512-frame blocks (the loop and its counters:
// tests/support/level_bench.h). Also counts the gain the engine ends on.
// Noise level: arg 1 = 0 for a -12 dBFS peak (uniform in +/-0.25), 1 for a -12 dBFS RMS
// level (uniform in +/-0.433, peaks near -7 dBFS).
#include <cmath>
#include <cstring>
#include <memory>

#include "framework/display/level.h"
#include "plugins/compressor/compressor_engine.h"
#include "tests/support/level_bench.h"

namespace {

using qx::test::kBenchRate;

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
  const int attack = (static_cast<int>(54.0 * 0.35 + 0.5) + 1) * (kBenchRate / 1000);
  const int release = (static_cast<int>(270.0 * 0.705 + 0.5) + 10) * (kBenchRate / 1000);

  // A few seconds of noise, cycled through block by block.
  const qx::test::StereoSignal noise = qx::test::interleaved_noise(kBenchRate * 4, 99u, amp);
  qx::test::run_stereo_bench(state, noise, 512, [&](float* const* out, const float* const* in, int frames) {
    compressor_set_params(e.get(), 0, rms, 0, inputGain, threshold, ratio, attack, release);
    compressor_process(e.get(), out, in, frames, 2);
  });
  state.counters["gain"] = e->gain;
  compressor_free(e.get());
}
BENCHMARK(BM_Compressor)->ArgNames({"rms", "rmsnoise"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();
