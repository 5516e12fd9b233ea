// The saturator engine: its settings, the block loop with peaks and level traces (the
// loop the clipper shares), bypass, other channel counts, and the same audio for any
// split of a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "framework/display/two_trace_block.h"
#include "plugins/saturator/saturator_engine.h"
#include "tests/support/level_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::Block;
using qx::test::TraceModel;

using qx::test::noise;

struct Engine {
  std::unique_ptr<SaturatorEngine> e{new SaturatorEngine(qx::test::zeroed<SaturatorEngine>())};
  SaturatorEngine* operator->() { return e.get(); }
  SaturatorEngine* get() { return e.get(); }
};

struct Model {
  TraceModel inT, outT;
  float inPeak = 0, outPeak = 0;
  void process(const SaturatorEngine& e, std::vector<std::vector<float>>& out,
               const std::vector<std::vector<float>>& in, int n) {
    const int C = static_cast<int>(in.size()), sps = e.samplesPerSlot;
    inPeak = outPeak = 0;
    inT.reset();
    outT.reset();
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < C; ++c) inT.push(std::fabs(in[c][i]), C * sps);
      if (e.bypass) {  // the outputs keep what they hold
        outT.push(0.0f, sps);
        continue;
      }
      float y[2];
      for (int c = 0; c < C; ++c) {
        const float x = in[c][i] * e.gain;
        if (std::fabs(x) > inPeak) inPeak = std::fabs(x);
        y[c] = (e.mode ? sine_saturate(x, e.limit) : asym_soft_clip(x, e.limit)) * e.outGain;
        out[c][i] = y[c];
        if (std::fabs(y[c]) > outPeak) outPeak = std::fabs(y[c]);
      }
      for (int c = 0; c < C; ++c) outT.push(std::fabs(y[c]), C * sps);
    }
  }
};

// Blocks of random lengths, in mono and stereo, bypassed or not, with slots of 10 frames
// (so that many complete within a block and a long one fills all 256): the engine's
// stretches give exactly the traces, peaks and output of the value-by-value steps.
TEST(SaturatorEngine, TracesMatchTheValueByValueSteps) {
  Engine e;
  saturator_init(e.get(), 2, 2000);
  ASSERT_EQ(e->samplesPerSlot, 10);
  Model model;
  qx::test::Lcg rng{77u};
  auto next = [&rng](unsigned m) { return (rng.next() >> 8) % m; };
  for (int b = 0; b < 300; ++b) {
    const int channels = 1 + static_cast<int>(next(2));
    const int n = (b % 50 == 49) ? 3000 : static_cast<int>(next(40));
    saturator_set_params(e.get(), next(4) == 0, static_cast<int>(next(2)), 1.5f, 0.6f, 0.9f);
    std::vector<std::vector<float>> in, out(channels, std::vector<float>(n, 7.0f)), want = out;
    for (int c = 0; c < channels; ++c) in.push_back(noise(n, rng.state + c, 1.0f));
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < channels; ++c) {
      ip.push_back(in[c].data());
      op.push_back(out[c].data());
    }
    model.process(*e.get(), want, in, n);
    ASSERT_EQ(saturator_process(e.get(), op.data(), ip.data(), n, channels), 0);
    ASSERT_EQ(out, want) << b;
    ASSERT_TRUE(model.inT.equals(e->inTrace)) << b;
    ASSERT_TRUE(model.outT.equals(e->outTrace)) << b;
    ASSERT_EQ(e->inPeak, model.inPeak) << b;
    ASSERT_EQ(e->outPeak, model.outPeak) << b;
  }
}

