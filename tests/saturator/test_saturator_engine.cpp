// The saturator engine: its settings, the block loop with peaks and level traces (the
// loop the clipper shares), bypass, other channel counts, and the same audio for any
// split of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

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
      if (e.bypass) {
        outT.push(0.0f, sps);
        for (int c = 0; c < C; ++c) out[c][i] = in[c][i];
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
    std::vector<std::vector<float>> in, out(channels, std::vector<float>(n)), want = out;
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

// Bypass copies exactly; the peaks stay 0, the input trace shows the input and every
// output slot is 0 while it keeps counting.
TEST(SaturatorEngine, BypassCopiesAndKeepsCounting) {
  for (int channels : {1, 2}) {
    Engine e;
    saturator_init(e.get(), 2, 44100);
    saturator_set_params(e.get(), 1, 0, 16.0f, 0.1f, 4.0f);
    Block in(channels, 500), out(channels, 500);
    for (int c = 0; c < channels; ++c) in.ch[c] = noise(500, 9u + c, 1.0f);
    in.ptr.clear();
    for (auto& c : in.ch) in.ptr.push_back(c.data());
    saturator_process(e.get(), out.out(), in.in(), 500, channels);
    for (int c = 0; c < channels; ++c) EXPECT_EQ(out.ch[c], in.ch[c]);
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
