#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/biquad.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

using qx::test::noise;
using qx::test::same_bits;

// The fields follow the order coeffs_of reads from the section, so comparisons pair like with
// like.
struct Coeffs {
  float a2, a1, a0, b2, b1, b0;
};

// Reference design written out step by step: double arithmetic, float storage.
// At the Nyquist frequency (w = 1) the section takes its stable limit response.
Coeffs unguarded_design(int type, float w, float q);

// w is 2 * freq / sr, the frequency as a fraction of Nyquist, computed in float and capped at 1.
// For example, 1000 Hz at 44100 gives about 0.0454. At w = 1 the low-pass gets b0 = a0 = 1 and
// every other term 0, a pure pass-through, while the other types get a zero numerator, silence.
Coeffs reference_design(int type, int freq, int sr, float q) {
  const float w = std::fmin(2.0f / static_cast<float>(sr) * static_cast<float>(freq), 1.0f);
  if (w >= 1.0f) return type == 1 ? Coeffs{0, 0, 1, 0, 0, 1} : Coeffs{0, 0, 1, 0, 0, 0};
  return unguarded_design(type, w, q);
}

// The section's design formulas with no guard, also at w = 1.
Coeffs unguarded_design(int type, float w, float q) {
  // The angle w * pi is formed in double but stored as float, then widened again for cos and sin.
  // That one rounding through float is part of the design being matched.
  const float omega = static_cast<float>(static_cast<double>(w) * 3.141592653589793);
  const double c = std::cos(static_cast<double>(omega));
  const double s = std::sin(static_cast<double>(omega));
  const float qq = q + q;
  // alpha is sin(omega) / (2q), with 2q summed in float first.
  const double alpha = s / static_cast<double>(qq);
  Coeffs k{};
  // Types 1 and 2 give the low- and high-pass numerators. Any other type falls to the band-pass
  // numerator, which the tests below reach only with type 4.
  if (type == 1) {
    k.b0 = k.b2 = static_cast<float>((1.0 - c) * 0.5);
    k.b1 = static_cast<float>(1.0 - c);
  } else if (type == 2) {
    k.b0 = k.b2 = static_cast<float>((1.0 + c) * 0.5);
    k.b1 = static_cast<float>(-(1.0 + c));
  } else {
    k.b0 = static_cast<float>(s * 0.5);
    k.b1 = 0.0f;
    k.b2 = static_cast<float>(s * -0.5);
  }
  // a0 stays unnormalised in the stored coefficients; the process test scales each output by its
  // reciprocal.
  k.a0 = static_cast<float>(1.0 + alpha);
  k.a1 = static_cast<float>(-2.0 * c);
  k.a2 = static_cast<float>(1.0 - alpha);
  return k;
}

// The same design done wholly in float: a wrong-precision implementation.
Coeffs float_design(int type, int freq, int sr, float q) {
  const float w = std::fmin(2.0f / static_cast<float>(sr) * static_cast<float>(freq), 1.0f);
  // Every step here stays in float, including pi, which gives the table something to differ from.
  const float omega = w * 3.14159265f;
  const float c = std::cos(omega), s = std::sin(omega), alpha = s / (q + q);
  Coeffs k{};
  if (type == 1) {
    k.b0 = k.b2 = (1.0f - c) * 0.5f;
    k.b1 = 1.0f - c;
  } else if (type == 2) {
    k.b0 = k.b2 = (1.0f + c) * 0.5f;
    k.b1 = -(1.0f + c);
  } else {
    k.b0 = s * 0.5f;
    k.b1 = 0.0f;
    k.b2 = s * -0.5f;
  }
  k.a0 = 1.0f + alpha;
  k.a1 = -2.0f * c;
  k.a2 = 1.0f - alpha;
  return k;
}

Coeffs coeffs_of(const Biquad& f) { return {f.a2, f.a1, f.a0, f.b2, f.b1, f.b0}; }

// same_bits compares bit patterns, so a single rounding difference or a signed zero counts as a
// mismatch.
bool same_coeffs(const Coeffs& x, const Coeffs& y) {
  return same_bits(x.a2, y.a2) && same_bits(x.a1, y.a1) && same_bits(x.a0, y.a0) && same_bits(x.b2, y.b2) &&
         same_bits(x.b1, y.b1) && same_bits(x.b0, y.b0);
}

