// The bass engine on its own: block-split identity, the sub-octave and cabinet stages as
// the library runs them, the cabinet's converted delays and selector, clip and contour
// at their extremes, failed allocations and the reported tail against the real decay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "plugins/bass/bass_engine.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/engine_tail.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace {

// Normalized settings in the order bass_set_params takes them after its leading 4 and the bypass
// flag. The defaults are the values the processor starts with (Direct 1, Sub and Drive 0.5, Gain,
// Contur and Cabinet 0), as the plug-in's initial-values test shows.
struct Params {
  float direct = 1.0f, sub = 0.5f, drive = 0.5f, gain = 0.0f, contour = 0.0f, cabinet = 0.0f;
  int bypass = 0;
};

// Owns one engine record per test: built for one channel at a fixed rate and largest block, and
// freed by bass_free when the wrapper leaves scope.
struct Engine {
  BassEngine e{};
  Engine(int maxBlock, int rate) { bass_init(&e, maxBlock, 1, rate); }
  ~Engine() { bass_free(&e); }
  void set(const Params& p) {
    // Settings go in before every block, as the processor hands them over per block; the engine
    // works with whatever bass_set_params last gave it.
    bass_set_params(&e, 4, p.bypass, p.direct, p.sub, p.drive, p.gain, p.contour, p.cabinet);
  }
  // Mono, block by block; parameters before every block as the processor gives them.
  std::vector<float> run(const Params& p, const std::vector<float>& in, int block) {
    std::vector<float> out(in.size());
    for (std::size_t start = 0; start < in.size(); start += block) {
      // The last block is shorter when the length is not a multiple of the block: 14007 samples in
      // blocks of 64 make 218 full blocks and one of 55.
      const int n = static_cast<int>(std::min<std::size_t>(block, in.size() - start));
      set(p);
      float* o = out.data() + start;
      const float* i = in.data() + start;
      // Mono call: the addresses of o and i serve as one-entry channel arrays, matching the
      // channel count of 1.
      bass_process(&e, &o, &i, n, 1);
    }
    return out;
  }
};

using qx::test::same_samples;

// A loud, busy input: the bass line over noise.
std::vector<float> busy_input(std::size_t n, double rate) {
  // A bass line plus noise from a fixed seed (5). Every comparison below feeds one such vector to
  // both engines, so only the engines' handling of it can differ.
  std::vector<float> x = qx::test::bass_line(n, rate, 0.7f);
  const std::vector<float> z = qx::test::noise(n, 5u, 0.2f);
  for (std::size_t i = 0; i < n; ++i) x[i] += z[i];
  return x;
}

//--- block splits -----------------------------------------------------------------------

struct SplitCase {
  int rate;
  int block;
};

// Lets GoogleTest show a case as its rate and block size in test names and failure output.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.rate << " Hz, blocks of " << c.block; }

class BassSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BassSplit, AnyBlockSizeGivesTheSameSamplesAsOneLongBlock) {
  const SplitCase c = GetParam();
  // Longer than the sub-octave buffer, so its wrap is crossed.
  const std::size_t n = static_cast<std::size_t>(c.rate) * 3 / 10 + 777;
  const std::vector<float> in = busy_input(n, c.rate);
  // The three values select cabinets 0, 1 and 2 (see the selector test), so the split is checked
  // with the line off and with each tap table.
  for (float cabinet : {0.0f, 0.5f, 1.0f}) {
    Params p;
    p.direct = 0.8f, p.sub = 0.7f, p.drive = 0.6f, p.gain = 0.5f, p.contour = 0.3f, p.cabinet = cabinet;
    // One engine takes the whole input in a single call, since its largest block is n. The other
    // is built for exactly the block size it is fed, so only the split differs.
    Engine whole(static_cast<int>(n), c.rate);
    Engine split(c.block, c.rate);
    EXPECT_TRUE(same_samples(whole.run(p, in, static_cast<int>(n)), split.run(p, in, c.block)))
        << c.rate << " Hz, blocks of " << c.block << ", cabinet " << cabinet;
  }
}

// Block sizes 1, 3, 7, 64 and 513 at 44.1 kHz and at a quarter of that rate, where the sub-octave
// buffer is shorter.
INSTANTIATE_TEST_SUITE_P(Blocks, BassSplit,
                         ::testing::Values(SplitCase{44100, 1}, SplitCase{44100, 3}, SplitCase{44100, 7},
                                           SplitCase{44100, 64}, SplitCase{44100, 513}, SplitCase{11025, 1},
                                           SplitCase{11025, 3}, SplitCase{11025, 7}, SplitCase{11025, 64},
                                           SplitCase{11025, 513}));

