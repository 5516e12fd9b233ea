#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "plugins/limiter/limiter_engine.h"
#include "tests/support/signals.h"

namespace {

using qx::test::Lcg;
using qx::test::noise;

constexpr float kPi = 3.14159265f;

// A zero-filled engine on the heap, built for `channels` at `rate`, freed on scope exit.
struct Engine {
  std::unique_ptr<LimiterEngine> e{new LimiterEngine};
  explicit Engine(int channels = 2, int rate = 44100, bool build = true) {
    std::memset(static_cast<void*>(e.get()), 0, sizeof(LimiterEngine));
    if (build) limiter_init(e.get(), channels, rate);
  }
  ~Engine() { limiter_free(e.get()); }
  LimiterEngine* operator->() { return e.get(); }
  LimiterEngine* get() { return e.get(); }
};

struct Settings {
  int bypass = 0;
  float inputGain = 1.0f, threshold = 1.0f;
  int lookahead = 441, release = 4410;
};

void apply(LimiterEngine* e, const Settings& s) {
  limiter_set_params(e, s.bypass, s.inputGain, s.threshold, s.lookahead, s.release);
}

// Runs planar input through the engine in blocks of `block` frames; returns the output.
std::vector<std::vector<float>> render(LimiterEngine* e, const Settings& s, const std::vector<std::vector<float>>& in,
                                       int block) {
  const int channels = static_cast<int>(in.size());
  const int n = static_cast<int>(in[0].size());
  std::vector<std::vector<float>> out(in.size(), std::vector<float>(in[0].size(), 0.0f));
  for (int start = 0; start < n; start += block) {
    const int len = std::min(block, n - start);
    const float* ip[2] = {in[0].data() + start, in[channels - 1].data() + start};
    float* op[2] = {out[0].data() + start, out[channels - 1].data() + start};
    apply(e, s);
    EXPECT_EQ(limiter_process(e, op, ip, len, channels), kDspOk);
  }
  return out;
}

float peak_of(const std::vector<std::vector<float>>& x) {
  float p = 0.0f;
  for (const auto& c : x)
    for (float v : c) p = std::max(p, std::fabs(v));
  return p;
}

std::vector<float> sine(int n, float amp, float cycles, int silentFirst = 0) {
  std::vector<float> v(static_cast<std::size_t>(n), 0.0f);
  for (int i = silentFirst; i < n; ++i)
    v[i] = amp * std::sin(2.0f * kPi * cycles * static_cast<float>(i - silentFirst));
  return v;
}

// ---- layout and building ----------------------------------------------------------------

TEST(LimiterEngine, InitBuildsTheRingAndTheStartValues) {
  Engine e(2, 44100);
  EXPECT_EQ(e->frames, 5512);
  EXPECT_EQ(e->ringEnd - e->ringStart, 5512);
  EXPECT_EQ(e->ringWrite, e->buffer);
  EXPECT_EQ(e->lookahead, 441);
  EXPECT_EQ(e->release, 4410);
  EXPECT_EQ(e->samplesPerSlot, 220);
  EXPECT_EQ(e->gain, 1.0f);
  EXPECT_EQ(e->minGain, 1.0f);
  EXPECT_EQ(e->envelope, 0.0f);  // below any T: the first block starts it at T
  EXPECT_EQ(e->padding0, 0u);
  EXPECT_EQ(e->padding1, 0u);
  EXPECT_EQ(limiter_latency_frames(e->frames, 2), 2756);
  EXPECT_EQ(limiter_latency_frames(e->frames, 1), 5512);
  EXPECT_EQ(limiter_latency_frames(e->frames, 6), 0);
  // A second init without free keeps nothing of the first (ASan sees a leak otherwise).
  EXPECT_EQ(limiter_init(e.get(), 2, 48000), kDspOk);
  EXPECT_EQ(e->frames, 6000);
  EXPECT_EQ(limiter_clear(e.get()), kDspOk);
  EXPECT_EQ(limiter_init(e.get(), 2, 7), kDspNoMemory);  // no ring at all
  EXPECT_EQ(e->buffer, nullptr);
}

TEST(LimiterEngine, SetParamsHoldsTheSettingsInRange) {
  Engine e;
  struct Case {
    float threshold;
    int lookahead, release;
    float storedThreshold;
    int storedLookahead, storedRelease;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.5f, 10000, 100, 0.5f, 5512, 100}, {0.0f, 0, 0, 0.05f, 1, 1},          {-1.0f, -5, -7, 0.05f, 1, 1},
      {inf, 5512, 1, 0.05f, 5512, 1},      {std::nanf(""), 1, 1, 0.05f, 1, 1},
  };
  for (const Case& c : cases) {
    limiter_set_params(e.get(), 0, 1.0f, c.threshold, c.lookahead, c.release);
    EXPECT_EQ(e->threshold, c.storedThreshold) << c.threshold;
    EXPECT_EQ(e->lookahead, c.storedLookahead) << c.lookahead;
    EXPECT_EQ(e->release, c.storedRelease) << c.release;
  }
}

