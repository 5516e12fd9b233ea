// The figure the suite's engine benchmarks report.
#pragma once

#include <benchmark/benchmark.h>

namespace qx::test {

// core_pct: the share of one core the engine takes in real time, in percent, for blocks
// of `block` samples at `rate` (the library prints it with an "s" suffix, as it does
// every inverted rate); items: samples per second.
inline void report_core_percent(benchmark::State& state, int block, int rate) {
  state.SetItemsProcessed(state.iterations() * block);
  // time / (iterations * blockSeconds / 100): percent of the blocks' real-time duration.
  state.counters["core_pct"] =
      benchmark::Counter(static_cast<double>(block) / rate / 100.0,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace qx::test