// The memset gives every field and padding byte a defined value before init, which the memcmp
// checks further down rely on.
Biquad make(int sr) {
  Biquad f;
  std::memset(&f, 0, sizeof f);
  biquad_init(&f, sr);
  return f;
}

}  // namespace

TEST(Biquad, NullRecordGivesMinusOne) {
  float buf[2] = {0, 0};
  EXPECT_EQ(biquad_init(nullptr, 44100), -1);
  EXPECT_EQ(biquad_set(nullptr, 1, 1000, 1, 0.7f), -1);
  EXPECT_EQ(biquad_process(nullptr, buf, buf, 2), -1);
  EXPECT_EQ(biquad_check(nullptr), -1);
  EXPECT_EQ(biquad_reset(nullptr), -1);
  Biquad f = make(44100);
  // biquad_check returns 0 for a freshly initialised section.
  EXPECT_EQ(biquad_check(&f), 0);
}

// Init keeps the enable, w, q and type the caller set, writes the sample rate, sets all six
// coefficients to 1 and zeros the four history values.
TEST(Biquad, InitSetsUnityCoefficientsAndKeepsSettings) {
  Biquad f;
  f.enable = 1.0f;
  f.w = 0.25f;
  f.q = 3.0f;
  f.type = 2;
  f.x1 = f.x2 = f.y1 = f.y2 = 5.0f;
  f.a0 = f.b1 = 9.0f;
  ASSERT_EQ(biquad_init(&f, 48000), 0);
  EXPECT_EQ(f.sampleRate, 48000);
  EXPECT_EQ(f.enable, 1.0f);
  EXPECT_EQ(f.w, 0.25f);
  EXPECT_EQ(f.q, 3.0f);
  EXPECT_EQ(f.type, 2);
  for (float v : {f.a2, f.a1, f.a0, f.b2, f.b1, f.b0}) EXPECT_EQ(v, 1.0f);
  for (float v : {f.x2, f.x1, f.y2, f.y1}) EXPECT_EQ(v, 0.0f);
}

// Reset, like init, keeps the sample rate, type and q. It sets the coefficients back to 1 and
// clears the history left by the processed block.
TEST(Biquad, ResetGivesUnityCoefficientsAndClearsTheHistoryOnly) {
  Biquad f = make(48000);
  ASSERT_EQ(biquad_set(&f, kBiquadLowPass, 3000, 1, 0.4f), 0);
  float x[3] = {1.0f, -0.5f, 0.25f};
  biquad_process(&f, x, x, 3);
  ASSERT_EQ(biquad_reset(&f), 0);
  EXPECT_EQ(f.sampleRate, 48000);
  EXPECT_EQ(f.type, kBiquadLowPass);
  EXPECT_EQ(f.q, 0.4f);
  for (float v : {f.a2, f.a1, f.a0, f.b2, f.b1, f.b0}) EXPECT_EQ(v, 1.0f);
  for (float v : {f.x2, f.x1, f.y2, f.y1}) EXPECT_EQ(v, 0.0f);
}

// Every coefficient is the double-precision design rounded once to float.
TEST(Biquad, CoefficientsAreDoubleDesignStoredAsFloat) {
  struct Case {
    int type, freq, sr;
    float q;
  };
  // The cases cover all three types and a wide spread of q. They include frequencies at or above
  // Nyquist (22050 and 30000 at 44100, 12000 at 22050) and a very small w (1 Hz at 192000).
  const Case cases[] = {
      {1, 1000, 44100, 0.707f}, {1, 80, 48000, 0.5f},   {2, 80, 44100, 0.707f},  {2, 5000, 96000, 1.3f},
      {4, 700, 44100, 0.5f},    {4, 3200, 48000, 4.0f}, {1, 22050, 44100, 0.7f}, {2, 30000, 44100, 0.7f},
      {4, 12000, 22050, 0.9f},  {1, 1, 192000, 0.707f}, {2, 20, 44100, 10.0f},   {4, 100, 8000, 0.3f},
  };
  int differs_from_float = 0;
  for (const Case& c : cases) {
    Biquad f = make(c.sr);
    // The fourth argument, 1, is the enable flag, stored as f.enable = 1.0f.
    ASSERT_EQ(biquad_set(&f, c.type, c.freq, 1, c.q), 0);
    const Coeffs want = reference_design(c.type, c.freq, c.sr, c.q);
    EXPECT_TRUE(same_coeffs(coeffs_of(f), want)) << c.type << " " << c.freq << " " << c.sr;
    // Counts the cases where a float-only design rounds differently from the reference.
    if (!same_coeffs(want, float_design(c.type, c.freq, c.sr, c.q))) ++differs_from_float;
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(f.q, c.q);
    EXPECT_EQ(f.enable, 1.0f);
  }
  // The table is sensitive to the precision: a float-only design misses it.
  EXPECT_GT(differs_from_float, 0);
}