// run() hands all 5000 samples over in one call to an engine built for 64, so that engine has to
// work through 78 pieces of 64 and one of 8.
TEST(BassEngine, BlocksLongerThanTheWorkBuffersRunInPieces) {
  const std::vector<float> in = busy_input(5000, 44100);
  Params p;
  p.gain = 0.8f, p.cabinet = 1.0f;
  Engine whole(5000, 44100), small(64, 44100);
  const std::vector<float> a = whole.run(p, in, 5000);
  const std::vector<float> b = small.run(p, in, 5000);  // 5000 samples into 64-sample buffers
  EXPECT_TRUE(same_samples(a, b));
  // Equal peaks show that the meters count every piece, not only the last one.
  EXPECT_EQ(small.e.inPeak, whole.e.inPeak);
  EXPECT_EQ(small.e.outPeak, whole.e.outPeak);
}

//--- sub-octave ---------------------------------------------------------------------------

TEST(BassEngine, SubOctaveLengthIsEven) {
  // The table follows a fifth of the rate rounded down to an even count: 11025 / 5 = 2205 gives
  // 2204, 12345 / 5 = 2469 gives 2468, and 9 / 5 = 1 gives 0. Zero and negative rates give 0.
  struct {
    int rate, length;
  } cases[] = {{44100, 8820}, {48000, 9600}, {11025, 2204}, {22050, 4410}, {1000, 200}, {384000, 76800},
               {12345, 2468}, {10, 2},       {9, 0},        {0, 0},        {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(bass_sub_length(c.rate), c.length) << c.rate;
}

// At these settings the output is the sub path alone. It must match the library's generator sample
// for sample, even though the engine sees 27 blocks of 333 and one of 9 through work buffers of
// 512.
TEST(BassEngine, SubPathIsTheLibrarysGeneratorInOddBlocks) {
  const int rate = 11025;
  const std::vector<float> in = busy_input(9000, rate);
  Params p;
  p.direct = 0.0f, p.sub = 0.5f, p.drive = 0.0f;  // sub gain 1, nothing else
  Engine amp(512, rate);
  const std::vector<float> out = amp.run(p, in, 333);

  SubOctave so{};
  // The reference generator gets the engine's own length for this rate and runs all 9000 samples
  // in one call.
  ASSERT_EQ(suboctave_init(&so, rate, bass_sub_length(rate)), kDspOk);
  std::vector<float> ref(in.size());
  suboctave_process(&so, ref.data(), in.data(), static_cast<int>(in.size()));
  suboctave_free(&so);
  // Exact equality, not a tolerance: block edges may not change a single bit of the sub path.
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], ref[i]) << i;
}

//--- cabinet ------------------------------------------------------------------------------

