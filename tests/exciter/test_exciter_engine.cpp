// The exciter engine on its own: block-split identity in mono and stereo, the bands at
// zero with and without solo, the meters, bypass, mono running channel 0's chain, the
// filters at or above Nyquist, failed allocations and the reported tail against the
// real decay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "plugins/exciter/exciter_engine.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/engine_tail.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

// Holds one set of engine parameters. The defaults are 0.1 for both band levels and drives, with
// corners at 140 and 6500 Hz. set() passes them in the argument order exciter_set_params takes:
// bypass, solo, levels, corners, then drives.
struct Params {
  float lo = 0.1f, hi = 0.1f;
  int loHz = 140, hiHz = 6500;
  float loDrive = 0.1f, hiDrive = 0.1f;
  int bypass = 0, solo = 0;
};

using Channels = std::vector<std::vector<float>>;

// Owns one ExciterEngine record for the life of a test: initialised with the given largest block
// and rate, and released by exciter_free in the destructor. Engines are not copied, so each record
// is freed once.
struct Engine {
  ExciterEngine e{};
  Engine(int maxBlock, int rate) { exciter_init(&e, maxBlock, 1, rate); }
  ~Engine() { exciter_free(&e); }
  void set(const Params& p) {
    exciter_set_params(&e, 4, p.bypass, p.solo, p.lo, p.hi, p.loHz, p.hiHz, p.loDrive, p.hiDrive);
  }
  // Block by block, every channel of `in`; parameters before every block.
  Channels run(const Params& p, const Channels& in, int block) {
    // Output has the same channel count and length as the input; every sample is written by the
    // loop below.
    Channels out(in.size(), std::vector<float>(in[0].size()));
    // The last block may be short. With 9153 samples in blocks of 64 there are 143 full blocks and
    // a final one of 1 sample.
    for (std::size_t start = 0; start < in[0].size(); start += block) {
      const int n = static_cast<int>(std::min<std::size_t>(block, in[0].size() - start));
      set(p);
      // For a mono input, back() is channel 0, so both pointers name the same buffer. The channel
      // count passed to exciter_process decides how many the engine uses.
      float* o[2] = {out[0].data() + start, out.back().data() + start};
      const float* i[2] = {in[0].data() + start, in.back().data() + start};
      exciter_process(&e, o, i, n, static_cast<int>(in.size()));
    }
    return out;
  }
};

using qx::test::same_samples;

// Two channels of the same level with different seeds (7 and 99), so left and right differ sample
// by sample.
Channels stereo_mix(std::size_t n, double rate) {
  return {qx::test::mix(n, rate, 0.8f, 7u), qx::test::mix(n, rate, 0.8f, 99u)};
}

// Every value differs from the defaults in Params, so a parameter that failed to arrive would
// change the output.
Params busy() {
  Params p;
  p.lo = 0.8f, p.hi = 0.7f, p.loHz = 120, p.hiHz = 4000, p.loDrive = 0.6f, p.hiDrive = 0.5f;
  return p;
}

//--- block splits -----------------------------------------------------------------------

struct SplitCase {
  int rate;
  int block;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.rate << " Hz, blocks of " << c.block; }

class ExciterSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ExciterSplit, AnyBlockSizeGivesTheSameSamplesAsOneLongBlock) {
  const SplitCase c = GetParam();
  // Length chosen so it is not a multiple of the tested block sizes. At 44100 Hz it is 9153
  // samples (143 x 64 + 1, 17 x 513 + 432); at 11025 Hz it is 2538.
  const std::size_t n = static_cast<std::size_t>(c.rate) / 5 + 333;
  const Channels stereo = stereo_mix(n, c.rate);
  const Channels mono = {stereo[0]};
  for (const Channels* in : {&stereo, &mono})
    for (int solo : {0, 1}) {
      Params p = busy();
      p.solo = solo;
      // Fresh engines for every case, so no filter state carries over. `whole` can take all n
      // samples at once, while `split` is built with the test's block as its largest block.
      Engine whole(static_cast<int>(n), c.rate), split(c.block, c.rate);
      EXPECT_TRUE(same_samples(whole.run(p, *in, static_cast<int>(n)), split.run(p, *in, c.block)))
          << c.rate << " Hz, blocks of " << c.block << ", " << in->size() << " channels, solo " << solo;
    }
}

