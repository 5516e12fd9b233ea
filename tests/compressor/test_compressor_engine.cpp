/*
 * Tests the compressor engine's C interface against its expected numbers: the record layout, init,
 * set-parameters, free and clear, the ring delay, the knee laws, the detector's window sum, the
 * traces, bypass and channel counts. Model reproduces the engine frame by frame in plain code.
 * MatchesStepByStepModel feeds the same blocks and settings to both and compares every output
 * sample and state field bit for bit. Each engine test calls compressor_init before apply and
 * process; the Engine wrapper frees the engine at scope exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "plugins/compressor/compressor_engine.h"
#include "tests/compressor/compressor_test_engine.h"
#include "tests/support/level_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::apply;
using qx::test::Block;
using qx::test::Engine;
using qx::test::noise;
using qx::test::same_bits;
using qx::test::Settings;
using qx::test::TraceModel;

// Per-frame replica of the engine's processing. Its state persists across process calls, so it
// must see the same sequence of blocks and settings as the engine it is compared with.
struct Model {
  // The delay ring: 512 floats, interleaved by channel. A value comes out 512 / C frames after it
  // was written: 512 in mono, 256 in stereo.
  std::vector<float> ring = std::vector<float>(512, 0.0f);
  // w is the ring's write index and always advances by C. sps is the frames per trace slot at the
  // engine's fixed 44,100 Hz.
  int w = 0, sps = 220;
  float gain = 1.0f, rmsSum = 0.0f, releaseStep = 0.0f, attackStep = 0.0f, target = 0.0f;
  float inPeak = 0.0f, outPeak = 0.0f, blockStartGain = 1.0f;
  TraceModel inT, outT, gainT;

  // Compression law base^e * f, evaluated in double and rounded once to float, so its bits match
  // the engine's.
  static float law(float base, float e, float f) {
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(e)) * static_cast<double>(f));
  }

  // The three traces start afresh each block. The gain at the block's start and the peaks are
  // taken only when the block is not bypassed, so a bypassed block leaves the previous peaks in
  // place.
  void process(const Settings& s, std::vector<std::vector<float>>& out, const std::vector<std::vector<float>>& in,
               int n) {
    const int C = static_cast<int>(in.size());
    inT.reset();
    outT.reset();
    gainT.reset();
    if (!s.bypass) {
      blockStartGain = gain;
      inPeak = outPeak = 0.0f;
    }
    for (int i = 0; i < n; ++i) {
      // A mono block reads only in[0]; the second slot is a zero that no loop over C touches.
      float x[2] = {in[0][i], C == 2 ? in[1][i] : 0.0f};
      for (int c = 0; c < C; ++c) inT.push(std::fabs(x[c]), C * sps);
      // The output is read before this frame's write, so it is the value written one full ring
      // earlier: the fixed latency.
      float y[2] = {ring[w], C == 2 ? ring[w + 1] : 0.0f};
      // In bypass the ring takes the raw input, with no input gain and no gain reduction. The
      // delay therefore stays the same and only the level can differ.
      if (s.bypass) {
        for (int c = 0; c < C; ++c) ring[w + c] = x[c];
      } else {
        // The input peak is taken before the input gain is applied; the level detectors below see
        // the gained value.
        for (int c = 0; c < C; ++c) inPeak = std::max(inPeak, std::fabs(x[c]));
        for (int c = 0; c < C; ++c) {
          x[c] = x[c] * s.inputGain;
          ring[w + c] = x[c] * gain;
        }
      }
      // Index of the frame 16 frames back. Subtracting its magnitude and adding the new one keeps
      // rmsSum as the sum over a 16-frame window. This runs in bypass and with the peak detector
      // too, so switching to average detection reads the current window.
      const int j = (w - 16 * C + 512) % 512;
      for (int c = 0; c < C; ++c) rmsSum = rmsSum - std::fabs(ring[j + c]);
      for (int c = 0; c < C; ++c) rmsSum = rmsSum + std::fabs(ring[w + c]);
      if (!s.bypass) {
        // The average detector scales the window sum by a fixed constant. The peak detector takes
        // the larger gained magnitude of the two channels.
        float L = s.rms ? rmsSum * 0.083333336f : std::fabs(x[0]);
        if (!s.rms && C == 2) L = std::max(L, std::fabs(x[1]));
        const float T = s.threshold, r = s.ratio;
        bool have = false;
        float t = 0.0f;
        // Hard knee: above T the target is (L/T)^r * T/L. For example, L 1, T 0.5, r 0.25 gives
        // 2^0.25 * 0.5 = 0.5946.
        if (!s.soft) {
          if (L > T) {
            t = law(L / T, r, T / L);
            have = true;
          }
        } else {
          // Soft knee: from 0.8 T the law uses the doubled exponent about k. Above 1.6 T the hard
          // law overrides it.
          const float k = 0.8f * T;
          if (L > k) {
            t = law(L / k, r + r, k / L);
            have = true;
          }
          if (L > 1.6f * T) {
            t = law(L / T, r, T / L);
            have = true;
          }
        }
        // An attack happens only when the target is below the current gain. A law value above 1
        // (the soft law with r >= 0.5 just above k) therefore never attacks.
        if (have && t < gain) {
          target = t;
          // The step covers the gap to the target in attack frames. The release step is then set
          // from the new gain, so release returns to 1 in release frames.
          attackStep = static_cast<float>(static_cast<double>(1.0f - t / gain) / static_cast<double>(s.attack));
          gain = gain - attackStep;
          releaseStep = static_cast<float>(static_cast<double>(1.0f - gain) / static_cast<double>(s.release));
        }
        // Release is applied on every frame below unity, including the frame that just attacked.
        // For that reason HardKneeFirstAttack expects g1 + rel.
        if (gain < 1.0f) gain = gain + releaseStep;
      }
      w += C;
      if (w >= 512) w = 0;
      for (int c = 0; c < C; ++c) out[c][i] = y[c];
      if (s.bypass) {
        // A bypassed frame reports silence to the output trace and unity to the gain trace, one
        // value per frame.
        outT.push(0.0f, sps);
        gainT.push(1.0f, sps);
      } else {
        for (int c = 0; c < C; ++c) outPeak = std::max(outPeak, std::fabs(y[c]));
        // The gain trace takes one value per frame and the level traces take one per channel per
        // frame. For that reason their slot sizes are sps and C * sps.
        gainT.push(std::fabs(gain), sps);
        for (int c = 0; c < C; ++c) outT.push(std::fabs(y[c]), C * sps);
      }
    }
    // After a bypassed block the meters' block-start gain reads unity. The running gain itself is
    // kept for when bypass ends.
    if (s.bypass) blockStartGain = 1.0f;
  }
};

}  // namespace

TEST(CompressorEngine, RecordLayout) {
  // The controller reads this record byte for byte out of the display message, so the size and the
  // offsets below must not move.
  EXPECT_EQ(sizeof(CompressorEngine), 3208u);
  struct Pos {
    std::size_t got, want;
  };
  // The last pair places the trace's index just after its 256 float slots: 112 + 256 * 4.
  const Pos pos[] = {{offsetof(CompressorEngine, buffer), 0},       {offsetof(CompressorEngine, frames), 8},
                     {offsetof(CompressorEngine, gain), 48},        {offsetof(CompressorEngine, ringStart), 64},
                     {offsetof(CompressorEngine, rmsSum), 100},     {offsetof(CompressorEngine, samplesPerSlot), 108},
                     {offsetof(CompressorEngine, inTrace), 112},    {offsetof(CompressorEngine, outTrace), 1144},
                     {offsetof(CompressorEngine, gainTrace), 2176}, {offsetof(CompressorEngine, inTrace) + 1024, 1136}};
  for (const Pos& p : pos) EXPECT_EQ(p.got, p.want);
}

TEST(CompressorEngine, InitSetAndFree) {
  Engine e;
  // Nonzero values set before init show which fields init resets and which it leaves alone.
  e->ratioExponent = 0.3f;
  e->inPeak = 0.7f;
  e->inTrace.index = 3;
  e->inTrace.slot[0] = 1.0f;
  ASSERT_EQ(compressor_init(e.get(), 2, 44100), 0);
  EXPECT_NE(e->buffer, nullptr);
  // frames is sampleRate / 8: 44100 / 8 = 5512. The buffer holds that many frames for each of two
  // channels.
  EXPECT_EQ(e->frames, 5512);
  EXPECT_EQ(e->channels, 2);
  EXPECT_EQ(e->sampleRate, 44100);
  EXPECT_EQ(e->attack, 441);
  EXPECT_EQ(e->release, 4410);
  EXPECT_EQ(e->samplesPerSlot, 220);
  EXPECT_EQ(e->ringStart, e->buffer);
  EXPECT_EQ(e->ringWrite, e->buffer);
  // init sets ringEnd to the full buffer; set-parameters narrows it to the 512-float ring, as the
  // loop below checks.
  EXPECT_EQ(e->ringEnd, e->buffer + 5512);
  for (float v : {e->inputGain, e->threshold, e->gain, e->blockStartGain}) EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(e->ratioExponent, 0.3f);  // not touched by init
  EXPECT_EQ(e->inPeak, 0.7f);
  EXPECT_EQ(e->inTrace.index, 0);
  EXPECT_EQ(e->inTrace.slot[0], 0.0f);
  for (int i = 0; i < 2 * 5512; ++i) ASSERT_EQ(e->buffer[i], 0.0f);

  struct Case {
    float threshold;
    int attack, release;
    float want_threshold;
    int want_attack, want_release;
  };
  // A threshold that is not positive, or is NaN, becomes 0.05. Attack and release below 1 become
  // 1, while 7 and 9 pass through unchanged.
  const Case cases[] = {{0.0f, -5, 0, 0.05f, 1, 1},
                        {-1.0f, 1, -1, 0.05f, 1, 1},
                        {std::nanf(""), 7, 9, 0.05f, 7, 9},
                        {0.5f, 880, 8800, 0.5f, 880, 8800}};
  for (const Case& c : cases) {
    ASSERT_EQ(compressor_set_params(e.get(), 1, 1, 1, 2.0f, c.threshold, 0.25f, c.attack, c.release), 0);
    EXPECT_EQ(e->threshold, c.want_threshold);
    EXPECT_EQ(e->attack, c.want_attack);
    EXPECT_EQ(e->release, c.want_release);
    EXPECT_EQ(e->ringEnd, e->ringStart + 512);
    EXPECT_EQ(e->inputGain, 2.0f);
    EXPECT_EQ(e->ratioExponent, 0.25f);
    EXPECT_EQ(e->bypass, 1);
  }
  e->gain = 0.6f;
  ASSERT_EQ(compressor_free(e.get()), 0);
  EXPECT_EQ(e->buffer, nullptr);
  EXPECT_EQ(e->ringStart, nullptr);
  EXPECT_EQ(e->ringEnd, nullptr);
  EXPECT_EQ(e->ringWrite, nullptr);
  EXPECT_EQ(e->frames, 0);
  EXPECT_EQ(e->channels, 0);
  EXPECT_EQ(e->attack, 0);
  EXPECT_EQ(e->blockStartGain, 1.0f);
  // free resets blockStartGain to 1 but leaves the running gain as it was.
  EXPECT_EQ(e->gain, 0.6f);
  // Not built: process refuses and writes nothing; set-parameters still stores values.
  Block b(2, 8, 3.0f);
  // -3 is the result for a freed engine, for a missing output array and for a null outputs
  // pointer.
  EXPECT_EQ(compressor_process(e.get(), b.out(), b.in(), 8, 2), -3);
  EXPECT_EQ(b.ch[0][0], 3.0f);
  EXPECT_EQ(compressor_set_params(e.get(), 0, 0, 0, 1, 1, 1, 1, 1), 0);
  EXPECT_EQ(e->ringEnd, nullptr);
  // Clearing an engine without a buffer returns -2; every entry point returns -1 for a null
  // engine.
  EXPECT_EQ(compressor_clear(e.get()), -2);
  for (DspResult r :
       {compressor_init(nullptr, 2, 44100), compressor_set_params(nullptr, 0, 0, 0, 1, 1, 1, 1, 1),
        compressor_process(nullptr, b.out(), b.in(), 8, 2), compressor_free(nullptr), compressor_clear(nullptr)})
    EXPECT_EQ(r, -1);
}

TEST(CompressorEngine, SmallBuffersStillHoldTheRing) {
  // These rates give rate / 8 frames, at most 4095 / 8 = 511, below the 512-float ring. The test
  // requires that the engine still holds the ring, with the average detector reading it, without
  // overrun.
  for (int rate : {0, 100, 2000, 4095}) {
    Engine e;
    ASSERT_EQ(compressor_init(e.get(), 1, rate), 0) << rate;
    compressor_set_params(e.get(), 0, 1, 0, 1, 1, 1, 1, 1);
    Block b(1, 2000);
    b.fill(0, noise(2000, 3, 0.5f));
    EXPECT_EQ(compressor_process(e.get(), b.out(), b.in(), 2000, 1), 0);  // no overrun (sanitizer build)
    compressor_clear(e.get());
    EXPECT_EQ(e->ringEnd, e->ringStart + 512);
  }
}

TEST(CompressorEngine, ImpulseComesOutAfterTheRing) {
  for (int C : {1, 2}) {
    for (int bypass : {0, 1}) {
      Engine e;
      compressor_init(e.get(), 2, 44100);
      Settings s;
      s.bypass = bypass;
      apply(e.get(), s);
      const int n = 1200;
      Block in(C, n), out(C, n, 9.0f);
      for (int c = 0; c < C; ++c) in.ch[c][0] = 1.0f;
      ASSERT_EQ(compressor_process(e.get(), out.out(), in.in(), n, C), 0);
      const int delay = compressor_latency_frames(C);
      // The latency is the ring length divided by channels and does not depend on bypass.
      EXPECT_EQ(delay, C == 1 ? 512 : 256);
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i) ASSERT_EQ(out.ch[c][i], i == delay ? 1.0f : 0.0f) << C << " " << bypass << " " << i;
    }
  }
  // Channel counts the engine does not process report no latency.
  EXPECT_EQ(compressor_latency_frames(4), 0);
  EXPECT_EQ(compressor_latency_frames(0), 0);
}

TEST(CompressorEngine, HardKneeFirstAttack) {
  Engine e;
  compressor_init(e.get(), 2, 44100);
  Settings s;
  s.threshold = 0.5f;
  s.ratio = 0.25f;
  s.attack = 100;
  s.release = 4410;
  apply(e.get(), s);
  const float x = 1.0f;
  float y = 0.0f;
  const float* in[1] = {&x};
  float* out[1] = {&y};
  ASSERT_EQ(compressor_process(e.get(), out, in, 1, 1), 0);
  // The hard-knee target for input 1.0, threshold 0.5 and ratio 0.25, as the model's law computes
  // it.
  const float target = static_cast<float>(std::pow(2.0, 0.25) * 0.5);
  EXPECT_NEAR(target, 0.5946f, 1e-4f);
  EXPECT_EQ(e->target, target);
  const float step = static_cast<float>(static_cast<double>(1.0f - target / 1.0f) / 100.0);
  EXPECT_NEAR(step, 0.004054f, 1e-6f);
  EXPECT_EQ(e->attackStep, step);
  const float g1 = 1.0f - step;
  const float rel = static_cast<float>(static_cast<double>(1.0f - g1) / 4410.0);
  EXPECT_EQ(e->releaseStep, rel);
  // One attack step, followed by the same frame's release step.
  EXPECT_EQ(e->gain, g1 + rel);
  EXPECT_EQ(e->blockStartGain, 1.0f);
  EXPECT_EQ(e->inPeak, 1.0f);
  EXPECT_EQ(e->outPeak, 0.0f);
}

TEST(CompressorEngine, SoftKneeTargets) {
  struct Case {
    float level;
    float ratio;
    bool attack;
    bool hard_law;
  };
  const float T = 0.5f;
  // T 0.5 puts the knee k at 0.4 and the hard-law bound at 0.8. At 0.45 with r 0.25 the soft law
  // gives about 1.125^0.5 * 0.889 = 0.943. With r 0.6 it gives about 1.024, which is above the
  // gain of 1.
  const Case cases[] = {
      {0.45f, 0.25f, true, false},   // between 0.8 T and T: soft law below 1 for r < 0.5
      {0.45f, 0.6f, false, false},   // r >= 0.5: soft law above 1 there, no attack
      {0.39f, 0.25f, false, false},  // below the knee
      {0.7f, 0.25f, true, false},    // between T and 1.6 T: still the soft law
      {0.81f, 0.25f, true, true},    // above 1.6 T: hard law
  };
  for (const Case& c : cases) {
    Engine e;
    compressor_init(e.get(), 1, 44100);
    Settings s;
    s.soft = 1;
    s.threshold = T;
    s.ratio = c.ratio;
    // The long release keeps the single step from returning the gain to 1, so the gain is still
    // below unity.
    s.release = 1000000;
    apply(e.get(), s);
    const float x = c.level;
    float y;
    const float* in[1] = {&x};
    float* out[1] = {&y};
    compressor_process(e.get(), out, in, 1, 1);
    if (!c.attack) {
      EXPECT_EQ(e->gain, 1.0f) << c.level;
      continue;
    }
    const float k = 0.8f * T;
    const float want =
        c.hard_law ? static_cast<float>(std::pow(static_cast<double>(x / T), static_cast<double>(c.ratio)) *
                                        static_cast<double>(T / x))
                   : static_cast<float>(std::pow(static_cast<double>(x / k), static_cast<double>(c.ratio + c.ratio)) *
                                        static_cast<double>(k / x));
    EXPECT_EQ(e->target, want) << c.level;
    EXPECT_LT(e->gain, 1.0f);
  }
}

TEST(CompressorEngine, AverageDetectorOnSilenceNeverAttacks) {
  for (int C : {1, 2}) {
    Engine e;
    compressor_init(e.get(), 2, 44100);
    Settings s;
    s.rms = 1;
    s.threshold = 0.05f;
    s.ratio = 0.1f;
    apply(e.get(), s);
    Block b(C, 3000);
    ASSERT_EQ(compressor_process(e.get(), b.out(), b.in(), 3000, C), 0);
    // Silence leaves the window sum at exactly zero, so even a threshold of 0.05 is never crossed.
    EXPECT_EQ(e->rmsSum, 0.0f);
    EXPECT_EQ(e->gain, 1.0f);
  }
}

// The detector sum follows the ring whatever the detector, so switching from peak to
// average detection later reads the true window, not a sum offset by what was missed.
TEST(CompressorEngine, AverageDetectorSwitchedOnLaterReadsTheTrueWindow) {
  Engine e;
  compressor_init(e.get(), 2, 44100);
  Settings s;
  s.threshold = 0.9f;
  apply(e.get(), s);
  Block loud(2, 1000);
  loud.fill(0, noise(1000, 1, 0.8f));
  loud.fill(1, noise(1000, 2, 0.8f));
  compressor_process(e.get(), loud.out(), loud.in(), 1000, 2);
  s.rms = 1;
  apply(e.get(), s);
  Block quiet(2, 100);
  compressor_process(e.get(), quiet.out(), quiet.in(), 100, 2);
  // 100 quiet frames are far more than the 16-frame window, so a sum that followed the ring is
  // back near zero.
  EXPECT_NEAR(e->rmsSum, 0.0f, 1e-5f);
}

// Whether the window sum is taken afresh must not depend on where a host's blocks begin.
// A loud passage below the loud level leaves the running sum a little under the window's
// true sum; a value at the loud level then joined by small ones keeps the sum just under
// that level for a few frames and above it after. The threshold is out of reach, so the
// ring holds the input as it is. Every length of the first block leaves the same sum and
// output as blocks of 512.
TEST(CompressorEngine, WindowSumDoesNotFollowTheBlockSplit) {
  // Sixteen loud values at frames 600 to 615, then 16 zero frames, then 16.0 followed by 15 tiny
  // values, 40 silent frames and a noise tail.
  const float passage[16] = {0x1.c92f3ap+3f, 0x1.86f3b8p+3f, 0x1.83fcb2p+3f, 0x1.a8e1cp+3f,
                             0x1.b32234p+3f, 0x1.6039b8p+3f, 0x1.dde8bep+3f, 0x1.7d1c38p+3f,
                             0x1.3a53a2p+3f, 0x1.c202ep+3f,  0x1.bc402cp+3f, 0x1.73902cp+3f,
                             0x1.17dddp+3f,  0x1.1f87dp+3f,  0x1.32674cp+3f, 0x1.b83c28p+3f};
  const int frames = 4096;
  std::vector<float> input(frames, 0.0f);
  int at = 600;
  for (float v : passage) input[at++] = v;
  at += 16;
  input[at++] = 16.0f;
  for (int k = 0; k < 15; ++k) input[at++] = 2e-5f;
  const std::vector<float> tail = noise(frames - at - 40, 5, 0.3f);
  std::copy(tail.begin(), tail.end(), input.begin() + at + 40);

  Settings s;
  s.rms = 1;
  // Unreachable threshold: the gain stays 1 and the output is the input delayed by 512 frames.
  s.threshold = 1e9f;
  s.ratio = 0.5f;
  const auto render = [&](int first, float& sum) {
    Engine e;
    compressor_init(e.get(), 1, 44100);
    apply(e.get(), s);
    std::vector<float> output(frames);
    // The first block has length first, and later blocks have 512. The last block is cut to what
    // remains.
    for (int done = 0, n = first; done < frames; done += n, n = 512) {
      n = std::min(n, frames - done);
      const float* in[1] = {input.data() + done};
      float* out[1] = {output.data() + done};
      compressor_process(e.get(), out, in, n, 1);
    }
    sum = e->rmsSum;
    return output;
  };
  float referenceSum = 0.0f;
  const std::vector<float> reference = render(512, referenceSum);
  // First-block lengths up to 699 move a block boundary across every frame before and through the
  // loud passage at 600.
  for (int first = 1; first < 700; ++first) {
    float sum = 0.0f;
    const std::vector<float> output = render(first, sum);
    ASSERT_TRUE(qx::test::same_samples(output, reference)) << "first block " << first;
    ASSERT_TRUE(same_bits(sum, referenceSum)) << "first block " << first << ": sum " << sum << ", not " << referenceSum;
  }
}

// Every output sample, the gain state and the three traces against the plain model:
// mono and stereo, peak and average, hard and soft knee, uneven blocks, bypass toggles,
// and processing in place.
TEST(CompressorEngine, MatchesStepByStepModel) {
  struct Case {
    int channels;
    Settings s;
    bool inplace;
  };
  auto settings = [](int rms, int soft, float ig, float T, float r, int a, int rel) {
    Settings s;
    s.rms = rms;
    s.soft = soft;
    s.inputGain = ig;
    s.threshold = T;
    s.ratio = r;
    s.attack = a;
    s.release = rel;
    return s;
  };
  const Case cases[] = {
      {1, settings(0, 0, 1.0034717f, 0.5f, 0.38834953f, 880, 8800), false},
      {2, settings(0, 0, 1.0034717f, 0.5f, 0.38834953f, 880, 8800), false},
      {2, settings(1, 0, 2.0f, 0.25f, 0.1f, 44, 441), true},
      {1, settings(1, 1, 1.5f, 0.3f, 0.2f, 10, 100), false},
      {2, settings(0, 1, 1.0f, 0.2f, 0.5f, 1, 1), true},
      {2, settings(1, 1, 4.0f, 0.0625f, 1.0f, 300, 3000), false},
  };
  for (const Case& c : cases) {
    Engine e;
    compressor_init(e.get(), 2, 44100);
    Model m;
    const int total = 30000;
    std::vector<std::vector<float>> in, got, want;
    for (int ch = 0; ch < c.channels; ++ch) {
      std::vector<float> v = noise(total, 10u + static_cast<unsigned>(ch), 0.9f);
      for (int i = 0; i < total; ++i) v[i] *= 0.2f + 0.8f * static_cast<float>((i / 3000) % 2);  // bursts
      in.push_back(v);
    }
    got = in;
    // In-place cases read from got, which starts as a copy of in. The engine and the model
    // therefore see the same input samples.
    want = in;
    int i = 0, block = 0;
    const int sizes[] = {1, 64, 511, 512, 513, 1000, 3, 2048};
    while (i < total) {
      const int n = std::min(sizes[block % 8], total - i);
      Settings s = c.s;
      // Blocks 5, 16, 27, and so on are bypassed. Bypass thus falls on different block sizes from
      // the cycle of eight.
      s.bypass = (block % 11 == 5) ? 1 : 0;
      apply(e.get(), s);
      std::vector<const float*> ip;
      std::vector<float*> op;
      std::vector<std::vector<float>> inCopy;
      for (int ch = 0; ch < c.channels; ++ch) {
        op.push_back(got[ch].data() + i);
        ip.push_back(c.inplace ? got[ch].data() + i : in[ch].data() + i);
      }
      ASSERT_EQ(compressor_process(e.get(), op.data(), ip.data(), n, c.channels), 0);
      std::vector<std::vector<float>> mi(c.channels), mo(c.channels, std::vector<float>(n));
      // The model always reads the original input slice, never the engine's output, so in-place
      // processing is checked against unaliased input.
      for (int ch = 0; ch < c.channels; ++ch) mi[ch].assign(in[ch].begin() + i, in[ch].begin() + i + n);
      m.process(s, mo, mi, n);
      for (int ch = 0; ch < c.channels; ++ch)
        for (int k = 0; k < n; ++k) ASSERT_TRUE(same_bits(got[ch][i + k], mo[ch][k])) << "block " << block << " " << k;
      ASSERT_TRUE(same_bits(e->gain, m.gain)) << block;
      ASSERT_TRUE(same_bits(e->rmsSum, m.rmsSum)) << block;
      ASSERT_TRUE(same_bits(e->releaseStep, m.releaseStep));
      ASSERT_TRUE(same_bits(e->target, m.target));
      ASSERT_TRUE(same_bits(e->attackStep, m.attackStep));
      ASSERT_TRUE(same_bits(e->blockStartGain, m.blockStartGain));
      ASSERT_TRUE(same_bits(e->inPeak, m.inPeak));
      ASSERT_TRUE(same_bits(e->outPeak, m.outPeak));
      ASSERT_TRUE(m.inT.equals(e->inTrace)) << block;
      ASSERT_TRUE(m.outT.equals(e->outTrace)) << block;
      ASSERT_TRUE(m.gainT.equals(e->gainTrace)) << block;
      ASSERT_EQ(e->ringWrite, e->ringStart + m.w);
      i += n;
      ++block;
    }
    // The last case has ratio 1, which never attacks under either law, so only the compressing
    // cases must show an attack step.
    if (c.s.ratio < 1.0f) {
      EXPECT_GT(m.attackStep, 0.0f);  // the case does compress
    }
  }
}

TEST(CompressorEngine, TraceSlotsOverBlocks) {
  // 1000 stereo frames complete 4 slots of 220 frames in each trace.
  Engine e;
  compressor_init(e.get(), 2, 44100);
  Settings s;
  apply(e.get(), s);
  Block b(2, 1000);
  b.fill(0, noise(1000, 4, 0.2f));
  b.fill(1, noise(1000, 5, 0.2f));
  // In slot 0 the largest magnitude is 0.7 from frame 3's right channel; the noise stays below it.
  b.ch[0][3] = 0.2f;
  b.ch[1][3] = -0.7f;
  compressor_process(e.get(), b.out(), b.in(), 1000, 2);
  EXPECT_EQ(e->inTrace.index, 4);
  EXPECT_EQ(e->outTrace.index, 4);
  EXPECT_EQ(e->gainTrace.index, 4);
  EXPECT_EQ(e->inTrace.slot[0], 0.7f);
  EXPECT_EQ(e->gainTrace.slot[2], 1.0f);
  // Blocks of 64 frames: index 0, 0, 0, then 1, then a fresh trace.
  Engine f;
  compressor_init(f.get(), 2, 44100);
  apply(f.get(), s);
  Block small(2, 64);
  // A slot needs 220 frames, so 64-frame blocks finish one in the fourth block: 256 frames. The
  // partial count carries over between blocks while the index starts at 0 in each block.
  const int want[] = {0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 8; ++k) {
    small.fill(0, noise(64, static_cast<unsigned>(k), 0.5f));
    compressor_process(f.get(), small.out(), small.in(), 64, 2);
    EXPECT_EQ(f->inTrace.index, want[k]) << k;
    EXPECT_EQ(f->gainTrace.index, want[k]) << k;
  }
  // A block longer than 256 slots stops at 256 without running into the next trace.
  Engine g;
  compressor_init(g.get(), 1, 44100);
  apply(g.get(), s);
  Block big(1, 60000);
  big.fill(0, noise(60000, 8, 0.1f));
  ASSERT_EQ(compressor_process(g.get(), big.out(), big.in(), 60000, 1), 0);
  // 60000 / 220 would be 272 slots; the index stops at 256.
  EXPECT_EQ(g->inTrace.index, 256);
  EXPECT_EQ(g->outTrace.index, 256);
  // The output trace holds the delayed input, which stays within the noise's 0.1, so it shows no
  // spill from the input trace's extra slots.
  EXPECT_LE(g->outTrace.slot[0], 0.1f);  // untouched by the input trace
}

TEST(CompressorEngine, BypassKeepsTheDelayAndReportsUnityGain) {
  Engine e;
  compressor_init(e.get(), 2, 44100);
  Settings s;
  s.threshold = 0.1f;
  s.ratio = 0.2f;
  apply(e.get(), s);
  Block warm(2, 2000);
  warm.fill(0, noise(2000, 1, 0.9f));
  warm.fill(1, noise(2000, 2, 0.9f));
  compressor_process(e.get(), warm.out(), warm.in(), 2000, 2);
  const float gain = e->gain, inPeak = e->inPeak, outPeak = e->outPeak;
  ASSERT_LT(gain, 1.0f);
  s.bypass = 1;
  apply(e.get(), s);
  Block in(2, 1000), out(2, 1000);
  in.fill(0, noise(1000, 3, 0.5f));
  in.fill(1, noise(1000, 4, 0.5f));
  ASSERT_EQ(compressor_process(e.get(), out.out(), in.in(), 1000, 2), 0);
  for (int c = 0; c < 2; ++c)
    for (int i = 256; i < 1000; ++i) ASSERT_EQ(out.ch[c][i], in.ch[c][i - 256]);
  EXPECT_EQ(e->blockStartGain, 1.0f);
  // Bypass leaves the compressed gain and the peaks from the warm block untouched.
  EXPECT_EQ(e->gain, gain);
  EXPECT_EQ(e->inPeak, inPeak);
  EXPECT_EQ(e->outPeak, outPeak);
  EXPECT_EQ(e->gainTrace.index, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e->gainTrace.slot[k], 1.0f);
    EXPECT_EQ(e->outTrace.slot[k], 0.0f);
    EXPECT_GT(e->inTrace.slot[k], 0.0f);
  }
}

// Toggling bypass never changes the alignment: with unity settings the output is the
// input delayed by the ring across every toggle.
TEST(CompressorEngine, BypassTogglesKeepAlignment) {
  for (int C : {1, 2}) {
    Engine e;
    compressor_init(e.get(), 2, 44100);
    const int total = 5000, d = compressor_latency_frames(C);
    std::vector<std::vector<float>> in, out(C, std::vector<float>(total));
    for (int c = 0; c < C; ++c) in.push_back(noise(total, 20u + c, 0.5f));
    Settings s;  // unity gain, threshold 1, ratio 1: no compression
    int i = 0, k = 0;
    while (i < total) {
      // Block lengths cycle through 100, 137, 174, 211 and 248, so bypass toggles fall at many
      // ring positions.
      const int n = std::min(100 + 37 * (k % 5), total - i);
      s.bypass = k % 2;
      apply(e.get(), s);
      std::vector<const float*> ip;
      std::vector<float*> op;
      for (int c = 0; c < C; ++c) {
        ip.push_back(in[c].data() + i);
        op.push_back(out[c].data() + i);
      }
      compressor_process(e.get(), op.data(), ip.data(), n, C);
      i += n;
      ++k;
    }
    for (int c = 0; c < C; ++c)
      for (int j = 0; j < total; ++j) ASSERT_EQ(out[c][j], j < d ? 0.0f : in[c][j - d]) << C << " " << j;
  }
}

TEST(CompressorEngine, OtherChannelCountsAndMissingArrays) {
  Engine e;
  compressor_init(e.get(), 2, 44100);
  Settings s;
  apply(e.get(), s);
  Block in(4, 32, 0.5f), out(4, 32, 7.0f);
  // Four channels are not processed: the call succeeds, but neither the outputs nor the ring's
  // write position change.
  ASSERT_EQ(compressor_process(e.get(), out.out(), in.in(), 32, 4), 0);
  for (auto& c : out.ch)
    for (float v : c) ASSERT_EQ(v, 7.0f);
  EXPECT_EQ(e->ringWrite, e->ringStart);
  s.bypass = 1;
  apply(e.get(), s);
  // Bypassed: still untouched (the processor has given every output its input), no delay.
  ASSERT_EQ(compressor_process(e.get(), out.out(), in.in(), 32, 4), 0);
  for (auto& c : out.ch)
    for (float v : c) ASSERT_EQ(v, 7.0f);
  EXPECT_EQ(e->blockStartGain, 1.0f);
  float* holes[2] = {out.ptr[0], nullptr};
  // A null entry among the output channels refuses the whole block, as does a null outputs array;
  // zero frames succeed.
  EXPECT_EQ(compressor_process(e.get(), holes, in.in(), 32, 2), -3);
  EXPECT_EQ(compressor_process(e.get(), nullptr, in.in(), 32, 2), -3);
  EXPECT_EQ(compressor_process(e.get(), out.out(), in.in(), 0, 2), 0);
}

TEST(CompressorEngine, ClearRestartsTheRing) {
  Engine e;
  compressor_init(e.get(), 2, 44100);
  Settings s;
  s.rms = 1;
  apply(e.get(), s);
  Block b(2, 300);
  b.fill(0, noise(300, 1, 0.5f));
  compressor_process(e.get(), b.out(), b.in(), 300, 2);
  ASSERT_EQ(compressor_clear(e.get()), 0);
  EXPECT_EQ(e->ringWrite, e->ringStart);
  EXPECT_EQ(e->ringEnd, e->ringStart + 512);
  EXPECT_EQ(e->rmsSum, 0.0f);
  // Clear zeroes the whole buffer of 2 * 5512 floats, not only the 512-float ring.
  for (int i = 0; i < 2 * 5512; ++i) ASSERT_EQ(e->buffer[i], 0.0f);
}

// The engine forms the attack and release steps as float numerator times the double
// reciprocal of the integer length (a division per sample would be slower); for lengths
// below 2^26 this rounds to the same float as the plain double division.
TEST(CompressorEngine, ReciprocalStepsRoundLikeTheDivision) {
  const int lengths[] = {1,   2,    3,    7,    10,    44,    100,     441,          880,
                         960, 4410, 8800, 9600, 12345, 53760, 1 << 20, (1 << 26) - 1};
  const std::vector<float> nums = noise(200000, 77, 1.0f);
  for (int a : lengths) {
    const double inv = 1.0 / static_cast<double>(a);
    for (float x : nums) {
      const double num = static_cast<double>(x);
      // Each numerator is divided directly and multiplied by the stored reciprocal. Both results
      // must round to the same float.
      ASSERT_TRUE(same_bits(static_cast<float>(num / a), static_cast<float>(num * inv))) << x << " / " << a;
    }
    // Multiples of 2^-12 give exact small numerators and powers of two. These are the cases where
    // a rounding difference would be easiest to see.
    for (int k = 1; k < 4096; ++k) {  // small exact multiples and powers of two
      const double num = static_cast<double>(static_cast<float>(k) * 0x1p-12f);
      ASSERT_TRUE(same_bits(static_cast<float>(num / a), static_cast<float>(num * inv))) << k << " / " << a;
    }
  }
}
