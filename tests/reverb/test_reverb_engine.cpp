// The reverb engine: its tables entry by entry, the lengths at 44.1 and 48 kHz, the
// per-block mapping of the six values, the signal path against the DSP modules run one
// after another, block-size independence, the tail, memory taken only at activation,
// and an engine that is not built.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/denormals.h"
#include "framework/core/numeric.h"
#include "tests/reverb/reverb_test_util.h"
#include "tests/support/alloc_counter.h"

namespace {

using qx::test::noise;
using qx::test::Reverb;
using qx::test::same_samples;

constexpr float kTypes[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

std::vector<std::int32_t> comb_lengths(const ReverbCore& c) {
  std::vector<std::int32_t> v;
  for (const CombLine& l : c.comb) v.push_back(l.length);
  return v;
}

std::vector<std::int32_t> allpass_lengths(const ReverbCore& c) {
  std::vector<std::int32_t> v;
  for (const AllpassLine& l : c.allpass) v.push_back(l.length);
  return v;
}

std::vector<std::int32_t> tap_delays(const ReverbCore& c) {
  return std::vector<std::int32_t>(c.earlyTaps.tapDelays, c.earlyTaps.tapDelays + c.earlyTaps.tapCount);
}

// ---- tables ------------------------------------------------------------------------------

// Every entry of the constant tables, written out again: the tables are the rooms'
// sound, and an entry changed by mistake would change every render of its type.
TEST(ReverbTables, HoldEveryEntry) {
  const float room[16] = {0.8f, 0.6f,  0.7f, 0.5f,  0.6f,  0.4f,  0.5f, 0.35f,
                          0.3f, 0.25f, 0.2f, 0.17f, 0.15f, 0.12f, 0.1f, 0.06f};
  const float others[16] = {0.85f, 0.8f, 0.75f, 0.7f, 0.65f, 0.6f, 0.55f, 0.5f,
                            0.45f, 0.4f, 0.35f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f};
  struct Row {
    int type;
    ReverbSide side;
    std::int32_t delays[16];
  };
  const Row rows[] = {
      {0, kReverbLeft, {28, 30, 33, 38, 44, 48, 61, 87, 102, 123, 201, 239, 287, 313, 343, 401}},
      {0, kReverbRight, {26, 31, 35, 36, 46, 47, 67, 83, 113, 153, 182, 221, 241, 293, 367, 391}},
      {1, kReverbLeft, {30, 41, 72, 101, 123, 201, 239, 287, 305, 323, 350, 354, 375, 412, 432, 457}},
      {1, kReverbRight, {32, 45, 70, 111, 153, 182, 221, 293, 305, 338, 343, 361, 378, 401, 436, 448}},
      {2, kReverbLeft, {205, 217, 243, 277, 287, 307, 323, 352, 357, 375, 412, 433, 457, 512, 573, 631}},
      {2, kReverbRight, {191, 230, 241, 265, 294, 311, 337, 343, 373, 401, 447, 436, 505, 523, 560, 662}},
      {3, kReverbLeft, {12, 16, 20, 26, 32, 40, 44, 76, 83, 97, 108, 134, 154, 173, 212, 283}},
      {3, kReverbRight, {10, 17, 19, 24, 30, 35, 40, 68, 71, 92, 111, 122, 141, 125, 193, 271}},
      {5, kReverbLeft, {25, 31, 50, 62, 75, 95, 107, 123, 125, 149, 157, 176, 186, 193, 223, 243}},
      {5, kReverbRight, {26, 29, 53, 67, 72, 87, 98, 124, 127, 150, 155, 185, 193, 202, 227, 231}},
  };
  for (const Row& r : rows) {
    const EarlyTapEntry* e = reverb_early_taps(r.type, r.side);
    ASSERT_NE(e, nullptr) << r.type;
    EXPECT_EQ(e->count, 16);
    for (int t = 0; t < 16; ++t) {
      EXPECT_EQ(e->delays[t], r.delays[t]) << "type " << r.type << " side " << r.side << " tap " << t;
      EXPECT_EQ(e->gains[t], r.type == 0 ? room[t] : others[t]) << "type " << r.type << " tap " << t;
    }
  }
  EXPECT_EQ(reverb_early_taps(4, kReverbLeft), nullptr);
  EXPECT_EQ(reverb_early_taps(6, kReverbRight), nullptr);
  EXPECT_EQ(reverb_early_taps(-1, kReverbLeft), nullptr);

  const float gains[4] = {0.805f, 0.827f, 0.783f, 0.764f};
  const std::int32_t combs[6][4] = {{1589, 1372, 1783, 1981}, {799, 686, 891, 990},     {1048, 905, 1177, 1307},
                                    {1254, 1029, 1337, 1486}, {1589, 1372, 1783, 1981}, {1673, 1871, 1783, 1981}};
  const std::int32_t allpasses[6][4] = {{221, 74, 21, 7}, {221, 74, 21, 7},   {221, 74, 21, 7},
                                        {221, 74, 21, 7}, {301, 110, 37, 15}, {603, 221, 74, 21}};
  const bool scaled[6] = {true, false, true, true, false, false};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(kCombGainTable[k], gains[k]);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(kAllpassRowScaled[row], scaled[row]) << row;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(kCombLengthTable[row][k], combs[row][k]) << row << " " << k;
      EXPECT_EQ(kAllpassLengthTable[row][k], allpasses[row][k]) << row << " " << k;
    }
  }
  const std::int32_t typeRows[] = {1, 2, 3, 4, -1, 5, -1};
  for (int index = 0; index <= 6; ++index) EXPECT_EQ(reverb_type_row(index), typeRows[index]) << index;
}