// Block sizes from 1 up to one above a power of two, at a normal and a low rate.
INSTANTIATE_TEST_SUITE_P(Blocks, ExciterSplit,
                         ::testing::Values(SplitCase{44100, 1}, SplitCase{44100, 3}, SplitCase{44100, 7},
                                           SplitCase{44100, 64}, SplitCase{44100, 513}, SplitCase{11025, 1},
                                           SplitCase{11025, 3}, SplitCase{11025, 7}, SplitCase{11025, 64},
                                           SplitCase{11025, 513}));

// `small` is built for blocks of 64 but is handed all 5000 frames in one call. It must match
// `whole` sample for sample.
TEST(ExciterEngine, BlocksLongerThanTheWorkBuffersRunInPieces) {
  const Channels in = stereo_mix(5000, 44100);
  Engine whole(5000, 44100), small(64, 44100);
  EXPECT_TRUE(same_samples(whole.run(busy(), in, 5000), small.run(busy(), in, 5000)));
  // The meters must also come out bit-identical, not merely close.
  EXPECT_EQ(small.e.loMeter, whole.e.loMeter);
  EXPECT_EQ(small.e.hiMeter, whole.e.hiMeter);
}

//--- bands, solo, meters ---------------------------------------------------------------

TEST(ExciterEngine, BandsAtZeroGiveTheInputOrWithSoloSilence) {
  const Channels in = stereo_mix(4000, 44100);
  Params p = busy();
  p.lo = p.hi = 0.0f;
  Engine plain(512, 44100), solo(512, 44100);
  const Channels out = plain.run(p, in, 512);
  // Exact equality: with both band levels at 0 the engine adds nothing, not even rounding.
  EXPECT_EQ(out, in);
  p.solo = 1;
  const Channels alone = solo.run(p, in, 512);
  // Solo drops the dry signal, so zero bands leave every channel exactly 0.
  for (const auto& channel : alone) EXPECT_EQ(channel, std::vector<float>(channel.size(), 0.0f));
}

TEST(ExciterEngine, SoloGivesTheBandsThatOtherwiseAddToTheInput) {
  const Channels in = stereo_mix(3000, 44100);
  Params p = busy();
  Engine plain(3000, 44100), solo(3000, 44100);
  const Channels mixed = plain.run(p, in, 3000);
  p.solo = 1;
  const Channels bands = solo.run(p, in, 3000);
  // Each sample of the normal output must equal band-only output plus dry input, bit for bit.
  // ASSERT stops at the first sample that differs.
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < in[c].size(); ++i) ASSERT_EQ(mixed[c][i], bands[c][i] + in[c][i]) << c << " " << i;
}

TEST(ExciterEngine, MetersAreTheLargestCurveInputsOfBothChannels) {
  const int rate = 44100;
  // The channels have different levels (0.3 and 0.9), so a meter that read only one channel would
  // differ from the maximum over both.
  const Channels in = {qx::test::mix(2048, rate, 0.3f, 1u), qx::test::mix(2048, rate, 0.9f, 2u)};
  Params p = busy();
  Engine exciter(2048, rate);
  exciter.run(p, in, 2048);

  // The same filters by hand: the meters are the largest (band x drive x 5) and
  // (band x drive x 16), over both channels, and at least 0.
  float lo = 0.0f, hi = 0.0f;
  // Each channel gets fresh filters, matching one chain per channel in the engine.
  for (const auto& channel : in) {
    Biquad lp{}, hp{};
    biquad_init(&lp, rate);
    biquad_init(&hp, rate);
    biquad_set(&lp, kBiquadLowPass, p.loHz, 1, 0.3f);
    biquad_set(&hp, kBiquadHighPass, p.hiHz, 1, 0.2f);
    std::vector<float> a(channel.size()), b(channel.size());
    biquad_process(&lp, a.data(), channel.data(), 2048);
    biquad_process(&hp, b.data(), channel.data(), 2048);
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Starting from 0 and taking the maximum is why a meter never goes below 0. A band that only
      // goes negative leaves it at 0.
      lo = std::max(lo, (a[i] * p.loDrive) * 5.0f);
      hi = std::max(hi, (b[i] * p.hiDrive) * 16.0f);
    }
  }
  EXPECT_EQ(exciter.e.loMeter, lo);
  EXPECT_EQ(exciter.e.hiMeter, hi);
  EXPECT_GT(lo, 0.0f);

  // A low band that stays below 0 leaves its meter at 0.
  Engine negative(2048, rate);
  // Mono, a constant -0.5: the low-pass output stays negative, so no sample raises the low meter.
  negative.run(p, {std::vector<float>(2048, -0.5f)}, 2048);
  EXPECT_EQ(negative.e.loMeter, 0.0f);
}

