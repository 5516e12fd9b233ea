// Four-band engine at 48 kHz stereo on -12 dBFS white noise (uniform in +/-0.25), blocks
// of 512 frames, with the processor's initial settings (Gain 0.3333333: gain 1; limits
// 0.755: 0.804; Soft 0.5; all bands summed), and with +12 dB of drive into the clips
// (Gain 0.6666667: gain 4). Counters: per_frame (seconds per stereo frame) and
// core_percent (share of one core that 48 kHz takes, in %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/fourband/fourband_engine.h"
#include "tests/dsp/test_util.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

void BM_FourBand(benchmark::State& state) {
  auto e = std::make_unique<FourBandEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(FourBandEngine));
  fourband_init(e.get(), kBlock, 2, kRate);
  const double gainValue = state.range(0) == 0 ? 0.3333333 : 0.6666667;
  const float gain = static_cast<float>(std::pow(2.0, 6.0 * gainValue - 2.0));
  const float limit = static_cast<float>(0.8 * 0.755 + 0.2);
  const int frames = kRate * 4;
  const std::vector<float> left = qx_test::noise(frames, 99u, 0.25f), right = qx_test::noise(frames, 100u, 0.25f);
  std::vector<float> outL(kBlock), outR(kBlock);
  float* out[2] = {outL.data(), outR.data()};
  int pos = 0;
  for (auto _ : state) {
    fourband_set_params(e.get(), 0, 0, gain, limit, limit, limit, limit, 0.5f, 0);
    const float* in[2] = {left.data() + pos, right.data() + pos};
    fourband_process(e.get(), out, in, kBlock, 2);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > frames) pos = 0;
  }
  fourband_free(e.get());
  const double total = static_cast<double>(state.iterations()) * kBlock;
  state.counters["per_frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core_percent"] =
      benchmark::Counter(total / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 0: initial settings; 1: +12 dB of drive.
BENCHMARK(BM_FourBand)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