// ---- lengths -----------------------------------------------------------------------------

TEST(ReverbEngine, At44100EveryLengthIsTheTables) {
  Reverb r(512, 44100);
  const std::vector<std::int32_t> allpassByRole[3] = {{221, 74, 21, 7}, {222, 73, 22, 6}, {220, 75, 20, 8}};
  for (int role = 0; role < 3; ++role) {
    const ReverbCore& c = r->core[role];
    EXPECT_EQ(c.role, role);
    EXPECT_EQ(comb_lengths(c), (std::vector<std::int32_t>{1589, 1372, 1783, 1981}));
    EXPECT_EQ(allpass_lengths(c), allpassByRole[role]) << role;
    EXPECT_EQ(tap_delays(c), (std::vector<std::int32_t>(std::begin(kEarlyTapTable[1][0].delays),
                                                        std::end(kEarlyTapTable[1][0].delays))));
    EXPECT_EQ(c.earlyTaps.outputGain, 1.0f);
    EXPECT_EQ(c.preDelay.capacity, 5512);
    EXPECT_EQ(c.earlyTaps.capacity, 5512);
    EXPECT_EQ(c.comb[0].capacity, 2100);
    EXPECT_EQ(c.allpass[0].capacity, 2100);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.comb[k].gain, kCombGainTable[k]);
  }
  for (int row = 0; row < kReverbRows; ++row)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(reverb_scaled(kCombLengthTable[row][k], 44100), kCombLengthTable[row][k]);
}

TEST(ReverbEngine, At48000TheScaledRowsGrowAndTheStoredRowsStay) {
  Reverb r(512, 48000);
  const ReverbCore& c = r->core[0];
  EXPECT_EQ(comb_lengths(c), (std::vector<std::int32_t>{1729, 1493, 1940, 2156}));
  EXPECT_EQ(c.comb[0].capacity, 2285);
  EXPECT_EQ(tap_delays(c)[0], 32);  // trunc(30 x 48000 / 44100)
  r.values.type = 0.0f;             // room: its allpass row is used as stored
  r.set();
  EXPECT_EQ(allpass_lengths(c), (std::vector<std::int32_t>{221, 74, 21, 7}));
  EXPECT_EQ(comb_lengths(c), (std::vector<std::int32_t>{869, 746, 969, 1077}));
  r.values.type = 0.25f;  // ambient: scaled
  r.set();
  EXPECT_EQ(allpass_lengths(c), (std::vector<std::int32_t>{240, 80, 22, 7}));
  // A second activation at the same rate gives the lengths of the first.
  reverb_engine_init(r.get(), 512, 2, 48000);
  EXPECT_EQ(comb_lengths(c), (std::vector<std::int32_t>{1729, 1493, 1940, 2156}));
  EXPECT_EQ(allpass_lengths(r->core[1]), (std::vector<std::int32_t>{241, 79, 23, 6}));
}