TEST(ExciterEngine, FilterDesigns) {
  // From 1000 Hz to 384000 Hz, each chain's coefficients must equal the hand-built filters
  // exactly.
  for (int rate : {1000, 11025, 44100, 384000}) {
    Engine exciter(64, rate);
    Params p = busy();
    exciter.set(p);
    Biquad cut{}, hi{}, lo{};
    // The low cut is designed from 60/rate, capped at 1. At 1000 Hz that is 0.06, and at 44100 Hz
    // about 0.00136.
    biquad_coefficients(&cut, kBiquadHighPass, std::min(60.0f / static_cast<float>(rate), 1.0f), 0.2f);
    biquad_init(&hi, rate);
    biquad_set(&hi, kBiquadHighPass, p.hiHz, 1, 0.2f);
    biquad_init(&lo, rate);
    biquad_set(&lo, kBiquadLowPass, p.loHz, 1, 0.3f);
    // Every chain in the record is checked, so the second channel's filters must be designed too.
    for (const ExciterChain& c : exciter.e.chain) {
      for (auto [got, want] : {std::pair{&c.loCut, &cut}, std::pair{&c.hiPass, &hi}, std::pair{&c.loPass, &lo}}) {
        EXPECT_EQ(got->b0, want->b0) << rate;
        EXPECT_EQ(got->b1, want->b1) << rate;
        EXPECT_EQ(got->b2, want->b2) << rate;
        EXPECT_EQ(got->a0, want->a0) << rate;
        EXPECT_EQ(got->a1, want->a1) << rate;
        EXPECT_EQ(got->a2, want->a2) << rate;
      }
    }
  }
}

//--- channels, bypass --------------------------------------------------------------------

// The processor gives every output its input before the engine runs (the plug-in's tests
// of bypassed blocks); a bypassed engine leaves it there.
TEST(ExciterEngine, BypassLeavesMonoAndStereoAloneWithMetersAtZero) {
  const Channels in = stereo_mix(300, 44100);
  // The stereo block and a mono block made from its left channel.
  for (const Channels& block : {in, Channels{in[0]}}) {
    Params p = busy();
    p.bypass = 1;
    p.solo = 1;  // bypass comes first
    Engine exciter(512, 44100);
    exciter.set(p);
    // Outputs are prefilled with 7.0. Finding 7.0 afterwards shows the bypassed engine wrote no
    // sample at all.
    Channels out(block.size(), std::vector<float>(300, 7.0f));
    float* o[2] = {out[0].data(), out.back().data()};
    const float* i[2] = {block[0].data(), block.back().data()};
    exciter_process(&exciter.e, o, i, 300, static_cast<int>(block.size()));
    EXPECT_EQ(out, Channels(block.size(), std::vector<float>(300, 7.0f)));
    EXPECT_EQ(exciter.e.loMeter, 0.0f);
    EXPECT_EQ(exciter.e.hiMeter, 0.0f);
  }
}