// At or above the Nyquist frequency w is 1 and the section takes its limit response:
// the low-pass passes the input unchanged, the high-pass and band-pass pass nothing.
TEST(Biquad, FrequencyAtOrAboveNyquistGivesWOneAndTheLimitResponse) {
  const std::vector<float> x = noise(64, 3);
  for (int type : {1, 2, 4}) {
    for (int freq : {22050, 22051, 30000, 1000000}) {
      Biquad f = make(44100);
      // The frequency is capped even with enable 0, and the section still filters.
      biquad_set(&f, type, freq, 0, 0.707f);
      EXPECT_EQ(f.w, 1.0f) << freq;
      EXPECT_EQ(f.type, type);
      EXPECT_EQ(f.a0, 1.0f);
      EXPECT_EQ(f.a1, 0.0f);
      EXPECT_EQ(f.a2, 0.0f);
      std::vector<float> y(x.size());
      biquad_process(&f, y.data(), x.data(), static_cast<std::int32_t>(x.size()));
      // The limit coefficients pass the low-pass input through unchanged and give exact zeros for
      // the other types.
      for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], type == 1 ? x[i] : 0.0f) << type << " " << i;
    }
  }
  Biquad f = make(44100);
  biquad_set(&f, 1, 1000, 0, 0.707f);
  // Below the cap, w is stored as 2 / sr * freq evaluated in float in this order, so exact
  // equality holds.
  EXPECT_EQ(f.w, 2.0f / 44100.0f * 1000.0f);
}

// The formulas at w = 1 put the poles just outside the unit circle (the float angle lies
// above pi): after noise, silence grows without bound. The designed section stays silent.
// Sixteen minutes of silence at 16 kHz; the peak of the last second against the first.
TEST(Biquad, SectionAtTheNyquistFrequencyStaysBoundedInSilence) {
  const std::vector<float> x = noise(16000, 11);
  std::vector<float> silence(16000, 0.0f), y(16000);
  struct Peaks {
    float first, last;
  };
  // run takes the section by value, so each call starts from its own copy. It feeds one second of
  // noise, then 960 seconds of silence, and records the peak of the first and last silent seconds.
  auto run = [&](Biquad f) {
    biquad_process(&f, y.data(), x.data(), 16000);
    Peaks p{0.0f, 0.0f};
    constexpr int kSeconds = 16 * 60;
    for (int second = 0; second < kSeconds; ++second) {
      biquad_process(&f, y.data(), silence.data(), 16000);
      float peak = 0.0f;
      for (float v : y) peak = std::max(peak, std::fabs(v));
      if (second == 0) p.first = peak;
      if (second == kSeconds - 1) p.last = peak;
    }
    return p;
  };
  for (int type : {1, 2, 4}) {
    Biquad guarded = make(16000);
    // 8000 Hz at a 16000 rate is exactly Nyquist, so w is 1 and the limit coefficients apply.
    biquad_set(&guarded, type, 8000, 1, 0.707f);
    const Peaks g = run(guarded);
    // The limit coefficients have every history term at zero, so each output depends only on the
    // current input, and silent input yields exact zeros from the first silent second on.
    EXPECT_EQ(g.first, 0.0f) << type;
    EXPECT_EQ(g.last, 0.0f) << type;

    Biquad raw = make(16000);
    // Writing the coefficients straight into the record skips the guard in biquad_set.
    raw.w = 1.0f;
    const Coeffs k = unguarded_design(type, 1.0f, 0.707f);
    raw.a2 = k.a2, raw.a1 = k.a1, raw.a0 = k.a0, raw.b2 = k.b2, raw.b1 = k.b1, raw.b0 = k.b0;
    const Peaks r = run(raw);  // what the guard prevents: a tail that rises in silence
    // The last silent second's peak must exceed the first by half again, so the tail grows instead
    // of decaying.
    EXPECT_GT(r.last, 1.5f * r.first) << type;
    EXPECT_GT(r.first, 0.0f) << type;
  }
}