// ---- the mapping of the values -------------------------------------------------------------

TEST(ReverbEngine, TypePositionsSelectTheirRows) {
  struct Case {
    float type;
    std::vector<std::int32_t> combs0, combs1, allpasses1;
  };
  // After room (set first), for the left core: type rows with their role offsets.
  const Case cases[] = {
      {0.0f, {799, 686, 891, 990}, {799, 686, 891, 990}, {244, 51, 44, 6}},
      {0.25f, {1048, 905, 1177, 1307}, {1048, 905, 1177, 1307}, {244, 51, 44, 6}},
      {0.5f, {1254, 1029, 1337, 1486}, {1277, 1006, 1360, 1463}, {222, 73, 22, 6}},
      {0.75f, {1589, 1372, 1783, 1981}, {1589, 1372, 1783, 1981}, {324, 87, 60, -1}},
      {1.0f, {1673, 1871, 1783, 1981}, {1673, 1871, 1783, 1981}, {626, 198, 97, -1}},
      {0.9f, {1589, 1372, 1783, 1981}, {1589, 1372, 1783, 1981}, {-1, -1, -1, -1}},  // index 4: base combs
  };
  for (const Case& k : cases) {
    Reverb r(64, 44100);
    r.values.type = 0.0f;
    r.set();
    const std::vector<std::int32_t> before = allpass_lengths(r->core[1]);
    r.values.type = k.type;
    r.set();
    EXPECT_EQ(comb_lengths(r->core[0]), k.combs0) << k.type;
    EXPECT_EQ(comb_lengths(r->core[1]), k.combs1) << k.type;
    std::vector<std::int32_t> expected = k.allpasses1;
    for (int i = 0; i < 4; ++i)
      if (expected[i] < 0) expected[i] = before[i];  // negative or no row: the length stays
    EXPECT_EQ(allpass_lengths(r->core[1]), expected) << k.type;
    for (const AllpassLine& a : r->core[1].allpass) EXPECT_EQ(a.gain, 0.7f);
  }
}

TEST(ReverbEngine, NegativeAllpassLengthsKeepTheLineAsItWas) {
  Reverb r(64, 44100);
  r.values.type = 0.0f;
  r.set();
  EXPECT_EQ(r->core[1].allpass[3].length, 6);   // 7 - 23: kept from init (7 - 1)
  EXPECT_EQ(r->core[2].allpass[2].length, 20);  // 21 - 23: kept from init (21 - 1)
  r.values.type = 0.75f;                        // hall: 37 - 23 for the right core's third allpass
  r.set();
  EXPECT_EQ(r->core[2].allpass[2].length, 14);
  r.values.type = 0.25f;
  r.set();
  EXPECT_EQ(r->core[2].allpass[2].length, 14);  // 21 - 23 again: hall's length stays
}

TEST(ReverbEngine, TypeIndexFourKeepsTheEarlyReflectionsOfTheTypeBefore) {
  Reverb r(64, 44100);
  EXPECT_EQ(r->core[0].earlyTaps.outputGain, 1.0f);
  r.values.type = 0.75f;
  r.values.density = 0.3f;
  r.set();
  const std::vector<std::int32_t> hallLeft(std::begin(kEarlyTapTable[3][0].delays),
                                           std::end(kEarlyTapTable[3][0].delays));
  const std::vector<std::int32_t> hallRight(std::begin(kEarlyTapTable[3][1].delays),
                                            std::end(kEarlyTapTable[3][1].delays));
  EXPECT_EQ(tap_delays(r->core[0]), hallLeft);
  EXPECT_EQ(tap_delays(r->core[1]), hallLeft);
  EXPECT_EQ(tap_delays(r->core[2]), hallRight);
  r.values.type = 0.8f;
  r.values.density = 0.9f;
  r.set();
  EXPECT_EQ(tap_delays(r->core[2]), hallRight);
  EXPECT_EQ(r->core[2].earlyTaps.outputGain, 0.3f);
  EXPECT_EQ(r->core[2].density, 0.9f);
}

