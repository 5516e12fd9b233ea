// Renders of the delay engine against checksums recorded from the engine as it was before
// its processing was restructured for speed: every sample of every case must keep its
// bits. The cases cover mono, stereo and channel counts changing between blocks, rates
// from 20 Hz to 384 kHz, random and extreme values changing from block to block (times
// the processor never sends included, so that pieces of one sample and lines shortened
// behind their position occur), random block lengths (longer than the engine was built
// for too), bypass, in-place buffers, a reset and a rebuild in the middle of a stream,
// and runs with and without subnormals flushed.
//
// Where the processor has AVX the diffusers' allpasses use it; every case is rendered with
// the x86-64 baseline path as well (capped through dsp/cpu_features.h), and both must give
// the recorded samples.
//
// QX_DELAY_RENDERS_PRINT=1 prints the table of checksums instead of comparing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "dsp/denormals.h"
#include "plugins/delay/comb_diffuser.h"
#include "plugins/delay/delay_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::Fnv64;
using qx::test::zeroed;

// A fixed generator, so that the streams do not depend on the standard library (the
// stream the checksums were recorded from).
using Random = qx::test::Lcg64Top32;

enum class Values {
  kHeld,     // one random set for the whole stream
  kChanged,  // a new random set in about one block of four
  kWide,     // as kChanged, with times from -20 ms to 3 s and values a little outside 0..1
};

struct Case {
  const char* name;
  int rate, channels, maxBlock;  // channels 0: one or two, chosen for each block
  Values values;
  int longestBlock;  // blocks of 1..longestBlock frames
  bool flush;        // subnormals flushed, as the processor runs the engine
  bool inPlace;
  bool resetAndRebuild;  // a reset after a third of the stream, a rebuild after two thirds
  std::uint64_t expected;
};

struct Settings {
  int bypass, timeLeft, timeRight;
  float feedback, damp, diffuse, crossover, complement, mix;
};

// What a processor would pass for host values v: 50 + trunc(450 v) ms, the complement in
// double.
Settings processor_values(Random& rng) {
  Settings s{};
  const auto ms = [](float v) { return 50 - static_cast<int>(-450.0 * static_cast<double>(v)); };
  s.bypass = rng.below(25) == 0 ? 1 : 0;
  s.timeLeft = ms(rng.value());
  s.timeRight = ms(rng.value());
  s.feedback = rng.value();
  s.damp = rng.value();
  s.diffuse = rng.value();
  s.crossover = rng.value();
  s.complement = static_cast<float>(1.0 - static_cast<double>(s.crossover));
  s.mix = rng.value();
  return s;
}

Settings wide_values(Random& rng) {
  Settings s = processor_values(rng);
  const auto time = [&rng](int ms) {
    const int k = rng.below(8);
    return k == 0 ? rng.below(24) - 20 : k == 1 ? rng.below(3000) : ms;
  };
  s.timeLeft = time(s.timeLeft);
  s.timeRight = time(s.timeRight);
  // Loop gains stay at or below 0.75 so that the stream stays finite.
  s.damp = rng.unit() * 1.4f;  // a negative damp would design an unstable low-pass
  s.diffuse = rng.unit() * 1.2f - 0.1f;
  s.crossover = rng.unit() * 1.2f - 0.1f;
  s.complement = rng.unit() * 1.2f - 0.1f;
  s.mix = rng.unit() * 1.2f - 0.1f;
  return s;
}

void apply(DelayEngine* e, const Settings& s) {
  delay_engine_set_params(e, 4, s.bypass, s.timeLeft, s.timeRight, s.feedback, s.feedback, s.damp, s.diffuse,
                          s.crossover, s.complement, s.mix);
}

// Noise whose level jumps between full scale, -12 dBFS, quiet and silence, so that the
// lines, filters and diffusers also ring out into the subnormal range.
std::vector<float> input(int frames, int rate, std::uint64_t seed) {
  Random rng{seed};
  std::vector<float> x(static_cast<std::size_t>(frames));
  float level = 0.25f;
  for (int i = 0; i < frames; ++i) {
    if (i % (rate / 8 + 1) == 0) {
      const int k = rng.below(4);
      level = k == 0 ? 1.0f : k == 1 ? 0.25f : k == 2 ? 1e-3f : 0.0f;
    }
    x[static_cast<std::size_t>(i)] = level * (rng.unit() * 2.0f - 1.0f);
  }
  return x;
}