TEST(LimiterEngine, MissingRecordOrBuffer) {
  EXPECT_EQ(limiter_init(nullptr, 2, 44100), kDspNoRecord);
  EXPECT_EQ(limiter_set_params(nullptr, 0, 1, 1, 1, 1), kDspNoRecord);
  EXPECT_EQ(limiter_process(nullptr, nullptr, nullptr, 1, 2), kDspNoRecord);
  EXPECT_EQ(limiter_free(nullptr), kDspNoRecord);
  EXPECT_EQ(limiter_clear(nullptr), kDspNoRecord);
  Engine e(2, 44100, false);  // zero-filled, not built
  float l[4] = {1, 1, 1, 1}, r[4] = {1, 1, 1, 1};
  float* io[2] = {l, r};
  EXPECT_EQ(limiter_process(e.get(), io, io, 4, 2), kDspNoBuffer);
  EXPECT_EQ(limiter_clear(e.get()), kDspNoMemory);
  EXPECT_EQ(l[0], 1.0f);
  // Built, but a channel array is missing: nothing is processed.
  Engine built;
  float* holes[2] = {l, nullptr};
  EXPECT_EQ(limiter_process(built.get(), holes, io, 4, 2), kDspNoBuffer);
  EXPECT_EQ(built->ringWrite, built->ringStart);
}

// ---- the walk ------------------------------------------------------------------------------

// T = 0.5, look-ahead 4, gain 1, envelope at T: a sample of 1.0 sets gNew = 0.5; it
// leaves as 0.5, the three before it with 0.625, 0.75 and 0.875 of their level, the one
// before those unchanged. The same when the peak lands on the ring's first float (the
// walk goes on from the ring's last frame), in mono and in stereo.
TEST(LimiterEngine, WalkExample) {
  for (int channels : {1, 2})
    for (bool atRingStart : {false, true}) {
      Engine e(channels, 44100);
      const Settings s{0, 1.0f, 0.5f, 4, 10};
      const int latency = limiter_latency_frames(5512, channels);
      const int before = atRingStart ? latency : 10;  // frames of 0.4 (and -0.2) before the peak
      const int n = before + 1 + latency;
      std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), std::vector<float>(n, 0.0f));
      for (int i = 0; i < before; ++i) {
        in[0][i] = 0.4f;
        in[channels - 1][i] = channels == 2 ? -0.2f : 0.4f;
      }
      in[0][before] = 1.0f;
      in[channels - 1][before] = channels == 2 ? -0.25f : 1.0f;
      const auto out = render(e.get(), s, in, 4096);
      const int peak = before + latency;
      EXPECT_EQ(out[0][peak], 0.5f) << channels << " " << atRingStart;
      EXPECT_EQ(out[0][peak - 1], 0.4f * 0.625f);
      EXPECT_EQ(out[0][peak - 2], 0.4f * 0.75f);
      EXPECT_EQ(out[0][peak - 3], 0.4f * 0.875f);
      EXPECT_EQ(out[0][peak - 4], 0.4f);
      if (channels == 2) {
        EXPECT_EQ(out[1][peak], -0.125f);
        EXPECT_EQ(out[1][peak - 1], -0.2f * 0.625f);
      }
      // The release: the envelope 1.0 - 0.5 / 10 after the peak, and the gain T / envelope.
      Engine f(channels, 44100);
      std::vector<std::vector<float>> one(static_cast<std::size_t>(channels), std::vector<float>(1, 1.0f));
      render(f.get(), s, one, 1);
      EXPECT_EQ(f->minGain, 0.5f);
      const float env = 1.0f - 0.5f / 10.0f;
      EXPECT_EQ(f->envelope, env);
      EXPECT_EQ(f->gain, 0.5f / env);
    }
}

