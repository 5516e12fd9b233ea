// The delay engine: repeats exactly at the delay time for every block size, output
// independent of the block split, work buffers never overrun, a decaying tail at low
// rates, the crossover, and an engine that passes its input through until it is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/denormals.h"
#include "plugins/delay/delay_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::noise;
using qx::test::same_samples;
using qx::test::uneven_blocks;
using qx::test::zeroed;

struct Params {
  int bypass = 0;
  int timeLeft = 185, timeRight = 185;
  float feedback = 0.8f, damp = 1.0f, diffuse = 0.0f, crossover = 1.0f, mix = 1.0f;
};

struct Stereo {
  std::vector<float> l, r;
};

struct Engine {
  DelayEngine e = zeroed<DelayEngine>();
  Engine(int maxBlock, int rate, const Params& p) {
    EXPECT_EQ(delay_engine_init(&e, maxBlock, 2, rate), 0);
    set(p);
  }
  ~Engine() { delay_engine_free(&e); }
  void set(const Params& p) {
    delay_engine_set_params(&e, 4, p.bypass, p.timeLeft, p.timeRight, p.feedback, p.feedback, p.damp, p.diffuse,
                            p.crossover, 1.0f - p.crossover, p.mix);
  }
  // The stream in blocks of the given lengths, parameters set before each block as a
  // processor does.
  Stereo run(const Stereo& in, const std::vector<int>& blocks, const Params& p, int channels = 2) {
    qx::DenormalGuard flush;
    Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.r.size())};
    std::size_t at = 0;
    for (int n : blocks) {
      set(p);
      const float* ins[2] = {in.l.data() + at, in.r.data() + at};
      float* outs[2] = {out.l.data() + at, out.r.data() + at};
      EXPECT_EQ(delay_engine_process(&e, outs, ins, n, channels), 0);
      at += static_cast<std::size_t>(n);
    }
    return out;
  }
};

std::vector<int> blocks_of(int total, int size) {
  std::vector<int> b(static_cast<std::size_t>(total / size), size);
  if (total % size != 0) b.push_back(total % size);
  return b;
}

Stereo click(int frames, float left = 1.0f, float right = 1.0f) {
  Stereo s{std::vector<float>(static_cast<std::size_t>(frames)), std::vector<float>(static_cast<std::size_t>(frames))};
  s.l[0] = left;
  s.r[0] = right;
  return s;
}

// One channel of the loop written sample by sample, with a plain array as the line: the
// delayed sample, the low-pass after the line in stereo and before it in mono, the
// feedback added to the input, the high-pass, and the new sample into the line.
std::vector<float> loop_model(const std::vector<float>& in, int rate, int length, const Params& p, bool stereo) {
  Biquad hp = zeroed<Biquad>(), lp = zeroed<Biquad>();
  biquad_init(&hp, rate);
  biquad_init(&lp, rate);
  biquad_coefficients(&hp, kBiquadHighPass, std::min(200.0f / static_cast<float>(rate), 1.0f), 0.4f);
  biquad_set(&lp, kBiquadLowPass, static_cast<int>(p.damp * 10000.0f + 1000.0f), 1, 0.4f);
  const float gain = p.feedback * 0.75f;
  std::vector<float> line(static_cast<std::size_t>(length), 0.0f), wet(in.size());
  for (std::size_t n = 0; n < in.size(); ++n) {
    float& slot = line[n % static_cast<std::size_t>(length)];
    float y = slot;
    if (stereo) biquad_process(&lp, &y, &y, 1);
    float x = stereo ? y * gain + in[n] : gain * y + in[n];
    biquad_process(&hp, &x, &x, 1);
    if (!stereo) biquad_process(&lp, &x, &x, 1);
    slot = x;
    wet[n] = y;
  }
  return wet;
}

// Largest magnitude in [from, to).
std::size_t peak_at(const std::vector<float>& x, std::size_t from, std::size_t to) {
  std::size_t best = from;
  for (std::size_t i = from; i < to && i < x.size(); ++i)
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  return best;
}

