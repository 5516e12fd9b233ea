// Four-band engine at 48 kHz stereo on -12 dBFS white noise (uniform in +/-0.25), blocks
// of 512 frames, with the processor's initial settings (Gain 0.3333333: gain 1; limits
// 0.755: 0.804; Soft 0.5; all bands summed), and with +12 dB of drive into the clips
// (Gain 0.6666667: gain 4). Counters: per_frame (seconds per stereo frame) and
// core_percent (share of one core that 48 kHz takes, in %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/clip_curves.h"
#include "plugins/fourband/fourband_engine.h"
#include "tests/support/level_bench.h"

namespace {

void BM_FourBand(benchmark::State& state) {
  auto e = std::make_unique<FourBandEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(FourBandEngine));
  fourband_init(e.get(), 512, 2, 48000);
  const double gainValue = state.range(0) == 0 ? 0.3333333 : 0.6666667;
  const float gain = static_cast<float>(std::pow(2.0, 6.0 * gainValue - 2.0));
  const float limit = clip_limit(0.755);
  qx::test::run_level_bench(state, [&](float* const* out, const float* const* in, int frames) {
    fourband_set_params(e.get(), 0, 0, gain, limit, limit, limit, limit, 0.5f, 0);
    fourband_process(e.get(), out, in, frames, 2);
  });
  fourband_free(e.get());
}
// 0: initial settings; 1: +12 dB of drive.
BENCHMARK(BM_FourBand)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