TEST(LimiterEngine, APeakNotBelowTheGainOnlyMovesTheEnvelope) {
  Engine e(1, 44100);
  Settings s{0, 1.0f, 0.5f, 4, 1000};
  std::vector<float> x(5520, 0.0f);
  x[0] = 1.0f;
  x[1] = 0.6f;  // above T, but 0.5 / 0.6 is above the gain after the first peak
  auto first = render(e.get(), s, {std::vector<float>(x.begin(), x.begin() + 1)}, 1);
  const float gain = e->gain;
  const float env = e->envelope;
  auto rest = render(e.get(), s, {std::vector<float>(x.begin() + 1, x.end())}, 8192);
  EXPECT_EQ(e->minGain, gain);
  EXPECT_EQ(rest[0][5511], 0.5f);         // the first peak
  EXPECT_EQ(rest[0][5512], 0.6f * gain);  // the second one, not lowered further
  EXPECT_LT(e->envelope, env);
}

// ---- never above the ceiling ---------------------------------------------------------------

// Right after building, quiet input is not raised: the envelope starts at T (a 0.3 sine
// after ten silent samples is not made louder than the input), and nothing leaves above T.
TEST(LimiterEngine, AfterInitSilenceThenStepAndSineStayAtOrBelowT) {
  for (int channels : {1, 2}) {
    for (float T : {0.2f, 0.35355338f, 0.9f}) {
      const Settings s{0, 1.0f, T, 441, 4410};
      const int n = 2 * 5512;
      std::vector<float> step(n, 0.0f), wave = sine(n, 0.3f, 0.01f, 10);
      for (int i = 10; i < n; ++i) step[i] = 0.7f;
      for (const auto* signal : {&step, &wave}) {
        Engine fresh(channels, 44100);
        std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), *signal);
        const auto out = render(fresh.get(), s, in, 512);
        EXPECT_LE(peak_of(out), std::min(T, peak_of(in))) << channels << " " << T;
        EXPECT_GT(peak_of(out), 0.5f * std::min(T, peak_of(in)));
      }
    }
  }
}

// Raising the Limit while a steady sine plays: nothing leaves above the new T (the ring
// still holds samples made for the old, lower T), and a reactivated engine starting with
// an old, low envelope does not raise the input either.
TEST(LimiterEngine, RaisingTheThresholdNeverLiftsTheOutputAboveIt) {
  for (int channels : {1, 2}) {
    Engine e(channels, 44100);
    Settings s{0, 1.0f, 0.4f, 441, 441};
    std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), sine(4 * 5512, 0.8f, 0.005f));
    auto out = render(e.get(), s, in, 256);
    EXPECT_LE(peak_of(out), 0.4f);
    for (float T : {0.5f, 0.7f, 1.0f}) {
      s.threshold = T;
      out = render(e.get(), s, in, 256);
      EXPECT_LE(peak_of(out), T) << channels << " " << T;
    }
    // The envelope of a quiet passage at T 0.2, and the engine built again.
    e->envelope = 0.01f;
    limiter_clear(e.get());
    out = render(e.get(), s, in, 256);
    EXPECT_LE(peak_of(out), 0.8f);
  }
}

