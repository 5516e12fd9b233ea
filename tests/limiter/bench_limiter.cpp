// Limiter engine at 48 kHz stereo in 512-frame blocks, as the processor drives it (engine
// built for 44,100 Hz, look-ahead and release in host samples); the loop and its
// counters: tests/support/level_bench.h. Also counts the least gain the engine reached.
//   initial: -12 dBFS white noise (uniform in +/-0.25) at the processor's initial settings
//            (Gain 0.665, Limit 0.995, Lookahead 20 ms, Release 101 ms): no limiting.
//   heavy:   noise peaking 6 dB above the threshold, 55 ms look-ahead, 1 ms release.
//   worst:   every frame a new peak (a slowly rising level), 55 ms look-ahead: each frame
//            walks the whole look-ahead.
#include <cstring>
#include <memory>

#include "plugins/limiter/limiter_engine.h"
#include "tests/support/level_bench.h"

namespace {

using qx::test::kBenchRate;

enum Case { kInitial, kHeavy, kWorst };

void BM_Limiter(benchmark::State& state) {
  const Case which = static_cast<Case>(state.range(0));
  auto e = std::make_unique<LimiterEngine>();
  std::memset(static_cast<void*>(e.get()), 0, sizeof(LimiterEngine));
  limiter_init(e.get(), 2, 44100);
  // The processor's initial values at 48 kHz: inputGain 2^((18 x 0.665 - 6)/6),
  // threshold 2^((9 x 0.995 - 9)/6), 20 ms, 101 ms.
  const float inputGain = 1.9930806f, threshold = 0.99481487f;
  int lookahead = 20 * (kBenchRate / 1000), release = 101 * (kBenchRate / 1000);
  float amp = 0.25f;
  if (which != kInitial) {
    lookahead = 55 * (kBenchRate / 1000);
    release = 1 * (kBenchRate / 1000);
    amp = 2.0f * threshold / inputGain;  // peaks 6 dB above the threshold
  }

  const int frames = kBenchRate * 4;
  qx::test::StereoSignal input = qx::test::interleaved_noise(frames, 99u, amp);
  if (which == kWorst) {
    // Rises by a part in a million per frame: every frame is a new peak.
    for (int i = 0; i < frames; ++i) input.left[i] = input.right[i] = amp * (1.0f + 1e-6f * static_cast<float>(i));
  }
  qx::test::run_stereo_bench(
      state, input, 512,
      [&](float* const* out, const float* const* in, int n) {
        limiter_set_params(e.get(), 0, inputGain, threshold, lookahead, release);
        limiter_process(e.get(), out, in, n, 2);
      },
      [&] {
        if (which == kWorst) e->envelope = 0.0f;  // the level starts low again
      });
  state.counters["minGain"] = e->minGain;
  limiter_free(e.get());
}
BENCHMARK(BM_Limiter)->ArgName("case")->Arg(kInitial)->Arg(kHeavy)->Arg(kWorst);

}  // namespace

BENCHMARK_MAIN();
