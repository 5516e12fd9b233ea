// The benchmark loop of the level-display engines: 48 kHz stereo on -12 dBFS white noise
// (uniform in +/-0.25), 512-frame blocks cycled through four seconds of it. Counters:
// per_frame (seconds per stereo frame) and core_percent (share of one core at 48 kHz, in %).
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace qx::test {

// block(out, in, frames) processes one stereo block.
template <class Block>
void run_level_bench(benchmark::State& state, Block&& block) {
  constexpr int kBlock = 512;
  constexpr int kRate = 48000;
  constexpr int kFrames = kRate * 4;
  const std::vector<float> left = noise(kFrames, 99u, 0.25f), right = noise(kFrames, 98u, 0.25f);
  std::vector<float> outL(kBlock), outR(kBlock);
  float* out[2] = {outL.data(), outR.data()};
  int pos = 0;
  for (auto _ : state) {
    const float* in[2] = {left.data() + pos, right.data() + pos};
    block(out, in, kBlock);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > kFrames) pos = 0;
  }
  const double total = static_cast<double>(state.iterations()) * kBlock;
  state.counters["per_frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core_percent"] =
      benchmark::Counter(total / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace qx::test