// A sustained signal 6 dB above T leaves at T, whatever look-ahead and release: a new
// peak lowers the waiting frames to its ramp, never below what they already carry (as
// products of ramps, 55 ms of look-ahead with a 1 ms release would leave the signal
// more than 100 dB down).
TEST(LimiterEngine, SustainedLoudSignalLeavesAtTheCeiling) {
  struct Case {
    int lookahead, release;
  };
  const float T = 0.5f;
  for (const Case& c : {Case{2640, 48}, Case{960, 48}, Case{880, 4444}, Case{48, 48}}) {
    for (int kind = 0; kind < 3; ++kind) {
      Engine e(2, 44100);
      const Settings s{0, 1.0f, T, c.lookahead, c.release};
      const int n = 4 * 2756;
      std::vector<float> x =
          kind == 0 ? std::vector<float>(n, 1.0f) : (kind == 1 ? sine(n, 1.0f, 0.003f) : noise(n, 3u, 1.0f));
      const auto out = render(e.get(), s, {x, x}, 512);
      const std::vector<float> late(out[0].begin() + n / 2, out[0].end());
      float mean = 0.0f;
      for (float v : late) mean += std::fabs(v) / static_cast<float>(late.size());
      EXPECT_LE(peak_of({late}), T);
      EXPECT_GE(peak_of({late}), 0.97f * T) << c.lookahead << " " << c.release << " kind " << kind;
      EXPECT_GT(mean, (kind == 0 ? 0.99f : 0.3f) * T) << c.lookahead << " " << c.release << " kind " << kind;
    }
  }
}

// With a threshold held or raised, random settings, random blocks and random signals
// (silence, quiet, loud, single spikes, non-finite values): no finite sample leaves above T.
TEST(LimiterEngine, RandomFramesAndSettingsNeverExceedTheCeiling) {
  Lcg rng{20240613u};
  auto uniform = [&](float lo, float hi) { return rng.uniform(lo, hi); };
  auto pick = [&](int lo, int hi) { return lo + rng.below(hi - lo + 1); };
  long frames = 0;
  int round = 0;
  while (frames < 2000000) {
    const int channels = (round++ % 3 == 2) ? 1 : 2;
    Engine e(channels, 44100);
    Settings s;
    s.threshold = uniform(0.05f, 1.0f);
    for (int block = 0; block < 40; ++block) {
      if (pick(0, 3) == 0) s.threshold = std::min(1.0f, s.threshold * uniform(1.0f, 1.5f));
      s.inputGain = uniform(0.5f, 4.0f);
      s.lookahead = pick(1, 6000);
      s.release = pick(1, 13000);
      const int n = pick(1, 2500);
      const int kind = pick(0, 4);
      std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), std::vector<float>(n, 0.0f));
      for (auto& c : in) {
        const float amp = kind == 0 ? 0.0f : (kind == 1 ? 0.05f : uniform(0.5f, 3.0f));
        for (float& v : c) v = amp * uniform(-1.0f, 1.0f);
        if (kind == 3) c[pick(0, n - 1)] = uniform(-8.0f, 8.0f);
        if (kind == 4 && pick(0, 9) == 0) c[pick(0, n - 1)] = std::numeric_limits<float>::infinity();
      }
      const auto out = render(e.get(), s, in, n);
      for (const auto& c : out)
        for (float v : c) {
          if (!std::isfinite(v)) continue;
          ASSERT_LE(std::fabs(v), s.threshold) << "round " << round << " block " << block;
        }
      ASSERT_TRUE(std::isfinite(e->envelope));
      ASSERT_GE(e->envelope, s.threshold);
      ASSERT_LE(e->gain, 1.0f);
      frames += n;
    }
  }
}

// Non-finite input never leaves the envelope or the gain non-finite: the limiter goes on
// limiting afterwards.
TEST(LimiterEngine, NonFiniteInputKeepsTheEnvelopeFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {inf, -inf, std::nanf("")}) {
    Engine e(2, 44100);
    const Settings s{0, 1.0f, 0.5f, 100, 441};
    std::vector<std::vector<float>> in{std::vector<float>(300, 0.2f), std::vector<float>(300, 0.2f)};
    in[0][7] = bad;
    render(e.get(), s, in, 300);
    EXPECT_TRUE(std::isfinite(e->envelope)) << bad;
    EXPECT_TRUE(std::isfinite(e->gain)) << bad;
    EXPECT_GE(e->envelope, 0.5f);
    in[0].assign(6000, 0.9f);
    in[1].assign(6000, 0.9f);
    const auto out = render(e.get(), s, in, 512);
    EXPECT_LE(out[0][5999], 0.5f) << bad;
    EXPECT_GT(out[0][5999], 0.4f) << bad;
  }
}