TEST(BassEngine, CabinetDelaysAreConvertedFromTheTables) {
  BassEngine e{};
  bass_init(&e, 64, 1, 44100);
  // At 44100 Hz the conversion leaves every table delay unchanged.
  for (int j = 0; j < kBassCabinet1Taps; ++j) EXPECT_EQ(e.cabinet1Delays[j], kBassCabinets[0].delays[j]);
  for (int j = 0; j < kBassCabinet2Taps; ++j) EXPECT_EQ(e.cabinet2Delays[j], kBassCabinets[1].delays[j]);

  // The 48 kHz values fit table delay × 48000 / 44100 rounded down. For example, cabinet 2's last
  // tap, 344, gives 374.4, which becomes 374.
  const std::int32_t at48k1[] = {13, 23, 33, 50, 64, 70, 83, 92, 97, 112, 119, 131, 139, 155, 161, 174, 228};
  // Rebuilding at another rate, any number of times, gives the same delays.
  for (int round = 0; round < 3; ++round) {
    bass_init(&e, 64, 1, 48000);
    for (int j = 0; j < kBassCabinet1Taps; ++j) EXPECT_EQ(e.cabinet1Delays[j], at48k1[j]) << j;
    EXPECT_EQ(e.cabinet2Delays[0], 2);
    EXPECT_EQ(e.cabinet2Delays[1], 17);
    EXPECT_EQ(e.cabinet2Delays[2], 32);
    EXPECT_EQ(e.cabinet2Delays[3], 42);
    EXPECT_EQ(e.cabinet2Delays[24], 353);
    EXPECT_EQ(e.cabinet2Delays[25], 362);
    EXPECT_EQ(e.cabinet2Delays[26], 374);
  }
  EXPECT_EQ(e.cabinetLine.capacity, 1090);

  // The taps the line is given: the converted delays, the table's gains, output gain 0.7.
  for (int which = 1; which <= 2; ++which) {
    // 0.5 selects cabinet 1 and 1.0 selects cabinet 2. The line's taps are then compared with the
    // converted delays and the table gains.
    bass_set_params(&e, 4, 0, 1, 0.5f, 0.5f, 0, 0, which == 1 ? 0.5f : 1.0f);
    const CabinetTapTable& table = kBassCabinets[which - 1];
    const std::int32_t* delays = which == 1 ? e.cabinet1Delays : e.cabinet2Delays;
    ASSERT_EQ(e.cabinetLine.tapCount, table.count);
    EXPECT_EQ(e.cabinetLine.outputGain, 0.7f);
    for (int j = 0; j < table.count; ++j) {
      EXPECT_EQ(e.cabinetLine.tapDelays[j], delays[j]);
      EXPECT_EQ(e.cabinetLine.tapGains[j], table.gains[j]);
    }
  }
  bass_free(&e);
}

// At 7 MHz the product needs more than 32 bits: 344 × 7,000,000 = 2,408,000,000, which exceeds
// 2,147,483,647. Divided by 44100 it gives 54603.2, hence 54603.
TEST(BassEngine, CabinetDelaysAtRatesWhere32BitProductsOverflow) {
  BassEngine e{};
  bass_init(&e, 16, 1, 7000000);  // 344 x 7,000,000 does not fit 32 bits
  EXPECT_EQ(e.cabinet2Delays[26], 54603);
  EXPECT_EQ(e.cabinet1Delays[16], 33333);
  bass_set_params(&e, 4, 0, 1, 0.5f, 0.5f, 0, 0, 1.0f);
  // Any tap count other than cabinet 2's would mean the line refused the long delays.
  EXPECT_EQ(e.cabinetLine.tapCount, kBassCabinet2Taps);  // all within the line: accepted
  bass_free(&e);
}

// The selector is the value times two, truncated toward zero. So 0.49 gives 0.98, which becomes 0;
// -0.7 gives -1.4, which becomes -1 (floor would give -2); 40 gives 80. The number is stored as it
// comes, but only 1 and 2 change the sound.
TEST(BassEngine, CabinetSelectorRunsTheLineOnlyForOneAndTwo) {
  struct {
    float value;
    int cabinet;
  } cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {0.99f, 1}, {1.0f, 2}, {1.5f, 3}, {-0.7f, -1}, {40.0f, 80}};
  const std::vector<float> in = busy_input(4000, 44100);
  Params none;
  // Drive and gain are on, so there is a drive signal for a running line to change.
  none.drive = 1.0f, none.gain = 0.3f;
  Engine ref(512, 44100);
  const std::vector<float> without = ref.run(none, in, 512);
  for (const auto& c : cases) {
    Engine amp(512, 44100);
    Params p = none;
    p.cabinet = c.value;
    const std::vector<float> out = amp.run(p, in, 512);
    EXPECT_EQ(amp.e.cabinet, c.cabinet) << c.value;
    const bool runsLine = c.cabinet == 1 || c.cabinet == 2;
    EXPECT_EQ(same_samples(out, without), !runsLine) << c.value;
    if (!runsLine) {
      // A fresh engine's line holds one tap, and a selector outside 1 and 2 must not load a table
      // into it.
      EXPECT_EQ(amp.e.cabinetLine.tapCount, 1) << "the line keeps its taps for " << c.value;
    }
  }
}

//--- clip and filters at their extremes -------------------------------------------------

