/*
 * Tests the peak trace and the level helpers. A PeakTrace keeps the largest magnitude of each run
 * of pushes in a slot, moving to the next slot once a run of `divisor` pushes ends and clearing
 * that slot. It has 256 slots, and the guard after it catches any write past the end. Reset
 * empties the trace only when at least one slot is finished, and clear zeroes the slots. The level
 * helpers map a 0..1 value to a gain at 6 dB per doubling, map a gain back, and format parameter
 * texts that must fit the buffer they are given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "framework/display/level.h"
#include "framework/display/peak_trace.h"

namespace {

// Zero-filled by make_guarded with the guard set to 42, so a write past the slots shows as a
// changed guard value.
struct Guarded {
  PeakTrace trace;
  float after[8];  // must never be written by the trace
};

Guarded make_guarded() {
  Guarded g;
  std::memset(&g, 0, sizeof g);
  for (float& f : g.after) f = 42.0f;
  return g;
}

}  // namespace

TEST(PeakTrace, PushArithmetic) {
  Guarded g = make_guarded();
  PeakTrace* t = &g.trace;
  t->slot[1] = 9.0f;  // stale content of the next slot is cleared when it starts
  struct Step {
    float x;
    int result, index, counter;
    float slot0, slot1;
  };
  // With divisor 3, the third push still counts toward its slot (0.1 leaves slot 0 at 0.7), then
  // moves the index and clears slot 1, so the 9.0 set above becomes 0.0.
  const Step steps[] = {
      {0.2f, 0, 0, 1, 0.2f, 9.0f},  {-0.7f, 0, 0, 2, 0.7f, 9.0f}, {0.1f, 0, 1, 0, 0.7f, 0.0f},
      {-0.3f, 0, 1, 1, 0.7f, 0.3f}, {0.0f, 0, 1, 2, 0.7f, 0.3f},  {0.25f, 0, 2, 0, 0.7f, 0.3f},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(peaktrace_push(t, s.x, 3), s.result);
    EXPECT_EQ(t->index, s.index);
    EXPECT_EQ(t->counter, s.counter);
    EXPECT_EQ(t->slot[0], s.slot0);
    EXPECT_EQ(t->slot[1], s.slot1);
  }
  // Null traces give -1 for every call.
  EXPECT_EQ(peaktrace_push(nullptr, 1.0f, 3), -1);
  EXPECT_EQ(peaktrace_clear(nullptr), -1);
  EXPECT_EQ(peaktrace_reset(nullptr), -1);
}

TEST(PeakTrace, ResetOnlyAfterACompletedSlot) {
  PeakTrace t;
  std::memset(&t, 0, sizeof t);
  peaktrace_push(&t, 0.5f, 4);
  peaktrace_push(&t, 0.6f, 4);
  // After two of four pushes no slot is finished, so the reset keeps index, counter and peak.
  ASSERT_EQ(peaktrace_reset(&t), 0);  // still filling slot 0: kept
  EXPECT_EQ(t.counter, 2);
  EXPECT_EQ(t.slot[0], 0.6f);
  peaktrace_push(&t, 0.1f, 4);
  peaktrace_push(&t, 0.1f, 4);
  // The fourth push closed slot 0 and this fifth one starts slot 1, so index is 1 and the reset
  // may empty the trace.
  peaktrace_push(&t, 0.9f, 4);
  EXPECT_EQ(t.index, 1);
  ASSERT_EQ(peaktrace_reset(&t), 0);  // completed a slot: back to empty
  EXPECT_EQ(t.index, 0);
  EXPECT_EQ(t.counter, 0);
  EXPECT_EQ(t.slot[0], 0.0f);
  t.slot[5] = 3.0f;
  peaktrace_clear(&t);
  EXPECT_EQ(t.slot[5], 0.0f);
}

TEST(PeakTrace, FullTraceNeverWritesPastItsSlots) {
  Guarded g = make_guarded();
  int minus_ones = 0;
  // With divisor 2, slot k holds the larger of pushes 2k and 2k+1, values 2k+1 and 2k+2. That
  // gives slot 255 the value 512, and push 512 ends the last slot.
  for (int i = 0; i < 256 * 2 + 50; ++i)
    if (peaktrace_push(&g.trace, 1.0f + static_cast<float>(i), 2) == -1) ++minus_ones;
  EXPECT_EQ(g.trace.index, 256);
  EXPECT_EQ(g.trace.slot[255], 512.0f);
  EXPECT_EQ(minus_ones, 1 + 50);  // the push that filled slot 255, then every dropped push
  for (float f : g.after) EXPECT_EQ(f, 42.0f);
  peaktrace_reset(&g.trace);
  EXPECT_EQ(g.trace.index, 0);
  EXPECT_EQ(peaktrace_push(&g.trace, 1.0f, 2), 0);
}

TEST(Level, Conversions) {
  struct Case {
    float got, want;
  };
  // The range runs from the lower dB bound at 0 to the upper at 1, and 6 dB doubles the gain. For
  // example, 0.5 over -6..12 dB is 3 dB, which gives 2^0.5 = 1.4142. Mapping back is clamped to
  // 0..1, and zero, negative and NaN gains give 0.
  const Case cases[] = {
      {norm_to_gain(0.5f, 12, -6), 1.4142135f},
      {norm_to_gain(0.335f, 12, -6), 1.0034717f},
      {norm_to_gain(0.0f, 12, -6), 0.5f},
      {norm_to_gain(1.0f, 12, -6), 4.0f},
      {norm_to_gain(0.75f, 0, -24), 0.5f},
      {norm_to_gain(0.0f, 0, -9), 0.35355338f},
      {gain_to_norm(1.0f, 0, -18), 1.0f},
      {gain_to_norm(0.5f, 0, -18), 0.6666667f},
      {gain_to_norm(0.125f, 0, -18), 0.0f},
      {gain_to_norm(2.0f, 0, -18), 1.0f},
      {gain_to_norm(0.0f, 0, -18), 0.0f},
      {gain_to_norm(1.0f, 12, -36), 0.75f},
      {gain_to_norm(-1.0f, 0, -18), 0.0f},
      {gain_to_norm(std::numeric_limits<float>::infinity(), 0, -18), 1.0f},
      {limit_gain_to_norm(0.5f, 0, -12), gain_to_norm(0.5f, 0, -12)},
      {limit_gain_to_norm(0.01f, 0, -12), 0.0f},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
  EXPECT_EQ(gain_to_norm(std::nanf(""), 0, -18), 0.0f);
  // Precision: 1/v in float, log and product in double.
  const float v = 0.3f;
  // Recomputes the level the same way so the comparison can be exact: 0.3 gives about -10.4 dB and
  // a norm of about 0.42.
  const float level = static_cast<float>(-6.0 * std::log2(static_cast<double>(1.0f / v)));
  EXPECT_EQ(gain_to_norm(v, 0, -18), (level + 18.0f) / 18.0f);
}

TEST(Level, Texts) {
  using Fn = bool (*)(float, char*, std::size_t);
  struct Case {
    Fn fn;
    float x;
    const char* want;
  };
  const Case cases[] = {
      {qx::format_attack_ms, 0.0f, "1 ms"},
      {qx::format_attack_ms, 0.5f, "28 ms"},
      {qx::format_attack_ms, 1.0f, "55 ms"},
      {qx::format_release_ms, 0.0f, "10 ms"},
      {qx::format_release_ms, 0.5f, "145 ms"},
      {qx::format_release_ms, 0.705f, "200 ms"},
      {qx::format_release_ms, 1.0f, "280 ms"},
      {qx::format_ratio, 0.0f, "1:1"},
      {qx::format_ratio, 0.175f, "3:1"},
      {qx::format_ratio, 0.5f, "6:1"},
      {qx::format_ratio, 1.0f, "10:1"},
      {qx::format_gain_db, 0.5f, "3.0 dB"},
      {qx::format_limit_db, 0.75f, "-6.0 dB"},
      {qx::format_out_db, 0.5f, "0.0 dB"},
      {qx::format_display_mode, 0.5f, "Waveform"},
      {qx::format_display_mode, 0.51f, "Curve"},
      {qx::format_detect_mode, 0.5f, "PEEK"},
      {qx::format_detect_mode, 1.0f, "RMS"},
      {qx::format_gain_db, 0.0f, "-6.0 dB"},
      {qx::format_limit_db, 0.0f, "-24.0 dB"},
  };
  for (const Case& c : cases) {
    char text[32];
    // The 'x' fill shows that each formatter writes its own terminator.
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(c.fn(c.x, text, sizeof text));
    EXPECT_STREQ(text, c.want) << c.x;
  }
}

TEST(Level, TextsOfWildValuesFitAndRespectTheSize) {
  using Fn = bool (*)(float, char*, std::size_t);
  const Fn fns[] = {qx::format_attack_ms, qx::format_release_ms,  qx::format_display_mode, qx::format_gain_db,
                    qx::format_limit_db,  qx::format_detect_mode, qx::format_out_db,       qx::format_ratio};
  const float wild[] = {
      1e30f,     -1e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::nanf(""),
      123456.0f, -3.0f};
  for (Fn fn : fns) {
    for (float x : wild) {
      char text[40];
      std::memset(text, 'x', sizeof text);
      // The size passed is 32 of the 40 bytes, so bytes 32..39 must keep their 'x'.
      EXPECT_TRUE(fn(x, text, 32));
      EXPECT_LT(std::strlen(text), 32u) << x;  // whole text, not cut, fits the 32-byte buffer
      for (int i = 32; i < 40; ++i) EXPECT_EQ(text[i], 'x');
      char small[5];
      std::memset(small, 'x', sizeof small);
      // A size of 4 allows at most three characters plus the terminator, and byte 4 stays
      // untouched.
      EXPECT_TRUE(fn(x, small, 4));
      EXPECT_LE(std::strlen(small), 3u);
      EXPECT_EQ(small[4], 'x');
    }
  }
  char text[32];
  // Huge, NaN and null-buffer inputs have fixed answers: a capped ratio, "0.0 dB", and true with
  // nothing to write.
  qx::format_ratio(1e30f, text, sizeof text);
  EXPECT_STREQ(text, "1000000000:1");
  qx::format_gain_db(std::nanf(""), text, sizeof text);
  EXPECT_STREQ(text, "0.0 dB");
  EXPECT_TRUE(qx::format_ratio(0.5f, nullptr, 0));
}
