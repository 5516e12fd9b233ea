// Cost of the bass engine as the processor runs it: 48 kHz stereo, blocks of 512
// samples, a bass line, the parameters handed over every block. core_pct is the share of
// one core the engine takes in real time, in percent (the library prints it with an "s"
// suffix, as it does every inverted rate). Argument: 0 the initial values, 1 a cabinet
// with the clip working (Gain 0.6, Contur 0.4, Cabinet 2).
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/bass/bass_engine.h"
#include "tests/support/bench_report.h"
#include "tests/support/signals.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

void BM_BassEngine(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  BassEngine engine{};
  bass_init(&engine, kBlock, 1, kRate);
  const std::vector<float> line = qx::test::bass_line(kRate, kRate, 0.5f);  // one second, looped
  std::vector<float> left(kBlock), right(kBlock);
  float* outputs[2] = {left.data(), right.data()};
  std::size_t at = 0;
  for (auto _ : state) {
    const float* in = line.data() + at;
    const float* inputs[2] = {in, in};
    bass_set_params(&engine, 4, 0, 1.0f, 0.5f, 0.5f, busy ? 0.6f : 0.0f, busy ? 0.4f : 0.0f, busy ? 1.0f : 0.0f);
    bass_process(&engine, outputs, inputs, kBlock, 2);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
    at += kBlock;
    if (at + kBlock > line.size()) at = 0;
  }
  qx::test::report_core_percent(state, kBlock, kRate);
  bass_free(&engine);
}
BENCHMARK(BM_BassEngine)->ArgName("busy")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
