// Cost of the exciter engine as the processor runs it: 48 kHz stereo, blocks of 512
// samples, a mix, the parameters handed over every block. core_pct is the share of one
// core the engine takes in real time, in percent (the library prints it with an "s"
// suffix, as it does every inverted rate). Argument: 0 the initial values, 1 both bands
// full and driven hard.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/exciter/exciter_engine.h"
#include "tests/support/bench_report.h"
#include "tests/support/signals.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

void BM_ExciterEngine(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  ExciterEngine engine{};
  exciter_init(&engine, kBlock, 1, kRate);
  const std::vector<float> left = qx::test::mix(kRate, kRate, 0.5f, 7u);  // one second, looped
  const std::vector<float> right = qx::test::mix(kRate, kRate, 0.5f, 8u);
  std::vector<float> outLeft(kBlock), outRight(kBlock);
  float* outputs[2] = {outLeft.data(), outRight.data()};
  std::size_t at = 0;
  const float level = busy ? 1.0f : 0.1f;
  for (auto _ : state) {
    const float* inputs[2] = {left.data() + at, right.data() + at};
    exciter_set_params(&engine, 4, 0, 0, level, level, 140, 6500, level, level);
    exciter_process(&engine, outputs, inputs, kBlock, 2);
    benchmark::DoNotOptimize(outLeft.data());
    benchmark::ClobberMemory();
    at += kBlock;
    if (at + kBlock > left.size()) at = 0;
  }
  qx::test::report_core_percent(state, kBlock, kRate);
  exciter_free(&engine);
}
BENCHMARK(BM_ExciterEngine)->ArgName("busy")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
