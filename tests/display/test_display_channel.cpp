// The level display's channel on its own: the controller side's reading of "Core"
// records (slot counts, missing and short records, hostile indices, layouts without a
// gain trace), the pooled messages of the processor side, and the trace feed between
// the threads. The compressor's own record is checked in tests/compressor.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/display/display_channel.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/connection_peer.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using qx::test::ConnectionPeer;

// A component connected to a peer, with a host that hands out messages.
struct Sender : ComponentBase {
  HostApplication host;
  ConnectionPeer peer;
  Sender() {
    initialize(&host);
    connect(&peer);
  }
  ~Sender() override {
    disconnect(&peer);
    terminate();
  }
};

// Slot i of trace t (input, output, gain) in record_of's records.
float slot_value(int t, int i) { return 0.1f * static_cast<float>(t + 1) + 0.001f * static_cast<float>(i); }

// A "Core" record of `layout` whose traces each hold `finished` slots of slot_value.
std::vector<unsigned char> record_of(const qx::TraceLayout& layout, std::int32_t finished) {
  std::vector<unsigned char> bytes(layout.recordSize, 0);
  for (int t = 0; t < 3; ++t) {
    const std::int32_t at = t == 0 ? layout.inTrace : t == 1 ? layout.outTrace : layout.gainTrace;
    if (at < 0) continue;
    PeakTrace trace{};
    for (int i = 0; i < kPeakTraceSlots; ++i) trace.slot[i] = slot_value(t, i);
    trace.index = finished;
    std::memcpy(bytes.data() + at, &trace, sizeof trace);
  }
  return bytes;
}

// Every plug-in's row of the table: the slots come from its traces' positions, a trace
// the record does not have gives 0.
TEST(DisplayChannel, EachLayoutReadsItsOwnTraces) {
  struct Row {
    const char* plugin;
    const qx::TraceLayout& layout;
    std::uint32_t size;
    bool gain;
  };
  const Row rows[] = {{"compressor", qx::kCompressorTraces, 3208, true},
                      {"limiter", qx::kLimiterTraces, 3200, true},
                      {"saturator", qx::kSaturatorTraces, 2108, false},
                      {"clipper", qx::kClipperTraces, 2104, false},
                      {"four-band clipper", qx::kFourBandTraces, 2768, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.layout.recordSize, row.size) << row.plugin;
    const std::vector<unsigned char> record = record_of(row.layout, 3);
    std::vector<qx::TraceSlotValues> got;
    qx::read_trace_slots(record.data(), row.size, row.layout,
                         [&](std::int32_t, const qx::TraceSlotValues& v) { got.push_back(v); });
    ASSERT_EQ(got.size(), 3u) << row.plugin;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(got[i].v[0], slot_value(0, i)) << row.plugin << " " << i;
      EXPECT_EQ(got[i].v[1], slot_value(1, i)) << row.plugin << " " << i;
      EXPECT_EQ(got[i].v[2], row.gain ? slot_value(2, i) : 0.0f) << row.plugin << " " << i;
    }
  }
}

// Records that do not hold what they should: nothing is read past their end, and a
// trace's index never leads past its 256 slots.
TEST(DisplayChannel, HostileRecordsAreReadSafely) {
  struct Case {
    const char* what;
    std::uint32_t size;
    std::int32_t index;
    std::size_t expected;
  };
  const Case cases[] = {
      {"whole record", 3208, 3, 3},    {"index past the slots", 3208, 100000, 256},
      {"negative index", 3208, -5, 0}, {"short record", 3207, 3, 0},
      {"empty record", 0, 3, 0},       {"longer record", 4000, 2, 2},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes(std::max<std::uint32_t>(c.size, 3208), 0);
    std::memcpy(bytes.data() + 112 + 1024, &c.index, 4);
    std::size_t n = 0;
    const std::int32_t read = qx::read_trace_slots(bytes.data(), c.size, qx::kCompressorTraces,
                                                   [&](std::int32_t, const qx::TraceSlotValues&) { ++n; });
    EXPECT_EQ(n, c.expected) << c.what;
    EXPECT_EQ(static_cast<std::size_t>(read), c.expected) << c.what;
  }
  // Layouts without a gain trace give 0 for it.
  std::vector<unsigned char> sat(2108, 0);
  const std::int32_t two = 2;
  const float level = 0.5f;
  std::memcpy(sat.data() + 44 + 1024, &two, 4);
  std::memcpy(sat.data() + 1076 + 4, &level, 4);
  std::vector<qx::TraceSlotValues> got;
  qx::read_trace_slots(sat.data(), 2108, qx::kSaturatorTraces,
                       [&](std::int32_t, const qx::TraceSlotValues& v) { got.push_back(v); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].v[1], 0.5f);
  EXPECT_EQ(got[1].v[2], 0.0f);
}

