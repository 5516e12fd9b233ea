// Input samples that are not finite, or whose magnitude is at or above the input bound, reach
// no engine: the scan itself, the copy made for a block that has one, and the skeleton's
// paths that lead to an engine (whole blocks, blocks in pieces, channels the engine leaves
// alone, bypass, in-place buffers, the level plug-ins' whole-block call and the VST2 entry).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/finite_input.h"
#include "framework/core/module.h"
#include "framework/display/level_processor.h"
#include "platform/vst2/aeffect.h"
#include "tests/fixture/fixture_processor.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"
#include "tests/support/wide_block.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using FixtureProcessor = Steinberg::Vst::QXFixture::PlugProcessor;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kBound = qx::kInputBound;
// The largest magnitude that passes.
const float kBelow = std::nextafter(kBound, 0.0f);

float from_bits(std::uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The values taken as 0: NaN (quiet, signalling, negative), both infinities, the largest
// finite magnitude, and the bound itself and the first value above it, with either sign.
std::vector<float> badValues() {
  const std::uint32_t bits[] = {0x7FC00000u, 0x7F800001u, 0xFFC00000u, 0x7FFFFFFFu, 0x7F800000u, 0xFF800000u};
  std::vector<float> v;
  for (std::uint32_t b : bits) v.push_back(from_bits(b));
  for (float x : {kMax, kBound, std::nextafter(kBound, kInf), 1048576.0f}) {
    v.push_back(x);
    v.push_back(-x);
  }
  return v;
}

using qx::test::MarkedBlock;
using qx::test::same_bits;
using qx::test::same_samples;

// Deterministic test signal in bound, with the extremes that pass: both zeros, the largest
// magnitude below the bound with either sign, the smallest normal and subnormal values.
std::vector<float> signal(std::size_t n, std::uint32_t seed) {
  const float extremes[] = {0.0f,
                            -0.0f,
                            kBelow,
                            -kBelow,
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            1.0f};
  std::vector<float> v(n);
  qx::test::Lcg rng{seed};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t s = rng.next();
    v[i] = (s >> 28) == 0 ? extremes[(s >> 8) % 8] : static_cast<float>(static_cast<std::int32_t>(s)) * 2e-10f;
  }
  return v;
}

// What the skeleton must hand an engine for one host sample.
float taken(float x) { return std::isfinite(x) && std::fabs(x) < kBound ? x : 0.0f; }

//--- the scan ----------------------------------------------------------------------------

// Lengths around the vector width, so that a bad sample in the scalar rest is seen too.
const int kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 511, 512, 1000, 1023};

TEST(BoundScan, SeesEveryValueNotFiniteOrOutOfBoundAtTheFirstMiddleAndLastSample) {
  for (int n : kLengths)
    for (int at : {0, n / 2, n - 1})
      for (float bad : badValues()) {
        std::vector<float> x = signal(static_cast<std::size_t>(n), 7u);
        x[static_cast<std::size_t>(at)] = bad;
        EXPECT_FALSE(qx::samples_in_bound(x.data(), n)) << "length " << n << ", at " << at << ", " << bad;
        EXPECT_FALSE(qx::sample_in_bound(bad)) << bad;
      }
}

TEST(BoundScan, PassesEveryValueBelowTheBound) {
  for (int n : kLengths) {
    const std::vector<float> x = signal(static_cast<std::size_t>(n), static_cast<std::uint32_t>(n));
    EXPECT_TRUE(qx::samples_in_bound(x.data(), n)) << n;
    for (float v : x) EXPECT_TRUE(qx::sample_in_bound(v)) << v;
  }
  EXPECT_TRUE(qx::samples_in_bound(nullptr, 0));
  // The largest magnitude below the bound and the bound decide it, with either sign.
  EXPECT_TRUE(qx::sample_in_bound(kBelow));
  EXPECT_TRUE(qx::sample_in_bound(-kBelow));
  EXPECT_FALSE(qx::sample_in_bound(kBound));
  EXPECT_FALSE(qx::sample_in_bound(-kBound));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kBelow) + 1u, qx::kInputBoundBits);
  // No audio reaches it: 2^16, twice the largest 16-bit sample scaled as an integer.
  EXPECT_EQ(kBound, 65536.0f);
  EXPECT_TRUE(qx::sample_in_bound(-32768.0f));
  // Every magnitude from 0 to the bound: exactly the values below it pass.
  for (std::uint32_t bits = 0; bits < 0x80000000u; bits += 0x00001FFFu) {
    const float x = from_bits(bits);
    EXPECT_EQ(qx::sample_in_bound(x), bits < qx::kInputBoundBits) << x;
    EXPECT_EQ(qx::sample_in_bound(-x), bits < qx::kInputBoundBits) << -x;
  }
}

