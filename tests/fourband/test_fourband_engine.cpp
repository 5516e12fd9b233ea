// The four-band engine: its record, the band designs, blocks against a sample-by-sample
// reference of the four filters, band gains, clips and traces, band choice, learning,
// bypass, stability over the rates, blocks longer than the work buffers, and releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/clip_curves.h"
#include "plugins/fourband/fourband_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::noise;

struct Engine {
  std::unique_ptr<FourBandEngine> e{new FourBandEngine};
  Engine() { std::memset(static_cast<void*>(e.get()), 0, sizeof(FourBandEngine)); }
  ~Engine() { fourband_free(e.get()); }
  FourBandEngine* operator->() { return e.get(); }
  FourBandEngine* get() { return e.get(); }
};

struct Settings {
  float gain = 1.0f, limit[4] = {0.804f, 0.804f, 0.804f, 0.804f}, soft = 0.5f;
  int band = 0, bypass = 0, learn = 0;
};

void apply(FourBandEngine* e, const Settings& s) {
  fourband_set_params(e, s.bypass, s.learn, s.gain, s.limit[0], s.limit[1], s.limit[2], s.limit[3], s.soft, s.band);
}

// Runs `channels` inputs through the engine in blocks of `block` frames; the outputs.
// The outputs start at `fill`.
std::vector<std::vector<float>> run(FourBandEngine* e, const std::vector<std::vector<float>>& in, int block,
                                    float fill = 0.0f) {
  const int channels = static_cast<int>(in.size());
  const int n = static_cast<int>(in[0].size());
  std::vector<std::vector<float>> out(channels, std::vector<float>(n, fill));
  for (int start = 0; start < n; start += block) {
    const float* ip[2] = {in[0].data() + start, in[channels - 1].data() + start};
    float* op[2] = {out[0].data() + start, out[channels - 1].data() + start};
    EXPECT_EQ(fourband_process(e, op, ip, std::min(block, n - start), channels), 0);
  }
  return out;
}

// The block as written out step by step: each filter over the whole block with
// biquad_process, band gains, peaks, then the clips and the value-by-value trace pushes.
struct Reference {
  Biquad f[8];
  PeakTrace inTrace{}, outTrace{};
  float inPeak = 0, outPeak = 0, bandPeak[4] = {};
  float learned[4] = {};  // while learning: each band clips at the limit of its peak so far

  explicit Reference(const FourBandEngine& e) {
    for (int i = 0; i < 8; ++i) f[i] = e.filters[i].f;
  }

  void block(const Settings& s, std::int32_t sps, std::vector<std::vector<float>>& out,
             const std::vector<std::vector<float>>& in) {
    const int channels = static_cast<int>(in.size());
    const int n = static_cast<int>(in[0].size());
    peaktrace_reset(&inTrace);
    peaktrace_reset(&outTrace);
    inPeak = outPeak = 0;
    std::fill(bandPeak, bandPeak + 4, 0.0f);
    const float gains[4] = {1.1f, 2.4f, 2.0f, 1.0f};
    std::vector<float> x[2], b[2][4];
    for (int c = 0; c < channels; ++c) {
      x[c].resize(n);
      for (int k = 0; k < n; ++k) x[c][k] = in[c][k] * s.gain;
      for (int j = 0; j < 4; ++j) {
        b[c][j].resize(n);
        biquad_process(&f[4 * c + j], b[c][j].data(), x[c].data(), n);
        for (int k = 0; k < n; ++k) b[c][j][k] *= gains[j];
      }
    }
    const std::int32_t count = channels == 2 ? 2 * sps : sps;
    for (int k = 0; k < n; ++k)
      for (int c = 0; c < channels; ++c) {
        inPeak = std::max(inPeak, std::fabs(x[c][k]));
        for (int j = 0; j < 4; ++j) bandPeak[j] = std::max(bandPeak[j], std::fabs(b[c][j][k]));
        float limit[4];
        for (int j = 0; j < 4; ++j) {
          learned[j] = std::max(learned[j], std::fabs(b[c][j][k]));
          const double proposal = std::min(0.8 * static_cast<double>(learned[j]), 1.0);
          limit[j] = s.learn == 1 ? static_cast<float>(0.8 * proposal + 0.2) : s.limit[j];
        }
        float y, pre;
        if (s.band == 0) {
          const float b1 = b[c][0][k], b2 = b[c][1][k], b3 = b[c][2][k], b4 = b[c][3][k];
          pre = (b2 + b1) + (b3 + b4);
          y = (knee_clip(b2, limit[1], s.soft) + knee_clip(b1, limit[0], s.soft)) +
              (knee_clip(b3, limit[2], s.soft) + knee_clip(b4, limit[3], s.soft));
        } else {
          pre = b[c][s.band - 1][k];
          y = knee_clip(pre, limit[s.band - 1], s.soft);
        }
        peaktrace_push(&inTrace, pre, count);
        out[c][k] = y;
        outPeak = std::max(outPeak, std::fabs(y));
        peaktrace_push(&outTrace, y, count);
      }
    if (s.band != 0) inPeak = bandPeak[s.band - 1];
  }
};