TEST(SaturatorEngine, InitResetAndSettings) {
  Engine e;
  e->reserved = 77;
  e->inTrace.index = 5;
  e->outTrace.slot[3] = 1.0f;
  EXPECT_EQ(saturator_init(e.get(), 2, 44100), 0);
  EXPECT_EQ(e->channels, 2);
  EXPECT_EQ(e->sampleRate, 44100);
  EXPECT_EQ(e->mode, 0);
  EXPECT_EQ(e->gain, 1.0f);
  EXPECT_EQ(e->limit, 0.5f);
  EXPECT_EQ(e->outGain, 1.0f);
  EXPECT_EQ(e->samplesPerSlot, 220);
  EXPECT_EQ(e->reserved, 77);  // never written
  EXPECT_EQ(e->inTrace.index, 0);
  EXPECT_EQ(e->outTrace.slot[3], 0.0f);
  EXPECT_EQ(saturator_set_params(e.get(), 1, 1, 2.0f, 0.3f, 0.5f), 0);
  EXPECT_EQ(e->bypass, 1);
  EXPECT_EQ(e->mode, 1);
  EXPECT_EQ(e->gain, 2.0f);
  EXPECT_EQ(e->limit, 0.3f);
  EXPECT_EQ(e->outGain, 0.5f);
  e->inPeak = e->outPeak = 0.5f;
  EXPECT_EQ(saturator_reset_peaks(e.get()), 0);
  EXPECT_EQ(e->inPeak + e->outPeak, 0.0f);
  EXPECT_EQ(saturator_reset(e.get()), 0);
  EXPECT_EQ(e->channels + e->sampleRate + e->mode, 0);
  EXPECT_EQ(e->samplesPerSlot, 220);
  EXPECT_EQ(e->gain, 2.0f);
  // A missing record: -1 from every function.
  float* none[1] = {nullptr};
  EXPECT_EQ(saturator_init(nullptr, 2, 44100), -1);
  EXPECT_EQ(saturator_reset(nullptr), -1);
  EXPECT_EQ(saturator_reset_peaks(nullptr), -1);
  EXPECT_EQ(saturator_set_params(nullptr, 0, 0, 1, 1, 1), -1);
  EXPECT_EQ(saturator_process(nullptr, none, none, 1, 1), -1);
}

// Per sample: curve(x x gain) x outGain, in both modes and channel counts; the peaks
// before and after the curve; a slot per 220 frames in mono and stereo.
TEST(SaturatorEngine, BlockFollowsTheCurve) {
  for (int mode : {0, 1})
    for (int channels : {1, 2}) {
      Engine e;
      saturator_init(e.get(), 2, 44100);
      saturator_set_params(e.get(), 0, mode, 1.5f, 0.55f, 0.8f);
      const int n = 1000;
      Block in(channels, n), out(channels, n);
      for (int c = 0; c < channels; ++c) in.ch[c] = noise(n, 3u + c, 0.9f);
      in.ptr.clear();
      for (auto& c : in.ch) in.ptr.push_back(c.data());
      ASSERT_EQ(saturator_process(e.get(), out.out(), in.in(), n, channels), 0);
      float inPeak = 0, outPeak = 0, slot0In = 0, slot3Out = 0;
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) {
          const float x = in.ch[c][i] * 1.5f;
          const float y = (mode ? sine_saturate(x, 0.55f) : asym_soft_clip(x, 0.55f)) * 0.8f;
          ASSERT_EQ(out.ch[c][i], y) << mode << " " << channels << " " << i;
          inPeak = std::max(inPeak, std::fabs(x));
          outPeak = std::max(outPeak, std::fabs(y));
          if (i < 220) slot0In = std::max(slot0In, std::fabs(in.ch[c][i]));
          if (i >= 660 && i < 880) slot3Out = std::max(slot3Out, std::fabs(y));
        }
      EXPECT_EQ(e->inPeak, inPeak);
      EXPECT_EQ(e->outPeak, outPeak);
      EXPECT_EQ(e->inTrace.index, 4);  // 1000 frames: four complete slots in mono and stereo
      EXPECT_EQ(e->outTrace.index, 4);
      EXPECT_EQ(e->inTrace.counter, 120 * channels);
      EXPECT_EQ(e->inTrace.slot[0], slot0In);
      EXPECT_EQ(e->outTrace.slot[3], slot3Out);
    }
}

