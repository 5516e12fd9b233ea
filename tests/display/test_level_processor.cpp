// The processor shape of the level-display plug-ins (qx::LevelProcessor), on a small
// engine record of its own: "setActive" before the engine is built or reset, the whole
// record as "Process Data" after every block that gets past the early return, the whole
// host block in one engine call (flushed, the host's mode back afterwards), a bypassed
// block's levels cleared before the record goes out, a zero-filled record after
// initialize, other channel counts passed through, and nothing allocated by process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/display/level_processor.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/fixture/fixture_ids.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/connection_peer.h"
#include "tests/support/flush_probe.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"
#include "tests/support/wide_block.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace qx::test;

namespace {

// The record that travels as "Core": peaks the shape clears in bypass, a level of the
// plug-in's own that its clear_bypassed_levels sets, and what the test reads back.
struct LevelRecord {
  float inPeak, outPeak;  // of the last block
  float gainLevel;        // 1 in bypass, as the compressor's gain level
  float gain;
  std::int32_t bypass;
  std::int32_t built;   // 1 from engine_activate to engine_deactivate
  std::int32_t calls;   // engine calls in the last block
  std::int32_t frames;  // frames of the last engine call
};

// What reaches the controller's side of the connection, kept without allocating: the
// order of messages and engine events, the last "State" and the last "Core".
struct Trail {
  std::array<const char*, 64> events{};
  std::size_t eventCount = 0;
  double lastState = -1.0;
  int records = 0;
  std::uint32_t lastSize = 0;
  std::array<unsigned char, sizeof(LevelRecord)> lastRecord{};

  void note(const char* event) {
    if (eventCount < events.size()) events[eventCount++] = event;
  }
  std::vector<std::string> eventList() const { return {events.begin(), events.begin() + long(eventCount)}; }
  LevelRecord record() const {
    LevelRecord r;
    std::memcpy(&r, lastRecord.data(), sizeof r);
    return r;
  }
  tresult take(IMessage* message) {
    const std::string id = message->getMessageID();  // short: no allocation
    IAttributeList* attributes = message->getAttributes();
    if (id == qx::kSetActiveMessage) {
      attributes->getFloat(qx::kStateAttribute, lastState);
      note(lastState == 1.0 ? "setActive 1" : "setActive 0");
    } else if (id == qx::kProcessDataMessage) {
      note("Process Data");
      const void* data = nullptr;
      lastSize = 0;
      if (attributes->getBinary(qx::kCoreAttribute, data, lastSize) == kResultOk) {
        ++records;
        std::memcpy(lastRecord.data(), data, std::min<std::size_t>(lastSize, lastRecord.size()));
      }
    }
    return kResultOk;
  }
};

constexpr ParamID kGain = 101;

struct LevelDesc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::fixture::kIdentity;
  static constexpr std::array<ParamID, 1> kParams{kGain};
  static constexpr std::array<double, 1> kInitial{0.5};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};

// Gain 0..1 maps to 0..2. Like the level engines, it processes 1 or 2 channels and
// leaves other counts alone.
class LevelFake : public qx::LevelProcessor<LevelFake, LevelDesc, LevelRecord> {
 public:
  Trail* trail = nullptr;
  FlushSeen lastFlush;
  bool everyCallFlushed = true;

  void engine_activate() {
    engine.built = 1;
    if (trail) trail->note("activate");
  }
  void engine_deactivate() {
    engine.built = 0;
    if (trail) trail->note("deactivate");
  }
  void engine_set_params() {
    engine.gain = static_cast<float>(2.0 * value(0));
    engine.bypass = isBypassed() ? 1 : 0;
    engine.calls = 0;
  }
  void engine_process(float** out, float** in, int32 frames, int32 channels) {
    ++engine.calls;
    engine.frames = frames;
    lastFlush = flush_seen_now();
    everyCallFlushed = everyCallFlushed && lastFlush.engineMode();
    if (channels != 1 && channels != 2) return;
    const float gain = engine.bypass ? 1.0f : engine.gain;
    engine.inPeak = engine.outPeak = 0.0f;
    for (int32 c = 0; c < channels; ++c)
      for (int32 i = 0; i < frames; ++i) {
        out[c][i] = in[c][i] * gain;
        engine.inPeak = std::max(engine.inPeak, std::fabs(in[c][i]));
        engine.outPeak = std::max(engine.outPeak, std::fabs(out[c][i]));
      }
    engine.gainLevel = 0.5f;
  }
  void clear_bypassed_levels() {
    LevelProcessor::clear_bypassed_levels();
    engine.gainLevel = 1.0f;
  }
};