//--- the copy ------------------------------------------------------------------------------

struct TwoChannels {
  std::vector<float> in[2], out[2], kept[2];
  float* ins[2];
  float* outs[2];
  explicit TwoChannels(int n) {
    for (int c = 0; c < 2; ++c) {
      in[c] = signal(static_cast<std::size_t>(n), 11u + static_cast<std::uint32_t>(c));
      out[c].assign(static_cast<std::size_t>(n), 12345.0f);  // what the host's buffer held
      ins[c] = in[c].data();
      outs[c] = out[c].data();
    }
  }
  void keep() {
    for (int c = 0; c < 2; ++c) kept[c] = in[c];
  }
};

// The samples that pass keep their bits in the copy: subnormals and -0 included (signal
// holds both).
TEST(BoundedInputs, BadSamplesBecomeZeroInTheOutputBuffersAndTheInputStays) {
  const int n = 64;
  enum { kFirst, kSecond, kBoth };
  for (int where : {kFirst, kSecond, kBoth})
    for (int at : {0, n / 2, n - 1})
      for (float bad : {kNaN, kInf, -kInf, kMax, -kMax, kBound, -kBound}) {
        TwoChannels b(n);
        for (int c = 0; c < 2; ++c)
          if (where == kBoth || where == c) b.in[c][static_cast<std::size_t>(at)] = bad;
        b.keep();
        float** used = qx::bounded_inputs(b.ins, b.outs, 2, n);
        SCOPED_TRACE("channel " + std::to_string(where) + ", sample " + std::to_string(at) + ", " +
                     std::to_string(bad));
        ASSERT_EQ(used, b.outs);
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            EXPECT_TRUE(same_bits(b.in[c][k], b.kept[c][k])) << "the host's input was written";
            const bool spoiled = i == at && (where == kBoth || where == c);
            EXPECT_TRUE(same_bits(b.out[c][k], spoiled ? 0.0f : b.in[c][k])) << c << ":" << i;
          }
      }
}

TEST(BoundedInputs, BlockInBoundIsReadWhereItIsAndNothingIsCopied) {
  TwoChannels b(100);
  b.in[0][0] = kBelow;
  b.in[1][99] = -kBelow;
  b.keep();
  EXPECT_EQ(qx::bounded_inputs(b.ins, b.outs, 2, 100), b.ins);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(b.in[c], b.kept[c]);
    EXPECT_TRUE(std::all_of(b.out[c].begin(), b.out[c].end(), [](float x) { return x == 12345.0f; }));
  }
}

TEST(BoundedInputs, SharedBuffersAreBoundedInPlace) {
  TwoChannels b(33);
  b.in[1][32] = kNaN;
  b.in[0][3] = -kBound;
  b.keep();
  float** used = qx::bounded_inputs(b.ins, b.ins, 2, 33);
  EXPECT_EQ(used, b.ins);
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < 33; ++i) {
      const bool spoiled = (c == 1 && i == 32) || (c == 0 && i == 3);
      EXPECT_TRUE(same_bits(b.in[c][i], spoiled ? 0.0f : b.kept[c][i])) << c << ":" << i;
    }
}

//--- through the processor skeleton ---------------------------------------------------------

// `channels` channels of `frames` frames of the test signal, each its own.
std::vector<std::vector<float>> signals(int channels, int frames, std::uint32_t seed = 3u) {
  std::vector<std::vector<float>> x;
  for (int c = 0; c < channels; ++c)
    x.push_back(signal(static_cast<std::size_t>(frames), seed + static_cast<std::uint32_t>(c)));
  return x;
}

IPtr<FixtureProcessor> activeFixture(int maxBlock) {
  IPtr<FixtureProcessor> p(new FixtureProcessor, false);
  EXPECT_EQ(p->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, maxBlock, 48000.0};
  p->setupProcessing(setup);
  p->setActive(true);
  return p;
}