TEST(SaturatorEngine, TracesCarryPartialSlotsAcrossShortBlocks) {
  Engine e;
  saturator_init(e.get(), 2, 44100);
  Block in(2, 64, 0.25f), out(2, 64);
  in.ch[1][10] = -0.75f;  // the louder channel of a frame fills the slot
  for (int b = 0; b < 3; ++b) {
    saturator_process(e.get(), out.out(), in.in(), 64, 2);
    EXPECT_EQ(e->inTrace.index, 0);
  }
  saturator_process(e.get(), out.out(), in.in(), 64, 2);  // 256 frames: slot 0 complete
  EXPECT_EQ(e->inTrace.index, 1);
  EXPECT_EQ(e->inTrace.slot[0], 0.75f);
  EXPECT_EQ(e->inTrace.counter, 2 * 36);
  saturator_process(e.get(), out.out(), in.in(), 64, 2);  // the completed trace starts over
  EXPECT_EQ(e->inTrace.index, 0);
  EXPECT_EQ(e->inTrace.counter, 128);
}

// Bypassed, the outputs are not written (the processor has given them the input); the
// peaks stay 0, the input trace shows the input and every output slot is 0 while it keeps
// counting.
TEST(SaturatorEngine, BypassLeavesTheOutputsAndKeepsCounting) {
  for (int channels : {1, 2}) {
    Engine e;
    saturator_init(e.get(), 2, 44100);
    saturator_set_params(e.get(), 1, 0, 16.0f, 0.1f, 4.0f);
    Block in(channels, 500), out(channels, 500, 7.0f);
    for (int c = 0; c < channels; ++c) in.ch[c] = noise(500, 9u + c, 1.0f);
    in.ptr.clear();
    for (auto& c : in.ch) in.ptr.push_back(c.data());
    saturator_process(e.get(), out.out(), in.in(), 500, channels);
    for (int c = 0; c < channels; ++c) EXPECT_EQ(out.ch[c], std::vector<float>(500, 7.0f));
    EXPECT_EQ(e->inPeak, 0.0f);
    EXPECT_EQ(e->outPeak, 0.0f);
    EXPECT_EQ(e->inTrace.index, 2);
    EXPECT_EQ(e->outTrace.index, 2);
    EXPECT_EQ(e->outTrace.counter, 60);
    EXPECT_GT(e->inTrace.slot[1], 0.5f);
    EXPECT_EQ(e->outTrace.slot[0] + e->outTrace.slot[1], 0.0f);
  }
}

TEST(SaturatorEngine, OtherChannelCountsLeaveTheOutputs) {
  Engine e;
  saturator_init(e.get(), 2, 44100);
  Block warm(2, 500, 0.5f), warmOut(2, 500);
  saturator_process(e.get(), warmOut.out(), warm.in(), 500, 2);
  ASSERT_EQ(e->inTrace.index, 2);
  for (int channels : {0, 3, -1}) {
    Block in(3, 64, 0.5f), out(3, 64, 7.0f);
    e->inPeak = e->outPeak = 1.0f;
    EXPECT_EQ(saturator_process(e.get(), out.out(), in.in(), 64, channels), 0);
    for (auto& c : out.ch)
      for (float v : c) ASSERT_EQ(v, 7.0f);
    EXPECT_EQ(e->inPeak + e->outPeak, 0.0f);
    EXPECT_EQ(e->inTrace.index, 0);  // the traces were reset as for any block
  }
  // A missing channel array of a processed count: refused, nothing touched.
  Block out(2, 8, 7.0f);
  const float* in[2] = {out.ch[0].data(), nullptr};
  EXPECT_EQ(saturator_process(e.get(), out.out(), in, 8, 2), -3);
  EXPECT_EQ(out.ch[0][0], 7.0f);
}

