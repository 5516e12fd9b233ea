// The processor shape of the effects whose engine is a plain record built on activation
// (qx::EngineEffect), on a small engine of its own that records every call: when the
// record is built, rebuilt and released, the tail at the rate it was built for, meters
// over every piece of a long block, held within 0..1 and 0 in bypass. And, for both
// shapes of this folder (qx::EffectProcessor and qx::EngineEffect), that the engine runs
// with subnormals flushed and the host's own mode is back after process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/core/engine_effect.h"
#include "tests/fixture/fixture_ids.h"
#include "tests/support/flush_probe.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"
#include "tests/support/wide_block.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace qx::test;

namespace {

// What the engine functions were asked, over a test (the processor's destruction too).
struct EngineLog {
  int inits = 0;
  int frees = 0;
  int processCalls = 0;
  std::int32_t initBlock = 0, initChannels = 0, initRate = 0;
  std::int32_t lastSamples = 0;
  bool everyCallFlushed = true;
  FlushSeen lastFlush;
};
EngineLog g_log;

// A gain with input and output peaks per call, as the suite's engines keep them.
struct FakeEngine {
  std::int32_t sampleRate;  // rate given to init
  std::int32_t maxBlock;
  float* work;  // taken by init, given back by free (the sanitizer build reports a leak)
  float gain;
  std::int32_t bypass;
  float inPeak, outPeak;  // of the last process call
};

std::int32_t fake_free(FakeEngine* e) {
  ++g_log.frees;
  std::free(e->work);
  e->work = nullptr;
  return 0;
}

// Like the suite's engines, init first releases what the record still holds.
std::int32_t fake_init(FakeEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t rate) {
  ++g_log.inits;
  g_log.initBlock = maxBlock;
  g_log.initChannels = channels;
  g_log.initRate = rate;
  std::free(e->work);
  e->work = static_cast<float*>(std::malloc(sizeof(float) * static_cast<std::size_t>(maxBlock)));
  e->sampleRate = rate;
  e->maxBlock = maxBlock;
  return 0;
}

std::int32_t fake_process(FakeEngine* e, float* const* out, const float* const* in, std::int32_t samples,
                          std::int32_t channels) {
  ++g_log.processCalls;
  g_log.lastSamples = samples;
  g_log.lastFlush = flush_seen_now();
  g_log.everyCallFlushed = g_log.everyCallFlushed && g_log.lastFlush.engineMode();
  const float gain = e->bypass ? 1.0f : e->gain;
  e->inPeak = e->outPeak = 0.0f;
  for (std::int32_t c = 0; c < channels; ++c)
    for (std::int32_t i = 0; i < samples; ++i) {
      const float x = in[c][i];
      out[c][i] = x * gain;
      e->inPeak = std::max(e->inPeak, std::fabs(x));
      e->outPeak = std::max(e->outPeak, std::fabs(x * gain));
    }
  return 0;
}

std::int32_t fake_tail(std::int32_t rate) { return rate / 2 + 7; }

constexpr ParamID kGain = 101;
constexpr ParamID kInMeter = 403, kOutMeter = 404;

struct FakeDesc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::fixture::kIdentity;
  static constexpr std::array<ParamID, 1> kParams{kGain};
  static constexpr std::array<double, 1> kInitial{0.5};
  static constexpr std::array<ParamID, 2> kMeters{kInMeter, kOutMeter};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
  static constexpr qx::EngineCalls<FakeEngine> kEngine{&fake_init, &fake_free, &fake_process, &fake_tail};
  static constexpr std::array<float FakeEngine::*, 2> kMeterFields{&FakeEngine::inPeak, &FakeEngine::outPeak};
};

// Gain 0..1 maps to 0..2.
class FakeEffect : public qx::EngineEffect<FakeEffect, FakeDesc, FakeEngine> {
 public:
  void engine_set_params() {
    engine.gain = static_cast<float>(2.0 * value(0));
    engine.bypass = isBypassed() ? 1 : 0;
  }
};

struct StereoDesc : FakeDesc {
  static constexpr std::int32_t kBuildChannels = 2;
};
class StereoEffect : public qx::EngineEffect<StereoEffect, StereoDesc, FakeEngine> {
 public:
  void engine_set_params() {}
};

// The plain skeleton with the same engine call, for the flush table.
class PlainEffect : public qx::EffectProcessor<PlainEffect, FakeDesc> {
 public:
  void engine_process(float** out, float** in, int32 samples, int32 channels) {
    fake_process(&engine, out, in, samples, channels);
  }
  FakeEngine engine{};
};

