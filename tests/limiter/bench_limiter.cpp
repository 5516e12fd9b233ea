// Limiter engine at 48 kHz stereo, as the processor drives it (engine built for 44,100 Hz,
// look-ahead and release in host samples). Counters: per_frame (seconds per stereo
// frame) and core_percent (share of one core at 48 kHz, in %).
//   initial: -12 dBFS white noise (uniform in +/-0.25) at the processor's initial settings
//            (Gain 0.665, Limit 0.995, Lookahead 20 ms, Release 101 ms): no limiting.
//   heavy:   noise peaking 6 dB above the threshold, 55 ms look-ahead, 1 ms release.
//   worst:   every frame a new peak (a slowly rising level), 55 ms look-ahead: each frame
//            walks the whole look-ahead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "plugins/limiter/limiter_engine.h"
#include "tests/support/signals.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

enum Case { kInitial, kHeavy, kWorst };

void BM_Limiter(benchmark::State& state) {
  const Case which = static_cast<Case>(state.range(0));
  auto e = std::make_unique<LimiterEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(LimiterEngine));
  limiter_init(e.get(), 2, 44100);
  // The processor's initial values at 48 kHz: inputGain 2^((18 x 0.665 - 6)/6),
  // threshold 2^((9 x 0.995 - 9)/6), 20 ms, 101 ms.
  const float inputGain = 1.9930806f, threshold = 0.99481487f;
  int lookahead = 20 * (kRate / 1000), release = 101 * (kRate / 1000);
  float amp = 0.25f;
  if (which != kInitial) {
    lookahead = 55 * (kRate / 1000);
    release = 1 * (kRate / 1000);
    amp = 2.0f * threshold / inputGain;  // peaks 6 dB above the threshold
  }

  const int frames = kRate * 4;
  std::vector<float> left(frames), right(frames);
  qx::test::Lcg rng{99u};
  for (int i = 0; i < frames; ++i) {
    if (which == kWorst) {
      // Rises by a part in a million per frame: every frame is a new peak.
      left[i] = right[i] = amp * (1.0f + 1e-6f * static_cast<float>(i));
      continue;
    }
    left[i] = amp * static_cast<float>(rng.uniform());
    right[i] = amp * static_cast<float>(rng.uniform());
  }
  std::vector<float> outL(kBlock), outR(kBlock);
  float* out[2] = {outL.data(), outR.data()};
  int pos = 0;
  for (auto _ : state) {
    limiter_set_params(e.get(), 0, inputGain, threshold, lookahead, release);
    const float* in[2] = {left.data() + pos, right.data() + pos};
    limiter_process(e.get(), out, in, kBlock, 2);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > frames) {
      pos = 0;
      if (which == kWorst) e->envelope = 0.0f;  // the level starts low again
    }
  }
  const double total = static_cast<double>(state.iterations()) * kBlock;
  state.counters["per_frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core_percent"] =
      benchmark::Counter(total / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["minGain"] = e->minGain;
  limiter_free(e.get());
}
BENCHMARK(BM_Limiter)->ArgName("case")->Arg(kInitial)->Arg(kHeavy)->Arg(kWorst);

}  // namespace

BENCHMARK_MAIN();