void expect_same_trace(const PeakTrace& a, const PeakTrace& b, const char* what) {
  EXPECT_EQ(a.index, b.index) << what;
  EXPECT_EQ(a.counter, b.counter) << what;
  EXPECT_EQ(std::memcmp(a.slot, b.slot, sizeof a.slot), 0) << what;
}

TEST(FourBandEngine, RecordPositionsAndReservedWords) {
  // The positions the controller reads: the input trace's index, both traces' slots.
  EXPECT_EQ(offsetof(FourBandEngine, inTrace) + offsetof(PeakTrace, index), 1724u);
  EXPECT_EQ(offsetof(FourBandEngine, inTrace), 700u);
  EXPECT_EQ(offsetof(FourBandEngine, outTrace), 1732u);
  EXPECT_EQ(sizeof(FourBandEngine), 2768u);
  // Reserved words and learnState survive init, settings, blocks and free.
  Engine e;
  e->reserved1 = 11;
  e->reserved2 = 12;
  e->reserved3 = 13;
  e->reserved4 = 14;
  e->reserved5 = 15;
  e->learnState = 1;
  for (int i = 0; i < 8; ++i) e->filters[i].reserved = 100u + i;
  ASSERT_EQ(fourband_init(e.get(), 512, 2, 44100), 0);
  EXPECT_EQ(e->learnState, 1);
  Settings s;
  s.learn = 1;
  apply(e.get(), s);
  auto in = std::vector<std::vector<float>>{noise(1000, 1, 0.5f), noise(1000, 2, 0.5f)};
  run(e.get(), in, 1000);
  fourband_free(e.get());
  EXPECT_EQ(e->reserved1 + e->reserved2 + e->reserved3 + e->reserved4 + e->reserved5, 11u + 12 + 13 + 14 + 15);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e->filters[i].reserved, 100u + i);
  EXPECT_EQ(e->learnState, 1);
}