// Mono output must equal channel 0 of a stereo run on the same left input, so a single channel
// uses the first chain's filters and state.
TEST(ExciterEngine, MonoRunsChannelZerosChain) {
  const Channels in = stereo_mix(2000, 44100);
  Engine stereo(512, 44100), mono(512, 44100);
  const Channels both = stereo.run(busy(), in, 512);
  const Channels one = mono.run(busy(), {in[0]}, 512);
  EXPECT_EQ(one[0], both[0]);
  // Mono still drives both meters.
  EXPECT_GT(mono.e.loMeter, 0.0f);
  EXPECT_GT(mono.e.hiMeter, 0.0f);
}

TEST(ExciterEngine, OtherChannelCountsLeaveTheOutputsAlone) {
  const std::vector<float> in = qx::test::mix(256, 44100);
  Engine exciter(256, 44100);
  exciter.set(busy());
  std::vector<float> o0(256, 7.0f), o1(256, 7.0f), o2(256, 7.0f);
  float* outs[3] = {o0.data(), o1.data(), o2.data()};
  const float* ins[3] = {in.data(), in.data(), in.data()};
  // Channel counts 0 and 3 are both outside mono and stereo. o0 and o2 must keep their prefilled
  // 7.0.
  for (int channels : {0, 3}) {
    exciter_process(&exciter.e, outs, ins, 256, channels);
    EXPECT_EQ(o0, std::vector<float>(256, 7.0f)) << channels;
    EXPECT_EQ(o2, std::vector<float>(256, 7.0f)) << channels;
  }
}

TEST(ExciterEngine, FiltersAtOrAboveNyquistStayBoundedForMinutes) {
  // At 16 kHz the high band's corner reaches 10 kHz; at 1 kHz both corners lie above
  // Nyquist.
  for (int rate : {16000, 1000}) {
    // The same noise block is fed on every pass; filter state carries across passes.
    const Channels block = {qx::test::noise(4096, 11u, 1.0f), qx::test::noise(4096, 12u, 1.0f)};
    // At 16000 Hz, 8000 is exactly Nyquist, 7999 just below it and 10000 above.
    for (int hiHz : {7999, 8000, 10000}) {
      Params p = busy();
      p.lo = p.hi = p.loDrive = p.hiDrive = 1.0f;
      p.hiHz = hiHz;
      p.loHz = 200;
      Engine exciter(4096, rate);
      float peak = 0.0f;
      // At 16000 Hz this is 469 blocks (1,921,024 samples). At 1000 Hz it is 30 blocks (122,880
      // samples).
      for (int k = 0; k < 2 * 60 * rate / 4096 + 1; ++k) {  // two minutes
        const Channels out = exciter.run(p, block, 4096);
        for (const auto& channel : out)
          for (float y : channel) peak = std::max(peak, std::fabs(y));
      }
      EXPECT_TRUE(std::isfinite(peak)) << rate << " " << hiHz;
      // Finite alone is not enough: the peak must also stay under 5 with all levels and drives at
      // 1.
      EXPECT_LT(peak, 5.0f) << rate << " " << hiHz;
    }
  }
}

//--- allocation failures ----------------------------------------------------------------

TEST(ExciterEngine, FailingAllocationsGiveSilenceAndBypassStillLeavesTheOutputsAlone) {
  const Channels in = stereo_mix(1000, 44100);
  int failures = 0;
  // Each pass lets `skip` allocations succeed before one fails. The loop ends at the first skip
  // where the build no longer reaches a failing allocation.
  for (int skip = 0; skip < 8; ++skip) {
    ExciterEngine e{};
    // A working build first, so the failing init runs over a record that already holds buffers.
    exciter_init(&e, 256, 1, 44100);  // a first build that works, then one that fails
    bool failed = false;
    {
      qx::test::FailingAllocation fail(skip);
      exciter_init(&e, 256, 1, 44100);
      // More counted allocations than `skip` means the build reached the failing one.
      failed = qx::test::allocations_counted() > skip;
    }
    if (!failed) {
      exciter_free(&e);
      break;
    }
    ++failures;
    // Prefilled with 12345, so an all-zero result shows the failed engine wrote silence and did
    // not leave old samples.
    Channels out(2, std::vector<float>(256, 12345.0f));
    float* o[2] = {out[0].data(), out[1].data()};
    const float* i[2] = {in[0].data(), in[1].data()};
    exciter_set_params(&e, 4, 0, 0, 1, 1, 100, 4000, 1, 1);
    exciter_process(&e, o, i, 256, 2);
    for (const auto& channel : out) EXPECT_EQ(channel, std::vector<float>(256, 0.0f)) << skip;
    // Same values with bypass on. The outputs must keep their 12345 prefill.
    exciter_set_params(&e, 4, 1, 0, 1, 1, 100, 4000, 1, 1);
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), 12345.0f);
    exciter_process(&e, o, i, 256, 2);
    for (const auto& channel : out) EXPECT_EQ(channel, std::vector<float>(256, 12345.0f)) << skip;
    exciter_free(&e);
  }
  // Exactly two skips fail, so the build reaches two counted allocations.
  EXPECT_EQ(failures, 2);
}