// Below the cap nothing changes: every design just under the Nyquist frequency is the
// formulas' own.
TEST(Biquad, DesignsBelowTheNyquistFrequencyAreTheFormulas) {
  for (int sr : {1000, 8000, 16000, 22050, 44100, 48000}) {
    for (int type : {1, 2, 4}) {
      // sr / 2 - 1 lies just under the cap. The other frequencies range down to 1 Hz.
      for (int freq : {sr / 2 - 1, sr / 3, sr / 10, 1}) {
        Biquad f = make(sr);
        biquad_set(&f, type, freq, 1, 0.707f);
        ASSERT_LT(f.w, 1.0f);
        EXPECT_TRUE(same_coeffs(coeffs_of(f), unguarded_design(type, f.w, 0.707f))) << sr << " " << type;
      }
    }
  }
}

// With q = 0.5, alpha = s / (2 * 0.5) = s, so a0 = 1 + s, a2 = 1 - s, and the band-pass b0 = s /
// 2.
TEST(Biquad, BandPassWithQHalfHasAlphaSinOmega) {
  Biquad f = make(44100);
  biquad_set(&f, 4, 2000, 1, 0.5f);
  const float omega = static_cast<float>(static_cast<double>(f.w) * 3.141592653589793);
  const double s = std::sin(static_cast<double>(omega));
  EXPECT_EQ(f.b0, static_cast<float>(s / 2.0));
  EXPECT_EQ(f.b2, -f.b0);
  EXPECT_EQ(f.b1, 0.0f);
  EXPECT_EQ(f.a0, static_cast<float>(1.0 + s));
  EXPECT_EQ(f.a2, static_cast<float>(1.0 - s));
}

TEST(Biquad, UnknownTypeKeepsCoefficientsAndStillFilters) {
  Biquad f = make(44100);
  biquad_set(&f, 1, 1000, 1, 0.707f);
  const Coeffs before = coeffs_of(f);
  // g is copied before the type change and serves as a reference for the output.
  Biquad g = f;
  // Type 3 is not a designed type. Type, q, enable and w are still updated, and the call returns
  // 0.
  ASSERT_EQ(biquad_set(&f, 3, 5000, 0, 2.0f), 0);
  EXPECT_EQ(f.type, 3);
  EXPECT_EQ(f.q, 2.0f);
  EXPECT_EQ(f.enable, 0.0f);
  EXPECT_EQ(f.w, 2.0f / 44100.0f * 5000.0f);
  // The low-pass coefficients from the earlier set remain, so f and g produce identical bytes.
  EXPECT_TRUE(same_coeffs(coeffs_of(f), before));
  const std::vector<float> in = noise(64, 7);
  std::vector<float> a(64), b(64);
  biquad_process(&f, a.data(), in.data(), 64);
  biquad_process(&g, b.data(), in.data(), 64);
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), 64 * sizeof(float)));
}

// The low-pass numerator sums to 2(1 - c), and a0 + a1 + a2 = 2 - 2c, so the DC gain is 1. The
// high-pass numerator sums to (1 + c) - (1 + c) = 0.
TEST(Biquad, LowPassSettlesToUnityDcGain) {
  Biquad f = make(44100);
  biquad_set(&f, 1, 1000, 1, 0.707f);
  std::vector<float> in(4000, 1.0f), out(4000);
  biquad_process(&f, out.data(), in.data(), 4000);
  EXPECT_NEAR(out.back(), 1.0f, 1e-4f);
  // High-pass blocks DC.
  Biquad h = make(44100);
  biquad_set(&h, 2, 1000, 1, 0.707f);
  biquad_process(&h, out.data(), in.data(), 4000);
  EXPECT_NEAR(out.back(), 0.0f, 1e-4f);
}