// A click repeats at L, 2L, 3L: the same samples for blocks of 1, 64, 512 and 8192
// frames, equal to the loop written sample by sample. At 185 ms and 44.1 kHz the second
// repeat peaks at 16,318 whatever the block size (a loop fed back a block late put it
// at 16,382 with 64-frame blocks and 16,830 with 512-frame ones).
TEST(DelayEngine, RepeatsFallAtMultiplesOfTheDelayForEveryBlockSize) {
  const int rate = 44100, frames = 4 * 8158 + 600;
  const Params p;  // 185 ms, diffuse 0, mix 1, crossover 1
  const Stereo in = click(frames);
  const std::vector<float> model = loop_model(in.l, rate, 8158, p, true);
  Params noFeedback = p;
  noFeedback.feedback = 0.0f;
  Engine once(8192, rate, noFeedback);
  const Stereo first = once.run(in, {frames}, noFeedback);
  for (int block : {1, 64, 512, 8192}) {
    Engine en(block, rate, p);
    EXPECT_EQ(en.e.lengthLeft, 8158);
    const Stereo out = en.run(in, blocks_of(frames, block), p);
    ASSERT_TRUE(same_samples(out.l, model)) << block;
    ASSERT_TRUE(same_samples(out.r, model)) << block;
    // Nothing before L; the feedback changes nothing before 2L and something at 2L.
    for (int i = 0; i < 8158; ++i) ASSERT_EQ(out.l[static_cast<std::size_t>(i)], 0.0f) << block << " " << i;
    EXPECT_NE(out.l[8158], 0.0f);
    std::size_t firstDifference = 0;
    while (firstDifference < out.l.size() && out.l[firstDifference] == first.l[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, 2u * 8158u) << block;
    for (std::size_t k = 1; k <= 3; ++k) {
      const std::size_t peak = peak_at(out.l, k * 8158 - 4000, k * 8158 + 4000);
      EXPECT_GE(peak, k * 8158) << block << " repeat " << k;
      EXPECT_LE(peak, k * 8158 + 3) << block << " repeat " << k;
    }
    EXPECT_EQ(peak_at(out.l, 2 * 8158 - 4000, 2 * 8158 + 4000), 16318u) << block;
  }
}

// Mono keeps its own filter order (high-pass, low-pass, then the line) and its repeats
// fall at L, 2L, 3L too.
TEST(DelayEngine, MonoLoopIsExactToTheSample) {
  const int rate = 48000, frames = 3 * 9600 + 300;
  Params p;
  p.timeLeft = 200;
  p.damp = 0.3f;
  const Stereo in = click(frames, 0.5f, 0.0f);
  const std::vector<float> model = loop_model(in.l, rate, 9600, p, false);
  for (int block : {1, 64, 512, 8192}) {
    Engine en(block, rate, p);
    const Stereo out = en.run(in, blocks_of(frames, block), p, 1);
    EXPECT_TRUE(same_samples(out.l, model)) << block;
  }
}

// With diffusion on and every parameter at work, any split of the stream gives the same
// samples, in stereo and in mono, blocks longer than the engine was built for included.
TEST(DelayEngine, OutputDoesNotDependOnTheBlockSplit) {
  const int rate = 44100, frames = 30000;
  Params p;
  p.timeLeft = 60;
  p.timeRight = 430;
  p.feedback = 0.9f;
  p.damp = 0.4f;
  p.diffuse = 0.8f;
  p.crossover = 0.3f;
  p.mix = 0.7f;
  const Stereo in{noise(frames, 1, 0.5f), noise(frames, 2, 0.5f)};
  for (int channels : {2, 1}) {
    Engine whole(frames, rate, p);
    const Stereo reference = whole.run(in, {frames}, p, channels);
    Engine small(64, rate, p), uneven(1000, rate, p), single(1, rate, p);
    const Stereo a = small.run(in, blocks_of(frames, 8192), p, channels);  // longer than built for
    const Stereo b = uneven.run(in, uneven_blocks(frames, 1000), p, channels);
    const Stereo c = single.run(in, std::vector<int>(frames, 1), p, channels);
    for (const Stereo* s : {&a, &b, &c}) {
      EXPECT_TRUE(same_samples(s->l, reference.l)) << channels;
      if (channels == 2) {
        EXPECT_TRUE(same_samples(s->r, reference.r));
      }
    }
  }
}

// Host blocks of 8192 frames at 44.1 kHz: the diffusers' work buffers hold 4410 samples,
// so the engine works in pieces that fit (the sanitizer build sees any overrun).
TEST(DelayEngine, HostBlocksLongerThanTheDiffuserBuffer) {
  Params p;
  p.diffuse = 1.0f;
  p.timeLeft = p.timeRight = 500;
  Engine en(8192, 44100, p);
  EXPECT_EQ(en.e.diffuserLeft.workSize, 4410);
  const Stereo in{noise(8192 * 4, 7), noise(8192 * 4, 8)};
  const Stereo out = en.run(in, blocks_of(8192 * 4, 8192), p);
  Engine ref(4410, 44100, p);
  const Stereo expected = ref.run(in, blocks_of(8192 * 4, 4410), p);
  EXPECT_TRUE(same_samples(out.l, expected.l));
  EXPECT_TRUE(same_samples(out.r, expected.r));
}

// In place (output buffers = input buffers) gives what separate buffers give.
TEST(DelayEngine, InPlaceBuffers) {
  Params p;
  p.diffuse = 0.5f;
  p.crossover = 0.2f;
  p.mix = 0.6f;
  Stereo in{noise(5000, 3), noise(5000, 4)};
  Engine a(512, 44100, p), b(512, 44100, p);
  const Stereo expected = a.run(in, blocks_of(5000, 512), p);
  for (std::size_t at = 0; at < 5000; at += 512) {
    const int n = static_cast<int>(std::min<std::size_t>(512, 5000 - at));
    b.set(p);
    float* io[2] = {in.l.data() + at, in.r.data() + at};
    delay_engine_process(&b.e, io, io, n, 2);
  }
  EXPECT_TRUE(same_samples(in.l, expected.l));
  EXPECT_TRUE(same_samples(in.r, expected.r));
}

// Crossover 1 keeps each side's repeats on its side, 0 sends them to the other side,
// values between share them.
TEST(DelayEngine, CrossoverMovesRepeatsBetweenSides) {
  const int frames = 9000;
  Params p;
  p.timeLeft = 100;   // 4410 samples
  p.timeRight = 150;  // 6615 samples
  p.feedback = 0.0f;
  const Stereo in = click(frames, 1.0f, 0.0f);  // left only
  for (float cross : {1.0f, 0.0f, 0.25f}) {
    p.crossover = cross;
    Engine en(512, 44100, p);
    const Stereo out = en.run(in, blocks_of(frames, 512), p);
    const std::size_t peakL = peak_at(out.l, 0, frames), peakR = peak_at(out.r, 0, frames);
    const float left = std::fabs(out.l[peakL]), right = std::fabs(out.r[peakR]);
    if (cross == 1.0f) {
      EXPECT_GT(left, 0.3f);
      EXPECT_EQ(right, 0.0f);
    } else if (cross == 0.0f) {
      EXPECT_EQ(left, 0.0f);
      EXPECT_GT(right, 0.3f);
    } else {
      EXPECT_NEAR(right / left, 3.0f, 1e-4f);
    }
    // Wherever it comes out, the left channel's repeat arrives after its own time.
    const std::size_t at = cross == 0.0f ? peakR : peakL;
    EXPECT_GE(at, 4410u);
    EXPECT_LE(at, 4413u);
  }
}

// After the input stops every output sample lies below 1e-7 once the reported tail has passed,
// and stays finite and free of subnormals, also at the lowest rates where the low-pass
// lies above the Nyquist frequency and at the slowest decay (500 ms, full feedback).
TEST(DelayEngine, TailDecaysWithinTheReportedLengthAtLowRates) {
  for (int rate : {1000, 2000, 8000})
    for (float damp : {0.0f, 1.0f})
      for (int toneDivisor : {4, 8})
        for (float diffuse : {0.0f, 0.5f}) {
          Params p;
          p.timeLeft = p.timeRight = 500;
          p.feedback = 1.0f;
          p.damp = damp;
          p.diffuse = diffuse;
          p.crossover = 0.5f;
          const int loud = rate * 3;
          const int tail = static_cast<int>(delay_engine_tail_samples(rate));
          EXPECT_EQ(tail, rate * 36);
          const int frames = loud + tail + rate;
          Stereo in{std::vector<float>(static_cast<std::size_t>(frames)),
                    std::vector<float>(static_cast<std::size_t>(frames))};
          for (int i = 0; i < loud; ++i) {
            // A full-scale tone near the loop's strongest resonance, the worst case for the
            // decay (at the lowest rates the low-pass lies above the Nyquist frequency and
            // passes it whole).
            const float x = static_cast<float>(std::sin(2.0 * M_PI * (rate / toneDivisor) * i / rate));
            in.l[static_cast<std::size_t>(i)] = in.r[static_cast<std::size_t>(i)] = x;
          }
          Engine en(4096, rate, p);
          const Stereo out = en.run(in, blocks_of(frames, 4096), p);
          float late = 0.0f, early = 0.0f;
          for (int i = loud; i < frames; ++i)
            for (float v : {out.l[static_cast<std::size_t>(i)], out.r[static_cast<std::size_t>(i)]}) {
              ASSERT_TRUE(std::isfinite(v));
              ASSERT_TRUE(v == 0.0f || std::fabs(v) >= 1.17549435e-38f) << "subnormal at " << i;
              if (i < loud + rate) early = std::max(early, std::fabs(v));
              if (i >= loud + tail) late = std::max(late, std::fabs(v));
            }
          const std::string what = std::to_string(rate) + " Hz, damp " + std::to_string(damp) + ", tone at rate / " +
                                   std::to_string(toneDivisor) + ", diffuse " + std::to_string(diffuse);
          // The tone a damped loop passes rings loud at first.
          if (toneDivisor == 8 && diffuse == 0.5f) {
            EXPECT_GT(early, 0.1f) << what;
          }
          EXPECT_LT(late, 1e-7f) << what;
        }
}

TEST(DelayEngine, ParametersGiveLengthsGainsAndFilters) {
  Params p;
  p.timeLeft = 185;
  p.timeRight = 500;
  p.feedback = 0.2f;
  p.damp = 0.2f;
  Engine en(512, 44100, p);
  EXPECT_EQ(en.e.lengthLeft, 8158);
  EXPECT_EQ(en.e.lengthRight, 22050);
  EXPECT_EQ(en.e.delayRight.capacity, 22178);
  EXPECT_EQ(en.e.delayLeft.length, 8158);
  EXPECT_EQ(en.e.feedbackLeft, 0.15f);
  EXPECT_EQ(en.e.lowPassLeft.w, 2.0f / 44100.0f * 3000.0f);  // 3000 Hz
  EXPECT_EQ(en.e.lowPassRight.type, kBiquadLowPass);
  EXPECT_EQ(en.e.highPassLeft.type, kBiquadHighPass);
  EXPECT_EQ(en.e.highPassLeft.q, 0.4f);
  EXPECT_EQ(en.e.highPassLeft.w, 200.0f / 44100.0f);
  EXPECT_EQ(en.e.diffuserRight.time, 500);
  p.damp = 0.0f;
  en.set(p);
  EXPECT_EQ(en.e.lowPassLeft.w, 2.0f / 44100.0f * 1000.0f);
  // Times no processor sends are held within the lines: nothing is reallocated.
  const float* data = en.e.delayLeft.data;
  p.timeLeft = 100000;
  p.timeRight = -5;
  en.set(p);
  EXPECT_EQ(en.e.delayLeft.data, data);
  EXPECT_EQ(en.e.lengthLeft, 22178);
  EXPECT_EQ(en.e.lengthRight, 1);
}

TEST(DelayEngine, MixZeroBypassAndOtherChannelCounts) {
  const Stereo in{noise(3000, 5), noise(3000, 6)};
  Params p;
  p.mix = 0.0f;
  p.diffuse = 0.5f;
  Engine dry(512, 44100, p);
  Stereo out = dry.run(in, blocks_of(3000, 512), p);
  EXPECT_TRUE(same_samples(out.l, in.l));
  EXPECT_TRUE(same_samples(out.r, in.r));
  // Bypassed: the outputs are left alone (the processor has given each its input).
  p.mix = 1.0f;
  p.bypass = 1;
  Engine bypassed(512, 44100, p);
  for (int channels : {1, 2}) {
    std::vector<float> ol(512, 7.0f), orr(512, 7.0f);
    const float* ins[2] = {in.l.data(), in.r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    EXPECT_EQ(delay_engine_process(&bypassed.e, outs, ins, 512, channels), 0);
    EXPECT_EQ(ol, std::vector<float>(512, 7.0f)) << channels;
    EXPECT_EQ(orr, std::vector<float>(512, 7.0f)) << channels;
  }
  for (int channels : {0, 3}) {
    std::vector<float> a(64, 0.5f), b(64, 0.5f), c(64, 0.5f), o(64, 7.0f);
    const float* ins[3] = {a.data(), b.data(), c.data()};
    float* outs[3] = {o.data(), o.data(), o.data()};
    EXPECT_EQ(delay_engine_process(&bypassed.e, outs, ins, 64, channels), 0);
    EXPECT_EQ(o, std::vector<float>(64, 7.0f)) << channels;
  }
}

// A record never built, or freed, has no buffers: it leaves the outputs alone (the
// processor has given each its input) instead of writing through null pointers. A
// second build releases the first one's buffers.
TEST(DelayEngine, LeavesTheOutputsAloneUntilBuilt) {
  DelayEngine e = zeroed<DelayEngine>();
  EXPECT_FALSE(delay_engine_ready(&e));
  delay_engine_set_params(&e, 4, 0, 185, 185, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
  EXPECT_EQ(e.delayLeft.data, nullptr);  // no line was made on the audio thread
  std::vector<float> l = noise(256, 1), r = noise(256, 2), ol(256, 7.0f), orr(256, 7.0f);
  const std::vector<float> untouched(256, 7.0f);
  const float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {ol.data(), orr.data()};
  EXPECT_EQ(delay_engine_process(&e, outs, ins, 256, 2), -3);
  EXPECT_EQ(ol, untouched);
  EXPECT_EQ(orr, untouched);
  ASSERT_EQ(delay_engine_init(&e, 512, 2, 44100), 0);
  ASSERT_EQ(delay_engine_init(&e, 1024, 2, 48000), 0);
  EXPECT_TRUE(delay_engine_ready(&e));
  EXPECT_EQ(e.maxBlock, 1024);
  EXPECT_EQ(e.delayLeft.capacity, 24128);
  EXPECT_EQ(e.diffuserRight.workSize, 4800);
  EXPECT_EQ(delay_engine_free(&e), 0);
  EXPECT_FALSE(delay_engine_ready(&e));
  EXPECT_EQ(e.sampleRate, 0);
  EXPECT_EQ(delay_engine_process(&e, outs, ins, 256, 1), -3);
  EXPECT_EQ(ol, untouched);
  EXPECT_EQ(delay_engine_init(nullptr, 512, 2, 44100), -1);
  EXPECT_EQ(delay_engine_process(nullptr, outs, ins, 256, 2), -1);
  EXPECT_EQ(delay_engine_reset(nullptr), -1);
}

// Reset silences the lines, histories and diffusers: a built engine then gives what a new
// one gives.
TEST(DelayEngine, ResetClearsTheSignalState) {
  Params p;
  p.diffuse = 0.7f;
  const Stereo in{noise(6000, 9), noise(6000, 10)};
  Engine used(512, 44100, p), fresh(512, 44100, p);
  used.run(in, blocks_of(6000, 512), p);
  delay_engine_reset(&used.e);
  EXPECT_EQ(used.e.lowPassLeft.b0, 1.0f);
  const Stereo a = used.run(in, blocks_of(6000, 512), p);
  const Stereo b = fresh.run(in, blocks_of(6000, 512), p);
  EXPECT_TRUE(same_samples(a.l, b.l));
  EXPECT_TRUE(same_samples(a.r, b.r));
}

TEST(DelayEngine, TailCoversTheSlowestDecayAtTheRateInUse) {
  EXPECT_EQ(delay_engine_tail_samples(44100), 1587600);
  EXPECT_EQ(delay_engine_tail_samples(384000), 13824000);
  EXPECT_EQ(delay_engine_tail_samples(0), 0);
  // The tail at an absurd rate lies beyond the type: held at its end.
  EXPECT_EQ(delay_engine_tail_samples(INT32_MAX), INT32_MAX);
  EXPECT_EQ(delay_engine_tail_samples(300000000), INT32_MAX);
}

}  // namespace