// Any split of a long block gives the same audio, in both modes, processed in place too.
TEST(SaturatorEngine, SplitsGiveTheSameAudio) {
  const int n = 16384;
  const auto left = noise(n, 21u, 1.2f), right = noise(n, 22u, 1.2f);
  for (int mode : {0, 1}) {
    std::vector<float> reference[2];
    for (int block : {8192, 64, 1}) {
      Engine e;
      saturator_init(e.get(), 2, 44100);
      saturator_set_params(e.get(), 0, mode, 1.3f, 0.6f, 1.1f);
      std::vector<float> l = left, r = right;  // in place
      for (int start = 0; start < n; start += block) {
        float* io[2] = {l.data() + start, r.data() + start};
        saturator_process(e.get(), io, io, std::min(block, n - start), 2);
      }
      if (reference[0].empty()) {
        reference[0] = l;
        reference[1] = r;
      } else {
        EXPECT_EQ(l, reference[0]) << mode << " " << block;
        EXPECT_EQ(r, reference[1]) << mode << " " << block;
      }
    }
  }
}

// A block longer than 256 slots, and processing before init (no slot length: every
// value completes a slot), stop at the last slot.
TEST(SaturatorEngine, TracesStopAtTheirLastSlot) {
  for (bool initialised : {true, false}) {
    Engine e;
    if (initialised) saturator_init(e.get(), 2, 44100);
    const int n = 60000;
    Block in(2, n, 0.5f), out(2, n);
    EXPECT_EQ(saturator_process(e.get(), out.out(), in.in(), n, 2), 0);
    EXPECT_EQ(e->inTrace.index, 256);
    EXPECT_EQ(e->outTrace.index, 256);
    EXPECT_EQ(e->inTrace.slot[255], 0.5f);
    saturator_process(e.get(), out.out(), in.in(), 10, 2);
    EXPECT_EQ(e->inTrace.index, initialised ? 0 : 20);
  }
}

}  // namespace

// ---- renders held to their fingerprints ------------------------------------------------