// The direct form I recurrence, written out independently in float, in the order of its
// products and sums that the filter keeps.
TEST(Biquad, ProcessFollowsDirectFormOneInFloat) {
  Biquad f = make(48000);
  biquad_set(&f, 4, 1500, 1, 2.0f);
  // Nonzero starting history shows that process reads the stored x1, x2, y1 and y2 instead of
  // assuming zeros.
  f.x1 = 0.25f;
  f.x2 = -0.5f;
  f.y1 = 0.125f;
  f.y2 = 0.75f;
  const Biquad start = f;
  const std::vector<float> in = noise(257, 3);
  std::vector<float> out(257);
  ASSERT_EQ(biquad_process(&f, out.data(), in.data(), 257), 0);
  // The reciprocal of a0 is formed once, and each output is multiplied by it. Dividing per sample
  // could round differently.
  const float inv = 1.0f / start.a0;
  float x1 = start.x1, x2 = start.x2, y1 = start.y1, y2 = start.y2;
  for (int i = 0; i < 257; ++i) {
    // b0 times the input comes first, then the b1 and b2 terms, then a1 and a2 are subtracted, and
    // the bit comparison holds the section to this order.
    float acc = start.b0 * in[i];
    acc = acc + start.b1 * x1;
    acc = acc + start.b2 * x2;
    acc = acc - start.a1 * y1;
    acc = acc - start.a2 * y2;
    const float y = acc * inv;
    ASSERT_TRUE(same_bits(out[i], y)) << i;
    // After each sample the history shifts by one: the old x1 and y1 become x2 and y2.
    x2 = x1;
    x1 = in[i];
    y2 = y1;
    y1 = y;
  }
  // After the block, the history holds the last two inputs and the last two outputs.
  EXPECT_EQ(f.x1, in[256]);
  EXPECT_EQ(f.x2, in[255]);
  EXPECT_EQ(f.y1, out[256]);
  EXPECT_EQ(f.y2, out[255]);
}

TEST(Biquad, BlockSplitsAndInPlaceGiveTheSameOutput) {
  const std::vector<float> in = noise(300, 11);
  Biquad ref = make(44100);
  biquad_set(&ref, 2, 150, 1, 0.9f);
  // All three sections are copies of the same freshly set section, so any difference comes from
  // block size or aliasing alone.
  Biquad one = ref, inplace = ref;
  std::vector<float> whole(300), pieces(300);
  biquad_process(&ref, whole.data(), in.data(), 300);
  // Blocks of 1, 2, 3, ... samples, including single-sample blocks.
  int i = 0;
  for (int len = 1; i < 300; ++len) {
    // len % 4 runs 1, 2, 3, 0, 1, ..., so every fourth call also passes an empty block. The last
    // block is trimmed to what remains.
    const int n = std::min(len % 4, 300 - i);
    ASSERT_EQ(biquad_process(&one, pieces.data() + i, in.data() + i, n), 0);
    i += n;
  }
  EXPECT_EQ(0, std::memcmp(whole.data(), pieces.data(), 300 * sizeof(float)));
  std::vector<float> buf = in;
  // Passing the same pointer as input and output gives the same bytes as separate buffers.
  biquad_process(&inplace, buf.data(), buf.data(), 300);
  EXPECT_EQ(0, std::memcmp(whole.data(), buf.data(), 300 * sizeof(float)));
}

TEST(Biquad, OneSampleBlockShiftsHistory) {
  Biquad f = make(44100);
  biquad_set(&f, 1, 1000, 1, 0.707f);
  f.x1 = 0.5f;
  f.y1 = 0.25f;
  const float x = 1.0f;
  float y = 0.0f;
  // A one-sample block still shifts the history: x1 and y1 move to x2 and y2.
  biquad_process(&f, &y, &x, 1);
  EXPECT_EQ(f.x2, 0.5f);
  EXPECT_EQ(f.y2, 0.25f);
  EXPECT_EQ(f.x1, 1.0f);
  EXPECT_EQ(f.y1, y);
}

TEST(Biquad, EmptyBlockChangesNothing) {
  Biquad f = make(44100);
  biquad_set(&f, 1, 1000, 1, 0.707f);
  f.x1 = 0.5f;
  f.x2 = 0.1f;
  f.y1 = 0.25f;
  f.y2 = 0.2f;
  const Biquad before = f;
  float out = 42.0f;
  const float in = 1.0f;
  // Zero and negative counts return 0 and change neither the record, compared bytewise, nor the
  // output buffer.
  for (int n : {0, -1, -1000}) {
    EXPECT_EQ(biquad_process(&f, &out, &in, n), 0);
    EXPECT_EQ(0, std::memcmp(&f, &before, sizeof f));
    EXPECT_EQ(out, 42.0f);
  }
  // A null output or input buffer is refused with -3 before any state changes.
  EXPECT_EQ(biquad_process(&f, nullptr, &in, 4), -3);
  EXPECT_EQ(biquad_process(&f, &out, nullptr, 4), -3);
  EXPECT_EQ(0, std::memcmp(&f, &before, sizeof f));
}