TEST(ReverbEngine, ValuesMapToEngineUnits) {
  struct Case {
    float time, delay, damp, mix, density;
    std::int32_t timeMs, preDelay, dampHz, mixPercent;
    float gain;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 1000, 0, 0.0f},
      {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1000, 4009, 16000, 100, 1.0f},
      {0.5f, 0.2f, 0.5f, 0.5f, 0.2f, 500, 801, 8500, 50, 0.2f},
      // Values outside 0..1 are held at the ends of the engine's ranges.
      {2.0f, 5.0f, -1.0f, 3.0f, -2.0f, 1000, 5512, 1000, 100, 0.0f},
      {-1.0f, -1.0f, 9.0f, -1.0f, 7.0f, 0, 0, 16000, 0, 1.0f},
      {NAN, NAN, NAN, NAN, NAN, 0, 0, 1000, 0, 0.0f},
  };
  for (const Case& k : cases) {
    Reverb r(64, 44100);
    r.values = {0.5f, k.time, k.delay, k.density, k.damp, k.mix, 0};
    r.set();
    for (const ReverbCore& c : r->core) {
      EXPECT_EQ(c.timeMs, k.timeMs) << k.time;
      EXPECT_EQ(c.preDelaySamples, k.preDelay) << k.delay;
      EXPECT_EQ(c.preDelay.length, k.preDelay) << k.delay;
      EXPECT_EQ(c.lowPass.w, std::min(2.0f / 44100.0f * static_cast<float>(k.dampHz), 1.0f)) << k.damp;
      EXPECT_EQ(c.mixPercent, k.mixPercent) << k.mix;
      EXPECT_EQ(c.earlyTaps.outputGain, k.gain) << k.density;
    }
  }
}

TEST(ReverbEngine, CombFeedbackFollowsTime) {
  Reverb r(64, 44100);
  r.values.time = 0.0f;
  r.set();
  const float atZero[4] = {0.505f, 0.527f, 0.483f, 0.464f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r->core[0].comb[k].gain, atZero[k]);
  r.values.time = 1.0f;
  r.set();
  const float atOne[4] = {0.8383f, 0.8603f, 0.8163f, 0.7973f};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r->core[0].comb[k].gain, atOne[k], 1e-4f);
}

// ---- the signal path ----------------------------------------------------------------------

// One core's path written out with the DSP modules run one after another on the core's
// own lines (early taps, pre-delay, combs, allpasses, low-pass, high-pass, mix), the comb
// sum starting from silence in every block: the engine's fused loops must give the same.
void reference_block(ReverbCore& c, float* out, const float* in, int n) {
  multitap_process(&c.earlyTaps, c.earlyOut, in, n);
  delay_process(&c.preDelay, c.combIn, in, n);
  for (int i = 0; i < n; ++i)
    c.combIn[i] = static_cast<float>(0.4 * static_cast<double>(c.earlyOut[i]) + static_cast<double>(c.combIn[i]));
  std::fill(c.wet, c.wet + n, 0.0f);
  for (CombLine& comb : c.comb) comb_process_add(&comb, c.wet, c.combIn, n);
  for (AllpassLine& a : c.allpass) allpass_process(&a, c.wet, c.wet, n);
  for (int i = 0; i < n; ++i) c.wet[i] = c.wet[i] + c.earlyOut[i];
  biquad_process(&c.lowPass, c.combIn, c.wet, n);
  biquad_process(&c.highPass, c.wet, c.combIn, n);
  const float mix = static_cast<float>(c.mixPercent);
  for (int i = 0; i < n; ++i) out[i] = (1.0f - 0.01f * mix) * in[i] + 0.0025f * mix * c.wet[i];
}

