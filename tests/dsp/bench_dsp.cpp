// Per-sample cost of each module's process function at 48 kHz with typical settings.
// The counter per_sample is the figure to read; blocks of 512 samples.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dsp/allpass_comb.h"
#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/multitap.h"
#include "dsp/soft_clip.h"
#include "dsp/sub_octave.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::zeroed;

// Samples per process call; both the item count and the per_sample counter are counted in these
// units.
constexpr int kBlock = 512;

void finish(benchmark::State& state) {
  // Reports throughput in samples rather than in calls, so modules compare per sample.
  state.SetItemsProcessed(state.iterations() * kBlock);
  // Seconds per sample, printed with its SI prefix ("3.7n" = 3.7 ns per sample).
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times only the process callable: the input block and the output buffer are built before the
// timed loop, and every iteration feeds the same input.
template <typename F>
void run(benchmark::State& state, F process) {
  const std::vector<float> in = qx::test::noise(kBlock, 12345u, 0.25f);
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    process(out.data(), in.data());
    // These calls make the output writes observable, so the compiler cannot drop the processing as
    // dead code.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  finish(state);
}

void BM_Biquad(benchmark::State& state) {
  Biquad f = zeroed<Biquad>();
  biquad_init(&f, 48000);
  biquad_set(&f, kBiquadLowPass, 1000, 1, 0.707f);
  run(state, [&](float* o, const float* i) { biquad_process(&f, o, i, kBlock); });
}
BENCHMARK(BM_Biquad);

void BM_Comb1557(benchmark::State& state) {
  CombLine c = zeroed<CombLine>();
  comb_init(&c, 1557);
  comb_set(&c, 1557, 0.84f);
  run(state, [&](float* o, const float* i) { comb_process_add(&c, o, i, kBlock); });
  comb_free(&c);
}
BENCHMARK(BM_Comb1557);

void BM_Allpass556(benchmark::State& state) {
  AllpassLine a = zeroed<AllpassLine>();
  allpass_init(&a, 556);
  allpass_set(&a, 556, 0.5f);
  run(state, [&](float* o, const float* i) { allpass_process(&a, o, i, kBlock); });
  allpass_free(&a);
}
BENCHMARK(BM_Allpass556);

void BM_Delay24000(benchmark::State& state) {
  DelayLine d = zeroed<DelayLine>();
  // Capacity 24000 + 128 leaves 128 samples above the 24000-sample length set next.
  delay_init(&d, 48000 / 2 + 128);
  delay_set_length(&d, 24000);
  run(state, [&](float* o, const float* i) { delay_process(&d, o, i, kBlock); });
  delay_free(&d);
}
BENCHMARK(BM_Delay24000);

void BM_SubOctave8820(benchmark::State& state) {
  SubOctave s = zeroed<SubOctave>();
  suboctave_init(&s, 44100, 8820);
  run(state, [&](float* o, const float* i) { suboctave_process(&s, o, i, kBlock); });
  suboctave_free(&s);
}
BENCHMARK(BM_SubOctave8820);

void BM_MultiTap27(benchmark::State& state) {
  auto* m = new MultiTapLine;
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  multitap_init(m, 1024);
  std::vector<int> delays;
  std::vector<float> gains;
  // 27 taps at delays 1, 38, ... 963, all below the 1024 capacity, with gains 0.9, 0.45, 0.3 ...
  // down to 0.9/27.
  for (int j = 0; j < 27; ++j) {
    delays.push_back(1 + j * 37);
    gains.push_back(0.9f / static_cast<float>(j + 1));
  }
  multitap_set_taps(m, 0.5f, 27, delays.data(), gains.data());
  run(state, [&](float* o, const float* i) { multitap_process(m, o, i, kBlock); });
  // Releases the line's own storage before the record itself is deleted.
  multitap_free(m);
  delete m;
}
BENCHMARK(BM_MultiTap27);

void BM_SoftClip(benchmark::State& state) {
  run(state, [&](float* o, const float* i) {
    // soft_clip runs inline in the lambda, so this measures clipping plus the block loop, with the
    // input scaled by 4 first.
    for (int k = 0; k < kBlock; ++k) o[k] = soft_clip(4.0f * i[k], 0.5f);
  });
}
BENCHMARK(BM_SoftClip);

}  // namespace

// Supplies main, which runs each BENCHMARK registered above.
BENCHMARK_MAIN();
