/*
 * Tests the fixed-capacity host structures handed to a plug-in's process call: parameter value
 * queues and the change lists that own them, the event list, and the audio buffers whose output
 * buses can point at the input's channels. It also tests the allocation counter that checks
 * process for heap use, and the hook that fails a chosen allocation. Capacities are set at
 * construction, and a full container refuses with a result code instead of growing. Each refusal
 * is counted so a check can fail on it.
 */
#include "tools/testhost/hostdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "tools/testhost/alloc_counter.h"

using namespace qx::testhost;

// Offsets never go backwards. An equal offset overwrites the last point and reports its index, and
// a smaller one is refused without adding a point, so the count stays 2.
TEST(ParamValueQueue, KeepsPointsInOffsetOrderAndReplacesSameOffset) {
  ParamValueQueue q(4);
  q.reset(7);
  int32 index = -1;
  EXPECT_EQ(q.getParameterId(), 7u);
  EXPECT_EQ(q.addPoint(0, 0.1, index), kResultOk);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(q.addPoint(10, 0.2, index), kResultOk);
  EXPECT_EQ(q.addPoint(10, 0.3, index), kResultOk);  // same offset: replaces
  EXPECT_EQ(index, 1);
  EXPECT_EQ(q.addPoint(5, 0.4, index), kInvalidArgument);  // backwards
  ASSERT_EQ(q.getPointCount(), 2);
  int32 off = -1;
  ParamValue v = -1;
  EXPECT_EQ(q.getPoint(1, off, v), kResultOk);
  EXPECT_EQ(off, 10);
  EXPECT_EQ(v, 0.3);
  // An index is checked at both ends: 2 equals the point count, and -1 is negative.
  EXPECT_EQ(q.getPoint(2, off, v), kInvalidArgument);
  EXPECT_EQ(q.getPoint(-1, off, v), kInvalidArgument);
}

// The capacity of 3 is fixed at construction, so the fourth point gets kOutOfMemory. reset gives
// the queue a new ID and clears the refusal and write counts.
TEST(ParamValueQueue, RefusesPointsBeyondCapacityWithoutAllocating) {
  ParamValueQueue q(3);
  q.reset(1);
  int32 index = 0;
  for (int32 i = 0; i < 3; ++i) EXPECT_EQ(q.addPoint(i, 0.5, index), kResultOk);
  EXPECT_EQ(q.addPoint(3, 0.5, index), kOutOfMemory);
  EXPECT_EQ(q.getPointCount(), 3);
  EXPECT_EQ(q.refused(), 1);  // counted, so that a test can fail on it
  EXPECT_EQ(q.writes(), 3);
  q.reset(2);
  EXPECT_EQ(q.refused(), 0);
  EXPECT_EQ(q.writes(), 0);
}

TEST(ParamValueQueue, CountsTheReadsOfEachPoint) {
  ParamValueQueue q(4);
  q.reset(1);
  int32 index = 0;
  for (int32 i = 0; i < 3; ++i) q.addPoint(i, 0.25 * i, index);
  int32 offset = 0;
  ParamValue v = 0;
  q.getPoint(2, offset, v);
  q.getPoint(2, offset, v);
  // Index 7 lies past the three points, yet it still adds to reads(), making 3. readsOf(7) stays
  // 0, and reset clears the per-point counts even though new points fill the same indices.
  q.getPoint(7, offset, v);
  EXPECT_EQ(q.reads(), 3);
  EXPECT_EQ(q.readsOf(2), 2);
  EXPECT_EQ(q.readsOf(0), 0);
  EXPECT_EQ(q.readsOf(7), 0);
  q.reset(1);
  q.addPoint(0, 0.5, index);
  q.addPoint(1, 0.5, index);
  q.addPoint(2, 0.5, index);
  EXPECT_EQ(q.reads(), 0);
  EXPECT_EQ(q.readsOf(2), 0);
}

