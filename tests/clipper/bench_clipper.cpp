// Clipper engine at 48 kHz stereo on -12 dBFS white noise with the processor's initial
// settings (Gain 0.334, Limit 0.755, Soft 0.5) (see level_bench.h).
#include <cmath>
#include <memory>

#include "plugins/clipper/clipper_engine.h"
#include "tests/support/level_bench.h"

namespace {

void BM_Clipper(benchmark::State& state) {
  auto e = std::make_unique<ClipperEngine>(qx::test::zeroed<ClipperEngine>());
  clipper_init(e.get(), 2, 44100);
  const float gain = static_cast<float>(std::pow(2.0, 6.0 * 0.334 - 2.0));
  const float limit = static_cast<float>(0.8 * 0.755 + 0.2);
  qx::test::run_level_bench(state, [&](float* const* out, const float* const* in, int frames) {
    clipper_set_params(e.get(), 0, gain, limit, 0.5f);
    clipper_process(e.get(), out, in, frames, 2);
  });
}
BENCHMARK(BM_Clipper);

}  // namespace

BENCHMARK_MAIN();
