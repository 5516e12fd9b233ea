// Test signals every test draws from: the random generators (a 32-bit one for most tests,
// and two streams of a 64-bit one that recorded digests depend on) and the noise made
// with the first, musical signals (a bass line, a mix), the inputs that ring longest, and
// uneven block splits of a stream.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qx::test {

// A 32-bit linear congruential generator: the same seed gives the same numbers on every
// machine.
struct Lcg {
  std::uint32_t state;

  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state;
  }
  // The top 24 bits of the next number as a value in [-1, 1): exact in float and double.
  double uniform() { return static_cast<double>(next() >> 8) / 8388608.0 - 1.0; }
  // The top 24 bits of the next number, 0 .. 2^24 - 1.
  std::uint32_t next24() { return next() >> 8; }
  // A random choice of 0 .. m-1.
  int below(int m) { return static_cast<int>(next24() % static_cast<std::uint32_t>(m)); }
  // A value in [lo, hi).
  float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next24()) / 16777216.0f; }
};

// Knuth's 64-bit linear congruential step (the MMIX constants). The render tests of the
// delay and the reverb recorded their digests from streams of it, each taking other bits
// of the state: the two generators below give exactly those streams.
struct Lcg64 {
  std::uint64_t state;
  std::uint64_t step() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state;
  }
};

// The top 32 bits of each step (the delay's render tests).
struct Lcg64Top32 {
  Lcg64 lcg;
  std::uint32_t next() { return static_cast<std::uint32_t>(lcg.step() >> 32); }
  // The top 24 bits of the next number as a value in [0, 1).
  float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
  // A random choice of 0 .. n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  // A value in 0..1 where 0 and 1 come often (one in ten each): the ends of a range are
  // where a rewrite goes wrong.
  float value() {
    const int k = below(10);
    return k == 0 ? 0.0f : k == 1 ? 1.0f : unit();
  }
};

// The top 31 bits of each step, bits 33 to 63 (the reverb's render tests).
struct Lcg64Top31 {
  Lcg64 lcg;
  std::uint32_t next() { return static_cast<std::uint32_t>(lcg.step() >> 33); }
  // Bits 8 to 30 of the next number over 2^24: a value in [0, 0.5).
  float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
  // A random choice of lo .. hi.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

// Uniform noise in [-amplitude, amplitude), reproducible from its seed. The seed comes
// before the amplitude: a call that swaps them does not compile.
template <typename Seed, typename Amplitude = float>
std::vector<float> noise(std::size_t n, Seed seed, Amplitude amplitude = 1.0f) {
  static_assert(std::is_integral_v<Seed>, "noise(n, seed, amplitude): the seed is a whole number");
  static_assert(std::is_floating_point_v<Amplitude>, "noise(n, seed, amplitude): the amplitude is a float");
  std::vector<float> x(n);
  Lcg rng{static_cast<std::uint32_t>(seed)};
  for (float& v : x) v = static_cast<float>(amplitude) * static_cast<float>(rng.uniform());
  return x;
}

// A bass line: plucked notes (A1, D2, E2, G1) of a quarter second each, with a few
// decaying harmonics, peak about `amplitude`.
inline std::vector<float> bass_line(std::size_t n, double rate, float amplitude = 0.5f) {
  static const double notes[] = {55.0, 73.42, 82.41, 49.0};
  std::vector<float> x(n);
  const std::size_t noteLength = static_cast<std::size_t>(rate / 4.0) + 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double f = notes[(i / noteLength) % 4];
    const double t = static_cast<double>(i % noteLength) / rate;
    double v = 0.0;
    for (int h = 1; h <= 5; ++h) v += std::sin(2.0 * M_PI * f * h * t) * std::exp(-4.0 * t * h) / h;
    x[i] = static_cast<float>(amplitude * 0.6 * v);
  }
  return x;
}

// A mix: kick-like low thumps, a bass tone, a chord and hi-hat noise, peak about `amplitude`.
inline std::vector<float> mix(std::size_t n, double rate, float amplitude = 0.5f, std::uint32_t seed = 7u) {
  std::vector<float> x(n);
  Lcg rng{seed};
  const std::size_t beat = static_cast<std::size_t>(rate / 2.0) + 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double tb = static_cast<double>(i % beat) / rate;
    const double hat = rng.uniform() * std::exp(-60.0 * std::fmod(tb, 0.25));
    double v = 0.5 * std::sin(2.0 * M_PI * 60.0 * tb * (1.0 + 2.0 * std::exp(-30.0 * tb))) * std::exp(-8.0 * tb);
    v += 0.25 * std::sin(2.0 * M_PI * 98.0 * t);
    for (double f : {261.6, 329.6, 392.0, 523.3}) v += 0.08 * std::sin(2.0 * M_PI * f * t);
    v += 0.12 * hat;
    x[i] = static_cast<float>(amplitude * v);
  }
  return x;
}

// How long `out` keeps sounding after sample `from`: the samples up to and including the
// last one not below `threshold` in magnitude (0 when none is).
inline int decay_length(const std::vector<float>& out, std::size_t from, float threshold) {
  for (std::size_t i = out.size(); i-- > from;)
    if (!(std::fabs(out[i]) < threshold)) return static_cast<int>(i + 1 - from);
  return 0;
}

// Full-scale inputs that excite the longest ringing: noise, a step and a 15 Hz square.
inline std::vector<std::vector<float>> ringing_inputs(std::size_t n, int rate) {
  std::vector<float> square(n);
  for (std::size_t i = 0; i < n; ++i) square[i] = ((i * 30 / static_cast<std::size_t>(rate)) % 2) ? 1.0f : -1.0f;
  return {noise(n, 21u, 1.0f), std::vector<float>(n, 1.0f), square};
}

// What hosts and the VST3 SDK's validator take as silence once the reported tail has
// passed: every sample below this in magnitude.
inline constexpr float kSilenceThreshold = 1e-7f;

// Block lengths 1, 2, 3, ... cycling through 1..max: splits a stream in uneven blocks.
inline std::vector<int> uneven_blocks(int total, int max) {
  std::vector<int> blocks;
  int k = 0;
  while (total > 0) {
    const int n = (k % max) + 1;
    blocks.push_back(n < total ? n : total);
    total -= blocks.back();
    ++k;
  }
  return blocks;
}

}  // namespace qx::test