// A processor initialised with a host that hands out messages, connected to a peer that
// keeps the trail of what arrives, set up for `maxBlock` frames at 44.1 kHz.
struct Connected {
  HostApplication host;
  ConnectionPeer peer;
  Trail trail;
  IPtr<LevelFake> p{new LevelFake, false};

  explicit Connected(int32 maxBlock = 64) {
    peer.keep = false;
    peer.answer = [this](IMessage* message) { return trail.take(message); };
    p->trail = &trail;
    EXPECT_EQ(p->initialize(&host), kResultOk);
    p->connect(&peer);
    ProcessSetup setup{kRealtime, kSample32, maxBlock, 44100.0};
    EXPECT_EQ(p->setupProcessing(setup), kResultOk);
  }
  ~Connected() {
    p->disconnect(&peer);
    p->terminate();
  }
};

// The blocks of these tests: a quiet stereo signal of `frames` frames (the right channel
// at half the left's level) with one loud sample in the left channel.
std::vector<std::vector<float>> quiet_with_a_peak(int32 frames) {
  std::vector<std::vector<float>> x(2, std::vector<float>(static_cast<std::size_t>(frames)));
  for (std::size_t i = 0; i < x[0].size(); ++i) {
    x[0][i] = i % 2 ? -0.1f : 0.1f;
    x[1][i] = 0.5f * x[0][i];
  }
  if (frames > 1) x[0][1] = -0.8f;
  return x;
}

TEST(LevelProcessor, SetActiveIsSentBeforeTheEngineIsBuiltOrReset) {
  Connected c;
  ASSERT_EQ(c.p->setActive(true), kResultOk);
  EXPECT_EQ(c.trail.lastState, 1.0);
  EXPECT_EQ(c.p->engineRecord().built, 1);
  ASSERT_EQ(c.p->setActive(false), kResultOk);
  EXPECT_EQ(c.trail.lastState, 0.0);
  EXPECT_EQ(c.p->engineRecord().built, 0);
  EXPECT_EQ(c.trail.eventList(), (std::vector<std::string>{"setActive 1", "activate", "setActive 0", "deactivate"}));
}

// After the engine's work, every block that gets past the early return sends the record
// byte for byte; a block that ends early sends nothing and gives the engine nothing.
TEST(LevelProcessor, EveryBlockSendsTheWholeRecordAfterTheEngine) {
  Connected c;
  ASSERT_EQ(c.p->setActive(true), kResultOk);
  MarkedBlock b(quiet_with_a_peak(8));
  b.inChanges.add(kGain, {0.25});
  ASSERT_EQ(c.p->process(b.data), kResultOk);
  ASSERT_EQ(c.trail.records, 1);
  EXPECT_EQ(c.trail.lastSize, sizeof(LevelRecord));
  EXPECT_EQ(std::memcmp(c.trail.lastRecord.data(), &c.p->engineRecord(), sizeof(LevelRecord)), 0);
  EXPECT_EQ(c.trail.record().calls, 1);
  EXPECT_EQ(c.trail.record().inPeak, 0.8f);
  EXPECT_EQ(c.trail.record().outPeak, 0.4f);
  EXPECT_EQ(c.trail.eventList().back(), "Process Data");

  struct Early {
    const char* what;
    void (*spoil)(ProcessData&);
  };
  const Early early[] = {
      {"no samples", [](ProcessData& d) { d.numSamples = 0; }},
      {"no input bus", [](ProcessData& d) { d.numInputs = 0; }},
      {"no output bus", [](ProcessData& d) { d.outputs = nullptr; }},
  };
  for (const Early& e : early) {
    MarkedBlock quiet(quiet_with_a_peak(8));
    quiet.inChanges.add(kGain, {1.0});
    e.spoil(quiet.data);
    ASSERT_EQ(c.p->process(quiet.data), kResultOk) << e.what;
    EXPECT_EQ(c.trail.records, 1) << e.what;
    EXPECT_EQ(c.p->engineRecord().gain, 0.5f) << e.what << ": the settings did not reach the engine";
    EXPECT_EQ(c.p->value(0), 1.0) << e.what << ": the value is stored";
  }

  // A 64-bit block: the engine does not run, the outputs stay as they were, the record
  // still goes out.
  MarkedBlock wide(quiet_with_a_peak(8));
  wide.data.symbolicSampleSize = kSample64;
  ASSERT_EQ(c.p->process(wide.data), kResultOk);
  EXPECT_EQ(c.trail.records, 2);
  EXPECT_EQ(c.trail.record().calls, 0);
  EXPECT_EQ(wide.out[0], std::vector<float>(8, MarkedBlock::kMarker));
  c.p->setActive(false);
}