// The paths a diffuser can take on this processor: the baseline, and AVX where it has it.
SimdPathList diffuser_paths() { return simd_runnable(kDiffuserPaths); }

const char* path_name(SimdPath p) { return p == SimdPath::kAvx ? " (AVX)" : ""; }

std::uint64_t render(const Case& c, SimdPath path) {
  const SimdCap cap(path);
  const int frames = c.rate * 3 / 2 + 777;
  const std::uint64_t seed = static_cast<std::uint64_t>(c.rate) * 31u + static_cast<std::uint64_t>(c.channels) * 7u +
                             static_cast<std::uint64_t>(c.values) * 1000003u + (c.flush ? 0u : 17u) +
                             (c.inPlace ? 0u : 19u) + static_cast<std::uint64_t>(c.maxBlock);
  const std::vector<float> inL = input(frames, c.rate, seed), inR = input(frames, c.rate, seed + 1);
  std::vector<float> outL(inL.size(), 0.0f), outR(inR.size(), 0.0f);
  if (c.inPlace) {
    outL = inL;
    outR = inR;
  }
  Random rng{seed ^ 0x5deece66dull};
  DelayEngine e = zeroed<DelayEngine>();
  EXPECT_EQ(delay_engine_init(&e, c.maxBlock, 2, c.rate), 0);
  EXPECT_EQ(e.diffuserLeft.path, path);
  EXPECT_EQ(e.diffuserRight.path, path);
  std::optional<qx::DenormalGuard> flush;
  if (c.flush) flush.emplace();
  Settings s = c.values == Values::kWide ? wide_values(rng) : processor_values(rng);
  s.bypass = 0;
  bool resetDone = false, rebuilt = false;
  for (int at = 0; at < frames;) {
    const int n = std::min(1 + rng.below(c.longestBlock), frames - at);
    const int channels = c.channels != 0 ? c.channels : 1 + rng.below(2);
    if (c.values != Values::kHeld && rng.below(4) == 0)
      s = c.values == Values::kWide ? wide_values(rng) : processor_values(rng);
    if (c.resetAndRebuild && !resetDone && at >= frames / 3) {
      delay_engine_reset(&e);
      resetDone = true;
    }
    if (c.resetAndRebuild && !rebuilt && at >= 2 * frames / 3) {
      EXPECT_EQ(delay_engine_init(&e, c.maxBlock, 2, c.rate), 0);
      rebuilt = true;
    }
    apply(&e, s);
    const std::size_t k = static_cast<std::size_t>(at);
    const float* ins[2] = {c.inPlace ? outL.data() + k : inL.data() + k, c.inPlace ? outR.data() + k : inR.data() + k};
    float* outs[2] = {outL.data() + k, outR.data() + k};
    // Each output carries its input before the engine runs, as the processor hands it over.
    for (int ch = 0; ch < channels; ++ch)
      if (outs[ch] != ins[ch]) std::memcpy(outs[ch], ins[ch], sizeof(float) * static_cast<std::size_t>(n));
    EXPECT_EQ(delay_engine_process(&e, outs, ins, n, channels), 0);
    at += n;
  }
  delay_engine_free(&e);
  // A stream that overflowed or fell silent would make the comparison weak.
  int sounding = 0;
  for (std::size_t i = 0; i < outL.size(); ++i) {
    EXPECT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << c.name << " at " << i;
    if (outL[i] != 0.0f) ++sounding;
  }
  EXPECT_GT(sounding, frames / 2) << c.name;
  Fnv64 h;
  for (int i = 0; i < frames; ++i) {
    h.add(outL[static_cast<std::size_t>(i)]);
    if (c.channels != 1) h.add(outR[static_cast<std::size_t>(i)]);
  }
  return h.h;
}