// The fixture's gain engine at unity (its initial value 0.5 maps to 1), run directly on
// the same input with subnormals flushed as the skeleton runs it: what the skeleton must
// give for every finite sample.
std::vector<std::vector<float>> engineAlone(std::vector<std::vector<float>> in, bool bypass) {
  const qx::DenormalGuard flush;
  qx::fixture::GainEngine e{};
  qx::fixture::gain_set_params(&e, bypass ? 1 : 0, 1.0f);
  std::vector<std::vector<float>> out = in;
  std::vector<float*> ins, outs;
  for (std::size_t c = 0; c < in.size(); ++c) {
    ins.push_back(in[c].data());
    outs.push_back(out[c].data());
  }
  qx::fixture::gain_process(&e, outs.data(), ins.data(), static_cast<int32>(in[0].size()),
                            static_cast<int32>(in.size()));
  return out;
}

TEST(BoundedInputsInProcess, BlocksInBoundGiveTheEngineOutputBitForBit) {
  for (bool shared : {false, true})
    for (int frames : {1, 17, 64, 200}) {
      auto p = activeFixture(64);
      MarkedBlock b(signals(2, frames, static_cast<std::uint32_t>(frames)), shared);
      const auto want = engineAlone(b.in, false);
      p->process(b.data);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
          ASSERT_TRUE(same_bits(b.outAt(c, i), want[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]))
              << (shared ? "shared" : "separate") << " buffers, " << frames << " frames, " << c << ":" << i;
      p->setActive(false);
    }
}

TEST(BoundedInputsInProcess, BadSamplesReachTheEngineAsZeroAndTheInputStays) {
  // A block within the announced maximum and one the skeleton cuts into pieces of 16; bad
  // samples at the first, a middle and the last frame of each channel; bypass off and on;
  // separate and shared buffers.
  for (int frames : {64, 50})
    for (bool bypass : {false, true})
      for (bool shared : {false, true}) {
        auto p = activeFixture(frames == 64 ? 64 : 16);
        MarkedBlock b(signals(2, frames), shared);
        b.in[0][0] = kNaN;
        b.in[1][0] = kBound;
        b.in[1][static_cast<std::size_t>(frames / 2)] = kInf;
        b.in[0][static_cast<std::size_t>(frames / 2)] = -kMax;
        b.in[0][static_cast<std::size_t>(frames / 2 + 1)] = kBelow;
        b.in[0][static_cast<std::size_t>(frames - 1)] = -kInf;
        b.in[1][static_cast<std::size_t>(frames - 1)] = -kBound;
        if (bypass) b.inChanges.add(qx::kBypassId, {1.0});
        auto clean = b.in;
        for (auto& ch : clean)
          for (float& x : ch) x = taken(x);
        const auto kept = b.in;
        const auto want = engineAlone(clean, bypass);
        p->process(b.data);
        SCOPED_TRACE(std::to_string(frames) + " frames" + (bypass ? ", bypassed" : "") +
                     (shared ? ", shared buffers" : ""));
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < frames; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            EXPECT_TRUE(same_bits(b.outAt(c, i), want[static_cast<std::size_t>(c)][k])) << c << ":" << i;
            if (!shared) {
              EXPECT_TRUE(same_bits(b.in[static_cast<std::size_t>(c)][k], kept[static_cast<std::size_t>(c)][k]));
            }
          }
        p->setActive(false);
      }
}

// An engine of one or two channels leaves the others as the skeleton carried them: from a
// host that passes a wider bus, a bad sample in such a channel must not pass either.
class TwoChannelEngineProcessor : public qx::EffectProcessor<TwoChannelEngineProcessor, QXFixture::Desc> {
 public:
  void engine_process(float** out, float** in, int32 samples, int32 channels) {
    for (int32 c = 0; c < std::min(channels, int32{2}); ++c)
      for (int32 i = 0; i < samples; ++i) out[c][i] = in[c][i] * 0.5f;
  }
};