TEST(ReverbEngine, EveryTypeMatchesTheModulesRunInTurn) {
  const int n = 6000, block = 500;
  const std::vector<float> inL = noise(n, 3, 0.5f), inR = noise(n, 4, 0.5f);
  for (float type : kTypes) {
    Reverb engine(block, 44100), reference(block, 44100);
    engine.values.type = reference.values.type = type;
    engine.values.mix = reference.values.mix = 1.0f;
    std::vector<float> outL, outR, refL(n), refR(n);
    engine.render(inL, inR, outL, outR, block);
    for (int start = 0; start < n; start += block) {
      reference.set();
      reference_block(reference->core[1], refL.data() + start, inL.data() + start, block);
      reference_block(reference->core[2], refR.data() + start, inR.data() + start, block);
    }
    EXPECT_TRUE(same_samples(outL, refL)) << type;
    EXPECT_TRUE(same_samples(outR, refR)) << type;
    float peak = 0.0f;
    for (float v : outL) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f) << type;
  }
}

// Renders of one stream in blocks of 1, 17, 64, 512 and 4096 samples are the same to the
// bit, also through an engine built for 64-sample blocks that is handed longer ones.
TEST(ReverbEngine, OutputDoesNotDependOnTheBlockSize) {
  const int n = 9000;
  std::vector<float> inL = noise(n, 11, 0.7f), inR = noise(n, 12, 0.7f);
  std::fill(inL.begin() + 4000, inL.end(), 0.0f);  // and its tail
  std::fill(inR.begin() + 4000, inR.end(), 0.0f);
  for (float type : {0.25f, 1.0f}) {
    std::vector<float> firstL, firstR;
    {
      Reverb r(4096, 44100);
      r.values.type = type;
      r.render(inL, inR, firstL, firstR, 4096);
    }
    for (int size : {1, 17, 64, 512}) {
      Reverb r(4096, 44100);
      r.values.type = type;
      std::vector<float> outL, outR;
      r.render(inL, inR, outL, outR, size);
      EXPECT_TRUE(same_samples(outL, firstL)) << "type " << type << " blocks of " << size;
      EXPECT_TRUE(same_samples(outR, firstR)) << "type " << type << " blocks of " << size;
    }
    Reverb small(64, 44100);
    small.values.type = type;
    std::vector<float> outL, outR;
    small.render(inL, inR, outL, outR, 4096);
    EXPECT_TRUE(same_samples(outL, firstL)) << "type " << type << " blocks longer than announced";
    EXPECT_TRUE(same_samples(outR, firstR)) << "type " << type << " blocks longer than announced";
  }
}

TEST(ReverbEngine, InPlaceGivesTheSameOutput) {
  const int n = 3000;
  const std::vector<float> inL = noise(n, 5), inR = noise(n, 6);
  Reverb a(256, 48000), b(256, 48000);
  std::vector<float> outL, outR;
  a.render(inL, inR, outL, outR, 256);
  std::vector<float> bufL = inL, bufR = inR;
  for (int start = 0; start < n; start += 256) {
    const int len = std::min(256, n - start);
    float* io[2] = {bufL.data() + start, bufR.data() + start};
    b.block(io, io, len, 2);
  }
  EXPECT_TRUE(same_samples(bufL, outL));
  EXPECT_TRUE(same_samples(bufR, outR));
}