// ---- look-ahead and latency ------------------------------------------------------------------

// A look-ahead longer than the stereo ring (55 ms at 96 kHz) ramps over the frames the
// ring holds: the single peak leaves at exactly T, and the output never steps: every
// frame differs from the one before by no more than the ramp's step.
TEST(LimiterEngine, FullLookAheadAt96kHzRampsWithoutAStep) {
  Engine e(2, 44100);  // the processor's engine at any host rate
  const float T = 0.5f;
  const Settings s{0, 1.0f, T, 55 * 96, 300 * 96};
  const int n = 3 * 2756;
  std::vector<std::vector<float>> in{std::vector<float>(n, 0.25f), std::vector<float>(n, 0.25f)};
  in[0][3000] = 1.0f;
  in[1][3000] = 1.0f;
  const auto out = render(e.get(), s, in, 480);
  EXPECT_EQ(out[0][3000 + 2756], T);
  EXPECT_EQ(out[1][3000 + 2756], T);
  float largestStep = 0.0f;
  for (int i = 2757; i < 3000 + 2756; ++i) largestStep = std::max(largestStep, std::fabs(out[0][i] - out[0][i - 1]));
  // The ramp from 0.25 x 0.5 up to 0.25 over 2756 frames: steps of about 4.5e-5.
  EXPECT_LT(largestStep, 1e-4f);
  EXPECT_EQ(out[0][3000], 0.25f);
  EXPECT_FLOAT_EQ(out[0][3001], 0.25f * (1.0f - 0.5f / 2756.0f));  // the ramp's first frame
}

TEST(LimiterEngine, ImpulseLeavesAfterTheRingInBypassToo) {
  for (int channels : {1, 2})
    for (int bypass : {0, 1}) {
      Engine e(channels, 44100);
      const Settings s{bypass, 1.0f, 1.0f, 441, 4410};
      const int n = 6000;
      std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), std::vector<float>(n, 0.0f));
      for (auto& c : in) c[5] = 0.75f;
      const auto out = render(e.get(), s, in, 1000);
      const int latency = limiter_latency_frames(5512, channels);
      for (const auto& c : out) {
        EXPECT_EQ(c[5 + latency], 0.75f) << channels << " " << bypass;
        EXPECT_EQ(std::count(c.begin(), c.end(), 0.0f), n - 1);
      }
    }
}

TEST(LimiterEngine, BypassTracesAndMinGain) {
  Engine e(2, 44100);
  Settings s{0, 2.0f, 0.5f, 441, 4410};
  std::vector<std::vector<float>> in{std::vector<float>(1000, 0.9f), std::vector<float>(1000, -0.9f)};
  render(e.get(), s, in, 1000);
  EXPECT_LT(e->minGain, 0.3f);
  const float gain = e->gain, envelope = e->envelope;
  s.bypass = 1;
  render(e.get(), s, in, 1000);
  EXPECT_EQ(e->minGain, 1.0f);
  EXPECT_EQ(e->gain, gain);
  EXPECT_EQ(e->envelope, envelope);
  ASSERT_EQ(e->inTrace.index, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e->inTrace.slot[k], 0.9f);
    EXPECT_EQ(e->outTrace.slot[k], 0.0f);
    EXPECT_EQ(e->gainTrace.slot[k], 1.0f);
  }
}