TEST(BoundedInputsInProcess, ChannelsTheEngineLeavesAloneCarryNoBadSample) {
  IPtr<TwoChannelEngineProcessor> p(new TwoChannelEngineProcessor, false);
  ASSERT_EQ(p->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 32, 44100.0};
  p->setupProcessing(setup);
  p->setActive(true);
  MarkedBlock b(signals(6, 32));
  const float bad[] = {kNaN, kInf, kMax, -kBound, kBound, -kMax};
  for (std::size_t c = 0; c < 6; ++c) b.in[c][c] = bad[c];
  const auto kept = b.in;
  p->process(b.data);
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < 32; ++i) {
      const float x = i == c ? 0.0f : kept[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
      EXPECT_TRUE(same_bits(b.outAt(c, i), c < 2 ? x * 0.5f : x)) << c << ":" << i;
    }
  EXPECT_TRUE(same_samples(b.in, kept)) << "the host's input was written";
  p->setActive(false);
}

// The level plug-ins' shape: the whole block in one engine call, however long.
struct LevelRecord {
  float inPeak, outPeak;
  int calls;
  int longest;
};
struct LevelDesc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::fixture::kIdentity;
  static constexpr std::array<ParamID, 1> kParams{101};
  static constexpr std::array<double, 1> kInitial{0.5};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};
class LevelFixture : public qx::LevelProcessor<LevelFixture, LevelDesc, LevelRecord> {
 public:
  void engine_activate() { engine = LevelRecord{}; }
  void engine_deactivate() {}
  void engine_set_params() {}
  void engine_process(float** out, float** in, int32 frames, int32 channels) {
    ++engine.calls;
    engine.longest = std::max(engine.longest, frames);
    for (int32 c = 0; c < channels; ++c)
      for (int32 i = 0; i < frames; ++i) out[c][i] = in[c][i] * 2.0f;
  }
};

TEST(BoundedInputsInProcess, LevelPluginsTakeALongBlockWholeWithBadSamplesAsZero) {
  IPtr<LevelFixture> p(new LevelFixture, false);
  ASSERT_EQ(p->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
  p->setupProcessing(setup);
  p->setActive(true);
  for (bool shared : {false, true}) {
    MarkedBlock b(signals(2, 1000), shared);  // longer than the 64 announced
    b.in[1][0] = -kInf;
    b.in[0][999] = kNaN;
    b.in[0][500] = kBound;
    b.in[1][998] = -kMax;
    const auto kept = b.in;
    auto want = kept;
    {
      const qx::DenormalGuard flush;  // as the engine runs
      for (std::size_t c = 0; c < 2; ++c)
        for (float& x : want[c]) x = taken(x) * 2.0f;
    }
    p->process(b.data);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(same_bits(b.outAt(c, i), want[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]))
            << c << ":" << i;
    if (!shared) {
      EXPECT_TRUE(same_samples(b.in, kept)) << "the host's input was written";
    }
  }
  EXPECT_EQ(p->engineRecord().calls, 2);
  EXPECT_EQ(p->engineRecord().longest, 1000);
  p->setActive(false);
  p->terminate();
}

//--- through the VST2 entry ----------------------------------------------------------------

intptr_t vst2Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The same block with 0 in place of the bad samples, processed next, gives the same output
// (the fixture's gain keeps no state between samples).
TEST(BoundedInputsInProcess, Vst2HostsGetBadSamplesBackAsZero) {
  AEffect* e = createEffectInstance(vst2Host);
  ASSERT_NE(e, nullptr);
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  e->dispatcher(e, effSetBlockSize, 0, 64, nullptr, 0.0f);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  for (bool shared : {false, true}) {
    MarkedBlock spoiled(signals(2, 64), shared), clean(signals(2, 64), shared);
    spoiled.in[0][5] = kNaN;
    spoiled.in[1][63] = kInf;
    spoiled.in[0][6] = kMax;
    spoiled.in[1][0] = -kBound;
    clean.in[0][5] = clean.in[1][63] = clean.in[0][6] = clean.in[1][0] = 0.0f;
    const auto kept = spoiled.in;
    e->processReplacing(e, spoiled.ins.data(), spoiled.outs.data(), 64);
    e->processReplacing(e, clean.ins.data(), clean.outs.data(), 64);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(std::isfinite(spoiled.outAt(c, i)));
        EXPECT_TRUE(same_bits(spoiled.outAt(c, i), clean.outAt(c, i)))
            << (shared ? "shared " : "separate ") << c << ":" << i;
      }
    if (!shared) {
      EXPECT_TRUE(same_samples(spoiled.in, kept)) << "the host's input was written";
    }
  }
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