TEST(ReverbEngine, MixEndsBypassAndChannelCounts) {
  const int n = 2000;
  const std::vector<float> inL = noise(n, 7), inR = noise(n, 8);
  {
    Reverb r(512, 44100);  // mix 0: the input exactly
    r.values.mix = 0.0f;
    std::vector<float> outL, outR;
    r.render(inL, inR, outL, outR, 512);
    EXPECT_TRUE(same_samples(outL, inL));
    EXPECT_TRUE(same_samples(outR, inR));
  }
  {
    // Bypass: the outputs are left alone (the processor has given each its input), and
    // the reverb's state waits.
    Reverb r(512, 44100);
    r.values.bypass = 1;
    for (int channels : {1, 2}) {
      std::vector<float> o0(512, 9.0f), o1(512, 9.0f);
      const float* in[2] = {inL.data(), inR.data()};
      float* out[2] = {o0.data(), o1.data()};
      r.block(out, in, 512, channels);
      EXPECT_EQ(o0, std::vector<float>(512, 9.0f)) << channels;
      EXPECT_EQ(o1, std::vector<float>(512, 9.0f)) << channels;
    }
    for (const ReverbCore& c : r->core) EXPECT_EQ(c.earlyTaps.position, c.earlyTaps.start);
  }
  {
    Reverb r(512, 44100);  // 0 or 3 channels: outputs untouched
    std::vector<float> a(64, 0.5f), b(64, 0.5f), c(64, 0.5f), o0(64, 9.0f), o1(64, 9.0f), o2(64, 9.0f);
    const float* in[3] = {a.data(), b.data(), c.data()};
    float* out[3] = {o0.data(), o1.data(), o2.data()};
    r.block(out, in, 64, 3);
    r.block(out, in, 64, 0);
    for (float v : o0) EXPECT_EQ(v, 9.0f);
  }
  {
    // A stereo block uses cores 1 and 2; a mono block after it uses core 0, which holds
    // none of the stereo signal.
    Reverb r(512, 44100);
    std::vector<float> outL, outR;
    r.render(inL, inR, outL, outR, 512);
    std::vector<float> silence(512, 0.0f), mono(512, 1.0f);
    const float* in[1] = {silence.data()};
    float* out[1] = {mono.data()};
    r.block(out, in, 512, 1);
    for (float v : mono) EXPECT_EQ(v, 0.0f);
  }
}

// ---- the tail -----------------------------------------------------------------------------

// One second of full-scale noise, then silence: per-second peaks of the silence.
std::vector<float> decay_peaks(std::int32_t rate, float type, int seconds) {
  Reverb r(4096, rate);
  r.values = {type, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0};
  std::vector<float> peaks;
  std::vector<float> inL = noise(rate, 21), inR = noise(rate, 22), outL, outR;
  r.render(inL, inR, outL, outR, 4096);
  std::fill(inL.begin(), inL.end(), 0.0f);
  std::fill(inR.begin(), inR.end(), 0.0f);
  for (int s = 0; s < seconds; ++s) {
    r.render(inL, inR, outL, outR, 4096);
    float peak = 0.0f;
    for (std::size_t i = 0; i < outL.size(); ++i) {
      if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) return {};
      peak = std::max({peak, std::fabs(outL[i]), std::fabs(outR[i])});
    }
    peaks.push_back(peak);
  }
  return peaks;
}

TEST(ReverbEngine, TailDecaysAndStaysFiniteForMinutes) {
  qx::DenormalGuard flush;  // as the processor runs the engine
  for (std::int32_t rate : {16000, 22050}) {
    const std::vector<float> peaks = decay_peaks(rate, 1.0f, 180);
    ASSERT_EQ(peaks.size(), 180u) << rate << ": output not finite";
    EXPECT_GT(peaks[0], 0.01f) << rate;
    for (std::size_t s = 1; s < peaks.size(); ++s) EXPECT_LE(peaks[s], peaks[s - 1]) << rate << " second " << s;
    const std::size_t tailSeconds = static_cast<std::size_t>(reverb_tail_samples(rate) / rate) + 1;
    EXPECT_LT(peaks[tailSeconds], 1.32e-4f) << rate;
    EXPECT_EQ(peaks.back(), 0.0f) << rate;  // decayed all the way, nothing lingers
  }
}