namespace render {

using qx::test::Fnv64;
using qx::test::Lcg;

float special(Lcg& rng) {
  static const float values[] = {std::nanf(""),
                                 -std::nanf(""),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 -0.0f,
                                 1e-40f,
                                 -1e-41f,
                                 1e30f};
  return values[rng.below(8)];
}

// Settings of one block: gains of either sign and 0, knee parameters across and beyond
// 0..1 (1, just below 1, 0), in the given mode (0, or one of the values selecting the
// sine curve), bypassed now and then.
void choose_settings(SaturatorEngine* e, Lcg& rng, int mode) {
  static const int sineModes[] = {1, 2, -1};
  float gain = rng.uniform(0.25f, 4.0f);
  switch (rng.below(8)) {
    case 0:
      gain = 0.0f;
      break;
    case 1:
      gain = -1.5f;
      break;
    case 2:
      gain = rng.uniform(0.25f, 16.0f);
      break;
    case 3:
      gain = 1.0f;
      break;
    default:
      break;
  }
  float limit = rng.uniform(0.1f, 1.0f);
  switch (rng.below(10)) {
    case 0:
      limit = 1.0f;
      break;
    case 1:
      limit = 0.99999994f;
      break;
    case 2:
      limit = 0.0f;
      break;
    case 3:
      limit = rng.uniform(0.9f, 1.0f);
      break;
    case 4:
      limit = -0.2f;
      break;
    case 5:
      limit = 1.3f;
      break;
    default:
      break;
  }
  float outGain = rng.uniform(0.25f, 4.0f);
  if (rng.below(6) == 0) outGain = rng.below(2) ? 0.0f : -0.7f;
  const int m = mode == 0 ? 0 : sineModes[rng.below(3)];
  saturator_set_params(e, rng.below(8) == 0 ? 1 : 0, m, gain, limit, outGain);
}

// Every output sample and the whole record after each block, through 300 blocks of odd
// lengths (one longer than the traces' 256 slots), at the slot length of `rate`.
std::uint64_t render_engine(int rate, int channels, int mode) {
  Lcg rng(static_cast<std::uint32_t>(rate * 7 + channels * 131 + mode * 1009));
  Engine e;
  saturator_init(e.get(), 2, rate);
  const int sps = e->samplesPerSlot;
  static const float amplitudes[] = {0.01f, 0.25f, 0.6f, 1.0f, 3.0f, 50.0f};
  Fnv64 f;
  for (int b = 0; b < 300; ++b) {
    if (b == 0 || rng.below(3) == 0) choose_settings(e.get(), rng, mode);
    int n = 1 + rng.below(1000);
    switch (rng.below(8)) {
      case 0:
        n = 1 + rng.below(7);
        break;
      case 1:
        n = std::max(1, sps - 2 + rng.below(5));
        break;
      case 2:
        n = 1 + rng.below(6000);
        break;
      default:
        break;
    }
    if (b == 150) n = 256 * sps + 777;
    int used = channels;
    if (rng.below(40) == 0) used = rng.below(2) ? 3 : 0;
    const float amp = amplitudes[rng.below(6)];
    std::vector<std::vector<float>> in(3), out(3);
    for (int c = 0; c < 3; ++c) {
      in[c] = noise(n, rng.next24(), amp);
      if (rng.below(4) == 0)
        for (int k = 0; k < 3; ++k) in[c][rng.below(n)] = special(rng);
      out[c].assign(n, 7.0f);
    }
    const bool inPlace = rng.below(4) == 0;
    if (inPlace) out = in;
    // The channels the engine runs carry their input before it runs, as the processor
    // leaves them (a bypassed engine does not write them); the others keep their marks.
    if (used == 1 || used == 2)
      for (int c = 0; c < used; ++c) out[c] = in[c];
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < 3; ++c) {
      op.push_back(out[c].data());
      ip.push_back(inPlace ? out[c].data() : in[c].data());
    }
    const DspResult result = saturator_process(e.get(), op.data(), ip.data(), n, used);
    f.add(&result, sizeof result);
    for (int c = 0; c < 3; ++c) f.add(out[c]);
    f.add(e.get(), sizeof(SaturatorEngine));
  }
  return f.h;
}

}  // namespace render

TEST(SaturatorEngine, RendersKeepTheirFingerprints) {
  struct Case {
    int rate, channels, mode;
    std::uint64_t want;
  };
  const Case cases[] = {
      {8000, 1, 0, 0x4fd8f14915b85236ull},   {8000, 1, 1, 0x7792e696e42f72f2ull},
      {8000, 2, 0, 0x20e453e702a46f25ull},   {8000, 2, 1, 0x86378e26e94d912aull},
      {44100, 1, 0, 0xea18e437ca4a6e90ull},  {44100, 1, 1, 0x3897fd2aaa6b6fe1ull},
      {44100, 2, 0, 0xb51731468b3a5872ull},  {44100, 2, 1, 0x34892dc8eae92342ull},
      {96000, 1, 0, 0x66f8b0492596efacull},  {96000, 1, 1, 0xf9cc3cc40f1bd84cull},
      {96000, 2, 0, 0x35f7d3fb463c0a75ull},  {96000, 2, 1, 0x5bcc39ef248d57e5ull},
      {384000, 1, 0, 0x11814f4adb0f9b28ull}, {384000, 1, 1, 0xe5587dd24418fd77ull},
      {384000, 2, 0, 0x359e872573610847ull}, {384000, 2, 1, 0xe5660085c7aba2cfull},
  };
  // Through the block loop's value-by-value path and its four-frame path alike.
  for (const SimdPath path : simd_runnable(qx::kTwoTracePaths)) {
    const SimdCap cap(path);
    for (const Case& c : cases) {
      const std::uint64_t got = render::render_engine(c.rate, c.channels, c.mode);
      EXPECT_EQ(got, c.want) << c.rate << " " << c.channels << " " << c.mode << " path " << static_cast<int>(path)
                             << ": 0x" << std::hex << got;
    }
  }
}
