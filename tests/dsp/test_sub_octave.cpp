/*
 * Tests a sub-octave processor against a sample-by-sample model in which writing advances two
 * slots per pair of input samples while two windowed read heads, each kept to one half of a
 * circular buffer, advance one. The stream is therefore read back at half speed. The first tests
 * pin the record's fields after init, refusal and free. The later tests compare the processor with
 * the model and across block splits, then check a constant input and clearing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/sub_octave.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

using qx::test::noise;
using qx::test::same_samples;
using qx::test::zeroed;

namespace {

// The pair loop written out on plain vectors (two windowed read heads, one in each half
// of the buffer, moving one slot per pair of samples), for even sample counts.
std::vector<float> model(int n, const std::vector<float>& in) {
  // Four slots past n let a head on the last slot read buf[h + 1]. With odd n they also let the
  // second write of a pair land on buf[n] before the write index resets to 0.
  std::vector<float> buf(static_cast<std::size_t>(n) + 4, 0.0f), win(static_cast<std::size_t>(n));
  const int half = n / 2;
  const float m = 0.5f * static_cast<float>(n);
  // With n = 8, each half of the window is 0, 0.707, 1, 0.707, which is what the init test
  // expects.
  for (int c = 0; c < half; ++c) win[c] = static_cast<float>(std::sin(3.141592653589793 * c / static_cast<double>(m)));
  for (int c = half; c < n; ++c) win[c] = win[c - half];
  // Head 2 starts a quarter of the buffer in, at 3n/4 (6 for n = 8), inside the second half.
  int h1 = 0, h2 = (3 * n) / 4, wi = 0;
  std::vector<float> out(in.size());
  // Samples are taken in pairs; a trailing odd sample is skipped and its output stays 0.
  for (std::size_t k = 0; k + 1 < in.size(); k += 2) {
    buf[wi++] = in[k];
    buf[wi++] = in[k + 1];
    if (wi >= n) wi = 0;
    // The odd output averages a head's slot with the next one, a point halfway between slots,
    // under the same window weight.
    out[k] = win[h1] * buf[h1] + win[h2] * buf[h2];
    out[k + 1] = (buf[h1 + 1] + buf[h1]) * 0.5f * win[h1] + (buf[h2 + 1] + buf[h2]) * 0.5f * win[h2];
    // Head 1 wraps over 0..half-1, while head 2 wraps back to half rather than to 0.
    if (++h1 >= half) h1 = 0;
    if (++h2 >= n) h2 = half;
  }
  return out;
}

std::vector<float> run_blocks(int n, const std::vector<float>& in, const std::vector<int>& blocks) {
  SubOctave so = zeroed<SubOctave>();
  // EXPECT rather than ASSERT, because gtest's fatal assertions compile only in functions
  // returning void.
  EXPECT_EQ(suboctave_init(&so, 44100, n), 0);
  // Prefilled with 123, so a sample the processor skips shows up instead of passing as zero.
  std::vector<float> out(in.size(), 123.0f);
  int i = 0;
  for (int b : blocks) {
    EXPECT_EQ(suboctave_process(&so, out.data() + i, in.data() + i, b), 0);
    i += b;
  }
  suboctave_free(&so);
  return out;
}

}  // namespace

TEST(SubOctave, InitBuildsWindowAndHeads) {
  SubOctave so = zeroed<SubOctave>();
  ASSERT_EQ(suboctave_init(&so, 44100, 8), 0);
  EXPECT_EQ(so.sampleRate, 44100);
  EXPECT_EQ(so.size, 8);
  EXPECT_EQ(so.half, 4);
  EXPECT_EQ(so.head1, 0);
  EXPECT_EQ(so.head2, 6);
  EXPECT_EQ(so.writeIndex, 0);
  EXPECT_EQ(so.clearCount, 8);
  const float r = static_cast<float>(std::sin(3.141592653589793 / 4.0));
  const float expect[8] = {0.0f, r, 1.0f, r, 0.0f, r, 1.0f, r};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(so.window[c], expect[c]) << c;
  EXPECT_NEAR(r, 0.7071f, 1e-4f);
  // Twelve entries: n plus the same four padding slots the model keeps.
  for (int c = 0; c < 12; ++c) EXPECT_EQ(so.buffer[c], 0.0f);
  suboctave_free(&so);
  EXPECT_EQ(so.buffer, nullptr);
  EXPECT_EQ(so.window, nullptr);
  EXPECT_EQ(so.clearCount, 0);
}

TEST(SubOctave, NullRecordRefusedSizesAndMissingBuffers) {
  float b[2] = {};
  EXPECT_EQ(suboctave_init(nullptr, 44100, 8), -1);
  EXPECT_EQ(suboctave_process(nullptr, b, b, 2), -1);
  EXPECT_EQ(suboctave_clear(nullptr), -1);
  EXPECT_EQ(suboctave_free(nullptr), -1);
  EXPECT_EQ(suboctave_set(nullptr), -1);
  SubOctave so = zeroed<SubOctave>();
  // Each of these sizes is refused before anything is stored.
  for (int n : {-8, -1, 0, 1}) {
    EXPECT_EQ(suboctave_init(&so, 44100, n), -2) << n;
    EXPECT_EQ(so.buffer, nullptr);
    EXPECT_EQ(so.sampleRate, 0);
  }
  float out[2] = {5, 5};
  EXPECT_EQ(suboctave_process(&so, out, b, 2), -3);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(suboctave_set(&so), 0);
  ASSERT_EQ(suboctave_init(&so, 44100, 8), 0);
  EXPECT_EQ(suboctave_process(&so, nullptr, b, 2), -3);
  EXPECT_EQ(suboctave_process(&so, out, b, 0), 0);
  suboctave_free(&so);
  EXPECT_EQ(suboctave_process(&so, out, b, 2), -3);
}

// One long even block follows the pair loop bit for bit, for even and odd sizes.
TEST(SubOctave, LongBlockMatchesPairLoop) {
  // Sizes 9 and 101 take the model's odd-n wrap through buf[n]. The input length 4n + 200 is even,
  // so every sample is compared.
  for (int n : {2, 8, 9, 10, 101, 882, 8820}) {
    const std::vector<float> in = noise(4 * n + 200, static_cast<unsigned>(n));
    EXPECT_TRUE(same_samples(run_blocks(n, in, {static_cast<int>(in.size())}), model(n, in))) << n;
  }
}

// Any split of the stream, odd blocks included, gives the same samples as one long
// block (even sizes; the system's n = rate / 5 is even at the usual rates).
TEST(SubOctave, AnyBlockSplitMatchesOneLongBlock) {
  for (int n : {4, 8, 10, 882, 8820, 9600}) {
    const std::vector<float> in = noise(3 * n + 1001, 77u + static_cast<unsigned>(n));
    const std::vector<float> whole = run_blocks(n, in, {static_cast<int>(in.size())});
    // A maximum of 1 splits every pair across two calls, so matching means the processor carries a
    // half-done pair between calls.
    for (int maxb : {1, 3, 7, 64, 513}) {
      EXPECT_TRUE(same_samples(run_blocks(n, in, qx::test::uneven_blocks(static_cast<int>(in.size()), maxb)), whole))
          << n << " " << maxb;
    }
  }
}

TEST(SubOctave, ConstantInputGivesWindowSum) {
  const int n = 8;
  SubOctave so = zeroed<SubOctave>();
  suboctave_init(&so, 44100, n);
  std::vector<float> warm(4 * n, 0.5f), out(4 * n);
  // 4n samples of 0.5 write every slot below n, so each read there gives 0.5.
  suboctave_process(&so, out.data(), warm.data(), 4 * n);
  for (int k = 0; k < 40; ++k) {
    // Heads are saved first because processing the pair advances them.
    const int h1 = so.head1, h2 = so.head2;
    const float c[2] = {0.5f, 0.5f};
    float y[2];
    suboctave_process(&so, y, c, 2);
    EXPECT_EQ(y[0], so.window[h1] * 0.5f + so.window[h2] * 0.5f);
    // buffer[n] is never written with an even n: head 2 on the last slot gives half.
    const float second = (h2 == n - 1) ? (0.5f + 0.0f) * 0.5f * so.window[h2] : 0.5f * so.window[h2];
    EXPECT_EQ(y[1], 0.5f * so.window[h1] + second) << k;
  }
  suboctave_free(&so);
}

TEST(SubOctave, ClearSilencesTheBuffer) {
  SubOctave so = zeroed<SubOctave>();
  suboctave_init(&so, 44100, 10);
  std::vector<float> in = noise(20, 3), out(20);
  suboctave_process(&so, out.data(), in.data(), 20);
  // Saved to show that clear zeroes only the samples.
  const int h1 = so.head1, wi = so.writeIndex;
  ASSERT_EQ(suboctave_clear(&so), 0);
  for (int c = 0; c < 10; ++c) EXPECT_EQ(so.buffer[c], 0.0f);
  EXPECT_EQ(so.head1, h1);
  EXPECT_EQ(so.writeIndex, wi);
  suboctave_free(&so);
}