TEST(DisplayChannel, NotifyAnswersEveryKindOfMessage) {
  qx::TraceFeed feed;
  int reader = 0;
  tresult r = kResultOk;
  // No message.
  EXPECT_TRUE(qx::receive_display_message(nullptr, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  EXPECT_EQ(r, kResultFalse);
  qx::CoreMessage* m = qx::CoreMessage::create(3208);
  // "setActive": accepted, nothing else.
  m->setMessageID("setActive");
  m->setFloat("State", 1.0);
  r = kResultFalse;
  EXPECT_TRUE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  EXPECT_EQ(r, kResultOk);
  // Any other id: the base class answers.
  m->setMessageID("TextMessage");
  EXPECT_FALSE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  // "Process Data" without "Core", with a short one, or with no view: accepted, ignored.
  feed.open(&reader);
  m->setMessageID("Process Data");
  r = kResultFalse;
  EXPECT_TRUE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  EXPECT_EQ(r, kResultOk);
  std::vector<unsigned char> record(3208, 0);
  const std::int32_t four = 4;
  std::memcpy(record.data() + 112 + 1024, &four, 4);
  m->setBinary("Core", record.data(), 1000);
  EXPECT_TRUE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  EXPECT_EQ(feed.waiting(), 0u);
  m->setBinary("Other", record.data(), 3208);
  EXPECT_TRUE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  EXPECT_EQ(feed.waiting(), 0u);
  m->setBinary("Core", record.data(), 3208);
  EXPECT_TRUE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  EXPECT_EQ(feed.waiting(), 4u);
  feed.close(&reader);
  EXPECT_TRUE(qx::receive_display_message(m, qx::kCompressorTraces, qx::compressor_trace_value, feed, r));
  EXPECT_EQ(r, kResultOk);
  EXPECT_EQ(feed.waiting(), 0u);  // no view has it: nothing waits for anyone
  m->release();
}

TEST(DisplayChannel, PooledMessagesAreReusedOnlyWhenNobodyHoldsThem) {
  Sender s;
  qx::ProcessDataSender sender;
  sender.prepare(s, 3208);
  std::vector<unsigned char> a(3208, 1), b(3208, 2);
  // A host that keeps each message it is given: the pool runs dry, then nothing is sent.
  s.peer.hold = true;
  std::vector<IMessage*> held;
  for (std::size_t i = 0; i < qx::ProcessDataSender::kPoolSize; ++i) {
    ASSERT_TRUE(sender.send(s, a.data(), 3208));
    held.push_back(s.peer.held);
  }
  EXPECT_FALSE(sender.send(s, b.data(), 3208));
  // What the host holds never changed under it.
  for (IMessage* m : held) {
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(m->getAttributes()->getBinary("Core", data, size), kResultOk);
    EXPECT_EQ(std::memcmp(data, a.data(), 3208), 0);
  }
  // Released ones come back; the pool outlives its owner while the host holds messages.
  s.peer.hold = false;
  held[2]->release();
  EXPECT_TRUE(sender.send(s, b.data(), 3208));
  EXPECT_EQ(s.peer.entries.back().core, b);
  sender.release();
  for (std::size_t i = 0; i < held.size(); ++i)
    if (i != 2) held[i]->release();
  // A record larger than the pool's messages is not sent.
  sender.prepare(s, 3208);
  std::vector<unsigned char> big(4000, 0);
  EXPECT_FALSE(sender.send(s, big.data(), 4000));
}

TEST(DisplayChannel, SendingAndReceivingAllocateNothing) {
  // The processor's message goes straight to the controller side, as with a host that
  // delivers it on the audio thread before sendMessage returns.
  struct Comp : ComponentBase {
    HostApplication host;
    ConnectionPeer peer;  // the controller's side: into the feed, nothing kept
    qx::TraceFeed feed;
    int reader = 0;
  } c;
  c.peer.keep = false;
  c.peer.answer = [&c](IMessage* message) {
    tresult r = kResultFalse;
    qx::receive_display_message(message, qx::kCompressorTraces, qx::compressor_trace_value, c.feed, r);
    return r;
  };
  c.initialize(&c.host);
  c.connect(&c.peer);
  c.feed.open(&c.reader);
  qx::ProcessDataSender sender;
  sender.prepare(c, 3208);
  const std::vector<unsigned char> record = record_of(qx::kCompressorTraces, 4);
  const long before = qx::test::allocations();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(sender.send(c, record.data(), 3208));
  EXPECT_EQ(qx::test::allocations() - before, 0);
  EXPECT_EQ(c.peer.delivered, 10);
  EXPECT_EQ(c.feed.waiting(), 40u);
  sender.release();
  c.disconnect(&c.peer);
  c.terminate();
}

TEST(DisplayChannel, HostWithoutMessagesGetsNone) {
  struct Bare : ComponentBase {
    ConnectionPeer peer;
  } bare;
  bare.connect(&bare.peer);
  qx::ProcessDataSender sender;
  sender.prepare(bare, 3208);  // no host context: allocateMessage gives nothing
  EXPECT_FALSE(sender.isPrepared());
  std::vector<unsigned char> a(3208, 0);
  EXPECT_FALSE(sender.send(bare, a.data(), 3208));
  qx::send_set_active(bare, true);
  EXPECT_TRUE(bare.peer.entries.empty());
  bare.disconnect(&bare.peer);
}

TEST(DisplayChannel, SetActiveCarriesTheState) {
  struct Comp : ComponentBase {
    HostApplication host;
    ConnectionPeer peer;
  } c;
  c.initialize(&c.host);
  c.connect(&c.peer);
  qx::send_set_active(c, true);
  qx::send_set_active(c, false);
  EXPECT_EQ(c.peer.ids(), (std::vector<std::string>{"setActive", "setActive"}));
  ASSERT_EQ(c.peer.entries.size(), 2u);
  EXPECT_EQ(c.peer.entries[0].state, 1.0);
  EXPECT_EQ(c.peer.entries[1].state, 0.0);
  c.disconnect(&c.peer);
  c.terminate();
}

TEST(TraceFeed, FullRingDropsNewSlotsAndKeepsOrder) {
  qx::TraceFeed feed;
  int reader = 0, other = 0;
  {
    qx::TraceFeed::Writer w(feed);
    EXPECT_FALSE(w.ok());  // closed: nothing is taken
  }
  feed.open(&reader);
  std::uint32_t accepted = 0;
  {
    qx::TraceFeed::Writer w(feed);
    ASSERT_TRUE(w.ok());
    qx::TraceFeed::Writer second(feed);  // a second writer at the same time drops its slots
    EXPECT_FALSE(second.ok());
    for (std::uint32_t i = 0; i < qx::TraceFeed::kCapacity + 10; ++i)
      if (w.put({{static_cast<float>(i), 0, 0}})) ++accepted;
  }
  EXPECT_EQ(accepted, qx::TraceFeed::kCapacity);
  // Only the reader that opened it drains it.
  EXPECT_EQ(feed.drain(&other, [](const qx::TraceSlotValues&) {}), 0u);
  float expect = 0;
  bool inOrder = true;
  EXPECT_EQ(feed.drain(&reader,
                       [&](const qx::TraceSlotValues& v) {
                         inOrder = inOrder && v.v[0] == expect;
                         expect += 1;
                       }),
            qx::TraceFeed::kCapacity);
  EXPECT_TRUE(inOrder);
  // Reopening empties the reader's lane.
  {
    qx::TraceFeed::Writer w(feed);
    w.put({{1, 2, 3}});
  }
  EXPECT_TRUE(feed.open(&reader));
  EXPECT_EQ(feed.waiting(&reader), 0u);
  feed.close(&reader);
  EXPECT_FALSE(feed.isOpen());
}

// Readers at once (editors of one instance): each has a lane of its own with every slot
// written while it is open; one that lags or closes holds up no other.
TEST(TraceFeed, EveryReaderHasItsOwnLane) {
  qx::TraceFeed feed;
  int a = 0, b = 0;
  auto write = [&](int n, float first) {
    qx::TraceFeed::Writer w(feed);
    for (int i = 0; i < n; ++i) w.put({{first + static_cast<float>(i), 0, 0}});
  };
  auto taken = [&](const void* reader) {
    std::vector<float> got;
    feed.drain(reader, [&](const qx::TraceSlotValues& v) { got.push_back(v.v[0]); });
    return got;
  };
  ASSERT_TRUE(feed.open(&a));
  write(2, 10);
  ASSERT_TRUE(feed.open(&b));  // sees only what comes after it opened
  write(2, 20);
  EXPECT_EQ(taken(&a), (std::vector<float>{10, 11, 20, 21}));
  EXPECT_EQ(taken(&b), (std::vector<float>{20, 21}));
  // b lags until its lane is full and drops; a, which keeps up, gets everything.
  write(static_cast<int>(qx::TraceFeed::kCapacity), 0);
  EXPECT_EQ(taken(&a).size(), qx::TraceFeed::kCapacity);
  write(5, 0);
  EXPECT_EQ(taken(&a).size(), 5u);
  EXPECT_EQ(feed.waiting(&b), qx::TraceFeed::kCapacity);
  // Either one closing leaves the other served.
  feed.close(&b);
  EXPECT_TRUE(feed.isOpen());
  write(1, 30);
  EXPECT_EQ(taken(&a), (std::vector<float>{30}));
  EXPECT_TRUE(feed.open(&b));
  feed.close(&a);
  write(1, 40);
  EXPECT_EQ(taken(&b), (std::vector<float>{40}));
  EXPECT_EQ(taken(&a), (std::vector<float>{}));
  feed.close(&b);
  EXPECT_FALSE(feed.isOpen());
  // Lanes are kept for later readers, up to the limit; one more reader gets none.
  int readers[qx::TraceFeed::kMaxReaders + 1] = {};
  for (std::size_t i = 0; i < qx::TraceFeed::kMaxReaders; ++i) EXPECT_TRUE(feed.open(&readers[i])) << i;
  EXPECT_FALSE(feed.open(&readers[qx::TraceFeed::kMaxReaders]));
  write(1, 50);
  for (std::size_t i = 0; i < qx::TraceFeed::kMaxReaders; ++i) EXPECT_EQ(taken(&readers[i]), (std::vector<float>{50}));
  EXPECT_FALSE(feed.isReader(&readers[qx::TraceFeed::kMaxReaders]));
}

}  // namespace