template <typename P>
IPtr<P> initialised(double rate = 44100.0, int32 maxBlock = 64) {
  IPtr<P> p(new P, false);
  EXPECT_EQ(p->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
  EXPECT_EQ(p->setupProcessing(setup), kResultOk);
  return p;
}

// A quiet stereo block with one loud sample at `loudAt`, the same on both channels but
// the right at half the level.
std::vector<std::vector<float>> quiet_with_peak(std::size_t frames, std::size_t loudAt, float loud = 0.8f) {
  std::vector<float> v(frames);
  for (std::size_t i = 0; i < frames; ++i) v[i] = (i % 2 ? -0.1f : 0.1f);
  v[loudAt] = -loud;
  std::vector<float> right = v;
  for (float& x : right) x *= 0.5f;
  return {v, right};
}

// ---- the record's life ----------------------------------------------------------------

TEST(EngineEffect, BuildsOnActivationRebuildsOnTheNextAndReleasesOnEveryWayOut) {
  g_log = {};
  {
    IPtr<FakeEffect> p = initialised<FakeEffect>(44100.0, 64);
    const int frees = g_log.frees;  // initialize releases what an earlier life may have left
    EXPECT_EQ(g_log.inits, 0) << "nothing is built before activation";
    EXPECT_EQ(p->engineRecord().work, nullptr);
    EXPECT_EQ(p->engineRecord().sampleRate, 0);

    ASSERT_EQ(p->setActive(true), kResultOk);
    EXPECT_EQ(g_log.inits, 1);
    EXPECT_EQ(g_log.initBlock, 64);
    EXPECT_EQ(g_log.initChannels, 1) << "without kBuildChannels the engine is built for one channel";
    EXPECT_EQ(g_log.initRate, 44100);
    EXPECT_EQ(p->sampleRateValue(), 44100);
    EXPECT_NE(p->engineRecord().work, nullptr);

    // A second activation with a new setup builds again for it (the engine's init gives
    // back what the record held: nothing leaks).
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.7};
    ASSERT_EQ(p->setupProcessing(setup), kResultOk);
    ASSERT_EQ(p->setActive(true), kResultOk);
    EXPECT_EQ(g_log.inits, 2);
    EXPECT_EQ(g_log.initBlock, 256);
    EXPECT_EQ(g_log.initRate, 48000) << "the host's rate cut to whole hertz";
    EXPECT_EQ(g_log.frees, frees);

    ASSERT_EQ(p->setActive(false), kResultOk);
    EXPECT_EQ(g_log.frees, frees + 1);
    EXPECT_EQ(p->engineRecord().work, nullptr);

    // Active again, then terminated without a deactivation: terminate releases.
    ASSERT_EQ(p->setActive(true), kResultOk);
    ASSERT_EQ(p->terminate(), kResultOk);
    EXPECT_EQ(g_log.frees, frees + 2);
    EXPECT_EQ(p->engineRecord().work, nullptr);

    // A new life after terminate starts from a zero-filled record.
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    EXPECT_EQ(p->engineRecord().sampleRate, 0);
    EXPECT_EQ(p->engineRecord().gain, 0.0f);
    ASSERT_EQ(p->setActive(true), kResultOk);
    EXPECT_EQ(g_log.inits, 4);
    const int freesBefore = g_log.frees;
    p.reset();  // destroyed while active
    EXPECT_GT(g_log.frees, freesBefore) << "destruction releases the record";
  }
}

TEST(EngineEffect, BuildsWithTheTablesChannelCount) {
  g_log = {};
  IPtr<StereoEffect> p = initialised<StereoEffect>();
  ASSERT_EQ(p->setActive(true), kResultOk);
  EXPECT_EQ(g_log.initChannels, 2);
  p->setActive(false);
}

// The tail belongs to the built engine: a host that changes the setup while active does
// not change it. Before any build it follows the setup.
TEST(EngineEffect, TailIsAtTheRateTheEngineWasBuiltFor) {
  IPtr<FakeEffect> p = initialised<FakeEffect>(22050.0, 64);
  EXPECT_EQ(p->getTailSamples(), static_cast<uint32>(fake_tail(22050)));
  ASSERT_EQ(p->setActive(true), kResultOk);
  EXPECT_EQ(p->getTailSamples(), static_cast<uint32>(fake_tail(22050)));
  ProcessSetup setup{kRealtime, kSample32, 64, 96000.0};
  ASSERT_EQ(p->setupProcessing(setup), kResultOk);
  EXPECT_EQ(p->getTailSamples(), static_cast<uint32>(fake_tail(22050)));
  ASSERT_EQ(p->setActive(true), kResultOk);
  EXPECT_EQ(p->getTailSamples(), static_cast<uint32>(fake_tail(96000)));
  p->setActive(false);
}

// ---- meters -----------------------------------------------------------------------------