// 1000 stereo frames with 220 frames per slot complete 4 slots in each trace; a stereo
// frame of 0.2 and -0.7 puts 0.7 in the slot; the partial fifth slot is dropped at the
// next block's start.
TEST(LimiterEngine, TracesOfABlock) {
  Engine e(2, 44100);
  const Settings s{0, 1.0f, 1.0f, 441, 4410};
  std::vector<std::vector<float>> in{std::vector<float>(1000, 0.1f), std::vector<float>(1000, 0.1f)};
  in[0][300] = 0.2f;
  in[1][300] = -0.7f;
  render(e.get(), s, in, 1000);
  EXPECT_EQ(e->inTrace.index, 4);
  EXPECT_EQ(e->outTrace.index, 4);
  EXPECT_EQ(e->gainTrace.index, 4);
  EXPECT_EQ(e->inTrace.slot[1], 0.7f);
  EXPECT_EQ(e->inTrace.slot[0], 0.1f);
  EXPECT_EQ(e->outTrace.slot[0], 0.0f);  // the ring's silence
  EXPECT_EQ(e->gainTrace.slot[0], 1.0f);
  EXPECT_EQ(e->inTrace.counter, 2 * (1000 - 880));
  render(e.get(), s, {std::vector<float>(10, 0.0f), std::vector<float>(10, 0.0f)}, 10);
  EXPECT_EQ(e->inTrace.index, 0);
  EXPECT_EQ(e->inTrace.counter, 20);
  EXPECT_EQ(e->inTrace.slot[0], 0.0f);
}

// ---- blocks and channel counts ---------------------------------------------------------------

// The host's block size changes nothing in the audio.
TEST(LimiterEngine, OutputIsTheSameForAnyBlockSplit) {
  for (int channels : {1, 2}) {
    const int n = 30000;
    std::vector<std::vector<float>> in(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
      in[c] = noise(n, 11u + c, 0.6f);
      for (int i = 9000; i < 9400; ++i) in[c][i] *= 3.0f;  // a loud burst
    }
    const Settings s{0, 1.9930806f, 0.99481487f, 880, 4444};
    std::vector<std::vector<float>> reference;
    for (int block : {8192, 1, 64, 997}) {
      Engine e(channels, 44100);
      const auto out = render(e.get(), s, in, block);
      if (reference.empty())
        reference = out;
      else
        EXPECT_TRUE(out == reference) << channels << " channels, blocks of " << block;
    }
  }
}

// One- and two-channel blocks in turn leave the write position odd for a stereo block;
// it starts the ring again instead of writing past its end (ASan checks), and an odd
// ring length works the same way.
TEST(LimiterEngine, AlternatingChannelCountsStayInsideTheRing) {
  for (int rate : {44100, 44108}) {  // rings of 5512 and 5513 floats
    Engine e(2, rate);
    const Settings s{0, 2.0f, 0.5f, 5512, 100};
    Lcg rng{5u};
    for (int block = 0; block < 200; ++block) {
      const int channels = 1 + block % 2;
      const int n = 1 + rng.below(997);
      std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), noise(n, rng.next(), 1.0f));
      const auto out = render(e.get(), s, in, n);
      EXPECT_LE(peak_of(out), 0.5f);
      const std::ptrdiff_t w = e->ringWrite - e->ringStart;
      ASSERT_GE(w, 0);
      ASSERT_LE(w + channels, e->ringEnd - e->ringStart);
    }
  }
}

// Other channel counts are left alone, bypassed or not: the processor has given every
// output its input (its test of surround blocks).
TEST(LimiterEngine, OtherChannelCountsLeaveTheOutputsAlone) {
  for (int bypass : {0, 1}) {
    Engine e(2, 44100);
    const Settings s{bypass, 4.0f, 0.1f, 441, 441};
    std::vector<std::vector<float>> ch(4, std::vector<float>(64, 0.9f));
    std::vector<std::vector<float>> out(4, std::vector<float>(64, 7.0f));
    const float* ip[4];
    float* op[4];
    for (int c = 0; c < 4; ++c) {
      ip[c] = ch[c].data();
      op[c] = out[c].data();
    }
    apply(e.get(), s);
    EXPECT_EQ(limiter_process(e.get(), op, ip, 64, 4), kDspOk);
    EXPECT_TRUE(out == std::vector<std::vector<float>>(4, std::vector<float>(64, 7.0f)));
    EXPECT_EQ(e->ringWrite, e->ringStart);
  }
}

}  // namespace