// At the longest settings of every type, full-scale noise has decayed below what hosts
// take as silence (every sample below 1e-7) once the reported tail has passed, at low,
// usual and high rates; and the report is not a wild overstatement.
TEST(ReverbEngine, ReportedTailCoversTheDecay) {
  qx::DenormalGuard flush;
  for (std::int32_t rate : {1000, 8000, 44100, 96000, 384000}) {
    const std::int32_t tail = reverb_tail_samples(rate);
    std::int64_t longest = 0;
    for (float type : kTypes)
      for (float damp : {0.0f, 1.0f}) {
        if (rate != 44100 && type != 1.0f) continue;   // church rings longest
        if (rate == 384000 && damp == 0.0f) continue;  // and longer with the damping at its top
        Reverb r(4096, rate);
        r.values = {type, 1.0f, 1.0f, 1.0f, damp, 1.0f, 0};
        std::vector<float> inL = noise(rate, 31), inR = noise(rate, 32), outL, outR;
        r.render(inL, inR, outL, outR, 4096);
        inL.assign(static_cast<std::size_t>(tail) + rate, 0.0f);
        inR = inL;
        r.render(inL, inR, outL, outR, 4096);
        std::int64_t last = -1;
        for (std::size_t i = 0; i < outL.size(); ++i)
          if (!(std::fabs(outL[i]) < 1e-7f) || !(std::fabs(outR[i]) < 1e-7f)) last = static_cast<std::int64_t>(i);
        EXPECT_LT(last, tail) << rate << " type " << type << " damp " << damp;
        longest = std::max(longest, last);
      }
    EXPECT_GT(longest * 3, tail) << rate;
  }
  EXPECT_EQ(reverb_tail_samples(0), 0);
  EXPECT_GT(reverb_tail_samples(44100), 5 * 44100);  // about 6 s at the usual rates
  EXPECT_LT(reverb_tail_samples(44100), 7 * 44100);
}

// ---- memory ------------------------------------------------------------------------------

// Setting and processing take no memory, whatever the type, the order of types, the
// values or the block length, also at rates where the longest allpass and comb lengths
// outgrow sampleRate / 21.
TEST(ReverbEngine, NothingIsAllocatedAfterInit) {
  const float order[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.9f, 1.0f, 0.0f, 0.5f};
  for (std::int32_t rate : {1000, 8000, 12345}) {
    Reverb r(256, rate);
    ASSERT_TRUE(reverb_engine_built(r.get())) << rate;
    std::vector<float> inL = noise(700, 41), inR = noise(700, 42), outL(700), outR(700);
    const float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    const long before = qx::test::allocations();
    for (float type : order)
      for (float extreme : {0.0f, 1.0f, 4.0f}) {
        r.values = {type, extreme, extreme, 0.5f, extreme, 0.5f, 0};
        r.block(out, in, 700, 2);
        r.block(out, in, 1, 1);
        r.block(out, in, 333, 2);
      }
    EXPECT_EQ(qx::test::allocations(), before) << rate;
    for (float v : outL) ASSERT_TRUE(std::isfinite(v)) << rate;
  }
}

TEST(ReverbEngine, CapacitiesHoldTheLongestLengths) {
  // Below about 13 kHz the church allpass (603 + 23) outgrows sampleRate / 21; below
  // about 1.7 kHz the chamber combs with their offsets do.
  EXPECT_EQ(reverb_allpass_capacity(8000), 626);
  EXPECT_EQ(reverb_allpass_capacity(44100), 2100);
  EXPECT_EQ(reverb_comb_capacity(1000), 56);  // trunc(1486 x 1000 / 44100) + 23
  EXPECT_EQ(reverb_comb_capacity(48000), 2285);
  EXPECT_EQ(reverb_allpass_capacity(384000), 18285);
}

// ---- rates and life -----------------------------------------------------------------------

