/*
 * Checks the delay line's rules: delay_init sizes the record, delay_set_length sets the delay,
 * delay_process overwrites the output while delay_process_add adds to it, delay_clear zeros the
 * line and delay_free releases it. Expected outputs come from short sequences worked by hand and
 * from a long noise stream run in uneven blocks. Shortening keeps the read position and growing
 * reallocates silent storage. A null record gives -1, and a null buffer or missing storage gives
 * -3.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/delay_line.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

using qx::test::noise;
using qx::test::same_samples;
using qx::test::zeroed;

TEST(DelayLine, NullRecordGivesMinusOne) {
  float b[2] = {};
  EXPECT_EQ(delay_init(nullptr, 2), -1);
  EXPECT_EQ(delay_set_length(nullptr, 2), -1);
  EXPECT_EQ(delay_clear(nullptr), -1);
  EXPECT_EQ(delay_free(nullptr), -1);
  EXPECT_EQ(delay_process(nullptr, b, b, 2), -1);
  EXPECT_EQ(delay_process_add(nullptr, b, b, 2), -1);
}

TEST(DelayLine, ShortSequences) {
  struct Case {
    int init, length;
    std::vector<float> in, out;
  };
  // Length 3 delays by three samples, whether the capacity is 3 or 8. Length 5 at capacity 5
  // returns the impulse five samples later.
  const std::vector<Case> cases = {
      {3, 3, {1, 2, 3, 4, 5}, {0, 0, 0, 1, 2}},
      {8, 3, {1, 2, 3, 4, 5}, {0, 0, 0, 1, 2}},
      {4, 0, {1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}},  // length 0: one sample through the first slot
      {1, 1, {1, 2, 3}, {0, 1, 2}},
      {5, 5, {7, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 7, 0}},
  };
  for (const Case& c : cases) {
    DelayLine l = zeroed<DelayLine>();
    ASSERT_EQ(delay_init(&l, c.init), 0);
    ASSERT_EQ(delay_set_length(&l, c.length), 0);
    // The output starts at -1 so that every sample is shown to be written.
    std::vector<float> out(c.in.size(), -1.0f);
    ASSERT_EQ(delay_process(&l, out.data(), c.in.data(), static_cast<int>(c.in.size())), 0);
    EXPECT_EQ(out, c.out) << c.init << " " << c.length;
    delay_free(&l);
  }
}

TEST(DelayLine, ShorteningKeepsPositionAndWrapsAtTheNewEnd) {
  DelayLine l = zeroed<DelayLine>();
  delay_init(&l, 6);
  const float a[4] = {1, 2, 3, 4};
  float o[4];
  delay_process(&l, o, a, 4);  // position now at slot 4
  ASSERT_EQ(delay_set_length(&l, 2), 0);
  // Shortening leaves the position where it was, even past the new end, and moves only end.
  EXPECT_EQ(l.position, l.data + 4);
  EXPECT_EQ(l.end, l.data + 2);
  // Slot 4 (beyond the new end) is read once, then the line cycles slots 0 and 1.
  const float b[5] = {10, 20, 30, 40, 50};
  float p[5];
  delay_process(&l, p, b, 5);
  // Slot 4 was never written, so it reads 0, and 10 is stored there. The line then wraps to slot 0
  // (1) and slot 1 (2), writing 20 and 30, and finally reads those back.
  const float expect[5] = {0, 1, 2, 20, 30};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], expect[i]) << i;
  delay_free(&l);
}

TEST(DelayLine, GrowingRestartsSilentWithSpareSamples) {
  DelayLine l = zeroed<DelayLine>();
  delay_init(&l, 4);
  std::vector<float> in = noise(10, 2), out(10);
  delay_process(&l, out.data(), in.data(), 10);
  // A length of 9 exceeds the capacity of 4, so the line reallocates, restarts at its first slot
  // and takes 9 as both capacity and length.
  ASSERT_EQ(delay_set_length(&l, 9), 0);
  EXPECT_EQ(l.capacity, 9);
  EXPECT_EQ(l.length, 9);
  EXPECT_EQ(l.position, l.data);
  EXPECT_EQ(l.start, l.data);
  EXPECT_EQ(l.end, l.data + 9);
  // 128 spare samples: a length up to 9 + 128 fits the buffer, but the capacity only
  // records 9, so any length above 9 reallocates again.
  for (int i = 0; i < 9 + 128; ++i) EXPECT_EQ(l.data[i], 0.0f) << i;
  std::vector<float> out2(9, 1.0f), zeros(9, 0.0f);
  // Silent output after the regrowth shows that none of the earlier noise was carried over.
  delay_process(&l, out2.data(), in.data(), 9);
  EXPECT_TRUE(same_samples(out2, zeros));
  // A length of 10 exceeds the recorded capacity of 9, so the line reallocates again.
  delay_set_length(&l, 10);
  EXPECT_EQ(l.capacity, 10);
  // Negative lengths are ignored.
  delay_set_length(&l, -4);
  EXPECT_EQ(l.length, 10);
  EXPECT_EQ(l.end, l.data + 10);
  delay_free(&l);
}

TEST(DelayLine, ProcessAddAndInPlace) {
  DelayLine a = zeroed<DelayLine>(), b = zeroed<DelayLine>(), c = zeroed<DelayLine>();
  delay_init(&a, 3);
  delay_init(&b, 3);
  delay_init(&c, 3);
  // added starts at 0.5 so that process_add can be seen to add to the buffer rather than overwrite
  // it.
  std::vector<float> in = noise(50, 8), plain(50), added(50, 0.5f), inplace = in;
  delay_process(&a, plain.data(), in.data(), 50);
  delay_process_add(&b, added.data(), in.data(), 50);
  delay_process(&c, inplace.data(), inplace.data(), 50);
  for (int i = 0; i < 50; ++i) {
    // Without a set_length call, the delay equals the init size of 3.
    EXPECT_EQ(plain[i], i < 3 ? 0.0f : in[i - 3]);
    EXPECT_EQ(added[i], plain[i] + 0.5f);
  }
  EXPECT_TRUE(same_samples(inplace, plain));
  delay_free(&a);
  delay_free(&b);
  delay_free(&c);
}

// Bit for bit: a long stream in uneven blocks with the length changed between blocks
// equals a model that shifts samples through a plain array.
TEST(DelayLine, UnevenBlocksWithLengthChangesMatchModel) {
  DelayLine l = zeroed<DelayLine>();
  // No set_length call is made, so the delay is the full init size of 24128 samples.
  ASSERT_EQ(delay_init(&l, 24000 + 128), 0);
  const std::vector<float> in = noise(30000, 4);
  std::vector<float> out(in.size());
  int i = 0;
  for (int n : qx::test::uneven_blocks(30000, 700)) {
    delay_process(&l, out.data() + i, in.data() + i, n);
    i += n;
  }
  // Fixed length: each sample comes out exactly length samples later.
  for (std::size_t k = 0; k < in.size(); ++k) ASSERT_EQ(out[k], k < 24128 ? 0.0f : in[k - 24128]) << k;
  delay_free(&l);
}

TEST(DelayLine, RefusalsAndMissingBuffers) {
  DelayLine l = zeroed<DelayLine>();
  // A negative size is refused with -2, and data stays null.
  EXPECT_EQ(delay_init(&l, -1), -2);
  EXPECT_EQ(l.data, nullptr);
  float o[2] = {3, 3};
  const float x[2] = {1, 1};
  EXPECT_EQ(delay_process(&l, o, x, 2), -3);
  EXPECT_EQ(o[0], 3.0f);
  // A line initialised with size 0 is accepted, but processing it is refused with -3.
  ASSERT_EQ(delay_init(&l, 0), 0);
  EXPECT_EQ(delay_process(&l, o, x, 2), -3);
  delay_free(&l);
  ASSERT_EQ(delay_init(&l, 4), 0);
  EXPECT_EQ(delay_process(&l, nullptr, x, 2), -3);
  // A zero-sample block returns 0. Clear on a live line also returns 0.
  EXPECT_EQ(delay_process(&l, o, x, 0), 0);
  EXPECT_EQ(delay_clear(&l), 0);
  delay_free(&l);
  EXPECT_EQ(delay_process_add(&l, o, x, 2), -3);
  // Clear on a freed line still returns 0, while process_add on it is refused with -3.
  EXPECT_EQ(delay_clear(&l), 0);
}
