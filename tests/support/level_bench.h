// The engine benchmarks' loop: 48 kHz stereo blocks cycled through a signal, one call a
// block. Counters: per_frame (seconds per stereo frame) and core_percent (share of one
// core at 48 kHz, in %).
//
// run_level_bench is the loop of the level-display engines: 512-frame blocks of four
// seconds of -12 dBFS white noise (uniform in +/-0.25, level_noise()). run_stereo_bench
// takes the signal, the block length and what to do when the signal starts over.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace qx::test {

inline constexpr int kBenchRate = 48000;

// The two channels a benchmark cycles through.
struct StereoSignal {
  std::vector<float> left, right;
};

// Four seconds of uniform noise in +/-0.25, each channel of a seed of its own.
inline StereoSignal level_noise() {
  constexpr std::size_t kFrames = kBenchRate * 4;
  return {noise(kFrames, 99u, 0.25f), noise(kFrames, 98u, 0.25f)};
}

// Uniform noise in +/-amplitude whose channels take turns on one stream, frame by frame
// the left value first.
inline StereoSignal interleaved_noise(std::size_t frames, std::uint32_t seed, float amplitude) {
  StereoSignal s{std::vector<float>(frames), std::vector<float>(frames)};
  Lcg rng{seed};
  for (std::size_t i = 0; i < frames; ++i) {
    s.left[i] = amplitude * static_cast<float>(rng.uniform());
    s.right[i] = amplitude * static_cast<float>(rng.uniform());
  }
  return s;
}

// block(out, in, frames) processes one stereo block of `frames` frames from the signal;
// restart() runs each time the next block would run past the signal's end, before the
// loop goes back to its start.
template <class Block, class Restart>
void run_stereo_bench(benchmark::State& state, const StereoSignal& signal, int frames, Block&& block,
                      Restart&& restart) {
  const int length = static_cast<int>(signal.left.size());
  std::vector<float> outL(static_cast<std::size_t>(frames)), outR(static_cast<std::size_t>(frames));
  float* out[2] = {outL.data(), outR.data()};
  int pos = 0;
  for (auto _ : state) {
    const float* in[2] = {signal.left.data() + pos, signal.right.data() + pos};
    block(out, in, frames);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    pos += frames;
    if (pos + frames > length) {
      pos = 0;
      restart();
    }
  }
  const double total = static_cast<double>(state.iterations()) * frames;
  state.counters["per_frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core_percent"] =
      benchmark::Counter(total / (kBenchRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Block>
void run_stereo_bench(benchmark::State& state, const StereoSignal& signal, int frames, Block&& block) {
  run_stereo_bench(state, signal, frames, block, [] {});
}

template <class Block>
void run_level_bench(benchmark::State& state, Block&& block) {
  run_stereo_bench(state, level_noise(), 512, block);
}

}  // namespace qx::test
