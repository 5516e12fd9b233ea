// Renders that must not change by a bit when the engine's processing is reorganised for
// speed: every type (and the index without a row), random values that change every few
// blocks, values outside 0..1, bypass, mono, stereo and alternating blocks, in place and
// not, uneven blocks shorter and longer than the block size given at activation, noise
// with silent stretches and tails, at 8, 44.1, 96 and 384 kHz, with subnormals flushed
// as the processor runs the engine and without. Each render is reduced to a 64-bit
// digest of every output sample's bits; the digests were taken from the engine before
// its processing was vectorised. Each build of the processing the processor can run is
// checked: the one init chooses and every narrower one down to the baseline.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/denormals.h"
#include "tests/reverb/reverb_test_util.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

// The stream the digests were recorded from, and their start: one digit short of FNV's
// offset basis.
using Random = qx::test::Lcg64Top31;
constexpr std::uint64_t kDigestStart = 1469598103934665603ull;

// A value as a host may send it: mostly inside 0..1, sometimes an end, sometimes outside.
float host_value(Random& r) {
  const int k = r.range(0, 15);
  if (k == 0) return 0.0f;
  if (k == 1) return 1.0f;
  if (k == 2) return -0.5f + 2.0f * r.unit();
  return r.unit();
}

enum Channels { kMono, kStereo, kAlternating };

struct RenderCase {
  std::int32_t rate;
  std::int32_t maxBlock;  // given to init
  int longestBlock;       // blocks of 1..longestBlock samples
  Channels channels;
  bool flush;
  bool inPlace;
  int frames;
  std::uint32_t seed;
  std::uint64_t expected;
};

std::uint64_t render_digest(const RenderCase& k, SimdPath path) {
  Random r{k.seed};
  const SimdCap cap(path);
  qx::test::Reverb engine(k.maxBlock, k.rate);
  EXPECT_EQ(engine->core[0].path, path);
  std::vector<float> inL(static_cast<std::size_t>(k.frames)), inR(inL.size());
  float amp = 0.5f;
  for (std::size_t i = 0; i < inL.size(); ++i) {
    if (r.range(0, 3000) == 0) amp = r.range(0, 2) == 0 ? 0.0f : 1.5f * r.unit();  // silent stretches, tails
    inL[i] = amp * (2.0f * r.unit() - 1.0f);
    inR[i] = amp * (2.0f * r.unit() - 1.0f);
  }
  std::vector<float> outL(inL.size(), 0.0f), outR(inR.size(), 0.0f);
  qx::test::ReverbValues& v = engine.values;
  qx::test::Fnv64 h{kDigestStart};
  int nextChange = 0;
  for (int pos = 0; pos < k.frames;) {
    const int n = std::min(k.frames - pos, r.range(1, k.longestBlock));
    if (--nextChange <= 0) {
      nextChange = r.range(1, 10);
      const int which = r.range(0, 7);
      if (which == 0 || which == 7) {
        const int t = r.range(0, 7);  // the five positions, the index without a row, anything
        v.type = t < 5 ? 0.25f * static_cast<float>(t) : (t == 5 ? 0.8f + 0.19f * r.unit() : 1.3f * host_value(r));
      }
      if (which == 1 || which == 7) v.time = host_value(r);
      if (which == 2 || which == 7) v.delay = host_value(r);
      if (which == 3 || which == 7) v.density = host_value(r);
      if (which == 4 || which == 7) v.damp = host_value(r);
      if (which == 5 || which == 7) v.mix = host_value(r);
      if (which == 6) v.bypass = r.range(0, 4) == 0 ? 1 : 0;
    }
    const int channels = k.channels == kMono ? 1 : (k.channels == kStereo ? 2 : r.range(1, 2));
    float* out[2] = {outL.data() + pos, outR.data() + pos};
    const float* in[2] = {inL.data() + pos, inR.data() + pos};
    // Every output carries its input before the engine runs, as the processor leaves it
    // (a bypassed engine leaves the outputs alone).
    std::memcpy(out[0], in[0], static_cast<std::size_t>(n) * sizeof(float));
    std::memcpy(out[1], in[1], static_cast<std::size_t>(n) * sizeof(float));
    if (k.inPlace) {
      in[0] = out[0];
      in[1] = out[1];
    }
    engine.block(out, in, n, channels);
    h.add_samples(out[0], static_cast<std::size_t>(n));
    if (channels == 2) h.add_samples(out[1], static_cast<std::size_t>(n));
    pos += n;
  }
  return h.h;
}

TEST(ReverbRenders, KeepEverySampleOfTheirOutput) {
  const RenderCase cases[] = {
      {8000, 512, 700, kStereo, true, false, 16000, 1u, 0x7dd72c4b4d9c0e93ull},
      {8000, 64, 5, kAlternating, false, true, 6000, 2u, 0xd92a47e2b6702b76ull},
      {8000, 300, 300, kMono, true, false, 12000, 3u, 0x7614c75419848066ull},
      {44100, 256, 300, kStereo, true, false, 30000, 4u, 0xab7d1533f6788f0bull},
      {44100, 1024, 3, kStereo, true, true, 8000, 5u, 0xc243c7272088e95dull},
      {44100, 333, 1000, kAlternating, true, false, 30000, 6u, 0x99fecdc48ce69242ull},
      {44100, 4096, 4096, kMono, false, false, 30000, 7u, 0x290bafed470ffe87ull},
      {96000, 4096, 4096, kStereo, true, false, 60000, 8u, 0xf980e9ec022bdc50ull},
      {96000, 100, 37, kMono, true, true, 20000, 9u, 0x6fd652d0cceb61e5ull},
      {96000, 512, 512, kAlternating, false, false, 40000, 10u, 0x4e34ee546474d64aull},
      {384000, 512, 2000, kStereo, true, false, 100000, 11u, 0x4a92c731b61ead68ull},
      {384000, 1024, 129, kAlternating, true, true, 60000, 12u, 0xa9b6ccb0a1aa8dfcull},
  };
  const unsigned saved = _mm_getcsr();
  for (const RenderCase& k : cases)
    for (const SimdPath path : simd_runnable(kReverbPaths)) {
      _mm_setcsr(k.flush ? (saved | qx::DenormalGuard::kFlushBits) : (saved & ~qx::DenormalGuard::kFlushBits));
      const std::uint64_t got = render_digest(k, path);
      _mm_setcsr(saved);
      EXPECT_EQ(got, k.expected) << "seed " << k.seed << " at " << k.rate << " Hz, path " << static_cast<int>(path)
                                 << ": 0x" << std::hex << got;
    }
}

}  // namespace