TEST(ExciterEngine, FreeTwiceAndNullRecords) {
  ExciterEngine e{};
  exciter_init(&e, 64, 1, 48000);
  // A second free on a freed record still returns kDspOk, and it leaves bufA null.
  EXPECT_EQ(exciter_free(&e), kDspOk);
  EXPECT_EQ(exciter_free(&e), kDspOk);
  EXPECT_EQ(e.bufA, nullptr);
  // Every entry point rejects a null record with kDspNoRecord.
  EXPECT_EQ(exciter_init(nullptr, 1, 1, 1), kDspNoRecord);
  EXPECT_EQ(exciter_set_params(nullptr, 4, 0, 0, 0, 0, 0, 0, 0, 0), kDspNoRecord);
  EXPECT_EQ(exciter_process(nullptr, nullptr, nullptr, 1, 1), kDspNoRecord);
  EXPECT_EQ(exciter_reset_meters(nullptr), kDspNoRecord);
  EXPECT_EQ(exciter_free(nullptr), kDspNoRecord);
}

//--- tail ---------------------------------------------------------------------------------

// Samples from the end of the input to the last output sample above the hosts' silence
// threshold, the worst over loud inputs and the settings that ring longest.
int measured_tail(int rate) {
  // Half a second of ringing input.
  const std::size_t signal = static_cast<std::size_t>(rate) / 2;
  int worst = 0;
  for (auto in : qx::test::ringing_inputs(signal, rate)) {
    // Zeros worth twice the reported tail are appended, so a decay longer than the report is still
    // measured inside the buffer.
    in.resize(signal + static_cast<std::size_t>(exciter_tail_samples(rate)) * 2, 0.0f);
    // Low and full low-band drive, with the lowest corner of 80 Hz. The worst decay over all
    // inputs and settings is kept.
    for (float drive : {0.1f, 1.0f}) {
      Params p;
      p.lo = p.hi = 1.0f, p.loHz = 80, p.hiHz = 3000, p.loDrive = drive, p.hiDrive = 1.0f;
      Engine exciter(4096, rate);
      worst =
          std::max(worst, qx::test::decay_length(exciter.run(p, {in}, 4096)[0], signal, qx::test::kSilenceThreshold));
    }
  }
  return worst;
}

// The exciter engine's row of the tail table: its ring at five rates. At 384,000 Hz the
// single-precision coefficients of the 30 Hz high-pass put its slow pole nearer 1 than
// designed: the ring lasts longer in time than at low rates.
struct ExciterTail {
  // The reported tail and the measured ring for one rate, which the shared EngineTail suite
  // compares with the rows below.
  static int tail(int rate) { return exciter_tail_samples(rate); }
  static int ring(int rate) { return measured_tail(rate); }
  static constexpr qx::test::TailRow kRows[] = {
      {1000, 363, 377}, {11025, 4022, 4175}, {44100, 16088, 16701}, {96000, 35721, 37092}, {384000, 185758, 194614},
  };
};

}  // namespace

namespace qx::test {
// Runs the shared tail tests on the exciter's row.
INSTANTIATE_TYPED_TEST_SUITE_P(Exciter, EngineTail, ::ExciterTail);
}  // namespace qx::test