TEST(FourBandEngine, InitFreeAndSettings) {
  Engine e;
  e->learned2 = 0.7f;
  ASSERT_EQ(fourband_init(e.get(), 480, 2, 96000), 0);
  EXPECT_EQ(e->channels, 2);
  EXPECT_EQ(e->sampleRate, 96000);
  EXPECT_EQ(e->blockSize, 480);
  EXPECT_EQ(e->samplesPerSlot, 480);
  EXPECT_EQ(e->gain, 1.0f);
  EXPECT_EQ(e->limit1 + e->limit2 + e->limit3 + e->limit4, 2.0f);
  EXPECT_EQ(e->soft, 1.0f);
  EXPECT_EQ(e->learned2, 0.0f);
  for (float* b : e->buffers) EXPECT_NE(b, nullptr);
  for (auto [rate, sps] : {std::pair{44100, 220}, {48000, 240}, {1000, 5}}) {
    fourband_init(e.get(), 64, 2, rate);
    EXPECT_EQ(e->samplesPerSlot, sps);
  }
  // The work buffers' length, held to what the pieces need.
  for (auto [asked, got] : {std::pair{0, kFourBandMinPiece}, {-5, kFourBandMinPiece}, {1 << 30, kFourBandMaxPiece}}) {
    ASSERT_EQ(fourband_init(e.get(), asked, 2, 44100), 0);
    EXPECT_EQ(e->blockSize, got);
  }
  EXPECT_EQ(fourband_set_params(e.get(), 1, 0, 4.0f, 0.3f, 0.4f, 0.5f, 0.6f, 0.25f, 3), 0);
  EXPECT_EQ(e->bypass, 1);
  EXPECT_EQ(e->gain, 4.0f);
  EXPECT_EQ(fourband_band_limit(e.get(), 4), 0.6f);
  EXPECT_EQ(e->soft, 0.25f);
  EXPECT_EQ(e->band, 3);
  e->inPeak = e->outPeak = e->bandPeak3 = e->learned4 = 1.0f;
  EXPECT_EQ(fourband_reset_peaks(e.get()), 0);
  EXPECT_EQ(e->inPeak + e->outPeak + e->bandPeak3 + e->learned4, 0.0f);
  EXPECT_EQ(fourband_free(e.get()), 0);
  EXPECT_EQ(e->channels + e->sampleRate, 0);
  for (float* b : e->buffers) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(e->samplesPerSlot, 220);
  float* none[1] = {nullptr};
  EXPECT_EQ(fourband_init(nullptr, 64, 2, 44100), -1);
  EXPECT_EQ(fourband_free(nullptr), -1);
  EXPECT_EQ(fourband_reset_peaks(nullptr), -1);
  EXPECT_EQ(fourband_set_params(nullptr, 0, 0, 1, 1, 1, 1, 1, 1, 0), -1);
  EXPECT_EQ(fourband_process(nullptr, none, none, 1, 1), -1);
}

TEST(FourBandEngine, BandDesignsAt44100) {
  Engine e;
  fourband_init(e.get(), 64, 2, 44100);
  const float w[4] = {0.0090703f, 0.0136054f, 0.0907029f, 0.1133787f};
  const int type[4] = {1, 4, 4, 2};
  // b0, b1, b2, a0, a1, a2 before the division by a0.
  const double coef[3][6] = {{0.0213649, 0, -0.0213649, 1.0427297, -1.9981734, 0.9572703},
                             {0.1405556, 0, -0.1405556, 1.2811111, -1.9193505, 0.7188889},
                             {0.9686162, -1.9372324, 0.9686162, 1.3487055, -1.8744646, 0.6512944}};
  for (int c = 0; c < 2; ++c) {
    Biquad low{};
    biquad_init(&low, 44100);
    biquad_set(&low, 1, 200, 1, 0.5f);
    for (int j = 0; j < 4; ++j) {
      const Biquad& f = e->filters[4 * c + j].f;
      EXPECT_NEAR(f.w, w[j], 6e-8) << j;  // the figures are given to 7 decimals
      EXPECT_EQ(f.type, type[j]);
      EXPECT_EQ(f.q, 0.5f);
      EXPECT_EQ(f.enable, 1.0f);
      EXPECT_EQ(f.sampleRate, 44100);
      if (j == 0) {
        EXPECT_EQ(std::memcmp(&f, &low, sizeof f), 0);
        continue;
      }
      const double got[6] = {f.b0, f.b1, f.b2, f.a0, f.a1, f.a2};
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], coef[j - 1][i], 1.5e-7) << "band " << j + 1 << " coef " << i;
    }
  }
  // The designs stay as they are through the settings (they depend on the rate alone).
  FourBandEngine before;
  std::memcpy(&before, e.get(), sizeof before);
  fourband_set_params(e.get(), 0, 0, 2.0f, 0.3f, 0.4f, 0.5f, 0.6f, 0.1f, 2);
  EXPECT_EQ(std::memcmp(before.filters, e->filters, sizeof before.filters), 0);
}