// A block longer than the announced maximum reaches the engine in pieces; each piece's
// call resets the engine's peaks, yet the meters cover the whole block. The next block
// starts afresh.
TEST(EngineEffect, MetersCoverEveryPieceOfALongBlock) {
  struct Case {
    const char* what;
    std::size_t frames, loudAt;
    int calls;
  };
  const Case cases[] = {
      {"peak in the first piece", 10, 1, 3},
      {"peak in a middle piece", 10, 5, 3},
      {"peak in the last piece", 10, 9, 3},
      {"one piece", 4, 2, 1},
  };
  for (const Case& c : cases) {
    g_log = {};
    IPtr<FakeEffect> p = initialised<FakeEffect>(44100.0, 4);
    ASSERT_EQ(p->setActive(true), kResultOk);
    MarkedBlock r(quiet_with_peak(c.frames, c.loudAt));
    r.inChanges.add(kGain, {0.25});  // gain 0.5
    ASSERT_EQ(p->process(r.data), kResultOk);
    EXPECT_EQ(g_log.processCalls, c.calls) << c.what;
    EXPECT_EQ(r.outChanges.soleValue(kInMeter), double(0.8f)) << c.what;
    EXPECT_EQ(r.outChanges.soleValue(kOutMeter), double(0.4f)) << c.what;
    for (std::size_t i = 0; i < c.frames; ++i) ASSERT_EQ(r.out[0][i], r.in[0][i] * 0.5f) << c.what << " " << i;

    MarkedBlock next(quiet_with_peak(c.frames, c.loudAt, 0.3f));
    ASSERT_EQ(p->process(next.data), kResultOk);
    EXPECT_EQ(next.outChanges.soleValue(kInMeter), double(0.3f)) << c.what << ": nothing of the block before";
    p->setActive(false);
  }
}

// Meters are normalised values: a peak above full scale goes out as 1. A bypassed block
// sends 0 whatever the engine measured, and leaves 0 in the record's meter fields.
TEST(EngineEffect, MetersAreHeldWithinTheUnitRangeAndBypassSendsZero) {
  IPtr<FakeEffect> p = initialised<FakeEffect>(44100.0, 64);
  ASSERT_EQ(p->setActive(true), kResultOk);
  MarkedBlock loud(quiet_with_peak(8, 3, 0.9f));
  loud.inChanges.add(kGain, {1.0});  // gain 2: output peak 1.8
  ASSERT_EQ(p->process(loud.data), kResultOk);
  EXPECT_EQ(loud.outChanges.soleValue(kInMeter), double(0.9f));
  EXPECT_EQ(loud.outChanges.soleValue(kOutMeter), 1.0);

  MarkedBlock bypassed(quiet_with_peak(8, 3, 0.9f));
  bypassed.inChanges.add(qx::kBypassId, {1.0});
  ASSERT_EQ(p->process(bypassed.data), kResultOk);
  EXPECT_EQ(bypassed.outChanges.soleValue(kInMeter), 0.0);
  EXPECT_EQ(bypassed.outChanges.soleValue(kOutMeter), 0.0);
  EXPECT_EQ(p->engineRecord().inPeak, 0.0f);
  EXPECT_EQ(p->engineRecord().outPeak, 0.0f);
  EXPECT_EQ(bypassed.out[0], bypassed.in[0]) << "the engine still ran (bypassed, it copies)";
  p->setActive(false);
}

// ---- subnormals -------------------------------------------------------------------------

// Whatever mode the host's thread is in, every engine call (each piece of a long block
// too) runs with FTZ and DAZ set and rounds to nearest, and process hands the host its own
// mode back.
TEST(ProcessorShapes, EnginesRunFlushedAndTheHostKeepsItsMode) {
  struct Shape {
    const char* name;
    IPtr<AudioEffect> (*make)();
  };
  const Shape shapes[] = {
      {"EffectProcessor", [] { return IPtr<AudioEffect>(initialised<PlainEffect>(44100.0, 4)); }},
      {"EngineEffect", [] { return IPtr<AudioEffect>(initialised<FakeEffect>(44100.0, 4)); }},
  };
  for (const Shape& shape : shapes) {
    for (std::size_t frames : {std::size_t{3}, std::size_t{10}}) {
      for (unsigned int mode : kHostModes) {
        IPtr<AudioEffect> p = shape.make();
        ASSERT_EQ(p->setActive(true), kResultOk);
        g_log = {};
        MarkedBlock r(quiet_with_peak(frames, 1));
        unsigned int after = 0;
        {
          HostMode host(mode);
          ASSERT_EQ(p->process(r.data), kResultOk);
          after = _mm_getcsr();
        }
        ASSERT_GT(g_log.processCalls, 0) << shape.name;
        EXPECT_TRUE(g_log.everyCallFlushed) << shape.name << ", " << frames << " frames, host mode 0x" << std::hex
                                            << mode << ": FTZ " << g_log.lastFlush.ftz << " DAZ " << g_log.lastFlush.daz
                                            << " result flushed " << g_log.lastFlush.resultFlushed << " input zeroed "
                                            << g_log.lastFlush.inputZeroed << " nearest " << g_log.lastFlush.nearest;
        EXPECT_EQ(after & kModeBits, mode & kModeBits) << shape.name << ", " << frames << " frames: the host's mode 0x"
                                                       << std::hex << mode << " came back as 0x" << after;
        p->setActive(false);
      }
    }
  }
}

}  // namespace