TEST(ParameterChanges, OneQueuePerParameterInFirstUseOrder) {
  // Two queues of eight points each: a third distinct ID is refused and counted, while a repeated
  // ID returns its existing queue and index.
  ParameterChanges pc(2, 8);
  int32 index = -1;
  IParamValueQueue* a = pc.addParameterData(100, index);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(index, 0);
  IParamValueQueue* b = pc.addParameterData(200, index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(pc.addParameterData(100, index), a);  // same ID: same queue
  EXPECT_EQ(index, 0);
  EXPECT_EQ(pc.addParameterData(300, index), nullptr);  // full
  EXPECT_EQ(pc.refused(), 1);
  EXPECT_EQ(pc.getParameterCount(), 2);
  EXPECT_EQ(pc.at(1), b);
  EXPECT_EQ(pc.at(2), nullptr);
  EXPECT_EQ(pc.getParameterData(1), b);
  EXPECT_EQ(pc.getParameterData(2), nullptr);
  EXPECT_EQ(pc.getParameterData(-1), nullptr);

  // Host side: the points of a queue with three points arrive in order.
  pc.clear();
  EXPECT_EQ(pc.getParameterCount(), 0);
  EXPECT_EQ(pc.refused(), 0);
  // add finds or creates the queue for the ID and appends a point. Offset 40 after 63 is refused,
  // leaving three points.
  EXPECT_TRUE(pc.add(5, 0, 0.1));
  EXPECT_TRUE(pc.add(5, 32, 0.2));
  EXPECT_TRUE(pc.add(5, 63, 0.3));
  EXPECT_FALSE(pc.add(5, 40, 0.9));
  ASSERT_EQ(pc.getParameterCount(), 1);
  auto* q = pc.getParameterData(0);
  EXPECT_EQ(q->getParameterId(), 5u);
  ASSERT_EQ(q->getPointCount(), 3);
  int32 off = 0;
  ParamValue v = 0;
  q->getPoint(2, off, v);
  EXPECT_EQ(off, 63);
  EXPECT_EQ(v, 0.3);
}

TEST(ParameterChanges, AnswersItsInterfaces) {
  ParameterChanges pc(1, 1);
  void* obj = nullptr;
  EXPECT_EQ(pc.queryInterface(IParameterChanges::iid, &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<IParameterChanges*>(&pc));
  // release balances the reference that the successful queryInterface added. An unknown interface
  // ID gets kNoInterface and sets the out pointer to null.
  pc.release();
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(pc.queryInterface(IEventList::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST(EventList, KeepsTimeOrderAndCapacity) {
  // Capacity 2: an event earlier than the last one is refused with kInvalidArgument. With the list
  // full, a third event is refused with kOutOfMemory.
  EventList list(2);
  Event on = makeNoteOn(10, 0, 60, 0.5f, 1);
  Event early = makeNoteOff(5, 0, 60, 0.f, 1);
  Event off = makeNoteOff(20, 0, 60, 0.f, 1);
  EXPECT_EQ(list.addEvent(on), kResultOk);
  EXPECT_EQ(list.addEvent(early), kInvalidArgument);
  EXPECT_EQ(list.addEvent(off), kResultOk);
  EXPECT_EQ(list.addEvent(off), kOutOfMemory);
  ASSERT_EQ(list.getEventCount(), 2);
  Event e{};
  EXPECT_EQ(list.getEvent(0, e), kResultOk);
  EXPECT_EQ(e.type, Event::kNoteOnEvent);
  EXPECT_EQ(e.noteOn.pitch, 60);
  EXPECT_EQ(e.noteOn.noteId, 1);
  EXPECT_FLOAT_EQ(e.noteOn.velocity, 0.5f);
  EXPECT_EQ(list.getEvent(1, e), kResultOk);
  EXPECT_EQ(e.type, Event::kNoteOffEvent);
  EXPECT_EQ(e.sampleOffset, 20);
  EXPECT_EQ(list.getEvent(2, e), kInvalidArgument);
  list.clear();
  EXPECT_EQ(list.getEventCount(), 0);
}

TEST(AudioBuffers, PointsEveryBusAtItsOwnChannelsOrSharedOnes) {
  AudioBuffers in, out;
  // configure takes one channel count per bus and a block length. The test calls prepare after
  // each aliasTo or unalias before reading the pointers, and prepare fills the 32-bit or 64-bit
  // pointer arrays for the size given.
  in.configure({2, 1}, 64);
  out.configure({2}, 64);
  ASSERT_EQ(in.busCount(), 2);
  EXPECT_EQ(in.buses()[0].numChannels, 2);
  EXPECT_EQ(in.buses()[1].numChannels, 1);
  EXPECT_EQ(in.buses()[0].channelBuffers32[1], in.channel32(0, 1));
  EXPECT_NE(in.channel32(0, 0), in.channel32(0, 1));
  EXPECT_NE(out.channel32(0, 0), in.channel32(0, 0));
  out.aliasTo(in);
  out.prepare(kSample32);
  EXPECT_EQ(out.buses()[0].channelBuffers32[0], in.channel32(0, 0));
  EXPECT_EQ(out.buses()[0].channelBuffers32[1], in.channel32(0, 1));
  out.prepare(kSample64);
  EXPECT_EQ(out.buses()[0].channelBuffers64[1], in.channel64(0, 1));
  out.unalias();
  out.prepare(kSample32);
  EXPECT_NE(out.buses()[0].channelBuffers32[0], in.channel32(0, 0));
}

// Keeps the compiler from removing an allocation whose result is unused.
static void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

TEST(AllocationCounter, CountsOnlyWatchedThreads) {
  // Only allocations made inside an RtWatch scope count. Outside it, malloc leaves the count at 0;
  // inside, one malloc and one new give two allocations and two frees.
  if (!rtCounterAvailable()) GTEST_SKIP() << "sanitizers own malloc in this build";
  rtCountsReset();
  void* p = std::malloc(32);
  escape(p);
  std::free(p);
  EXPECT_EQ(rtCounts().allocations, 0u);
  {
    RtWatch w;
    p = std::malloc(32);
    escape(p);
    std::free(p);
    auto* q = new int(3);
    escape(q);
    delete q;
  }
  const RtCounts c = rtCounts();
  EXPECT_EQ(c.allocations, 2u);
  EXPECT_EQ(c.frees, 2u);
}

// Every thread's allocations count in the program's total, each once (operator new does
// not count again in the malloc it reaches); malloc itself where the build owns it.
TEST(AllocationCounter, CountsEveryThreadOnceEach) {
  long viaNew = -1, viaMalloc = -1;
  // The counts are taken on another thread and read after join. viaNew of 1 shows the malloc
  // behind operator new is not counted a second time.
  std::thread other([&] {
    const AllocationCount news;
    auto* q = new int(3);
    escape(q);
    viaNew = news.count();
    delete q;
    const AllocationCount mallocs;
    void* p = std::malloc(32);
    escape(p);
    viaMalloc = mallocs.count();
    std::free(p);
  });
  other.join();
  EXPECT_EQ(viaNew, 1);
  EXPECT_EQ(viaMalloc, rtCounterAvailable() ? 1 : 0);
}

// The chosen allocation through operator new fails, in the form the caller asked for;
// later ones succeed again.
TEST(AllocationCounter, FailsTheChosenAllocation) {
  {
    // The allocation at index 1, counted from zero, fails: the second nothrow new returns null and
    // still counts, making 2. Later allocations succeed, and with index 0 a plain new throws
    // std::bad_alloc.
    FailingAllocation fail(1);
    auto* first = new (std::nothrow) int(1);
    auto* second = new (std::nothrow) int(2);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(allocations_counted(), 2);
    auto* third = new int(3);
    EXPECT_NE(third, nullptr);
    delete first;
    delete third;
  }
  {
    FailingAllocation fail(0);
    EXPECT_THROW(escape(new int(4)), std::bad_alloc);
  }
  auto* after = new int(5);
  escape(after);
  delete after;
}