// The engine's traces must see a host block as one, so it is not cut into pieces of the
// announced maximum (but see the next test).
TEST(LevelProcessor, TheWholeBlockGoesToTheEngineInOneCall) {
  for (int32 frames : {1, 4, 10, 1000}) {
    Connected c(4);
    ASSERT_EQ(c.p->setActive(true), kResultOk);
    MarkedBlock b(quiet_with_a_peak(frames));
    b.inChanges.add(kGain, {0.25});
    ASSERT_EQ(c.p->process(b.data), kResultOk);
    EXPECT_EQ(c.trail.record().calls, 1) << frames;
    EXPECT_EQ(c.trail.record().frames, frames) << frames;
    for (std::size_t i = 0; i < b.in[0].size(); ++i) {
      ASSERT_EQ(b.out[0][i], b.in[0][i] * 0.5f) << frames << " " << i;
      ASSERT_EQ(b.out[1][i], b.in[1][i] * 0.5f) << frames << " " << i;
    }
    c.p->setActive(false);
  }
}

// A block longer than the announced maximum whose outputs share one buffer can only be
// worked in the processor's own buffers, which are that long: it reaches the engine in
// pieces, and each piece's record goes out as a host block of that length would send it,
// so that the display misses none of it. The shared buffer holds the right channel.
TEST(LevelProcessor, ALongerBlockInSharedBuffersGoesInPiecesEachSendingItsRecord) {
  Connected c(4);
  ASSERT_EQ(c.p->setActive(true), kResultOk);
  MarkedBlock b(quiet_with_a_peak(10));
  b.inChanges.add(kGain, {0.25});
  b.outs[0] = b.outs[1] = b.out[1].data();
  ASSERT_EQ(c.p->process(b.data), kResultOk);
  EXPECT_EQ(c.trail.records, 3);
  EXPECT_EQ(c.trail.record().calls, 3);
  EXPECT_EQ(c.trail.record().frames, 2);
  for (std::size_t i = 0; i < b.in[1].size(); ++i) EXPECT_EQ(b.out[1][i], b.in[1][i] * 0.5f) << i;
  c.p->setActive(false);
}

TEST(LevelProcessor, BypassedBlockSendsItsLevelsCleared) {
  Connected c;
  ASSERT_EQ(c.p->setActive(true), kResultOk);
  MarkedBlock bypassed(quiet_with_a_peak(8));
  bypassed.inChanges.add(qx::kBypassId, {1.0});
  ASSERT_EQ(c.p->process(bypassed.data), kResultOk);
  EXPECT_EQ(c.trail.record().calls, 1) << "the bypassed engine still runs (it copies)";
  EXPECT_EQ(c.trail.record().inPeak, 0.0f);
  EXPECT_EQ(c.trail.record().outPeak, 0.0f);
  EXPECT_EQ(c.trail.record().gainLevel, 1.0f) << "the plug-in's own clearing replaces the shape's";
  EXPECT_EQ(bypassed.out[0], bypassed.in[0]);

  MarkedBlock on(quiet_with_a_peak(8));
  on.inChanges.add(qx::kBypassId, {0.0});
  ASSERT_EQ(c.p->process(on.data), kResultOk);
  EXPECT_EQ(c.trail.record().inPeak, 0.8f);
  EXPECT_EQ(c.trail.record().gainLevel, 0.5f);
  c.p->setActive(false);
}

