/*
 * Checks three buffered processors against their init, set, reset and free rules and against
 * sample-by-sample models: an eight-line feedback bank, a running average over a window, and a
 * multi-tap diffuser. Each record starts zeroed, is sized by its init call and is released by its
 * free call. In this file, -1 answers a null record, -2 a refused size, and -3 a record whose
 * buffers have been freed. The model loops rebuild the expected output in plain arrays with the
 * same order of float operations, so the comparisons are bit exact.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/average_line.h"
#include "dsp/feedback_bank.h"
#include "dsp/tap_diffuser.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

using qx::test::noise;
using qx::test::same_samples;
using qx::test::zeroed;

namespace {
// Line lengths bank_init must allocate, in line order. The model test below tracks only the first
// four lines over 12000 samples and still matches bit for bit, so only these four feed the output.
const int kBankLengths[8] = {1896, 2337, 2601, 2955, 3219, 3484, 3925, 4277};
}

TEST(FeedbackBank, InitSetResetFree) {
  FeedbackBank b = zeroed<FeedbackBank>();
  b.feedback = 0.123f;
  b.cross = 0.456f;
  // Init allocates every line zero-filled and points start and position at its first sample and
  // end one past its last.
  ASSERT_EQ(bank_init(&b), 0);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(b.length[k], kBankLengths[k]);
    EXPECT_EQ(b.start[k], b.data[k]);
    EXPECT_EQ(b.position[k], b.data[k]);
    EXPECT_EQ(b.end[k], b.data[k] + kBankLengths[k]);
    for (int i = 0; i < kBankLengths[k]; ++i) ASSERT_EQ(b.data[k][i], 0.0f);
  }
  // Feedback and cross are written to 0 by init, so the 0.123 and 0.456 placed in the record
  // beforehand do not survive.
  EXPECT_EQ(b.feedback, 0.0f);  // no feedback until bank_set, whatever the record held
  EXPECT_EQ(b.cross, 0.0f);
  struct Case {
    float fb, cr, want_fb, want_cr;
  };
  // Each case sends feedback and cross through bank_set, which returns 0 every time. Feedback 1.5
  // turns the feedback to 0 while cross 0.3 is taken. Cross -1.0 is not taken, so the earlier 0.3
  // stays while feedback 0.5 is set. Feedback 1.0 with cross 0.0 is taken whole.
  const Case cases[] = {{1.5f, 0.3f, 0.0f, 0.3f}, {0.5f, -1.0f, 0.5f, 0.3f}, {1.0f, 0.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    ASSERT_EQ(bank_set(&b, c.fb, c.cr), 0);
    EXPECT_EQ(b.feedback, c.want_fb);
    EXPECT_EQ(b.cross, c.want_cr);
  }
  // Runs noise with nonzero feedback so the lines hold data for reset to clear.
  bank_set(&b, 0.5f, 0.5f);
  std::vector<float> in = noise(100, 1), out(100);
  bank_process(&b, out.data(), in.data(), 100);
  // Reset rewinds every position to its line's start and zeros the lines. Only the first 100
  // samples are checked because a 100-sample block writes no further into any line.
  ASSERT_EQ(bank_reset(&b), 0);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(b.position[k], b.data[k]);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(b.data[k][i], 0.0f);
  }
  // Free releases every line and zeroes its length. Process then refuses with -3, while reset on
  // the emptied record still returns 0.
  ASSERT_EQ(bank_free(&b), 0);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(b.data[k], nullptr);
    EXPECT_EQ(b.length[k], 0);
  }
  EXPECT_EQ(bank_process(&b, out.data(), in.data(), 100), -3);  // no lines: refused, not a crash
  EXPECT_EQ(bank_reset(&b), 0);
  // A null record gives -1 from every entry point, including init.
  for (auto r : {bank_init(nullptr), bank_set(nullptr, 0, 0), bank_reset(nullptr), bank_free(nullptr),
                 bank_process(nullptr, out.data(), in.data(), 1)})
    EXPECT_EQ(r, -1);
}

TEST(FeedbackBank, ImpulseWithoutFeedbackComesBackFromEachOfFourLines) {
  FeedbackBank b = zeroed<FeedbackBank>();
  bank_init(&b);
  // With feedback and cross at 0, each line only delays the input by its own length. The output is
  // half the sum of the four lines' reads, so the single impulse comes back as exactly 0.5 at each
  // of the first four lengths.
  bank_set(&b, 0.0f, 0.0f);
  std::vector<float> in(3000, 0.0f), out(3000);
  in[0] = 1.0f;
  bank_process(&b, out.data(), in.data(), 3000);
  for (int i = 0; i < 3000; ++i) {
    const bool hit = (i == 1896 || i == 2337 || i == 2601 || i == 2955);
    ASSERT_EQ(out[i], hit ? 0.5f : 0.0f) << i;
  }
  bank_free(&b);
}

TEST(FeedbackBank, MatchesModel) {
  FeedbackBank b = zeroed<FeedbackBank>();
  bank_init(&b);
  bank_set(&b, 0.7f, 0.3f);
  std::vector<std::vector<float>> lines;
  std::vector<int> pos(4, 0);
  for (int k = 0; k < 4; ++k) lines.emplace_back(static_cast<std::size_t>(kBankLengths[k]), 0.0f);
  const std::vector<float> in = noise(12000, 6);
  std::vector<float> out(in.size()), expect(in.size());
  int i = 0;
  // Uneven block sizes check that the bank carries every line's position across calls.
  for (int n : qx::test::uneven_blocks(12000, 300)) {
    bank_process(&b, out.data() + i, in.data() + i, n);
    i += n;
  }
  for (std::size_t s = 0; s < in.size(); ++s) {
    float dk[4];
    for (int k = 0; k < 4; ++k) dk[k] = lines[k][pos[k]];
    // The model reads all four lines before writing any and sums them in this fixed order, with
    // the 0.5 applied last, so its float result can match the bank's bit for bit.
    const float x = 0.5f * (((dk[0] + dk[1]) + dk[2]) + dk[3]);
    for (int k = 0; k < 4; ++k) {
      // Each written sample is the line's own delayed sample times feedback, plus the input, minus
      // cross times the mixed output. Each line's position wraps at that line's length.
      lines[k][pos[k]] = dk[k] * 0.7f + in[s] - x * 0.3f;
      if (++pos[k] >= kBankLengths[k]) pos[k] = 0;
    }
    expect[s] = x;
  }
  EXPECT_TRUE(same_samples(out, expect));
  bank_free(&b);
}

TEST(AverageLine, StepResponseAndLengths) {
  AverageLine a = zeroed<AverageLine>();
  // A capacity of 8 bounds every later length.
  ASSERT_EQ(average_init(&a, 8), 0);
  ASSERT_EQ(average_set_length(&a, 4), 0);
  EXPECT_EQ(a.length, 4);
  std::vector<float> step(7, 1.0f), out(7);
  ASSERT_EQ(average_process(&a, out.data(), step.data(), 7), 0);
  // Length 4 scales by 1/4 over a window that starts zero-filled, so a unit step ramps 0.25, 0.5,
  // 0.75 and then holds at 1.
  const std::vector<float> want = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_EQ(out, want);
  // Above the capacity: clamped. Negative: ignored.
  average_set_length(&a, 100);
  // A length above the capacity clamps to 8, and end moves with the length.
  EXPECT_EQ(a.length, 8);
  EXPECT_EQ(a.end, a.start + 8);
  average_set_length(&a, -2);
  EXPECT_EQ(a.length, 8);
  // Length 0: silence, line untouched.
  average_set_length(&a, 0);
  // The position is saved so the test can show that a length-0 block writes zeros without
  // advancing through the line.
  float* const pos = a.position;
  std::vector<float> o(5, 9.0f);
  ASSERT_EQ(average_process(&a, o.data(), step.data(), 5), 0);
  EXPECT_EQ(o, std::vector<float>(5, 0.0f));
  EXPECT_EQ(a.position, pos);
  // Clear zeros all eight capacity slots, not just the current window.
  ASSERT_EQ(average_clear(&a), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.data[i], 0.0f);
  average_free(&a);
  // After free, process refuses with -3. A null record gives -1.
  EXPECT_EQ(average_process(&a, o.data(), step.data(), 5), -3);
  EXPECT_EQ(average_set_length(nullptr, 1), -1);
  EXPECT_EQ(average_process(nullptr, o.data(), step.data(), 1), -1);
}

TEST(AverageLine, SumsTheWindowInIndexOrder) {
  AverageLine a = zeroed<AverageLine>();
  average_init(&a, 40);
  average_set_length(&a, 37);
  const std::vector<float> in = noise(500, 13);
  std::vector<float> out(500), buf(37, 0.0f);
  int i = 0;
  for (int n : qx::test::uneven_blocks(500, 20)) {
    average_process(&a, out.data() + i, in.data() + i, n);
    i += n;
  }
  // The model multiplies by a precomputed reciprocal instead of dividing. It re-sums the whole
  // window from index 0 on every sample instead of keeping a running total. The line's output must
  // equal this exact form, bit for bit.
  const float r = 1.0f / 37.0f;
  for (int s = 0; s < 500; ++s) {
    // buf acts as a ring of 37 slots, so slot s % 37 always holds the newest sample and the oldest
    // one drops out.
    buf[s % 37] = in[s];
    float sum = 0.0f;
    for (float v : buf) sum = sum + v;
    ASSERT_EQ(out[s], r * sum) << s;
  }
  average_free(&a);
}

TEST(TapDiffuser, InitTaps) {
  struct Case {
    int n;
    int taps[7];
  };
  // Each row pairs a capacity with the seven taps init must derive from it. In the n = 1 row, the
  // first tap is 10, larger than the capacity, while the other six sit at 1.
  const Case cases[] = {
      {90, {90, 68, 57, 46, 41, 39, 31}}, {1, {10, 1, 1, 1, 1, 1, 1}}, {1000, {898, 751, 626, 501, 445, 429, 334}}};
  for (const Case& c : cases) {
    TapDiffuser t = zeroed<TapDiffuser>();
    ASSERT_EQ(diffuser_init(&t, c.n), 0);
    for (int j = 0; j < 7; ++j) EXPECT_EQ(t.taps[j], c.taps[j]) << c.n << " " << j;
    // Init sets a default gain of 0.4, and end lies capacity slots past data.
    EXPECT_EQ(t.gain, 0.4f);
    EXPECT_EQ(t.capacity, c.n);
    EXPECT_EQ(t.end, t.data + c.n);
    // Free nulls data and also zeros the taps and the gain.
    diffuser_free(&t);
    EXPECT_EQ(t.data, nullptr);
    EXPECT_EQ(t.taps[4], 0);
    EXPECT_EQ(t.gain, 0.0f);
  }
  TapDiffuser t = zeroed<TapDiffuser>();
  // A capacity of zero or below is refused with -2. A null record gives -1.
  EXPECT_EQ(diffuser_init(&t, 0), -2);
  EXPECT_EQ(diffuser_init(&t, -5), -2);
  EXPECT_EQ(diffuser_init(nullptr, 5), -1);
}

TEST(TapDiffuser, SetRules) {
  TapDiffuser t = zeroed<TapDiffuser>();
  diffuser_init(&t, 90);
  std::vector<float> in = noise(50, 2), out(50);
  diffuser_process(&t, out.data(), in.data(), 50);
  // Saves the position after some processing so the next set can be shown not to move it.
  float* const pos = t.position;
  // n within the capacity: only end and gain.
  ASSERT_EQ(diffuser_set(&t, 10, 0.5f), 0);
  EXPECT_EQ(t.position, pos);
  EXPECT_EQ(t.end, t.start + 90);
  EXPECT_EQ(t.gain, 0.5f);
  // A negative n leaves the size alone, and a gain of 2.0 is not taken, so the gain stays 0.5.
  diffuser_set(&t, -1, 2.0f);
  EXPECT_EQ(t.gain, 0.5f);
  // Growing: a new silent buffer, restarting at its first slot, same cycle and taps.
  ASSERT_EQ(diffuser_set(&t, 200, 0.25f), 0);
  // The capacity stays 90 and end spans 90 slots, yet 200 zeroed slots are checked. The new buffer
  // holds at least the requested n, while the cycle keeps its old length.
  EXPECT_EQ(t.capacity, 90);
  EXPECT_EQ(t.position, t.data);
  EXPECT_EQ(t.end, t.data + 90);
  EXPECT_EQ(t.taps[6], 31);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(t.data[i], 0.0f);
  std::vector<float> zeros(90, 0.0f), o(90, 1.0f);
  // Silence in gives silence out, so none of the noise written before the regrowth survives.
  diffuser_process(&t, o.data(), zeros.data(), 90);
  EXPECT_TRUE(same_samples(o, zeros));
  diffuser_free(&t);
  EXPECT_EQ(diffuser_process(&t, o.data(), zeros.data(), 5), -3);
}

TEST(TapDiffuser, MatchesModel) {
  TapDiffuser t = zeroed<TapDiffuser>();
  diffuser_init(&t, 90);
  // An n of -1 keeps the size and sets only the gain, here 0.6.
  diffuser_set(&t, -1, 0.6f);
  const std::vector<float> in = noise(1000, 4);
  std::vector<float> out(1000), expect(1000), buf(90, 0.0f);
  int i = 0;
  for (int n : qx::test::uneven_blocks(1000, 33)) {
    diffuser_process(&t, out.data() + i, in.data() + i, n);
    i += n;
  }
  int p = 0;
  for (int s = 0; s < 1000; ++s) {
    // tap(d) reads the sample written d steps earlier. Adding 90 keeps the index non-negative
    // before the wrap.
    auto tap = [&](int d) { return buf[(p - d + 90) % 90]; };
    // Only three taps feed the output for n = 90: 31, 39 and 41, each weighted 0.2. The two longer
    // ones are added first, and the bit match depends on that order.
    const float x = tap(31) * 0.2f + (tap(41) + tap(39)) * 0.2f;
    // The slot is overwritten only after every tap has been read: the output times the gain, plus
    // the input.
    buf[p] = x * 0.6f + in[s];
    expect[s] = x;
    p = (p + 1) % 90;
  }
  EXPECT_TRUE(same_samples(out, expect));
  // An impulse first returns through the shortest read tap, n / 3 + 1.
  TapDiffuser u = zeroed<TapDiffuser>();
  diffuser_init(&u, 90);
  std::vector<float> imp(40, 0.0f), o(40);
  imp[0] = 1.0f;
  diffuser_process(&u, o.data(), imp.data(), 40);
  for (int s = 0; s < 31; ++s) EXPECT_EQ(o[s], 0.0f);
  // The first return is the impulse 1.0 times the tap weight 0.2. The default gain of 0.4 only
  // scales later recirculations.
  EXPECT_EQ(o[31], 0.2f);
  diffuser_free(&u);
  diffuser_free(&t);
}

// dsp_noop returns 0.
TEST(DspNoop, ReturnsZero) { EXPECT_EQ(dsp_noop(), 0); }