// Learning or not: while learning each band clips at the limit its peak so far proposes.
TEST(FourBandEngine, BlocksFollowTheStepByStepReference) {
  for (int learn : {0, 1})
    for (int channels : {1, 2})
      for (int band = 0; band <= 4; ++band) {
        Engine e;
        fourband_init(e.get(), 256, 2, 48000);
        Reference ref(*e.get());
        Settings s;
        s.gain = 3.0f;
        s.limit[0] = 0.3f;
        s.limit[1] = 0.55f;
        s.limit[2] = 0.8f;
        s.limit[3] = 1.0f;
        s.soft = 0.35f;
        s.band = band;
        s.learn = learn;
        apply(e.get(), s);
        // Blocks of several lengths, one of them longer than the work buffers.
        for (int n : {700, 37, 1, 1000, 240}) {
          std::vector<std::vector<float>> in;
          for (int c = 0; c < channels; ++c) in.push_back(noise(n, 7u * n + c, 0.9f));
          std::vector<std::vector<float>> want(channels, std::vector<float>(n));
          ref.block(s, e->samplesPerSlot, want, in);
          const auto got = run(e.get(), in, n);
          for (int c = 0; c < channels; ++c)
            ASSERT_EQ(got[c], want[c]) << channels << " band " << band << " n " << n << " learn " << learn;
          EXPECT_EQ(e->inPeak, ref.inPeak);
          EXPECT_EQ(e->outPeak, ref.outPeak);
          for (int j = 0; j < 4; ++j) EXPECT_EQ(fourband_band_peak(e.get(), j + 1), ref.bandPeak[j]);
          expect_same_trace(e->inTrace, ref.inTrace, "input trace");
          expect_same_trace(e->outTrace, ref.outTrace, "output trace");
          for (int j = 0; j < 4; ++j) EXPECT_EQ(fourband_learned_peak(e.get(), j + 1), learn ? ref.learned[j] : 0.0f);
        }
        for (int i = 0; i < 8; ++i) {
          EXPECT_EQ(e->filters[i].f.y1, ref.f[i].y1);
          EXPECT_EQ(e->filters[i].f.x2, ref.f[i].x2);
        }
      }
}

TEST(FourBandEngine, DcSettlesAtTheLowBandsLimit) {
  Engine e;
  fourband_init(e.get(), 1024, 2, 44100);
  for (int band : {0, 1}) {
    Settings s;
    s.band = band;
    apply(e.get(), s);
    const auto out = run(e.get(), {std::vector<float>(44100, 1.0f)}, 1024);
    EXPECT_NEAR(e->bandPeak1, 1.1f, 1e-3);  // the low band with its gain 1.1
    EXPECT_NEAR(out[0].back(), 0.804f, 1e-5) << band;
    if (band == 1) {
      EXPECT_EQ(e->inPeak, e->bandPeak1);
    }
  }
}

TEST(FourBandEngine, OneBandAloneAndItsTraces) {
  Engine e;
  fourband_init(e.get(), 512, 2, 44100);
  Settings s;
  s.band = 3;
  s.limit[2] = 0.3f;
  apply(e.get(), s);
  const auto in = noise(440, 3, 0.7f);
  const auto out = run(e.get(), {in}, 440);
  EXPECT_EQ(e->inPeak, e->bandPeak3);
  EXPECT_LE(e->outPeak, 0.3f);
  EXPECT_EQ(e->inTrace.index, 2);
  EXPECT_LE(std::max(e->inTrace.slot[0], e->inTrace.slot[1]), e->bandPeak3);
  EXPECT_EQ(std::max(e->inTrace.slot[0], e->inTrace.slot[1]), e->bandPeak3);
}

TEST(FourBandEngine, LearningClearsRaisesAndKeeps) {
  Engine e;
  fourband_init(e.get(), 512, 2, 44100);
  Settings s;
  const auto loud = noise(512, 4, 0.8f), quiet = noise(512, 5, 0.1f);
  auto block = [&](const std::vector<float>& x, int learn) {
    s.learn = learn;
    apply(e.get(), s);
    run(e.get(), {x, x}, 512);
  };
  block(loud, 0);
  EXPECT_EQ(e->learned1, 0.0f);  // not learning: nothing learned
  block(quiet, 1);
  EXPECT_EQ(e->learnState, 1);
  const float afterQuiet[4] = {e->learned1, e->learned2, e->learned3, e->learned4};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(afterQuiet[j], fourband_band_peak(e.get(), j + 1));
  block(loud, 1);
  for (int j = 0; j < 4; ++j) EXPECT_GE(fourband_learned_peak(e.get(), j + 1), afterQuiet[j]);
  const float afterLoud = e->learned1;
  block(quiet, 1);
  EXPECT_EQ(e->learned1, afterLoud);  // only raised while on
  block(loud, 0);
  EXPECT_EQ(e->learnState, 0);
  block(loud, 0);
  EXPECT_EQ(e->learned1, afterLoud);  // kept when off
  // Bypassed blocks learn nothing; other learn values change nothing.
  block(quiet, 1);  // switched on again: starts from 0
  EXPECT_EQ(e->learned1, e->bandPeak1);
  s.bypass = 1;
  block(loud, 1);
  EXPECT_EQ(e->bandPeak1, 0.0f);
  fourband_set_params(e.get(), 0, 7, 1, 1, 1, 1, 1, 1, 0);
  EXPECT_EQ(e->learnState, 1);
}