TEST(BassEngine, ExtremeGainsWithLoudInputStayFinite) {
  // Noise at amplitude 1000, far over full scale, with every stage on, including cabinet 1.
  const std::vector<float> loud = qx::test::noise(20000, 3u, 1000.0f);
  // Gains at zero, just above zero, just below one and at one.
  for (float gain : {0.0f, 1e-7f, 1e-6f, 1e-5f, 0.999999f, 1.0f}) {
    Params p;
    p.sub = 1.0f, p.drive = 1.0f, p.gain = gain, p.contour = 1.0f, p.cabinet = 1.0f;
    Engine amp(1024, 44100);
    const std::vector<float> out = amp.run(p, loud, 1024);
    for (float y : out) ASSERT_TRUE(std::isfinite(y)) << gain;
    EXPECT_TRUE(std::isfinite(amp.e.outPeak));
  }
}

TEST(BassEngine, GainOneClipsTheDrivePathBelowItsCeiling) {
  // Gain 1: threshold 0.1 and a 32-fold boost; the clip stage stays below
  // t + 0.5 + 0.01 (1 - t), so the drive path leaves it below about 0.0609.
  const std::vector<float> loud = qx::test::noise(20000, 9u, 100.0f);
  Params p;
  // Only the drive path sounds. With t = 0.1 the clip bound is 0.1 + 0.5 + 0.009 = 0.609, and the
  // test's limit of 0.0609 is a tenth of that.
  p.direct = 0.0f, p.sub = 0.0f, p.drive = 0.25f, p.gain = 1.0f, p.contour = 1.0f;
  Engine amp(4096, 16000);  // contour at 11 kHz lies above this rate's Nyquist: it passes all
  const std::vector<float> out = amp.run(p, loud, 4096);
  float peak = 0.0f;
  for (float y : out) peak = std::max(peak, std::fabs(y));
  EXPECT_LT(peak, 0.0609f);
  // The lower bound shows that loud noise really drives the clip close to its ceiling.
  EXPECT_GT(peak, 0.059f);
}