// clang-format off
const Case kCases[] = {
    // name              rate  ch  max  values           longest flush  inPlace reset  checksum
    {"mono 1k",          1000,  1,  64, Values::kChanged,    100, true,  false, false, 0x4d3b3f425fe9aea9ull},
    {"stereo 1k",        1000,  2,  64, Values::kWide,       100, true,  false, false, 0x44039d6ab34d92ebull},
    {"mono 8k",          8000,  1, 333, Values::kChanged,    400, true,  false, false, 0xf5ac8ba1d6b19acfull},
    {"stereo 8k",        8000,  2, 333, Values::kChanged,    400, true,  false, false, 0x94983cbc337e59dbull},
    {"stereo 8k wide",   8000,  2, 4096, Values::kWide,     5000, true,  false, true,  0x3e69e247f334f54bull},
    {"mono 8k wide",     8000,  1, 4096, Values::kWide,     5000, true,  true,  true,  0x1d90139bef7d9922ull},
    {"mono 22k",        22050,  1, 512, Values::kHeld,       700, true,  false, false, 0x85f9202c24d061dfull},
    {"stereo 22k",      22050,  2, 512, Values::kHeld,       700, false, false, false, 0x817f8c7b58c2e366ull},
    {"mono 44k",        44100,  1, 256, Values::kChanged,    301, true,  false, false, 0x409ffe0bf08d3355ull},
    {"stereo 44k",      44100,  2, 256, Values::kChanged,    301, true,  false, false, 0x837fcb9133e897d6ull},
    {"stereo 44k held", 44100,  2, 8192, Values::kHeld,     8192, true,  true,  false, 0xa968e05972ed51bfull},
    {"stereo 44k wide", 44100,  2, 1000, Values::kWide,     1500, true,  false, true,  0x2803af59b6f8e89eull},
    {"mono 44k wide",   44100,  1, 1000, Values::kWide,     1500, false, false, false, 0x09c5d986f023120eull},
    {"mono 48k",        48000,  1, 256, Values::kHeld,       256, true,  true,  false, 0x1131e8165b0492e3ull},
    {"stereo 48k",      48000,  2, 256, Values::kHeld,       256, true,  false, false, 0x8427643c1a9a7fe3ull},
    {"stereo 48k odd",  48000,  2, 77,  Values::kChanged,     77, true,  false, false, 0x56b60228c049dbd3ull},
    {"mono 96k",        96000,  1, 1024, Values::kChanged,  1023, true,  false, false, 0xf7044282398d3e95ull},
    {"stereo 96k",      96000,  2, 1024, Values::kChanged,  1023, true,  true,  false, 0xde3ff538ebf53ceeull},
    {"stereo 96k wide", 96000,  2, 2048, Values::kWide,     3000, false, false, true,  0xdef9e27d34e32f9aull},
    {"mono 384k",      384000,  1, 2048, Values::kChanged,  2047, true,  false, false, 0xa5c0777e8b88d40eull},
    {"stereo 384k",    384000,  2, 2048, Values::kChanged,  2047, true,  false, false, 0xe81d9595f07ded86ull},
    {"stereo 384k wide", 384000, 2, 8192, Values::kWide,   20000, true,  false, true,  0xf5368726b85b961eull},
    {"mono 384k held", 384000,  1, 8192, Values::kHeld,     9000, true,  false, false, 0x5f2d3e7e65baec93ull},
    // Channel counts changing from block to block (0: one or two, at random).
    {"mixed 44k",       44100,  0, 512, Values::kChanged,    600, true,  false, false, 0x13a39dff803207eaull},
    {"mixed 96k wide",  96000,  0, 1024, Values::kWide,     1500, true,  true,  true,  0x742d3b34f05147c1ull},
    // Rates so low that the diffusers' lines hold no sample and the work buffers one.
    {"stereo 20",          20,  2, 16,  Values::kChanged,     40, true,  false, false, 0xc1c57b1ab38935daull},
    {"mono 20",            20,  1, 16,  Values::kWide,        40, true,  false, false, 0x7701d85fe342ac95ull},
};
// clang-format on