// Bypassed, the outputs are not written (the processor has given them the input), and
// nothing but the input trace moves.
TEST(FourBandEngine, BypassLeavesTheOutputs) {
  for (int channels : {1, 2}) {
    Engine e;
    fourband_init(e.get(), 64, 2, 44100);
    Settings s;
    s.learn = 1;
    apply(e.get(), s);
    run(e.get(), std::vector<std::vector<float>>(channels, noise(300, 9, 0.5f)), 300);
    const float learned = e->learned2;
    ASSERT_GT(learned, 0.0f);
    s.bypass = 1;
    apply(e.get(), s);
    std::vector<std::vector<float>> in;
    for (int c = 0; c < channels; ++c) in.push_back(noise(1000, 11u + c, 2.0f));
    const auto out = run(e.get(), in, 1000, 7.0f);  // longer than the work buffers: none needed
    EXPECT_EQ(out, std::vector<std::vector<float>>(channels, std::vector<float>(1000, 7.0f)));
    EXPECT_EQ(e->inPeak + e->outPeak + e->bandPeak1 + e->bandPeak2 + e->bandPeak3 + e->bandPeak4, 0.0f);
    EXPECT_EQ(e->learned2, learned);
    EXPECT_EQ(e->outTrace.index, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e->outTrace.slot[i], 0.0f);
    EXPECT_GT(e->inTrace.slot[0], 0.0f);
  }
}

TEST(FourBandEngine, OtherChannelCountsAndMissingBuffers) {
  Engine e;
  fourband_init(e.get(), 64, 2, 44100);
  std::vector<float> a(32, 0.9f), b(32, 3.0f);
  const float* ip[3] = {a.data(), a.data(), a.data()};
  float* op[3] = {b.data(), b.data(), b.data()};
  e->learnState = 1;
  e->learned1 = 0.25f;
  EXPECT_EQ(fourband_process(e.get(), op, ip, 32, 3), 0);
  for (float v : b) ASSERT_EQ(v, 3.0f);
  EXPECT_EQ(e->learned1, 0.25f);
  // Without work buffers (never built, or freed) nothing is touched.
  fourband_free(e.get());
  EXPECT_EQ(fourband_process(e.get(), op, ip, 32, 2), kDspNoBuffer);
  for (float v : b) ASSERT_EQ(v, 3.0f);
  float* missing[2] = {b.data(), nullptr};
  fourband_init(e.get(), 64, 2, 44100);
  EXPECT_EQ(fourband_process(e.get(), missing, ip, 32, 2), kDspNoBuffer);
}

TEST(FourBandEngine, AnySplitGivesTheSameAudioAndBlocksAreSeenWhole) {
  // Work buffers of 64: a block of 3 x 64 + 17 frames goes through in four pieces.
  const int n = 44100;
  const auto left = noise(n, 31u, 1.5f), right = noise(n, 32u, 1.5f);
  std::vector<std::vector<float>> reference;
  for (int block : {n, 209, 64, 1}) {
    Engine e;
    fourband_init(e.get(), 64, 2, 44100);
    Settings s;
    s.gain = 2.0f;
    s.learn = 1;  // the limits follow the learned peaks within the blocks
    apply(e.get(), s);
    const auto out = run(e.get(), {left, right}, block);
    if (reference.empty())
      reference = out;
    else
      EXPECT_EQ(out, reference) << block;
    if (block == n) {
      // One call of 44,100 frames completed 200 slots of 220 frames.
      EXPECT_EQ(e->inTrace.index, 200);
      EXPECT_EQ(e->outTrace.index, 200);
    }
  }
}