TEST(ReverbEngine, VeryLowRatesHoldEarlyTapsAtOneSample) {
  Reverb r(128, 1000);
  for (float type : kTypes) {
    r.values.type = type;
    r.set();
    for (const ReverbCore& c : r->core)
      for (std::int32_t d : tap_delays(c)) {
        EXPECT_GE(d, 1) << type;
        EXPECT_LE(d, c.earlyTaps.capacity);
      }
  }
  EXPECT_EQ(tap_delays(r->core[0])[0], 1);  // church's 25 scales to 0
}

TEST(ReverbEngine, EveryRateFromOneKilohertzTo384Builds) {
  qx::DenormalGuard flush;
  for (std::int32_t rate : {1000, 1234, 11025, 44100, 192000, 384000}) {
    Reverb r(512, rate);
    ASSERT_TRUE(reverb_engine_built(r.get())) << rate;
    r.values = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0};
    std::vector<float> inL = noise(4096, 51), inR = noise(4096, 52), outL, outR;
    r.render(inL, inR, outL, outR, 512);
    float peak = 0.0f;
    for (std::size_t i = 0; i < outL.size(); ++i) {
      ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << rate;
      peak = std::max(peak, std::fabs(outL[i]));
    }
    EXPECT_GT(peak, 0.01f) << rate;
    EXPECT_LT(peak, 8.0f) << rate;
  }
}

// An engine that is not built leaves the outputs alone: the processor has given each its
// input.
TEST(ReverbEngine, UnbuiltEngineLeavesItsOutputsAlone) {
  const std::vector<float> inL = noise(300, 61), inR = noise(300, 62);
  const std::vector<float> untouched(300, 9.0f);
  // One stereo block into outputs that hold 9 everywhere.
  auto block = [&](Reverb& r, std::vector<float>& outL, std::vector<float>& outR) {
    outL = outR = untouched;
    const float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    r.block(out, in, 300, 2);
  };
  Reverb never;  // zero-filled, never built: setting and processing take no memory either
  std::vector<float> outL, outR;
  never.render(inL, inR, outL, outR, 300);
  const long before = qx::test::allocations();
  never.render(inL, inR, outL, outR, 100);
  EXPECT_EQ(qx::test::allocations(), before);
  block(never, outL, outR);
  EXPECT_EQ(outL, untouched);
  EXPECT_EQ(outR, untouched);

  Reverb failed;
  EXPECT_EQ(reverb_engine_init(failed.get(), 0, 2, 44100), kDspNoMemory);  // no block length
  EXPECT_FALSE(reverb_engine_built(failed.get()));
  EXPECT_EQ(reverb_engine_init(failed.get(), 256, 2, 7), kDspNoMemory);  // no line fits
  EXPECT_FALSE(reverb_engine_built(failed.get()));
  EXPECT_EQ(failed->channels, 0);
  block(failed, outL, outR);
  EXPECT_EQ(outL, untouched);

  // Built, freed, built again and again: nothing is lost (the leak checker would say).
  Reverb r(256, 44100);
  EXPECT_EQ(reverb_engine_init(r.get(), 512, 2, 22050), kDspOk);
  EXPECT_EQ(reverb_engine_init(r.get(), 128, 2, 48000), kDspOk);
  EXPECT_EQ(r->core[2].maxBlock, 128);
  EXPECT_EQ(reverb_engine_free(r.get()), kDspOk);
  EXPECT_EQ(reverb_engine_free(r.get()), kDspOk);
  EXPECT_FALSE(reverb_engine_built(r.get()));
  EXPECT_EQ(r->core[0].combIn, nullptr);
  EXPECT_EQ(r->core[0].comb[0].data, nullptr);

  EXPECT_EQ(reverb_engine_init(nullptr, 64, 2, 44100), kDspNoRecord);
  EXPECT_EQ(reverb_engine_set_params(nullptr, 0, 0, 0, 0, 0, 0, 0), kDspNoRecord);
  EXPECT_EQ(reverb_engine_process(nullptr, nullptr, nullptr, 1, 2), kDspNoRecord);
  EXPECT_EQ(reverb_core_set(nullptr, 0, 0, 0, 0, 1000, 0), kDspNoRecord);
}

}  // namespace
