// The clipper engine: its settings and its blocks (the block loop itself is the
// saturator's, tested there): knee_clip of the gained input, no output gain, bypass,
// other channel counts, and the same audio for any split of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/clipper/clipper_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::noise;

// Heap-allocates a zeroed ClipperEngine for each test, and `->` and get() reach its fields and
// pointer.
struct Engine {
  std::unique_ptr<ClipperEngine> e{new ClipperEngine(qx::test::zeroed<ClipperEngine>())};
  ClipperEngine* operator->() { return e.get(); }
  ClipperEngine* get() { return e.get(); }
};

// Checks what init sets and what it leaves alone, what reset clears, and that every entry point
// returns -1 for a null engine.
TEST(ClipperEngine, InitResetAndSettings) {
  Engine e;
  // Setting these before init shows that init keeps `reserved` but resets the output trace's index
  // to 0.
  e->reserved = 5;
  e->outTrace.index = 9;
  EXPECT_EQ(clipper_init(e.get(), 2, 96000), 0);
  EXPECT_EQ(e->channels, 2);
  EXPECT_EQ(e->sampleRate, 96000);
  EXPECT_EQ(e->gain, 1.0f);
  EXPECT_EQ(e->limit, 0.5f);
  EXPECT_EQ(e->soft, 1.0f);
  EXPECT_EQ(e->samplesPerSlot, 480);
  EXPECT_EQ(e->reserved, 5);
  EXPECT_EQ(e->outTrace.index, 0);
  EXPECT_EQ(clipper_set_params(e.get(), 1, 4.0f, 0.8f, 0.25f), 0);
  EXPECT_EQ(e->bypass, 1);
  EXPECT_EQ(e->gain, 4.0f);
  EXPECT_EQ(e->limit, 0.8f);
  EXPECT_EQ(e->soft, 0.25f);
  e->inPeak = e->outPeak = 1.0f;
  EXPECT_EQ(clipper_reset_peaks(e.get()), 0);
  EXPECT_EQ(e->inPeak + e->outPeak, 0.0f);
  // Reset zeroes channels and sampleRate but keeps samplesPerSlot at the 480 it got at 96 kHz.
  EXPECT_EQ(clipper_reset(e.get()), 0);
  EXPECT_EQ(e->channels + e->sampleRate, 0);
  EXPECT_EQ(e->samplesPerSlot, 480);
  // The buffers are never read here, since the null engine alone must make process return -1.
  float* none[1] = {nullptr};
  EXPECT_EQ(clipper_init(nullptr, 2, 44100), -1);
  EXPECT_EQ(clipper_reset(nullptr), -1);
  EXPECT_EQ(clipper_reset_peaks(nullptr), -1);
  EXPECT_EQ(clipper_set_params(nullptr, 0, 1, 1, 1), -1);
  EXPECT_EQ(clipper_process(nullptr, none, none, 1, 1), -1);
}

TEST(ClipperEngine, BlocksClipTheGainedInput) {
  for (int channels : {1, 2})
    for (int bypass : {0, 1}) {
      Engine e;
      // The engine is set up for two channels but processes one or two, so the channel count comes
      // from each process call.
      clipper_init(e.get(), 2, 44100);
      clipper_set_params(e.get(), bypass, 2.0f, 0.6f, 0.5f);
      const int n = 700;
      // Outputs are filled with 7.0 first, so any sample process leaves unwritten still reads 7.0.
      std::vector<std::vector<float>> in, out(channels, std::vector<float>(n, 7.0f));
      for (int c = 0; c < channels; ++c) in.push_back(noise(n, 5u + c, 0.8f));
      // With one channel both entries point at channel 0, so only index 0 matters.
      const float* ip[2] = {in[0].data(), in[channels - 1].data()};
      float* op[2] = {out[0].data(), out[channels - 1].data()};
      ASSERT_EQ(clipper_process(e.get(), op, ip, n, channels), 0);
      float inPeak = 0, outPeak = 0;
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) {
          // Bypassed, the outputs are not written: the processor has given them the input.
          const float y = bypass ? 7.0f : knee_clip(in[c][i] * 2.0f, 0.6f, 0.5f);
          ASSERT_EQ(out[c][i], y) << channels << " " << bypass << " " << i;
          inPeak = std::max(inPeak, std::fabs(in[c][i] * 2.0f));
          outPeak = std::max(outPeak, std::fabs(y));
        }
      // When bypassed the peaks stay at 0; otherwise they hold the largest gained-input and
      // clipped-output magnitudes.
      EXPECT_EQ(e->inPeak, bypass ? 0.0f : inPeak);
      EXPECT_EQ(e->outPeak, bypass ? 0.0f : outPeak);
      // 700 frames move both traces to index 3, bypassed or not.
      EXPECT_EQ(e->inTrace.index, 3);
      EXPECT_EQ(e->outTrace.index, 3);
      if (!bypass) {
        // The output trace's first slot never exceeds the 0.6 limit.
        EXPECT_LE(e->outTrace.slot[0], 0.6f);
      }
    }
  // Three channels: the outputs stay as they were.
  Engine e;
  // Initialised for two channels and given three, process still returns 0 and leaves every output
  // sample as it was.
  clipper_init(e.get(), 2, 44100);
  std::vector<float> a(32, 0.9f), b(32, 3.0f);
  const float* ip[3] = {a.data(), a.data(), a.data()};
  float* op[3] = {b.data(), b.data(), b.data()};
  EXPECT_EQ(clipper_process(e.get(), op, ip, 32, 3), 0);
  for (float v : b) ASSERT_EQ(v, 3.0f);
}

TEST(ClipperEngine, SplitsGiveTheSameAudio) {
  const int n = 16384;
  const auto left = noise(n, 31u, 1.5f), right = noise(n, 32u, 1.5f);
  std::vector<float> reference[2];
  // 16384 divides evenly by each block size, so every call gets a full block. The first size,
  // 8192, gives the reference the others must match exactly.
  for (int block : {8192, 64, 1}) {
    Engine e;
    clipper_init(e.get(), 2, 44100);
    clipper_set_params(e.get(), 0, 1.7f, 0.7f, 0.4f);
    std::vector<float> l(n), r(n);
    for (int start = 0; start < n; start += block) {
      const float* in[2] = {left.data() + start, right.data() + start};
      float* out[2] = {l.data() + start, r.data() + start};
      clipper_process(e.get(), out, in, std::min(block, n - start), 2);
    }
    // Only the first pass leaves reference empty and fills it.
    if (reference[0].empty()) {
      reference[0] = l;
      reference[1] = r;
    } else {
      EXPECT_EQ(l, reference[0]) << block;
      EXPECT_EQ(r, reference[1]) << block;
    }
  }
}

}  // namespace