TEST(DelayEngineRenders, SamplesKeepTheirBits) {
  const bool print = std::getenv("QX_DELAY_RENDERS_PRINT") != nullptr;
  for (const SimdPath path : diffuser_paths())
    for (const Case& c : kCases) {
      const std::uint64_t h = render(c, path);
      if (print)
        std::printf("%s%s: 0x%016llxull\n", c.name, path_name(path), static_cast<unsigned long long>(h));
      else
        EXPECT_EQ(h, c.expected) << c.name << path_name(path);
    }
}

// The comb diffuser on its own, for every role (7 has no row: lines at their capacity),
// at rates where lines hold 0 to 18,285 samples, with times and diffusion changing
// between calls (gains outside 0..1 included, which the lines do not take) and calls
// longer than the work buffer.
TEST(DelayEngineRenders, DiffuserSamplesKeepTheirBits) {
  struct DiffuserCase {
    int rate, role, workSize;
    bool inPlace;
    std::uint64_t expected;
  };
  // clang-format off
  const DiffuserCase cases[] = {
      {10, 1, 1, false, 0x7b2f6427fed84dacull},
      {1000, 1, 100, false, 0x9790b00946998c7cull},
      {1000, 2, 37, true, 0xffd2ecde13c7296cull},
      {8000, 0, 800, false, 0xf3ffff3e509071a3ull},
      {8000, 7, 333, true, 0xac63eb6bfe075220ull},
      {44100, 1, 4410, false, 0x67fea6cbb503383bull},
      {44100, 2, 4410, true, 0xd35170cee9d7e641ull},
      {48000, 1, 256, false, 0x8c63b9f4c2830245ull},
      {48000, 2, 256, false, 0xcf588a40c65ea090ull},
      {96000, 0, 9600, false, 0x009919ca31c1fcc8ull},
      {384000, 1, 38400, false, 0x6050a658e112318cull},
      {384000, 2, 1000, true, 0x29fe7e830b08adc3ull},
  };
  // clang-format on
  const bool print = std::getenv("QX_DELAY_RENDERS_PRINT") != nullptr;
  for (const SimdPath path : diffuser_paths())
    for (const DiffuserCase& c : cases) {
      const int frames = c.rate + 999;
      const std::uint64_t seed = static_cast<std::uint64_t>(c.rate) * 13u + static_cast<std::uint64_t>(c.role);
      const std::vector<float> in = input(frames, c.rate, seed);
      std::vector<float> out = c.inPlace ? in : std::vector<float>(in.size(), 0.0f);
      Random rng{seed * 3u + 1u};
      const SimdCap cap(path);
      CombDiffuser d = zeroed<CombDiffuser>();
      ASSERT_EQ(comb_diffuser_init(&d, c.workSize, c.rate, c.role), 0);
      ASSERT_EQ(d.path, path);
      qx::DenormalGuard flush;
      for (int at = 0; at < frames;) {
        const int n = std::min(1 + rng.below(2 * c.workSize + 5), frames - at);
        if (rng.below(3) == 0) comb_diffuser_set(&d, rng.below(1100) - 50, rng.unit() * 1.2f - 0.1f);
        const float* from = c.inPlace ? out.data() + at : in.data() + at;
        EXPECT_EQ(comb_diffuser_process(&d, out.data() + at, from, n), 0);
        at += n;
      }
      comb_diffuser_free(&d);
      Fnv64 fingerprint;
      for (float v : out) fingerprint.add(v);
      const std::uint64_t h = fingerprint.h;
      if (print)
        std::printf("diffuser %d role %d%s: 0x%016llxull\n", c.rate, c.role, path_name(path),
                    static_cast<unsigned long long>(h));
      else
        EXPECT_EQ(h, c.expected) << c.rate << " role " << c.role << path_name(path);
    }
}

// The same render twice gives the same checksum: the comparison above measures the
// engine, not a stray input.
TEST(DelayEngineRenders, ARenderIsRepeatable) {
  for (int k : {1, 11, 21})
    EXPECT_EQ(render(kCases[k], SimdPath::kSse2), render(kCases[k], SimdPath::kSse2)) << kCases[k].name;
}

}  // namespace
