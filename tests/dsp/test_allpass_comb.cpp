/*
 * Checks the allpass and comb delay lines that share the CircularLine record, against return
 * codes, field states and a per-sample reference model. Small dispatch helpers map a Kind to the
 * matching init, set, process and free calls, so one loop can drive the allpass, the plain comb
 * and the adding comb. The central test replays a script of set calls between uneven blocks
 * through both the real line and ModelLine and demands bit-identical output. The other tests pin
 * down the return codes -1, -2 and -3, what set keeps or restarts, length zero, in-place
 * processing and clear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/allpass_comb.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

using qx::test::noise;
using qx::test::same_bits;
using qx::test::same_samples;
using qx::test::zeroed;

namespace {

// Allpass, comb writing its output, and comb adding its output onto what out already holds.
enum class Kind { Allpass, Comb, CombAdd };

// Index-based model of a line, one sample at a time: the slot at the position holds the
// sample of `length` steps ago; it is read, written again, and the position moves on.
struct ModelLine {
  // Ring of delayed samples; its size plays the part of the real line's capacity.
  std::vector<float> buf;
  // Slots cycled through; after a shortening set it can be smaller than buf.size().
  int length = 0;
  // Next slot to read and then overwrite.
  int pos = 0;
  // Starts at 0.4, the gain that init is expected to set.
  float gain = 0.4f;

  // A negative n keeps the length; n above the buffer size swaps in a silent buffer and restarts
  // at slot 0; any other n changes only the length and keeps the position. A gain outside [0, 1]
  // is ignored, and NaN fails both comparisons, so it is ignored too.
  void set(int n, float g) {
    if (n >= 0) {
      if (n > static_cast<int>(buf.size())) {
        buf.assign(static_cast<std::size_t>(n), 0.0f);  // grown buffers start silent
        length = n;
        pos = 0;
      } else {
        length = n;
      }
    }
    if (g >= 0.0f && g <= 1.0f) gain = g;
  }
  // prior is the value already in the output slot; only CombAdd uses it.
  float step(Kind kind, float x, float prior) {
    const float d = buf[static_cast<std::size_t>(pos)];
    float y;
    if (kind == Kind::Allpass) {
      // The sum is formed in double from 0.8 x and the float product g d, then rounded once to
      // float.
      const float w = static_cast<float>(0.8 * static_cast<double>(x) + static_cast<double>(gain * d));
      buf[static_cast<std::size_t>(pos)] = w;
      y = d - gain * w;
    } else {
      // Feeds back the delayed sample times gain plus the input, and outputs the delayed sample
      // itself.
      buf[static_cast<std::size_t>(pos)] = d * gain + x;
      y = (kind == Kind::CombAdd) ? d + prior : d;
    }
    // A position left beyond a shortened length reads that slot once and then wraps to 0; with
    // length 0 it always wraps, so slot 0 acts as a one-sample delay.
    if (++pos >= length) pos = 0;
    return y;
  }
};

// Any kind other than Allpass and Comb goes to the adding comb.
DspResult run(Kind kind, CircularLine* l, float* out, const float* in, int n) {
  switch (kind) {
    case Kind::Allpass:
      return allpass_process(l, out, in, n);
    case Kind::Comb:
      return comb_process(l, out, in, n);
    default:
      return comb_process_add(l, out, in, n);
  }
}

// Allpass uses its own calls, while both comb kinds share comb_init, comb_set and comb_free.
DspResult init(Kind kind, CircularLine* l, int n) {
  return kind == Kind::Allpass ? allpass_init(l, n) : comb_init(l, n);
}

DspResult set(Kind kind, CircularLine* l, int n, float g) {
  return kind == Kind::Allpass ? allpass_set(l, n, g) : comb_set(l, n, g);
}

DspResult free_line(Kind kind, CircularLine* l) { return kind == Kind::Allpass ? allpass_free(l) : comb_free(l); }

}  // namespace

// Each entry point rejects a null record with -1 before looking at its other arguments.
TEST(AllpassComb, NullRecordGivesMinusOne) {
  float b[4] = {};
  EXPECT_EQ(allpass_init(nullptr, 4), -1);
  EXPECT_EQ(allpass_set(nullptr, 4, 0.5f), -1);
  EXPECT_EQ(allpass_clear(nullptr), -1);
  EXPECT_EQ(allpass_free(nullptr), -1);
  EXPECT_EQ(allpass_process(nullptr, b, b, 4), -1);
  EXPECT_EQ(comb_init(nullptr, 4), -1);
  EXPECT_EQ(comb_set(nullptr, 4, 0.5f), -1);
  EXPECT_EQ(comb_clear(nullptr), -1);
  EXPECT_EQ(comb_free(nullptr), -1);
  EXPECT_EQ(comb_process(nullptr, b, b, 4), -1);
  EXPECT_EQ(comb_process_add(nullptr, b, b, 4), -1);
}

// init allocates exactly n slots, sets length to n and gain to 0.4, and points start and position
// at the first slot; free resets every field, gain included, to zero.
TEST(AllpassComb, InitBuildsAClearedLine) {
  CircularLine l = zeroed<CircularLine>();
  ASSERT_EQ(comb_init(&l, 7), 0);
  EXPECT_NE(l.data, nullptr);
  EXPECT_EQ(l.capacity, 7);
  EXPECT_EQ(l.length, 7);
  EXPECT_EQ(l.gain, 0.4f);
  EXPECT_EQ(l.start, l.data);
  EXPECT_EQ(l.position, l.data);
  EXPECT_EQ(l.end, l.data + 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(l.data[i], 0.0f);
  comb_free(&l);
  EXPECT_EQ(l.data, nullptr);
  EXPECT_EQ(l.start, nullptr);
  EXPECT_EQ(l.end, nullptr);
  EXPECT_EQ(l.position, nullptr);
  EXPECT_EQ(l.capacity, 0);
  EXPECT_EQ(l.length, 0);
  EXPECT_EQ(l.gain, 0.0f);
}

TEST(AllpassComb, RefusedOrEmptyLinesProcessNothing) {
  // A negative size is refused and leaves the record as it was.
  CircularLine l = zeroed<CircularLine>();
  l.gain = 0.25f;
  // -2 marks a refused size; the record, gain included, is left as it was.
  EXPECT_EQ(allpass_init(&l, -3), -2);
  EXPECT_EQ(l.data, nullptr);
  EXPECT_EQ(l.gain, 0.25f);
  float out[3] = {9, 9, 9};
  const float in[3] = {1, 2, 3};
  // With no buffer allocated, processing returns -3 instead of running.
  EXPECT_EQ(allpass_process(&l, out, in, 3), -3);
  // A zero-sample line has no slot to cycle through.
  ASSERT_EQ(comb_init(&l, 0), 0);
  EXPECT_EQ(comb_process(&l, out, in, 3), -3);
  EXPECT_EQ(out[0], 9.0f);
  comb_free(&l);
  EXPECT_EQ(comb_process_add(&l, out, in, 3), -3);
  EXPECT_EQ(out[2], 9.0f);
  // Missing sample arrays.
  ASSERT_EQ(comb_init(&l, 4), 0);
  EXPECT_EQ(comb_process(&l, nullptr, in, 3), -3);
  EXPECT_EQ(comb_process(&l, out, nullptr, 3), -3);
  // A count of zero or less returns 0 and leaves the position where it was.
  EXPECT_EQ(comb_process(&l, out, in, 0), 0);
  EXPECT_EQ(comb_process(&l, out, in, -5), 0);
  EXPECT_EQ(l.position, l.data);
  comb_free(&l);
}

TEST(AllpassComb, ImpulseResponses) {
  struct Case {
    Kind kind;
    int n;
    float g;
  };
  const Case cases[] = {
      {Kind::Comb, 5, 0.5f}, {Kind::Comb, 3, 0.9f}, {Kind::Allpass, 5, 0.7f}, {Kind::Allpass, 2, 0.3f}};
  for (const Case& c : cases) {
    CircularLine l = zeroed<CircularLine>();
    // The set after init passes length -1, which keeps the length and applies only the gain.
    ASSERT_EQ(init(c.kind, &l, c.n), 0);
    set(c.kind, &l, -1, c.g);
    std::vector<float> in(40, 0.0f), out(40, 0.0f);
    in[0] = 1.0f;
    ASSERT_EQ(run(c.kind, &l, out.data(), in.data(), 40), 0);
    // The comb impulse comes back every n samples, scaled by g on each pass. Example: n 5 and g
    // 0.5 give 1 at 5, 0.5 at 10 and 0.25 at 15, with zeros elsewhere.
    if (c.kind == Kind::Comb) {
      float expect = 1.0f;
      for (int i = 0; i < 40; ++i) {
        if (i > 0 && i % c.n == 0) {
          EXPECT_EQ(out[i], expect) << i;
          expect = expect * c.g;
        } else {
          EXPECT_EQ(out[i], 0.0f) << i;
        }
      }
    } else {
      // At step 0 d is 0, so w is 0.8 and the output is -0.8 g; at step n the stored 0.8 returns
      // as d while the input is silent.
      EXPECT_EQ(out[0], -(c.g * 0.8f));
      const float w1 = static_cast<float>(static_cast<double>(c.g * 0.8f));
      EXPECT_EQ(out[c.n], 0.8f - c.g * w1);
      EXPECT_NEAR(out[c.n], 0.8f * (1.0f - c.g * c.g), 1e-6f);
      for (int i = 1; i < c.n; ++i) EXPECT_EQ(out[i], 0.0f);
    }
    free_line(c.kind, &l);
  }
}

// The allpass forms 0.8 x + g d in double and rounds once; a float sum differs.
TEST(AllpassComb, AllpassSumIsFormedInDouble) {
  CircularLine l = zeroed<CircularLine>();
  allpass_init(&l, 3);
  allpass_set(&l, -1, 0.61f);
  const std::vector<float> in = noise(3000, 5);
  std::vector<float> out(in.size());
  allpass_process(&l, out.data(), in.data(), static_cast<int>(in.size()));
  // Replay: the same line with the sum rounded in float must part ways somewhere.
  std::vector<float> bufd(3, 0.0f), buff(3, 0.0f);
  int mismatch_float = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::size_t p = i % 3;
    const float d = bufd[p];
    // The sum in double, rounded once, must match the line bit for bit.
    const float w = static_cast<float>(0.8 * static_cast<double>(in[i]) + static_cast<double>(0.61f * d));
    bufd[p] = w;
    ASSERT_TRUE(same_bits(out[i], d - 0.61f * w)) << i;
    const float df = buff[p];
    // Here 0.8 x is rounded first and the rest is added in float; over 3000 noise samples this
    // must differ from the line at least once.
    const float wf = static_cast<float>(0.8 * static_cast<double>(in[i])) + 0.61f * df;
    buff[p] = wf;
    if (!same_bits(df - 0.61f * wf, out[i])) ++mismatch_float;
  }
  EXPECT_GT(mismatch_float, 0);
  allpass_free(&l);
}

// Every kind against the model, over uneven blocks and a script of set calls that
// shortens, lengthens within the capacity, grows, and goes to length 0.
TEST(AllpassComb, MatchesModelAcrossSetsAndBlocks) {
  struct SetCall {
    int at;  // sample index before which set runs
    int n;
    float g;
  };
  // At 200 the length shortens to 11 and gain 1.5 is refused; at 451 it lengthens to 17 within the
  // capacity; at 700 it grows to 40 and -0.1 is refused; at 1000 it goes to 0; at 1300 it grows to
  // 55 with gain 1.0, the top of the range; at 1700 gain 0.0 is accepted.
  const SetCall script[] = {{0, -1, 0.7f},   {200, 11, 1.5f},  {451, 17, 0.2f},  {700, 40, -0.1f},
                            {1000, 0, 0.5f}, {1050, 3, 0.99f}, {1300, 55, 1.0f}, {1700, 9, 0.0f}};
  for (Kind kind : {Kind::Allpass, Kind::Comb, Kind::CombAdd}) {
    CircularLine l = zeroed<CircularLine>();
    ASSERT_EQ(init(kind, &l, 23), 0);
    ModelLine m;
    m.buf.assign(23, 0.0f);
    m.length = 23;
    const std::vector<float> in = noise(2000, 17);
    // out starts as noise rather than zeros, so the adding comb has prior values to add to; expect
    // is a copy, so the model sees the same priors.
    std::vector<float> out = noise(2000, 99), expect = out;
    std::size_t next = 0;
    int i = 0;
    for (int len : qx::test::uneven_blocks(2000, 37)) {
      int n = len;
      // A block that crosses the next set index is split: it runs up to that index, applies the
      // set calls, then runs the rest.
      if (next < std::size(script) && script[next].at < i + n) n = script[next].at - i;
      if (n > 0) {
        ASSERT_EQ(run(kind, &l, out.data() + i, in.data() + i, n), 0);
        for (int k = i; k < i + n; ++k) expect[k] = m.step(kind, in[k], expect[k]);
        i += n;
      }
      // Several script entries at the same index are applied in order.
      while (next < std::size(script) && script[next].at == i) {
        set(kind, &l, script[next].n, script[next].g);
        m.set(script[next].n, script[next].g);
        ++next;
      }
      if (n < len) {  // rest of the block after the set call
        const int r = len - n;
        ASSERT_EQ(run(kind, &l, out.data() + i, in.data() + i, r), 0);
        for (int k = i; k < i + r; ++k) expect[k] = m.step(kind, in[k], expect[k]);
        i += r;
      }
    }
    EXPECT_TRUE(same_samples(out, expect)) << static_cast<int>(kind);
    free_line(kind, &l);
  }
}

TEST(AllpassComb, SetKeepsOrRestartsTheLine) {
  CircularLine l = zeroed<CircularLine>();
  comb_init(&l, 8);
  const float in[3] = {1, 2, 3};
  float out[3];
  comb_process(&l, out, in, 3);
  float* const pos = l.position;
  // Within the capacity: samples and position stay.
  ASSERT_EQ(comb_set(&l, 6, 0.5f), 0);
  EXPECT_EQ(l.position, pos);
  EXPECT_EQ(l.end, l.start + 6);
  EXPECT_EQ(l.data[0], 1.0f);
  EXPECT_EQ(l.data[2], 3.0f);
  EXPECT_EQ(l.capacity, 8);
  EXPECT_EQ(l.gain, 0.5f);
  // Beyond the capacity: a new, silent buffer, restarting at its first slot.
  ASSERT_EQ(comb_set(&l, 20, 0.3f), 0);
  EXPECT_EQ(l.capacity, 20);
  EXPECT_EQ(l.length, 20);
  EXPECT_EQ(l.position, l.data);
  EXPECT_EQ(l.start, l.data);
  EXPECT_EQ(l.end, l.data + 20);
  std::vector<float> zeros(20, 0.0f), o(20, 5.0f);
  comb_process(&l, o.data(), zeros.data(), 20);
  EXPECT_TRUE(same_samples(o, zeros));
  // Negative length: only the gain; gain out of range or NaN: only the length.
  struct Case {
    int n;
    float g;
    int length;
    float gain;
  };
  // Gains 1.0 and 0.0 are accepted, as both ends of the range are; length 20 equals the capacity,
  // so no new buffer is made.
  const Case cases[] = {{-1, 0.5f, 20, 0.5f},   {10, 1.5f, 10, 0.5f},
                        {12, -0.01f, 12, 0.5f}, {12, std::numeric_limits<float>::quiet_NaN(), 12, 0.5f},
                        {-7, 1.0f, 12, 1.0f},   {20, 0.0f, 20, 0.0f}};
  for (const Case& c : cases) {
    comb_set(&l, c.n, c.g);
    EXPECT_EQ(l.length, c.length);
    EXPECT_EQ(l.gain, c.gain);
    EXPECT_EQ(l.capacity, 20);
  }
  comb_free(&l);
}

TEST(AllpassComb, LengthZeroIsAOneSampleDelayThroughTheFirstSlot) {
  CircularLine l = zeroed<CircularLine>();
  comb_init(&l, 4);
  // With length 0 each sample reads slot 0 and then writes its input there, so out lags in by one
  // sample.
  comb_set(&l, 0, 0.0f);
  const float in[5] = {1, 2, 3, 4, 5};
  float out[5];
  ASSERT_EQ(comb_process(&l, out, in, 5), 0);
  const float expect[5] = {0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expect[i]);
  EXPECT_EQ(l.position, l.data);
  comb_free(&l);
}

TEST(AllpassComb, AddAddsAndPlainOverwrites) {
  CircularLine a = zeroed<CircularLine>(), b = zeroed<CircularLine>();
  comb_init(&a, 2);
  comb_init(&b, 2);
  const float in[4] = {1, 0, 0, 0};
  float plain[4] = {10, 10, 10, 10}, added[4] = {10, 10, 10, 10};
  comb_process(&a, plain, in, 4);
  comb_process_add(&b, added, in, 4);
  // With length 2 the impulse comes back at index 2; the plain comb overwrites the 10s, while the
  // adding comb sums onto them.
  const float ep[4] = {0, 0, 1, 0}, ea[4] = {10, 10, 11, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(plain[i], ep[i]);
    EXPECT_EQ(added[i], ea[i]);
  }
  comb_free(&a);
  comb_free(&b);
}

TEST(AllpassComb, InPlaceEqualsSeparateArrays) {
  for (Kind kind : {Kind::Allpass, Kind::Comb}) {
    CircularLine a = zeroed<CircularLine>(), b = zeroed<CircularLine>();
    init(kind, &a, 13);
    init(kind, &b, 13);
    std::vector<float> in = noise(100, 3), out(100);
    run(kind, &a, out.data(), in.data(), 100);
    // Writing into the input array itself must match the run with separate arrays.
    run(kind, &b, in.data(), in.data(), 100);
    EXPECT_TRUE(same_samples(in, out));
    free_line(kind, &a);
    free_line(kind, &b);
  }
}

TEST(AllpassComb, ClearSilencesWithoutMovingPosition) {
  CircularLine l = zeroed<CircularLine>();
  allpass_init(&l, 5);
  std::vector<float> in = noise(7, 1), out(7);
  allpass_process(&l, out.data(), in.data(), 7);
  float* const pos = l.position;
  // clear zeroes every slot but keeps the position, so the line goes on cycling from the same
  // slot.
  ASSERT_EQ(allpass_clear(&l), 0);
  EXPECT_EQ(l.position, pos);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l.data[i], 0.0f);
  allpass_free(&l);
}
