/*
 * Unit tests of the amp engine's C interface. They cover parameter mapping, pass-through rules, a
 * sample-exact comparison of the whole chain against a plain step-by-step rendering, the gate,
 * mix, rates and block splitting, impulse-file loading across threads, and allocation-free set and
 * process. Engine calls init in its constructor and free in its destructor. set hands every Params
 * field to amp_set_params in one call, so each test changes only the fields it checks. Most tests
 * call set before running, because until its first set the engine leaves the outputs untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "plugins/amp/amp_engine.h"
#include "plugins/amp/ir_loader.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"
#include "tests/support/wav.h"

using namespace qx::test;

namespace {

// Defaults used by every test: type 1 selects ampType 0, profile 0.25 selects cabinet 1, mix 1 is
// the full cabinet output.
struct Params {
  int bypass = 0;
  float gain = 0.3f, gate = 0.5f, type = 1.0f, out = 0.3f;
  float low = 0.5f, midLow = 0.5f, midLowFreq = 0.5f, midHi = 0.5f, midHiFreq = 0.5f, hi = 0.5f;
  float profile = 0.25f, file = 0.0f, mic = 0.0f, phase = 0.0f, mix = 1.0f;
  const char* path = nullptr;
};

// The fields go in amp_set_params's argument order; the result is returned, though most tests
// ignore it.
DspResult set(AmpEngine* e, const Params& p) {
  return amp_set_params(e, 4, p.bypass, p.gain, p.gate, p.type, p.out, p.low, p.midLow, p.midLowFreq, p.midHi,
                        p.midHiFreq, p.hi, p.profile, p.file, p.mic, p.phase, p.mix, p.path);
}

struct Engine {
  AmpEngine e{};
  Engine(int block = 512, int rate = 44100) { EXPECT_EQ(amp_init(&e, block, 1, rate), 0); }
  ~Engine() { amp_free(&e); }
  // Both channel pointers share one buffer, so with two channels the second write lands on the
  // first.
  void run(std::vector<float>& out, const std::vector<float>& in, int channels = 1) {
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    ASSERT_EQ(amp_process(&e, outs, ins, static_cast<int>(in.size()), channels), 0);
  }
};

// ---- parameter mapping ----

TEST(AmpParams, TypeMapping) {
  Engine en;
  // The expectations fit three minus the nearest whole of type times three: 0.8 gives 2.4, then 2,
  // so ampType 1; 0.5 gives 1.5 and must land on ampType 1, so a half rounds up.
  const std::pair<float, int> cases[] = {{0.0f, 3}, {1.0f / 3.0f, 2}, {2.0f / 3.0f, 1}, {1.0f, 0},
                                         {0.9f, 0}, {0.8f, 1},        {0.1f, 3},        {0.5f, 1}};
  for (auto [type, want] : cases) {
    Params p;
    p.type = type;
    p.gain = 0.36f;
    set(&en.e, p);
    EXPECT_EQ(en.e.ampType, want) << type;
    // At gain 0.36 the drive is 2√0.36 = 1.2 for ampType 0 and 0.36² × 50 = 6.48 for the others,
    // compared exactly.
    const float drive =
        want == 0 ? static_cast<float>(2.0 * std::sqrt(static_cast<double>(0.36f))) : 0.36f * 0.36f * 50.0f;
    EXPECT_EQ(en.e.drive, drive) << type;
  }
}

TEST(AmpParams, ProfileMapping) {
  Engine en;
  EXPECT_EQ(en.e.cabIndex, 0);
  Params p;
  p.profile = 0.3f;
  set(&en.e, p);
  EXPECT_EQ(en.e.cabIndex, 0);  // no exact match: no cabinet chosen yet
  // Exact values pick cabinets 1 to 5; 0.3 and 0.26 match none and keep the cabinet the previous
  // set chose (4 after 1.0).
  const std::pair<float, int> cases[] = {{0.0f, 5}, {0.25f, 1}, {0.5f, 2},  {0.75f, 3},
                                         {1.0f, 4}, {0.3f, 4},  {0.26f, 4}, {0.5f, 2}};
  for (auto [profile, want] : cases) {
    p.profile = profile;
    set(&en.e, p);
    EXPECT_EQ(en.e.cabIndex, want) << profile;
  }
}

TEST(AmpParams, LevelsBandsAndMicrophone) {
  Engine en;
  Params p;
  p.gate = 0.4f;
  p.out = 0.7f;
  p.low = 0.1f;
  p.midLow = 0.2f;
  p.midHi = 0.3f;
  p.hi = 0.9f;
  p.midLowFreq = 0.25f;
  p.midHiFreq = 0.75f;
  p.mic = 0.5f;
  p.phase = 1.0f;
  p.mix = 0.4f;
  set(&en.e, p);
  // Gate 0.4 gives 0.16 squared and a threshold of 0.016.
  EXPECT_EQ(en.e.gateSq, 0.4f * 0.4f);
  EXPECT_EQ(en.e.gateThreshold, static_cast<float>(static_cast<double>(0.4f * 0.4f) * 0.1));
  EXPECT_EQ(en.e.outSq, 0.7f * 0.7f);
  // Band gains are eight times the knob plus 0.3 (plus 0.1 for hi): low 0.1 gives 1.1, hi 0.9
  // gives 7.3.
  EXPECT_EQ(en.e.lowGain, static_cast<float>(static_cast<double>(0.1f * 8.0f) + 0.3));
  EXPECT_EQ(en.e.hiGain, static_cast<float>(static_cast<double>(0.9f * 8.0f) + 0.1));
  // Frequencies: 0.25 × 800 + 200 = 400 Hz and 0.75 × 2000 + 1000 = 2500 Hz; mic 0.5 × 50 = 25 cm.
  EXPECT_EQ(en.e.midLowFreq, 400.0f);
  EXPECT_EQ(en.e.midHiFreq, 2500.0f);
  EXPECT_EQ(en.e.micCm, 25.0f);
  EXPECT_EQ(en.e.ready, 1);
  // Mic distance, phase and mix reach all four cabinets, not only the chosen one.
  for (const CabinetConvolver& c : en.e.cabinet) {
    EXPECT_EQ(c.micDelay, 33);
    EXPECT_EQ(c.phaseSign, -1.0f);
    EXPECT_EQ(c.mix, 0.4f);
  }
  // Filter w is twice the corner over the rate: 80 Hz at 44100 Hz gives 160/44100.
  EXPECT_EQ(en.e.hp80.w, 160.0f / 44100.0f);
  EXPECT_EQ(en.e.bpMidLow.w, 2.0f / 44100.0f * 400.0f);
  EXPECT_EQ(en.e.hp1600.q, 0.4f);
  EXPECT_EQ(en.e.hp1600.type, kBiquadHighPass);
  EXPECT_EQ(en.e.bp160.type, kBiquadBandPass);
}

// Values a damaged state stream may carry: no undefined conversion, finite output.
TEST(AmpParams, WildValuesStaySafe) {
  // Every field the engine turns into an index, delay or switch gets NaN, infinities and far
  // out-of-range values; the delay must stay within its buffer and processing must still return 0.
  Engine en;
  const float wild[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, -5.0f, 7.0f};
  const std::vector<float> in = noise(512, 70, 0.3f);
  std::vector<float> out(512);
  for (float v : wild) {
    Params p;
    p.type = v;
    p.midLowFreq = v;
    p.midHiFreq = v;
    p.phase = v;
    p.mic = v;
    p.profile = v;
    set(&en.e, p);
    EXPECT_GE(en.e.cabinet[0].micDelay, 0);
    EXPECT_LE(en.e.cabinet[0].micDelay, en.e.cabinet[0].capacity);
    en.run(out, in);
  }
}

// Every type through every cabinet: finite and audible. Before a profile value has
// chosen a cabinet, the shaped signal passes unconvolved.
TEST(AmpRender, EveryTypeAndProfileSounds) {
  // The file gives cabinet 5 (profile 0) a response; profile 0.3 on a fresh engine chooses no
  // cabinet at all.
  TempFile f("amp_render.wav", wave_file({.frames = 800}));
  const std::vector<float> in = noise(4096, 80, 0.2f);
  for (float profile : {0.3f, 0.25f, 0.5f, 0.75f, 1.0f, 0.0f})
    for (float type : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}) {
      Engine en(512, 48000);
      ASSERT_EQ(amp_load_file(&en.e, f.path()), 0);
      Params p;
      p.profile = profile;
      p.type = type;
      p.mic = 0.5f;
      set(&en.e, p);
      std::vector<float> out(4096);
      en.run(out, in);
      double energy = 0;
      for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        energy += v * v;
      }
      EXPECT_GT(energy, 1e-6) << "profile " << profile << " type " << type;
    }
}

// ---- pass-through rules ----

// The processor gives every output its input before the engine runs (see the plug-in's
// test of bypassed blocks); before its first set and in bypass the engine leaves it there.
TEST(AmpProcess, BeforeFirstSetAndInBypassTheOutputsAreLeftAlone) {
  Engine en;
  const std::vector<float> in = noise(256, 1, 0.5f);
  // Prefilled with 7 so that any write by the engine shows.
  std::vector<float> out(256, 7.0f);
  en.run(out, in);
  EXPECT_EQ(out, std::vector<float>(256, 7.0f));
  Params p;
  p.bypass = 1;
  set(&en.e, p);
  std::vector<float> l(256, 7.0f), r(256, 7.0f);
  const std::vector<float> in2 = noise(256, 2, 0.5f);
  const float* ins[2] = {in.data(), in2.data()};
  float* outs[2] = {l.data(), r.data()};
  amp_process(&en.e, outs, ins, 256, 2);
  EXPECT_EQ(l, std::vector<float>(256, 7.0f));
  EXPECT_EQ(r, std::vector<float>(256, 7.0f));
  // In bypass the meters are not updated either.
  EXPECT_EQ(en.e.meterIn, 0.0f);
  EXPECT_EQ(en.e.meterOut, 0.0f);
  // Three channels in bypass: nothing written.
  std::vector<float> a(256, 7.0f), b(256, 7.0f), c(256, 7.0f);
  const float* ins3[3] = {in.data(), in.data(), in.data()};
  float* outs3[3] = {a.data(), b.data(), c.data()};
  amp_process(&en.e, outs3, ins3, 256, 3);
  EXPECT_EQ(a, std::vector<float>(256, 7.0f));
}

TEST(AmpProcess, ChannelCounts) {
  Engine en;
  set(&en.e, Params{});
  const std::vector<float> in = noise(256, 3, 0.3f);
  std::vector<float> a(256, 7.0f), b(256, 7.0f), c(256, 7.0f);
  const float* ins[3] = {in.data(), in.data(), in.data()};
  float* outs[3] = {a.data(), b.data(), c.data()};
  // The engine always writes channel 0; with two channels the second gets a copy of it (checked
  // below), with three the rest stay untouched.
  amp_process(&en.e, outs, ins, 256, 3);  // three channels outside bypass: only channel 0
  EXPECT_NE(a, std::vector<float>(256, 7.0f));
  EXPECT_EQ(b, std::vector<float>(256, 7.0f));
  amp_process(&en.e, outs, ins, 256, 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, std::vector<float>(256, 7.0f));
  // Zero channels is accepted; a null engine is refused with -1 by every entry point.
  EXPECT_EQ(amp_process(&en.e, outs, ins, 256, 0), 0);
  EXPECT_EQ(amp_process(nullptr, outs, ins, 256, 1), -1);
  EXPECT_EQ(amp_set_params(nullptr, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(amp_init(nullptr, 1, 1, 1), -1);
  EXPECT_EQ(amp_free(nullptr), -1);
  EXPECT_EQ(amp_load_file(nullptr, ""), -1);
}

// ---- the whole chain against a plain rendering of each step ----

struct Section {
  // A reference biquad in the cookbook form: high-pass with (1 + cos) / 2 numerators, band-pass
  // with ±sin / 2; w times π is the angle.
  float a0, a1, a2, b0, b1, b2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Section(bool highPass, float w, float q) {
    const float omega = static_cast<float>(static_cast<double>(w) * 3.141592653589793);
    const double c = std::cos(static_cast<double>(omega)), s = std::sin(static_cast<double>(omega));
    const double alpha = s / static_cast<double>(q + q);
    b0 = static_cast<float>(highPass ? (1.0 + c) * 0.5 : s * 0.5);
    b1 = static_cast<float>(highPass ? -(1.0 + c) : 0.0);
    b2 = static_cast<float>(highPass ? (1.0 + c) * 0.5 : s * -0.5);
    a0 = static_cast<float>(1.0 + alpha);
    a1 = static_cast<float>(-2.0 * c);
    a2 = static_cast<float>(1.0 - alpha);
  }
  float run(float x) {
    // Summed left to right and scaled by 1/a0 in float, because the chain test compares samples
    // bit for bit.
    const float y = ((((b0 * x + b1 * x1) + b2 * x2) - a1 * y1) - a2 * y2) * (1.0f / a0);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The wave shapers by ampType: 0 adds a soft exponential clip to the signal, 2 and 3 use an
// exponential rise above zero and a half sine below, held at -0.5 past -π/2; 3 adds a small sine
// ripple on both sides.
float reference_shape(int type, float c) {
  switch (type) {
    case 0: {
      const float b =
          static_cast<float>(c > 0 ? 1.0 - std::exp(-static_cast<double>(c)) : std::exp(static_cast<double>(c)) - 1.0);
      return c + b;
    }
    case 1: {
      const float l = 4.0f * c;
      return static_cast<float>(l >= 0 ? 1.0 - 1.0 / static_cast<double>(l + 1.0f)
                                       : 3.8181818181 / static_cast<double>(2.0f - l) - 1.90909090905);
    }
    case 2: {
      const float x = 25.0f * c;
      if (x > 0) return static_cast<float>(1.0 - std::exp(-static_cast<double>(25.0f * c)));
      const float t = x + x;
      return t > -1.570796327 ? static_cast<float>(std::sin(static_cast<double>(t)) * 0.5) : -0.5f;
    }
    default: {
      const float m = 200.0f * c;
      if (m > 0) {
        const float r = static_cast<float>(1.0 - std::exp(-static_cast<double>(200.0f * c)));
        return static_cast<float>(r + std::sin(static_cast<double>(800.0f * c)) * 0.04);
      }
      const float t = m + m;
      const float h = t > -1.570796327 ? static_cast<float>(std::sin(static_cast<double>(t)) * 0.5) : -0.5f;
      return static_cast<float>(std::sin(static_cast<double>(4.0f * m)) * 0.04 + h);
    }
  }
}

// level is the noise peak; blocks lists the call lengths, some longer than the 512 the engine is
// built for, and the noise seed runs on across the list.
struct ChainCase {
  int rate;
  float type, gate, mix, mic, phase, profile;
  float level;
  std::vector<int> blocks;
};

class AmpChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(AmpChain, MatchesPlainSteps) {
  const ChainCase cc = GetParam();
  const int blockSize = 512;
  Engine en(blockSize, cc.rate);
  Params p;
  p.type = cc.type;
  p.gate = cc.gate;
  p.mix = cc.mix;
  p.mic = cc.mic;
  p.phase = cc.phase;
  p.profile = cc.profile;
  p.gain = 0.45f;
  p.midLowFreq = 0.3f;
  p.midHiFreq = 0.6f;
  p.low = 0.4f;
  p.hi = 0.7f;

  // The plain rendering: its own sections and shapers, a cabinet record of its own.
  const float sr = static_cast<float>(cc.rate);
  // 0.3 gives 440 Hz and 0.6 gives 2200 Hz, truncated to whole hertz before w as the engine does;
  // each w is capped at 1, the Nyquist frequency.
  const float mlf = 0.3f * 800.0f + 200.0f, mhf = 0.6f * 2000.0f + 1000.0f;
  Section hp80(true, std::min(160.0f / sr, 1.0f), 0.5f);
  Section bp160(false, std::min(320.0f / sr, 1.0f), 0.5f);
  Section bpLo(false, std::min(2.0f / sr * static_cast<float>(static_cast<int>(mlf)), 1.0f), 0.5f);
  Section bpHi(false, std::min(2.0f / sr * static_cast<float>(static_cast<int>(mhf)), 1.0f), 0.5f);
  Section hp1600(true, std::min(3200.0f / sr, 1.0f), 0.4f);
  set(&en.e, p);
  // Read back after the first set, so the reference shapes with the type the engine chose (0.8 in
  // the last case gives 1).
  const int type = en.e.ampType;
  const float drive =
      type == 0 ? static_cast<float>(2.0 * std::sqrt(static_cast<double>(p.gain))) : p.gain * p.gain * 50.0f;
  const float lowG = static_cast<float>(static_cast<double>(p.low * 8.0f) + 0.3);
  const float mlG = static_cast<float>(static_cast<double>(p.midLow * 8.0f) + 0.3);
  const float mhG = static_cast<float>(static_cast<double>(p.midHi * 8.0f) + 0.3);
  const float hiG = static_cast<float>(static_cast<double>(p.hi * 8.0f) + 0.1);
  const float thr = static_cast<float>(static_cast<double>(p.gate * p.gate) * 0.1);
  const float outSq = p.out * p.out;
  // A cabinet of its own with the same index, mix, phase and mic distance (0.5 gives 25 cm) gives
  // the wet signal the engine's cabinet should give.
  CabinetConvolver cab{};
  cabinet_init(&cab, 1, cc.rate);
  const int cabIndex = en.e.cabIndex;
  cabinet_set(&cab, 0, cabIndex, p.mix, static_cast<int>(p.phase), p.mic * 50.0f, 0, nullptr);
  // A fresh engine starts with the envelope at 0 and the gate fully open.
  float env = 0.0f, gain = 1.0f;

  unsigned seed = 21;
  for (int n : cc.blocks) {
    // Quiet stretches let the gate close; loud ones open it.
    std::vector<float> in = noise(n, seed++, cc.level);
    // Seed 21 is used and the counter becomes 22, so the first, third and later odd blocks are
    // silent and the others loud.
    if (seed % 2 == 0) std::fill(in.begin(), in.end(), 0.0f);
    std::vector<float> got(n);
    set(&en.e, p);
    en.run(got, in);

    std::vector<float> shaped(n), wet(n);
    float meterIn = 0.0f;
    for (int i = 0; i < n; ++i) {
      // High-passed, then driven; the input meter is the peak after drive.
      const float d = hp80.run(in[i]) * drive;
      meterIn = std::max(meterIn, std::fabs(d));
      float c = bp160.run(d) * lowG;
      c = c + bpLo.run(d) * mlG;
      c = c + bpHi.run(d) * mhG;
      c = c + hp1600.run(d) * hiG;
      shaped[i] = reference_shape(type, c);
    }
    // The whole block is shaped before the cabinet runs, matching the engine's order.
    cabinet_process(&cab, wet.data(), shaped.data(), n);
    float meterOut = 0.0f;
    for (int i = 0; i < n; ++i) {
      // The envelope follows the input peak, capped at the ceiling, and sinks by 0.0001 a sample.
      env = std::max(env, std::min(std::fabs(in[i]), kAmpGateEnvelopeCeiling));
      if (env > 0.0001) env = static_cast<float>(env - 0.0001);
      // Hysteresis: above the threshold the gain rises by 0.01; between 0.6 of it and it the gain
      // holds; below, it falls by 0.00001 and stops at the first value not above that step.
      if (env >= static_cast<double>(thr) * 0.6) {
        if (env > thr && gain < 1.0f) gain = static_cast<float>(gain + 0.01);
      } else if (gain > 0.00001) {
        gain = static_cast<float>(gain - 0.00001);
      } else if (gain < 0) {
        gain = 0;
      }
      // Output is wet × Out² × 0.2 × gate gain; with Out 0.3 that is wet × 0.018 with the gate
      // open.
      const float y = static_cast<float>(static_cast<double>(wet[i] * outSq) * 0.2 * gain);
      ASSERT_EQ(got[i], y) << "block of " << n << ", sample " << i;
      meterOut = std::max(meterOut, std::fabs(y));
    }
    EXPECT_EQ(en.e.meterIn, meterIn);
    EXPECT_EQ(en.e.meterOut, meterOut);
    EXPECT_EQ(en.e.gateGain, gain);
  }
  cabinet_free(&cab);
}

// Fields: rate, type, gate, mix, mic, phase, profile, level, blocks; blocks of 1, 2000 and 5000
// samples test splitting and tiny calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmpChain,
    ::testing::Values(ChainCase{44100, 1.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.25f, 0.3f, {512, 512, 100, 512}},
                      ChainCase{48000, 2.0f / 3.0f, 0.3f, 0.5f, 0.2f, 1.0f, 0.5f, 0.2f, {512, 1, 2000, 64}},
                      ChainCase{22050, 1.0f / 3.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.75f, 0.05f, {300, 512, 512}},
                      ChainCase{44100, 0.0f, 0.8f, 0.7f, 0.0f, 0.0f, 1.0f, 0.1f, {512, 5000, 512}},
                      ChainCase{96000, 0.0f, 0.2f, 0.0f, 0.3f, 1.0f, 0.5f, 0.4f, {512, 512}},
                      ChainCase{44100, 0.8f, 1.0f, 0.001f, 0.0f, 0.0f, 0.25f, 0.3f, {512, 512}}),
    // Named by rate and place in the list: the settings differ in many values at once.
    [](const ::testing::TestParamInfo<ChainCase>& info) {
      // The index keeps the three 44100 Hz cases apart.
      return "At" + std::to_string(info.param.rate) + "Hz" + std::to_string(info.index);
    });

// ---- the gate ----

TEST(AmpGate, ClosesInSilenceAndStopsAtTheFirstTinyValue) {
  Engine en(4096);
  Params p;
  p.gate = 0.5f;
  set(&en.e, p);
  std::vector<float> silence(4096, 0.0f), out(4096);
  // Mirrors the engine's float steps; at 0.00001 a sample about 100,000 samples close the gate,
  // fewer than the 30 × 4096 = 122,880 run here.
  float expect = 1.0f;
  int steps = 0;
  for (int block = 0; block < 30; ++block) {
    en.run(out, silence);
    for (int i = 0; i < 4096; ++i)
      if (expect > 0.00001) {
        expect = static_cast<float>(expect - 0.00001);
        ++steps;
      }
    ASSERT_EQ(en.e.gateGain, expect) << block;
  }
  // The decrement stops at the first value at or below 0.00001, which is still above zero.
  EXPECT_GT(en.e.gateGain, 0.0f);
  EXPECT_LE(en.e.gateGain, 0.00001f);
  EXPECT_NEAR(steps, 100000, 200);  // about 2.3 s at 44100 Hz from open to closed
}

TEST(AmpGate, OpensByHundredthsOnLoudInputAndHoldsBetweenThresholds) {
  Engine en(256);
  Params p;
  p.gate = 0.5f;  // threshold 0.025
  set(&en.e, p);
  // Forced shut, so the rise from zero can be counted in float steps of 0.01.
  en.e.gateGain = 0.0f;
  std::vector<float> loud(256, 0.5f), out(256);
  en.run(out, loud);
  float g = 0.0f;
  for (int i = 0; i < 256 && g < 1.0f; ++i) g = static_cast<float>(g + 0.01);
  EXPECT_EQ(en.e.gateGain, g);
  EXPECT_GE(en.e.gateGain, 1.0f);
  EXPECT_LT(en.e.gateGain, 1.02f);  // may settle slightly above 1

  // Between 0.6 times the threshold and the threshold the gain holds.
  en.e.gateGain = 0.5f;
  en.e.gateEnv = 0.02f;
  std::vector<float> mid(100, 0.0f);
  std::vector<float> o(100);
  for (int i = 0; i < 100; ++i) mid[i] = 0.02f;
  en.run(o, mid);
  EXPECT_EQ(en.e.gateGain, 0.5f);
}

// One sample far above full scale, then input below the threshold: the gate closes as
// it does after a peak at the envelope's ceiling, at once with the same state, where the
// envelope of the sample's own size would hold it open for 10^7 samples (1000) or for
// good (from 2048 up, where taking 0.0001 off the float changes nothing).
TEST(AmpGate, PeakFarAboveFullScaleHoldsTheGateOnlyAsLongAsTheCeiling) {
  // The last peak is the float just below 65536.
  for (float peak : {1000.0f, 1e4f, std::nextafter(65536.0f, 0.0f)}) {
    Engine far(4096), ceiling(4096);
    Params p;
    p.gate = 0.5f;  // threshold 0.025
    set(&far.e, p);
    set(&ceiling.e, p);
    std::vector<float> in(4096, 0.001f), out(4096);
    in[10] = peak;
    far.run(out, in);
    in[10] = kAmpGateEnvelopeCeiling;
    ceiling.run(out, in);
    EXPECT_EQ(far.e.gateEnv, ceiling.e.gateEnv) << peak;
    EXPECT_EQ(far.e.gateGain, ceiling.e.gateGain) << peak;
    // Held for 160,000 samples, then closed by 0.00001 a sample: within 70 blocks.
    std::fill(in.begin(), in.end(), 0.001f);
    // 70 blocks are 286,720 samples, more than the 160,000 held plus about 100,000 closing.
    for (int block = 0; block < 70; ++block) far.run(out, in);
    EXPECT_LE(far.e.gateGain, 0.00001f) << peak;
  }
}

// With threshold 0 the envelope is never below 0.6 of it, so the gain can only rise or hold.
TEST(AmpGate, GateZeroStaysOpenThroughSilence) {
  Engine en(1024);
  Params p;
  p.gate = 0.0f;
  set(&en.e, p);
  en.e.gateGain = 0.2f;
  std::vector<float> blip(1024, 0.0f), out(1024), silence(1024, 0.0f);
  blip[0] = 0.5f;
  en.run(out, blip);
  EXPECT_GE(en.e.gateGain, 1.0f);
  for (int k = 0; k < 300; ++k) en.run(out, silence);
  EXPECT_GE(en.e.gateGain, 1.0f);
  // The envelope sinks only while above 0.0001, so it stops at a small positive value and never
  // reaches zero.
  EXPECT_GT(en.e.gateEnv, 0.0f);
}

// ---- mix and the dry path ----

TEST(AmpMix, ZeroSkipsTheCabinetAndSmallMixInvertsTheDry) {
  // Gate 0 and the gain forced to 1 keep the gate out of the comparison.
  Params p;
  p.gate = 0.0f;
  std::vector<float> out0(512), outSmall(512);
  const std::vector<float> in = noise(512, 40, 0.2f);
  for (float mix : {0.0f, 0.001f}) {
    Engine en;
    p.mix = mix;
    set(&en.e, p);
    en.e.gateGain = 1.0f;
    en.run(mix == 0.0f ? out0 : outSmall, in);
  }
  double energy = 0;
  for (int i = 0; i < 512; ++i) {
    // The test demands that mix 0.001 give the mix 0 output times -0.999: the dry part enters with
    // opposite sign, scaled by one minus mix, and the wet part is too small for the tolerance.
    ASSERT_NEAR(outSmall[i], -out0[i] * 0.999f, 1e-3f * std::fabs(out0[i]) + 1e-4f) << i;
    energy += out0[i] * out0[i];
  }
  EXPECT_GT(energy, 0.0);
}

// ---- rates and blocks ----

TEST(AmpRates, CabinetsLoadAtTheEngineRate) {
  // Cabinet 1 holds 502 samples at 22050 Hz and 1003 at 44100 and 48000 Hz; each buffer holds a
  // tenth of a second, 4410 at 44100 Hz.
  for (auto [rate, len1] : std::vector<std::pair<int, int>>{{22050, 502}, {48000, 1003}, {44100, 1003}}) {
    Engine en(256, rate);
    set(&en.e, Params{});
    EXPECT_EQ(en.e.cabinet[0].length, len1) << rate;
    EXPECT_EQ(en.e.cabinet[0].capacity, rate / 10);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(en.e.cabinet[k].index, k + 1);
  }
}

// An engine built for 64 samples must give the same 3000 samples and meters as one built for 4096,
// so the meters span the whole call.
TEST(AmpBlocks, LongerThanBuiltForIsProcessedInPieces) {
  Engine a(64), b(4096);
  Params p;
  p.mic = 0.7f;
  set(&a.e, p);
  set(&b.e, p);
  const std::vector<float> in = noise(3000, 50, 0.3f);
  std::vector<float> oa(3000), ob(3000);
  a.run(oa, in);
  b.run(ob, in);
  EXPECT_EQ(oa, ob);
  EXPECT_EQ(a.e.meterOut, b.e.meterOut);
  EXPECT_EQ(a.e.meterIn, b.e.meterIn);
}

// Output and input share one buffer; the result must equal processing into a separate buffer.
TEST(AmpBlocks, InPlace) {
  Engine a, b;
  set(&a.e, Params{});
  set(&b.e, Params{});
  std::vector<float> in = noise(512, 51, 0.3f), out(512);
  a.run(out, in);
  const float* ins[1] = {in.data()};
  float* outs[1] = {in.data()};
  amp_process(&b.e, outs, ins, 512, 1);
  EXPECT_EQ(in, out);
}

// ---- impulse files ----

TEST(AmpFile, LoadFromAnotherThreadIsTakenAtTheNextSet) {
  Engine en(512, 48000);
  Params p;
  p.profile = 0.0f;
  set(&en.e, p);
  EXPECT_EQ(en.e.cabIndex, 5);
  TempFile f("amp_file.wav", wave_file({.channels = 2, .bits = 24, .frames = 700}));
  // The path is stored at once; the response is taken only at the next set.
  EXPECT_EQ(amp_load_file(&en.e, f.path()), 0);
  EXPECT_STREQ(en.e.path, f.path());
  set(&en.e, p);
  const CabinetConvolver& c = en.e.cabinet[4];
  EXPECT_EQ(c.length, 700);
  // A 24-bit sample reduced to its top 16 bits, scaled by 0.9, truncated to 16 bits and divided by
  // 32768.
  EXPECT_EQ(c.ir[0],
            static_cast<float>(static_cast<int16_t>(static_cast<int>(top16(sample24(0, 0)) * 0.9f * 1.0))) / 32768.0f);

  // Another format, another channel count, a missing file: the response stays.
  const std::vector<float> before(c.ir, c.ir + c.capacity);
  TempFile three("amp_three.wav", wave_file({.channels = 3}));
  TempFile flt("amp_float.wav", wave_file({.bits = 32, .formatTag = 3}));
  for (const char* path : {three.path(), flt.path(), "/nonexistent/amp.wav"}) {
    // Refused files still return 0; the cabinet keeps its length and samples unchanged.
    EXPECT_EQ(amp_load_file(&en.e, path), 0);
    set(&en.e, p);
    EXPECT_EQ(c.length, 700) << path;
    EXPECT_EQ(0, std::memcmp(before.data(), c.ir, sizeof(float) * before.size())) << path;
  }
}

TEST(AmpFile, PathLongerThanItsBufferIsRefused) {
  Engine en;
  TempFile f("amp_short.wav", wave_file({.frames = 64}));
  ASSERT_EQ(amp_load_file(&en.e, f.path()), 0);
  // kAmpPathBytes characters leave no room for the terminator, so the path is refused with -2 and
  // the old one kept.
  const std::string tooLong(kAmpPathBytes, 'a');
  EXPECT_EQ(amp_load_file(&en.e, tooLong.c_str()), -2);
  EXPECT_STREQ(en.e.path, f.path());
  Params p;
  p.file = 1.0f;
  p.path = tooLong.c_str();
  set(&en.e, p);
  // A set that carries a path too long for the buffer does not reload and keeps the stored path.
  EXPECT_EQ(en.e.fileReload, 0);
  EXPECT_STREQ(en.e.path, f.path());
}

TEST(AmpFile, SetWithFileFlagLoadsOnTheCallingThread) {
  Engine en;
  TempFile f("amp_set.aiff", aiff_file({.channels = 1, .bits = 16, .frames = 200}));
  Params p;
  p.profile = 0.0f;
  p.file = 1.0f;
  p.path = f.path();
  set(&en.e, p);
  // With the file flag and a path, set loads during the call itself.
  EXPECT_EQ(en.e.fileReload, 1);
  EXPECT_EQ(en.e.cabinet[4].length, 204);
  EXPECT_EQ(en.e.cabinet[4].ir[0], 0.0f);  // the AIFF's offset and block-size fields
  // Without a path the text is cleared and nothing reloads.
  p.path = nullptr;
  set(&en.e, p);
  EXPECT_EQ(en.e.fileReload, 0);
  EXPECT_STREQ(en.e.path, "");
}

TEST(AmpFile, NewEngineStartsWithTheModuleBuffer) {
  TempFile f("amp_module.wav", wave_file({.frames = 300}));
  // Loads the module-wide buffer, which returns 1; an engine created afterwards must start with it
  // in cabinet 5.
  ASSERT_EQ(ir_load_file(f.path()), 1);
  Engine en;
  set(&en.e, Params{});
  EXPECT_EQ(en.e.cabinet[4].length, 300);
  EXPECT_EQ(en.e.cabinet[4].ir[5], static_cast<float>(top16(sample24(5, 0)) / 32768.0));
}

TEST(AmpRealTime, SetAndProcessAllocateNothing) {
  Engine en(512, 48000);
  TempFile f("amp_rt.wav", wave_file({.frames = 500}));
  ASSERT_EQ(amp_load_file(&en.e, f.path()), 0);  // staged: taken over inside the counted calls
  const std::vector<float> in = noise(512, 60, 0.3f);
  std::vector<float> l(512), r(512);
  const float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {l.data(), r.data()};
  {
    // Checks that the counter sees a single allocation before zero is trusted below.
    const qx::test::AllocationCount probeCount;
    { std::vector<float> probe(8); }
    ASSERT_EQ(probeCount.count(), 1);  // the counter sees allocations
  }
  const qx::test::AllocationCount count;
  // Twenty profile and type pairs through set and process, including the take-over of the staged
  // file.
  for (float profile : {0.25f, 0.5f, 0.75f, 1.0f, 0.0f})
    for (float type : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}) {
      Params p;
      p.profile = profile;
      p.type = type;
      set(&en.e, p);
      amp_process(&en.e, outs, ins, 512, 2);
    }
  EXPECT_EQ(count.count(), 0);
  // Confirms the staged file was in fact taken within the counted calls.
  EXPECT_EQ(en.e.cabinet[4].length, 500);
}

// A loading thread alternates two files while the audio side runs: cabinet 5 always
// holds one of the two responses whole, and the output stays finite.
TEST(AmpFile, LoadsRaceFreeWithTheAudioThread) {
  Engine en(256, 44100);
  TempFile fa("amp_race_a.wav", wave_file({.frames = 300}));
  TempFile fb("amp_race_b.aiff", aiff_file({.channels = 2, .bits = 24, .frames = 400}));
  Params p;
  p.profile = 0.0f;
  p.gate = 0.0f;
  set(&en.e, p);
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0};
  std::thread loader([&] {
    for (int k = 0; !stop.load(); ++k) {
      amp_load_file(&en.e, (k & 1) ? fb.path() : fa.path());
      loads.fetch_add(1);
      std::this_thread::yield();
    }
  });
  const std::vector<float> in = noise(256, 61, 0.3f);
  std::vector<float> out(256);
  int seenA = 0, seenB = 0;
  // At least 4000 blocks and at least four loads, so the take-over happens while the audio side
  // runs.
  for (int block = 0; block < 4000 || loads.load() < 4; ++block) {
    set(&en.e, p);
    en.run(out, in);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    const CabinetConvolver& c = en.e.cabinet[4];
    if (c.length == 300) {
      ++seenA;
      ASSERT_EQ(c.ir[299], static_cast<float>(top16(sample24(299, 0)) / 32768.0));
      // The sample past the shorter response must be zero, so nothing of the longer file is left.
      ASSERT_EQ(c.ir[300], 0.0f);
    } else if (c.length == 401) {
      ++seenB;
      // The AIFF response starts with a zero and is one sample longer, 401 for 400 frames, which
      // tells the two files apart.
      ASSERT_EQ(c.ir[0], 0.0f);
      ASSERT_EQ(c.ir[400], static_cast<float>(top16(sample24(399, 0)) / 32768.0));
    } else {
      // Before any load has been taken, cabinet 5 is empty.
      ASSERT_EQ(c.length, 0);
    }
  }
  // The loader uses the engine and both files, so it is stopped and joined before they are
  // destroyed.
  stop = true;
  loader.join();
  EXPECT_GT(seenA + seenB, 0);
}

}  // namespace