TEST(FourBandEngine, MonoAndStereoCompleteTheSameSlots) {
  Engine m, s;
  fourband_init(m.get(), 1024, 2, 44100);
  fourband_init(s.get(), 1024, 2, 44100);
  const auto x = noise(1000, 8, 0.3f);
  run(m.get(), {x}, 1000);
  run(s.get(), {x, x}, 1000);
  EXPECT_EQ(m->inTrace.index, 4);
  EXPECT_EQ(s->inTrace.index, 4);
  EXPECT_EQ(m->outTrace.index, s->outTrace.index);
}

// Every rate from 1 kHz up keeps the band signals bounded and finite; near and at the
// rates where a band reaches the Nyquist frequency (4 kHz for band 3, 5 kHz for band 4)
// minutes of full-scale noise with the largest gain.
TEST(FourBandEngine, BandsStayBoundedAtEveryRate) {
  const int rates[] = {1000, 2000, 3999, 4000, 4001, 5000, 5001, 8000, 11025, 22050, 44100, 96000, 192000, 384000};
  for (int rate : rates) {
    Engine e;
    fourband_init(e.get(), 4096, 2, rate);
    Settings s;
    s.gain = 16.0f;
    apply(e.get(), s);
    const bool edge = rate == 4000 || rate == 5000 || rate == 4001 || rate == 5001;
    const int seconds = edge ? 120 : 2;
    const auto x = noise(4096, static_cast<unsigned>(rate), 1.0f);
    float largest = 0;
    std::vector<float> out(4096);
    for (long done = 0; done < static_cast<long>(seconds) * rate; done += 4096) {
      const float* ip[1] = {x.data()};
      float* op[1] = {out.data()};
      fourband_process(e.get(), op, ip, 4096, 1);
      for (int j = 1; j <= 4; ++j) largest = std::max(largest, fourband_band_peak(e.get(), j));
      ASSERT_TRUE(std::isfinite(e->bandPeak1 + e->bandPeak2 + e->bandPeak3 + e->bandPeak4)) << rate;
    }
    // Gain 16 on full-scale noise: every band stays within its gain's reach of 16 x 2.4 x 2.
    EXPECT_LT(largest, 16.0f * 2.4f * 2.0f) << rate;
    for (float v : out) ASSERT_TRUE(std::isfinite(v)) << rate;
  }
}

TEST(FourBandEngine, RateOfZeroPassesTheLowBandOnly) {
  Engine e;
  fourband_init(e.get(), 64, 2, 0);
  EXPECT_EQ(e->samplesPerSlot, 0);
  Settings s;
  s.limit[0] = 1.0f;
  s.soft = 0.0f;
  apply(e.get(), s);
  const auto out = run(e.get(), {std::vector<float>(600, 0.5f)}, 600);
  EXPECT_EQ(out[0].back(), 0.55f);   // band 1 passes (x 1.1); the others pass nothing
  EXPECT_EQ(e->inTrace.index, 256);  // every value completed a slot, up to the last one
}

// The reported tail covers the filters' ring after full-scale noise at the largest gain,
// also where a band lies just below the Nyquist frequency and rings long.
TEST(FourBandEngine, TailCoversTheRing) {
  for (int rate : {1000, 4001, 5001, 44100, 192000}) {
    Engine e;
    fourband_init(e.get(), 4096, 2, rate);
    Settings s;
    s.gain = 16.0f;
    s.limit[0] = s.limit[1] = s.limit[2] = s.limit[3] = 1.0f;
    s.soft = 0.0f;
    apply(e.get(), s);
    const std::int32_t tail = fourband_tail_samples(rate);
    std::vector<float> x = noise(rate / 4, 77u, 1.0f);
    x.resize(x.size() + static_cast<std::size_t>(tail) + static_cast<std::size_t>(rate / 10), 0.0f);
    const auto out = run(e.get(), {x}, 4096);
    for (std::size_t i = static_cast<std::size_t>(rate / 4 + tail); i < out[0].size(); ++i)
      ASSERT_LT(std::fabs(out[0][i]), 1e-7f) << rate << " at " << i;
  }
  EXPECT_LT(fourband_tail_samples(44100), 44100 / 20);  // the usual ring: under 50 ms
  EXPECT_EQ(fourband_tail_samples(0), 0);               // every band at its limit response: nothing rings
}

}  // namespace
