// Saturator engine at 48 kHz stereo on -12 dBFS white noise with the processor's initial
// settings (Gain 0.332, Limit 0.5, Out 0.5), in both modes (see level_bench.h).
#include <cmath>
#include <memory>

#include "plugins/saturator/saturator_engine.h"
#include "tests/support/level_bench.h"

namespace {

void BM_Saturator(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto e = std::make_unique<SaturatorEngine>(qx::test::zeroed<SaturatorEngine>());
  saturator_init(e.get(), 2, 44100);
  const float gain = static_cast<float>(std::pow(2.0, 6.0 * 0.332 - 2.0));
  const float limit = static_cast<float>(0.9 * 0.5 + 0.1);
  const float outGain = static_cast<float>(std::pow(2.0, 4.0 * 0.5 - 2.0));
  qx::test::run_level_bench(state, [&](float* const* out, const float* const* in, int frames) {
    saturator_set_params(e.get(), 0, mode, gain, limit, outGain);
    saturator_process(e.get(), out, in, frames, 2);
  });
}
BENCHMARK(BM_Saturator)->ArgName("mode")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