// Whatever an earlier life left in the record, initialize starts from zero bytes.
TEST(LevelProcessor, InitializeZeroFillsTheRecord) {
  Connected c;
  const LevelRecord zero{};
  EXPECT_EQ(std::memcmp(&c.p->engineRecord(), &zero, sizeof zero), 0);
  ASSERT_EQ(c.p->setActive(true), kResultOk);
  MarkedBlock b(quiet_with_a_peak(8));
  ASSERT_EQ(c.p->process(b.data), kResultOk);
  ASSERT_EQ(c.p->setActive(false), kResultOk);
  EXPECT_NE(std::memcmp(&c.p->engineRecord(), &zero, sizeof zero), 0);
  ASSERT_EQ(c.p->terminate(), kResultOk);
  ASSERT_EQ(c.p->initialize(&c.host), kResultOk);
  EXPECT_EQ(std::memcmp(&c.p->engineRecord(), &zero, sizeof zero), 0);
}

// Channel counts the engine leaves alone (a host that ignored the bus rule) carry their
// input; the ones it takes are processed; outputs beyond the inputs are silent.
TEST(LevelProcessor, ChannelCountsTheEngineLeavesAloneCarryTheirInput) {
  struct Case {
    int32 ins, outs;
    bool processed;
  };
  const Case cases[] = {{1, 1, true}, {2, 2, true}, {3, 3, false}, {6, 6, false}, {2, 3, true}};
  for (const Case& k : cases) {
    Connected c;
    ASSERT_EQ(c.p->setActive(true), kResultOk);
    WideBlock b(k.ins, k.outs, 16);
    ASSERT_EQ(b.run(c.p, false), kResultOk);
    for (int32 ch = 0; ch < k.outs; ++ch) {
      const auto i = static_cast<std::size_t>(ch);
      EXPECT_FALSE(b.holdsMarker(i)) << k.ins << " in, " << k.outs << " out, channel " << ch;
      if (ch >= k.ins) {
        EXPECT_TRUE(b.silent(i)) << k.ins << " in, " << k.outs << " out, channel " << ch;
      } else if (!k.processed) {
        EXPECT_TRUE(b.carriesInput(i)) << k.ins << " in, " << k.outs << " out, channel " << ch;
      }
    }
    EXPECT_EQ(c.trail.records, 1);
    c.p->setActive(false);
  }
}

// Also where the outputs share a buffer, in blocks up to and beyond the announced maximum.
TEST(LevelProcessor, ProcessAllocatesNothing) {
  for (bool shared : {false, true}) {
    Connected c(64);
    ASSERT_EQ(c.p->setActive(true), kResultOk);
    MarkedBlock b(quiet_with_a_peak(200));
    b.inChanges.add(kGain, {0.75});
    if (shared) b.outs[0] = b.outs[1] = b.out[1].data();
    const AllocationCount allocations;
    for (int i = 0; i < 8; ++i) {
      b.data.numSamples = (i % 2) ? 200 : 64;
      ASSERT_EQ(c.p->process(b.data), kResultOk);
    }
    EXPECT_EQ(allocations.count(), 0) << (shared ? "shared" : "separate");
    // Shared, each block of 200 goes in four pieces of at most 64, one record each.
    EXPECT_EQ(c.trail.records, shared ? 4 + 4 * 4 : 8);
    c.p->setActive(false);
  }
}

// Whatever mode the host's thread is in, the engine runs with FTZ and DAZ set and rounds
// to nearest, and process hands the host its own mode back.
TEST(LevelProcessor, EngineRunsFlushedAndTheHostKeepsItsMode) {
  for (int32 frames : {3, 10}) {
    for (unsigned int mode : kHostModes) {
      Connected c(4);
      ASSERT_EQ(c.p->setActive(true), kResultOk);
      MarkedBlock b(quiet_with_a_peak(frames));
      unsigned int after = 0;
      {
        HostMode host(mode);
        ASSERT_EQ(c.p->process(b.data), kResultOk);
        after = _mm_getcsr();
      }
      ASSERT_EQ(c.trail.record().calls, 1);
      const FlushSeen& seen = c.p->lastFlush;
      EXPECT_TRUE(c.p->everyCallFlushed) << frames << " frames, host mode 0x" << std::hex << mode << ": FTZ "
                                         << seen.ftz << " DAZ " << seen.daz << " result flushed " << seen.resultFlushed
                                         << " input zeroed " << seen.inputZeroed << " nearest " << seen.nearest;
      EXPECT_EQ(after & kModeBits, mode & kModeBits)
          << frames << " frames: the host's mode 0x" << std::hex << mode << " came back as 0x" << after;
      c.p->setActive(false);
    }
  }
}

}  // namespace
