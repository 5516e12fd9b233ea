// Cost of the amp engine as a player runs it: 48 kHz, blocks of 512 samples, one engine
// channel copied to a stereo output, Mix at 1, Mic at 0.5, the parameters handed over
// every block. core_pct is the share of one core the engine takes in real time, in
// percent (the library prints it with an "s" suffix, as it does every inverted rate).
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/amp/amp_engine.h"
#include "plugins/amp/cabinet.h"
#include "tests/support/bench_report.h"
#include "tests/support/signals.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

// Noise at 0.3 peak: the engine's work does not depend on what the strings play.
std::vector<float> guitar_like(int n) { return qx::test::noise(static_cast<std::size_t>(n), 2024u, 0.3f); }

void report(benchmark::State& state) { qx::test::report_core_percent(state, kBlock, kRate); }

void BM_AmpEngine(benchmark::State& state) {
  const float type = static_cast<float>(state.range(0)) / 3.0f;  // 0 extreme ... 1 clean
  static AmpEngine engine{};
  amp_init(&engine, kBlock, 1, kRate);
  const std::vector<float> in = guitar_like(kBlock);
  std::vector<float> left(kBlock), right(kBlock);
  const float* inputs[2] = {in.data(), in.data()};
  float* outputs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    amp_set_params(&engine, 4, 0, 0.3f, 0.5f, type, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 0.5f, 0.0f,
                   1.0f, nullptr);
    amp_process(&engine, outputs, inputs, kBlock, 2);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  report(state);
  amp_free(&engine);
}
BENCHMARK(BM_AmpEngine)->ArgName("type3")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_Cabinet(benchmark::State& state) {
  static CabinetConvolver cab{};
  cabinet_init(&cab, 1, kRate);
  cabinet_set(&cab, 0, 1, 1.0f, 0, 25.0f, 0, nullptr);
  const std::vector<float> in = guitar_like(kBlock);
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    cabinet_process(&cab, out.data(), in.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report(state);
  cabinet_free(&cab);
}
BENCHMARK(BM_Cabinet);

}  // namespace

BENCHMARK_MAIN();