TEST(BassEngine, FiltersAtOrAboveNyquistStayBoundedForMinutes) {
  // At 16 kHz contour settings from 0.7 up ask for 8 kHz and more.
  const int rate = 16000;
  const std::vector<float> block = qx::test::noise(4096, 11u, 1.0f);
  for (float contour : {0.69f, 0.7f, 1.0f}) {  // just below, at and above Nyquist
    Params p;
    p.sub = 1.0f, p.drive = 1.0f, p.gain = 0.0f, p.contour = contour, p.cabinet = 1.0f;
    Engine amp(4096, rate);
    float peak = 0.0f;
    // 2 × 60 × 16000 / 4096 gives 468 whole blocks, or 1,916,928 samples. One engine runs them
    // all, so its filter state carries across every block.
    for (int k = 0; k < 2 * 60 * rate / 4096; ++k) {  // two minutes
      const std::vector<float> out = amp.run(p, block, 4096);
      for (float y : out) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_TRUE(std::isfinite(peak)) << contour;
    EXPECT_LT(peak, 20.0f) << contour;
  }
}

//--- channels, bypass --------------------------------------------------------------------

// The processor gives every output its input before the engine runs (the plug-in's tests
// of bypassed blocks); a bypassed engine leaves it there.
TEST(BassEngine, BypassLeavesMonoAndStereoAloneWithPeaksAtZero) {
  // Outputs start at 9 and the two inputs differ. A bypassed engine writes to neither output and
  // reports zero peaks, with one channel and with two.
  const std::vector<float> l = busy_input(300, 44100), r = qx::test::noise(300, 1u, 0.5f);
  for (int channels : {1, 2}) {
    Engine amp(512, 44100);
    Params p;
    p.bypass = 1;
    amp.set(p);
    std::vector<float> ol(300, 9.0f), or_(300, 9.0f);
    float* outs[2] = {ol.data(), or_.data()};
    const float* ins[2] = {l.data(), r.data()};
    bass_process(&amp.e, outs, ins, 300, channels);
    EXPECT_EQ(ol, std::vector<float>(300, 9.0f));
    EXPECT_EQ(or_, std::vector<float>(300, 9.0f));
    EXPECT_EQ(amp.e.inPeak, 0.0f);
    EXPECT_EQ(amp.e.outPeak, 0.0f);
  }
}

// With two channels only input 0 counts: output 1 becomes a copy of output 0 even though input 1
// carries other noise. With three channels, outputs 1 and 2 keep their 7s.
TEST(BassEngine, StereoCopiesChannelZeroAndMoreChannelsLeaveTheRestAlone) {
  const std::vector<float> in = busy_input(256, 44100);
  const std::vector<float> other = qx::test::noise(256, 1u, 0.5f);
  for (int channels : {2, 3}) {
    Engine amp(256, 44100);
    amp.set(Params{});
    std::vector<float> o0(256), o1(256, 7.0f), o2(256, 7.0f);
    float* outs[3] = {o0.data(), o1.data(), o2.data()};
    const float* ins[3] = {in.data(), other.data(), other.data()};
    bass_process(&amp.e, outs, ins, 256, channels);
    if (channels == 2) {
      EXPECT_TRUE(same_samples(o1, o0));
    }
    if (channels == 3) {
      EXPECT_EQ(o1, std::vector<float>(256, 7.0f));
    }
    EXPECT_EQ(o2, std::vector<float>(256, 7.0f));
  }
}

// One buffer serves as both input and output, and the result must match a run with separate arrays
// at the same settings.
TEST(BassEngine, InPlaceGivesTheSameAsSeparateBuffers) {
  const std::vector<float> in = busy_input(3000, 44100);
  Params p;
  p.gain = 0.6f, p.cabinet = 1.0f;
  Engine a(3000, 44100), b(3000, 44100);
  const std::vector<float> separate = a.run(p, in, 3000);
  std::vector<float> buffer = in;
  b.set(p);
  float* io = buffer.data();
  bass_process(&b.e, &io, &io, 3000, 1);
  EXPECT_TRUE(same_samples(buffer, separate));
}

//--- allocation failures ----------------------------------------------------------------

TEST(BassEngine, EveryFailingAllocationLeavesASoundEngine) {
  // At this block size, 6000 samples make eight blocks of 700 and one of 400, each with the
  // settings handed over first.
  const int rate = 22050, block = 700;
  const std::vector<float> in = busy_input(6000, rate);
  Params p;
  p.sub = 0.8f, p.drive = 0.9f, p.gain = 0.4f, p.contour = 0.5f, p.cabinet = 0.5f;
  // References for a missing stage: one run without sub, and one without drive, which is what the
  // test expects when the cabinet line is missing.
  Params noSub = p, noDrive = p;
  noSub.sub = 0.0f;
  noDrive.drive = 0.0f;
  const std::vector<float> withoutSub = Engine(block, rate).run(noSub, in, block);
  const std::vector<float> withoutDrive = Engine(block, rate).run(noDrive, in, block);

  int failures = 0;
  // A skip of k fails the (k+1)-th allocation of the second init. The loop stops at the first k
  // where init made no more than k allocations, so failures ends up as the number of allocations
  // one build makes.
  for (int skip = 0; skip < 32; ++skip) {
    BassEngine e{};
    // A first build that works, then a second one (a new activation) in which one
    // allocation fails: nothing of the first may show through.
    bass_init(&e, block, 1, rate);
    {
      std::vector<float> warm = in;
      bass_set_params(&e, 4, 0, p.direct, p.sub, p.drive, p.gain, p.contour, p.cabinet);
      float* io = warm.data();
      // The warm block fills the record's buffers with sound, so anything left over from it after
      // the failed rebuild would show in the output.
      bass_process(&e, &io, &io, block, 1);
    }
    bool failed = false;
    {
      qx::test::FailingAllocation fail(skip);
      bass_init(&e, block, 1, rate);
      // A count above skip means the allocation chosen to fail was actually requested.
      failed = qx::test::allocations_counted() > skip;
    }
    if (!failed) {
      bass_free(&e);
      break;
    }
    ++failures;
    // 12345 marks any sample the engine never writes.
    std::vector<float> out(in.size(), 12345.0f);
    for (std::size_t start = 0; start < in.size(); start += block) {
      const int n = static_cast<int>(std::min<std::size_t>(block, in.size() - start));
      bass_set_params(&e, 4, 0, p.direct, p.sub, p.drive, p.gain, p.contour, p.cabinet);
      float* o = out.data() + start;
      const float* i = in.data() + start;
      bass_process(&e, &o, &i, n, 1);
    }
    const bool buffers = e.subBuf != nullptr && e.bufA != nullptr && e.bufB != nullptr;
    const bool sub = e.subOctave.buffer != nullptr && e.subOctave.window != nullptr;
    const bool cabinet = e.cabinetLine.data != nullptr;
    // Each failure removes exactly one group: the three work buffers, the sub-octave's buffer and
    // window, or the cabinet line.
    EXPECT_EQ(int(buffers) + int(sub) + int(cabinet), 2) << "one stage missing per failure, skip " << skip;
    // Without work buffers every sample must be written as 0. Otherwise the output must equal the
    // reference run without the missing stage.
    if (!buffers)
      EXPECT_EQ(out, std::vector<float>(in.size(), 0.0f)) << "silence without work buffers, skip " << skip;
    else if (!sub)
      EXPECT_TRUE(same_samples(out, withoutSub)) << "a missing sub-octave adds nothing, skip " << skip;
    else
      EXPECT_TRUE(same_samples(out, withoutDrive)) << "a missing cabinet adds nothing, skip " << skip;

    // Bypass still leaves the output alone (the processor has put the input there).
    std::vector<float> copy(64, 5.0f);
    // Bypass on a partly built engine still leaves the 5s in place.
    bass_set_params(&e, 4, 1, p.direct, p.sub, p.drive, p.gain, p.contour, p.cabinet);
    float* o = copy.data();
    const float* i = in.data();
    bass_process(&e, &o, &i, 64, 1);
    EXPECT_EQ(copy, std::vector<float>(64, 5.0f));
    bass_free(&e);
  }
  EXPECT_EQ(failures, 6);  // sub buffer, sub window, cabinet line, three work buffers
}

// After the first bass_free the pointers read null, and a second call still answers kDspOk. Every
// entry point answers kDspNoRecord for a null record.
TEST(BassEngine, FreeTwiceAndNullRecords) {
  BassEngine e{};
  bass_init(&e, 128, 1, 44100);
  EXPECT_EQ(bass_free(&e), kDspOk);
  EXPECT_EQ(bass_free(&e), kDspOk);
  EXPECT_EQ(e.subBuf, nullptr);
  EXPECT_EQ(e.cabinetLine.data, nullptr);
  EXPECT_EQ(e.subOctave.buffer, nullptr);
  EXPECT_EQ(bass_init(nullptr, 1, 1, 44100), kDspNoRecord);
  EXPECT_EQ(bass_free(nullptr), kDspNoRecord);
  EXPECT_EQ(bass_set_params(nullptr, 4, 0, 0, 0, 0, 0, 0, 0), kDspNoRecord);
  EXPECT_EQ(bass_process(nullptr, nullptr, nullptr, 1, 1), kDspNoRecord);
  EXPECT_EQ(bass_reset_meters(nullptr), kDspNoRecord);
}

//--- tail ---------------------------------------------------------------------------------

// Samples from the end of the input to the last output sample above the hosts' silence
// threshold, the worst over loud inputs and the settings that ring longest.
int measured_tail(int rate) {
  // Each ringing input gets half a second of signal, then zeros for twice the reported tail, so
  // the decay can end inside the output. Each setting gets a fresh engine, so no earlier ring
  // carries over.
  const std::size_t signal = static_cast<std::size_t>(rate) / 2;
  int worst = 0;
  for (auto in : qx::test::ringing_inputs(signal, rate)) {
    in.resize(signal + static_cast<std::size_t>(bass_tail_samples(rate)) * 2, 0.0f);
    // Gain and cabinet are tried at both ends, with sub and drive full and Contur at 0. The worst
    // decay over all settings and inputs is kept.
    for (float gain : {0.0f, 1.0f})
      for (float cabinet : {0.0f, 1.0f}) {
        Params p;
        p.sub = 1.0f, p.drive = 1.0f, p.gain = gain, p.contour = 0.0f, p.cabinet = cabinet;
        Engine amp(4096, rate);
        worst = std::max(worst, qx::test::decay_length(amp.run(p, in, 4096), signal, qx::test::kSilenceThreshold));
      }
  }
  return worst;
}

// The bass engine's row of the tail table: its ring at five rates.
struct BassTail {
  // tail gives the engine's reported sample count for a rate; ring gives the count measured above.
  static int tail(int rate) { return bass_tail_samples(rate); }
  static int ring(int rate) { return measured_tail(rate); }
  static constexpr qx::test::TailRow kRows[] = {
      {1000, 120, 124}, {11025, 1325, 1415}, {44100, 4568, 5031}, {96000, 9956, 10979}, {384000, 41409, 45605},
  };
};

}  // namespace

namespace qx::test {
// Runs the shared EngineTail suite with the bass engine's row under the name Bass.
INSTANTIATE_TYPED_TEST_SUITE_P(Bass, EngineTail, ::BassTail);
}  // namespace qx::test
