/*
 * Tests the amp cabinet: the built-in speaker tables, ir_resample, loading a table or impulse file
 * into a CabinetConvolver, and the convolver's output. Cab wraps cabinet_init and cabinet_free so
 * that each test owns a convolver at one rate. The convolution tests check the output bit for bit
 * against Reference, a plain per-sample form built from the convolver's own fields, on every SIMD
 * path the processor can run. The last tests cover file loading and the staging hand-over: a
 * response staged from another thread reaches the audio side only at the next cabinet_set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plugins/amp/cabinet.h"
#include "plugins/amp/ir_loader.h"
#include "plugins/amp/speaker_tables.h"
#include "tests/support/signals.h"
#include "tests/support/wav.h"

using namespace qx::test;

namespace {

struct Cab {
  CabinetConvolver c{};
  // EXPECT rather than ASSERT, so a failed init is reported but the object is still built and the
  // destructor still calls cabinet_free.
  explicit Cab(int rate) { EXPECT_EQ(cabinet_init(&c, 1, rate), 0); }
  ~Cab() { cabinet_free(&c); }
};

// ---- speaker responses ----

struct TableFacts {
  // For each table: its sample count, the value of its largest-magnitude sample, and that sample's
  // index.
  int count, peak, pos;
};
const TableFacts kFacts[4] = {{1003, 31653, 2}, {558, -32768, 19}, {411, -32767, 9}, {825, -32767, 7}};

TEST(SpeakerTables, LengthPeakAndZeroEnd) {
  for (int t = 0; t < 4; ++t) {
    const SpeakerTable& s = kSpeakerTables[t];
    ASSERT_EQ(s.count, kFacts[t].count);
    EXPECT_EQ(s.samples[kFacts[t].pos], kFacts[t].peak) << t + 1;
    for (int n = 0; n < s.count; ++n)
      if (n != kFacts[t].pos) {
        // The peak must be strictly larger in magnitude than every other sample, so it is unique.
        ASSERT_LT(std::abs(s.samples[n]), std::abs(kFacts[t].peak)) << t + 1 << " " << n;
      }
    // Each table's last eight samples must be exactly zero.
    for (int n = s.count - 8; n < s.count; ++n) EXPECT_EQ(s.samples[n], 0) << t + 1;
    int nonzero = 0;
    // 441 samples is 10 ms at 44100 Hz, the same span as Reference's taps (rate / 100).
    for (int n = 0; n < 441 && n < s.count; ++n) nonzero += s.samples[n] != 0;
    EXPECT_GT(nonzero, 360) << "table " << t + 1 << " must be a full response, not a click";
  }
}

// Spectral balance over the 10 ms the convolution uses.
double band_energy(const SpeakerTable& s, double lo, double hi) {
  // Sums the squared DFT magnitude of the first 441 samples at frequencies from lo, stepping up 5%
  // each time, while below hi. For example, 40 to 250 Hz gives 38 points.
  double e = 0;
  for (double f = lo; f < hi; f *= 1.05) {
    double re = 0, im = 0;
    for (int n = 0; n < 441 && n < s.count; ++n) {
      re += s.samples[n] * std::cos(2 * M_PI * f * n / 44100);
      im += s.samples[n] * std::sin(2 * M_PI * f * n / 44100);
    }
    // Each point stands for a band about 0.05·f wide, so multiplying by f keeps wide high bands
    // from being under-counted.
    e += (re * re + im * im) * f;  // log-spaced points: weight for linear density
  }
  return e;
}

TEST(SpeakerTables, EachHasItsOwnCharacter) {
  double brightness[4], boom[4];
  for (int t = 0; t < 4; ++t) {
    const double low = band_energy(kSpeakerTables[t], 40, 250);
    const double mid = band_energy(kSpeakerTables[t], 250, 2000);
    const double high = band_energy(kSpeakerTables[t], 2000, 8000);
    // Both measures are ratios of band energies, so a table's overall gain cancels out.
    brightness[t] = high / (low + mid);
    boom[t] = low / (mid + high);
  }
  // Table 3 is the tight, bright closed-back box; table 2 the dark, boomy one.
  for (int t : {0, 1, 3}) EXPECT_GT(brightness[2], brightness[t]) << t + 1;
  for (int t : {0, 2, 3}) EXPECT_LT(brightness[1], brightness[t]) << t + 1;
  for (int t : {0, 2, 3}) EXPECT_GT(boom[1], boom[t]) << t + 1;
}

// ---- resampling ----

TEST(Resample, EqualRatesScaleOnly) {
  const SpeakerTable& s = kSpeakerTables[0];
  std::vector<float> out(s.count);
  int count = s.count;
  // With equal rates, ir_resample returns 1, keeps the count and only divides each sample by
  // 32768, with no 0.9 factor.
  EXPECT_EQ(ir_resample(1, out.data(), &count, 44100, s.samples, s.count, 44100, nullptr), 1);
  EXPECT_EQ(count, s.count);
  for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], static_cast<float>(s.samples[i] / 32768.0));
}

struct RateCase {
  int rate, expectCount;
  // Equals (count - 1) · 44100 / rate.
  float lastPos;  // source position of the last output
};

class ResampleRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResampleRates, LinearModeOne) {
  const RateCase rc = GetParam();
  const SpeakerTable& s = kSpeakerTables[0];
  std::vector<float> out(s.count, -9.0f);
  int count = s.count;
  ir_resample(1, out.data(), &count, rc.rate, s.samples, s.count, 44100, nullptr);
  ASSERT_EQ(count, rc.expectCount);
  // g is the step in source samples per output sample. At 48000 Hz it is 0.91875, so 1003 outputs
  // reach only position 1002 · 0.91875 ≈ 920.59. At 8000 Hz it is 5.5125, so 182 outputs end at
  // 997.76.
  const float g = 1.0f / (static_cast<float>(rc.rate) / 44100.0f);
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(i) * g;
    const int h = static_cast<int>(x);
    const float f = x - static_cast<float>(h);
    // At the last source sample there is no next one, so the value is held and not interpolated.
    const int next = h + 1 < s.count ? s.samples[h + 1] : s.samples[h];
    const float v = static_cast<float>(next - s.samples[h]) * f + static_cast<float>(s.samples[h]);
    // When rates differ, the expected value is scaled by 0.9, truncated to int, narrowed to
    // int16_t and divided by 32768, and it must match exactly.
    ASSERT_EQ(out[i], static_cast<float>(static_cast<int16_t>(static_cast<int>(v * 0.9))) / 32768.0f) << i;
  }
  EXPECT_NEAR(static_cast<float>(count - 1) * g, rc.lastPos, 0.01f);
  // At 22050 Hz, g is 2, so every position is a whole even index, f is 0, and output i is just
  // sample 2i times 0.9.
  if (rc.rate == 22050) {
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(out[i] * 32768.0f, static_cast<float>(static_cast<int>(s.samples[2 * i] * 0.9)));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampleRates,
                         ::testing::Values(RateCase{48000, 1003, 920.59f}, RateCase{22050, 502, 1002.0f},
                                           RateCase{96000, 1003, 460.3f}, RateCase{8000, 182, 997.76f}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return "To" + std::to_string(info.param.rate) + "Hz";
                         });

TEST(Resample, StartPositionContinues) {
  const SpeakerTable& s = kSpeakerTables[3];
  // start is both the fractional source position to begin at and, after the call, the fraction
  // left over.
  float start = 0.25f;
  int count = 100;
  std::vector<float> out(100);
  ir_resample(1, out.data(), &count, 48000, s.samples, s.count, 44100, &start);
  EXPECT_EQ(count, 100);
  const float g = 44100.0f / 48000.0f;
  const float pos = 100.0f / (48000.0f / 44100.0f) + 0.25f;
  // Worked numbers: 100 · 0.91875 + 0.25 = 92.125, whose whole part is 92, so start must come back
  // as 0.125.
  EXPECT_FLOAT_EQ(start, pos - static_cast<float>(static_cast<int>(100 * g + 0.25f)));
}

TEST(Resample, OtherModesStayInsideTheSource) {
  const int16_t src[4] = {1000, -2000, 3000, 32767};
  for (int mode : {2, 3})
    for (int rate : {22050, 48000, 96000}) {
      float out[4];
      int count = 4;
      // For modes 2 and 3, at each rate: the return must be 1, the count must not grow past the 4
      // given, and every output must be finite.
      EXPECT_EQ(ir_resample(mode, out, &count, rate, src, 4, 44100, nullptr), 1);
      EXPECT_LE(count, 4);
      for (int i = 0; i < count; ++i) EXPECT_TRUE(std::isfinite(out[i]));
    }
  // Halfway between 1000 and -2000 is -500, and the 0.9 scale makes it -450.
  EXPECT_EQ(interp_linear_sample(src, 4, 0.5f), static_cast<int>(-500.0f * 0.9));
  // Positions past the end of the 4-sample source give 0.
  EXPECT_EQ(interp_sinc_sample(src, 4, 5.0f, 4), 0);
  EXPECT_EQ(interp_cubic_sample(src, 4, 9.0f), 0);
}

// ---- loading a response ----

struct LoadCase {
  int rate, table, length;
};

class CabinetLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CabinetLoad, TableLengthAtRate) {
  const LoadCase lc = GetParam();
  Cab cab(lc.rate);
  // The IR buffer holds rate / 10 samples, which is 100 ms.
  EXPECT_EQ(cab.c.capacity, lc.rate / 10);
  EXPECT_EQ(cabinet_set(&cab.c, 0, lc.table, 1.0f, 0, 0.0f, 0, nullptr), 0);
  EXPECT_EQ(cab.c.index, lc.table);
  EXPECT_EQ(cab.c.length, lc.length);
  // Every slot past the loaded length must be zero, so stale taps cannot add to the sum.
  for (int i = lc.length; i < cab.c.capacity; ++i) ASSERT_EQ(cab.c.ir[i], 0.0f);
}

// Halving the rate halves the length: 1003 becomes 502, and 825 becomes 413. Higher rates keep the
// table's own count, as in the resample cases.
INSTANTIATE_TEST_SUITE_P(Rates, CabinetLoad,
                         ::testing::Values(LoadCase{44100, 1, 1003}, LoadCase{48000, 1, 1003}, LoadCase{22050, 1, 502},
                                           LoadCase{44100, 2, 558}, LoadCase{44100, 3, 411}, LoadCase{96000, 4, 825},
                                           LoadCase{22050, 4, 413}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                           return "Table" + std::to_string(info.param.table) + "At" + std::to_string(info.param.rate) +
                                  "Hz";
                         });

TEST(Cabinet, MicDelay) {
  Cab cab(44100);
  // At 44100 Hz, 25 gives 33 samples and 50 gives 66; negative values give 0.
  for (auto [cm, d] : std::vector<std::pair<float, int>>{{0.0f, 0}, {25.0f, 33}, {50.0f, 66}, {-3.0f, 0}}) {
    cabinet_set(&cab.c, 0, 1, 1.0f, 0, cm, 0, nullptr);
    EXPECT_EQ(cab.c.micDelay, d) << cm;
  }
  cabinet_set(&cab.c, 0, 1, 1.0f, 0, 1e9f, 0, nullptr);
  EXPECT_LE(cab.c.micDelay, cab.c.capacity);  // far beyond any microphone: kept inside the accumulator
  // At very high rates the response's 10 ms take most of the room: a block still fits.
  Cab high(384000);
  cabinet_set(&high.c, 0, 1, 1.0f, 0, 1e9f, 0, nullptr);
  std::vector<float> in(5000, 0.25f), out(5000);
  EXPECT_EQ(cabinet_process(&high.c, out.data(), in.data(), 5000), 0);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST(Cabinet, BusyRefusesAndPassesThrough) {
  Cab cab(44100);
  cabinet_set(&cab.c, 0, 1, 1.0f, 0, 0.0f, 0, nullptr);
  // While busy is set, cabinet_set returns -1 and keeps the old table, and cabinet_process copies
  // the input unchanged.
  cab.c.busy = 1;
  EXPECT_EQ(cabinet_set(&cab.c, 0, 2, 0.5f, 1, 0.0f, 0, nullptr), -1);
  EXPECT_EQ(cab.c.index, 1);
  const std::vector<float> in = noise(64, 3, 0.5f);
  std::vector<float> out(64);
  cabinet_process(&cab.c, out.data(), in.data(), 64);
  EXPECT_EQ(out, in);
  EXPECT_EQ(cabinet_reset(&cab.c), 0);
  EXPECT_EQ(cab.c.busy, 0);
  EXPECT_EQ(cabinet_set(nullptr, 0, 1, 1, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(cabinet_process(nullptr, out.data(), in.data(), 1), -1);
}

// ---- convolution ----

// The plain algorithm, with an accumulator large enough for any block.
struct Reference {
  // 200000 slots is enough for delay plus block plus taps for every case here; the largest is the
  // 20000-sample block at 96000 Hz.
  std::vector<float> acc;
  std::vector<float> ir;
  int taps, delay;
  float dryW, wetW;
  // The Reference copies the convolver's settings after cabinet_set. It always uses 10 ms of taps,
  // whatever the table length, halves the wet gain and applies phaseSign.
  Reference(const CabinetConvolver& c)
      : acc(200000, 0.0f),
        ir(c.ir, c.ir + c.capacity),
        taps(c.sampleRate / 100),
        delay(c.micDelay),
        dryW(1.0f - c.mix),
        wetW(c.mix * 0.5f * c.phaseSign) {}
  void run(float* out, const float* in, int n) {
    for (int i = 0; i < n; ++i) {
      // The dry part is subtracted, so a full dry signal comes out inverted.
      acc[i] = acc[i] - dryW * in[i];
      // The parentheses fix the rounding order: ir·in first, then times wetW. This order is what
      // makes a bit-identical match possible.
      for (int j = 0; j < taps; ++j) acc[delay + i + j] += (ir[j] * in[i]) * wetW;
    }
    for (int i = 0; i < n; ++i) out[i] = acc[i];
    // Shifting by n and zero-filling the end carries the tail of the convolution into the next
    // block.
    acc.erase(acc.begin(), acc.begin() + n);
    acc.resize(200000, 0.0f);
  }
};

struct ConvCase {
  int rate, table;
  float mix, mic;
  int phase;
  std::vector<int> blocks;
};

class Convolution : public ::testing::TestWithParam<ConvCase> {};

// The vectorised, piecewise convolution gives the plain algorithm's bits, on every path
// this processor runs.
TEST_P(Convolution, BitIdenticalToPlainAlgorithm) {
  const ConvCase cc = GetParam();
  // Each runnable path is forced through SimdCap for this scope, and the convolver must report
  // that it chose it.
  for (const SimdPath path : simd_runnable(kCabinetPaths)) {
    const SimdCap cap(path);
    Cab cab(cc.rate);
    ASSERT_EQ(cab.c.path, path);
    cabinet_set(&cab.c, 0, cc.table, cc.mix, cc.phase, cc.mic, 0, nullptr);
    Reference ref(cab.c);
    unsigned seed = 11;
    for (int n : cc.blocks) {
      const std::vector<float> in = noise(n, seed++, 0.5f);
      std::vector<float> got(n), want(n);
      cabinet_process(&cab.c, got.data(), in.data(), n);
      ref.run(want.data(), in.data(), n);
      // memcmp compares the raw bits, so even +0 against -0 or any last-bit rounding difference
      // fails.
      ASSERT_EQ(0, std::memcmp(got.data(), want.data(), sizeof(float) * n))
          << "block of " << n << ", path " << static_cast<int>(path);
    }
  }
}

// The block sizes include single samples, uneven sizes and blocks longer than the rate / 10
// capacity, such as 9000 against 4410.
INSTANTIATE_TEST_SUITE_P(
    Cases, Convolution,
    ::testing::Values(ConvCase{44100, 1, 1.0f, 0.0f, 0, {512, 1, 7, 512, 333}},
                      ConvCase{48000, 2, 0.7f, 25.0f, 1, {256, 256, 1000, 3}},
                      ConvCase{44100, 3, 0.3f, 50.0f, 0, {9000, 64, 6000}},  // longer than the accumulator
                      ConvCase{22050, 4, 0.5f, 50.0f, 1, {4096, 17}},
                      ConvCase{96000, 1, 1.0f, 10.0f, 0, {2048, 20000}}),
    [](const ::testing::TestParamInfo<ConvCase>& info) {
      return "Table" + std::to_string(info.param.table) + "At" + std::to_string(info.param.rate) + "Hz";
    });

// The microphone moves between blocks: still the plain algorithm's bits, on every path.
TEST(Convolution, DelayChangesBetweenBlocks) {
  for (const SimdPath path : simd_runnable(kCabinetPaths)) {
    const SimdCap cap(path);
    Cab cab(44100);
    cabinet_set(&cab.c, 0, 4, 0.9f, 0, 50.0f, 0, nullptr);
    Reference ref(cab.c);
    unsigned seed = 30;
    for (float cm : {50.0f, 0.0f, 30.0f, 50.0f, 1.0f, 0.0f, 45.0f}) {
      cabinet_set(&cab.c, 0, 4, 0.9f, 0, cm, 0, nullptr);
      // The Reference keeps its accumulated tail and only takes the new delay, as the convolver
      // must.
      ref.delay = cab.c.micDelay;
      for (int n : {100, 1, 700}) {
        const std::vector<float> in = noise(n, seed++, 0.5f);
        std::vector<float> got(n), want(n);
        cabinet_process(&cab.c, got.data(), in.data(), n);
        ref.run(want.data(), in.data(), n);
        ASSERT_EQ(0, std::memcmp(got.data(), want.data(), sizeof(float) * n))
            << cm << " " << n << ", path " << static_cast<int>(path);
      }
    }
  }
}

// The 7000-sample block is larger than the 4410 capacity. Processing it in place must still equal
// processing into a separate buffer.
TEST(Convolution, InPlaceGivesTheSameResult) {
  Cab a(44100), b(44100);
  cabinet_set(&a.c, 0, 2, 0.8f, 0, 10.0f, 0, nullptr);
  cabinet_set(&b.c, 0, 2, 0.8f, 0, 10.0f, 0, nullptr);
  std::vector<float> in = noise(7000, 5, 0.5f), out(7000);
  cabinet_process(&a.c, out.data(), in.data(), 7000);
  cabinet_process(&b.c, in.data(), in.data(), 7000);
  EXPECT_EQ(in, out);
}

TEST(Convolution, MixZeroPassesAndSmallMixInvertsTheDry) {
  Cab cab(44100);
  // With mix 0, cabinet_process returns the input unchanged, unlike the dry-subtraction formula.
  cabinet_set(&cab.c, 0, 1, 0.0f, 0, 0.0f, 0, nullptr);
  const std::vector<float> in = noise(256, 8, 0.5f);
  std::vector<float> out(256);
  cabinet_process(&cab.c, out.data(), in.data(), 256);
  EXPECT_EQ(out, in);

  cabinet_set(&cab.c, 0, 1, 0.001f, 0, 0.0f, 0, nullptr);
  cabinet_process(&cab.c, out.data(), in.data(), 256);
  // With mix 0.001 the dry weight is 0.999 and the wet weight 0.0005, so the output is about -in.
  for (int i = 0; i < 256; ++i) ASSERT_NEAR(out[i], -in[i], 0.002f) << i;
}

TEST(Convolution, PhaseInvertsTheWetPartOnly) {
  const std::vector<float> in = noise(512, 9, 0.5f);
  std::vector<float> normal(512), inverted(512), dryOnly(512);
  for (int phase : {0, 1}) {
    Cab cab(44100);
    cabinet_set(&cab.c, 0, 3, 0.6f, phase, 0.0f, 0, nullptr);
    cabinet_process(&cab.c, phase ? inverted.data() : normal.data(), in.data(), 512);
  }
  const float dryW = 1.0f - 0.6f;
  for (int i = 0; i < 512; ++i) {
    const float dry = -dryW * in[i];
    // Both runs share the dry term -0.4·in; removing it leaves wet parts that must be negatives of
    // each other.
    ASSERT_NEAR(normal[i] - dry, -(inverted[i] - dry), 1e-5f) << i;
  }
}

TEST(Convolution, ImpulseGivesTheDelayedHalfResponse) {
  Cab cab(44100);
  cabinet_set(&cab.c, 0, 1, 1.0f, 0, 50.0f, 0, nullptr);
  std::vector<float> in(600, 0.0f), out(600);
  in[0] = 1.0f;
  cabinet_process(&cab.c, out.data(), in.data(), 600);
  for (int i = 0; i < 600; ++i) {
    // 66 is the delay for 50 at 44100 Hz, only the first 441 taps sound, and the wet weight is
    // 0.5.
    const int j = i - 66;
    const float want = (j >= 0 && j < 441) ? (cab.c.ir[j] * 1.0f) * 0.5f : 0.0f;
    ASSERT_EQ(out[i], want) << i;
  }
}

TEST(Convolution, ReloadClearsTheTail) {
  Cab cab(44100);
  cabinet_set(&cab.c, 0, 1, 1.0f, 0, 0.0f, 0, nullptr);
  const std::vector<float> in = noise(256, 10, 0.5f);
  std::vector<float> out(256);
  cabinet_process(&cab.c, out.data(), in.data(), 256);
  // Loading a different table must clear the accumulated tail, so silence that follows gives exact
  // zeros.
  cabinet_set(&cab.c, 0, 2, 1.0f, 0, 0.0f, 0, nullptr);
  const std::vector<float> silence(256, 0.0f);
  cabinet_process(&cab.c, out.data(), silence.data(), 256);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

// ---- impulse files and the hand-over ----

TEST(CabinetFile, FileFlagLoadsAndBadFileKeepsResponse) {
  Cab cab(44100);
  TempFile good("cab_good.wav", wave_file({.frames = 1024}));
  // Table 5 with the file flag loads the file. At equal rates each sample is only divided by
  // 32768.
  EXPECT_EQ(cabinet_set(&cab.c, 0, 5, 1.0f, 0, 0.0f, 1, good.path()), 0);
  EXPECT_EQ(cab.c.length, 1024);
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(cab.c.ir[k], static_cast<float>(top16(sample24(k, 0)) / 32768.0));
  const std::vector<float> before(cab.c.ir, cab.c.ir + cab.c.capacity);

  TempFile bad("cab_bad.wav", wave_file({.bits = 32, .formatTag = 3}));
  TempFile stereo("cab_three.wav", wave_file({.channels = 3}));
  for (const char* p : {bad.path(), stereo.path(), "/nonexistent/x.wav"}) {
    // A float, a three-channel or a missing file still returns 0 but leaves the loaded response
    // untouched.
    EXPECT_EQ(cabinet_set(&cab.c, 0, 5, 1.0f, 0, 0.0f, 1, p), 0);
    EXPECT_EQ(cab.c.length, 1024) << p;
    EXPECT_EQ(0, std::memcmp(before.data(), cab.c.ir, sizeof(float) * before.size())) << p;
  }
}

TEST(CabinetFile, StagedResponseIsTakenAtTheNextSet) {
  Cab cab(48000);
  cabinet_set(&cab.c, 0, 5, 1.0f, 0, 0.0f, 0, nullptr);
  const int16_t samples[4] = {16384, -16384, 8192, 0};
  // Staging only queues the samples; the convolver's length stays 0 until the next cabinet_set
  // takes them.
  EXPECT_EQ(cabinet_stage_samples(&cab.c, samples, 4), 0);
  EXPECT_EQ(cab.c.length, 0);  // nothing changes until the audio side takes it
  cabinet_set(&cab.c, 0, 5, 1.0f, 0, 0.0f, 0, nullptr);
  EXPECT_EQ(cab.c.length, 4);
  // The staged samples are resampled from 44100 to 48000 Hz, hence the 0.9 scale.
  EXPECT_EQ(cab.c.ir[0], static_cast<float>(static_cast<int>(16384 * 0.9)) / 32768.0f);
  // Staging zero samples leaves the previous response in place.
  EXPECT_EQ(cabinet_stage_samples(&cab.c, samples, 0), 0);  // an empty source stages nothing
  cabinet_set(&cab.c, 0, 5, 1.0f, 0, 0.0f, 0, nullptr);
  EXPECT_EQ(cab.c.length, 4);
}

// A loader thread stages two different responses over and over while the audio side
// sets and processes: every response the audio side holds is one of the two, whole.
TEST(CabinetFile, HandOverNeverShowsAHalfWrittenResponse) {
  Cab cab(44100);
  cabinet_set(&cab.c, 0, 5, 1.0f, 0, 0.0f, 0, nullptr);
  // b is staged with length 1023, so its zero final slot is never loaded. The length alone
  // therefore tells a from b.
  std::vector<int16_t> a(1024, 1000), b(1024, -3000);
  b[1023] = 0;
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    for (int k = 0; !stop.load(); ++k) {
      // Odd passes stage b; even passes stage a.
      cabinet_stage_samples(&cab.c, (k & 1) ? b.data() : a.data(), 1024 - (k & 1));
      // Give the audio side a chance to take it (a waiting response may also be replaced).
      for (int spin = 0; spin < 1000 && std::atomic_ref<int32_t>(cab.c.stageState).load() == kStageReady; ++spin)
        std::this_thread::yield();
    }
  });
  const std::vector<float> in = noise(128, 12, 0.5f);
  std::vector<float> out(128);
  int changes = 0;
  float last = 0.0f;
  for (int block = 0; block < 20000; ++block) {
    cabinet_set(&cab.c, 0, 5, 1.0f, 0, 0.0f, 0, nullptr);
    cabinet_process(&cab.c, out.data(), in.data(), 128);
    if (cab.c.length == 0) continue;
    const float first = cab.c.ir[0];
    ASSERT_TRUE(cab.c.length == 1024 || cab.c.length == 1023);
    const bool isA = cab.c.length == 1024;
    // All 1023 shared samples must equal the first one. A mixture of a and b would fail here.
    for (int k = 0; k < 1023; ++k) ASSERT_EQ(cab.c.ir[k], first) << block;
    ASSERT_EQ(first, isA ? 1000.0f / 32768.0f : -3000.0f / 32768.0f);  // equal rates: no 0.9
    if (first != last) ++changes;
    last = first;
  }
  stop = true;
  loader.join();
  // At least one switch between a and b shows that the hand-over actually happened during the run.
  EXPECT_GT(changes, 0);
}

}  // namespace
