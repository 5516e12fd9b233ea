// The hand-over of slot changes from the UI thread to the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/drums/drum_test_util.h"

using namespace qx::test;

namespace {

struct Pending {
  DrumPending p;
  Pending() { drum_pending_reset(&p); }
};

// What setActive(true) posts when the stored choices are the kit's: the initialisation and
// the kit's selections.
void post_activation(DrumPending* p, int kit) {
  drum_pending_begin(p);
  drum_pending_init(p, 48000, 1);
  const std::int32_t* c = drum_kit_choices(kit);
  for (int i = 0; i < 8; ++i) drum_pending_control(p, 0, 0, 151 + i, c[i]);
  drum_pending_end(p);
}

TEST(DrumPending, NothingReachesTheEngineUntilTheAudioThreadApplies) {
  DrumEngine e;
  make_engine(e);
  Pending q;
  drum_pending_control(&q.p, 0, 0, 151, 5);
  EXPECT_EQ(0, e.slots[0].choice);
  EXPECT_EQ(0, drum_pending_apply(&e, &q.p));
  EXPECT_EQ(5, e.slots[0].choice);
  // Applied once only: a later selection on the audio thread is not undone.
  drum_control(&e, 0, 0, 151, 2);
  drum_pending_apply(&e, &q.p);
  EXPECT_EQ(2, e.slots[0].choice);
}

TEST(DrumPending, ActivationInitialisesThenAppliesTheKitAndEnables) {
  DrumEngine e;
  std::memset(&e, 0, sizeof e);
  Pending q;
  drum_pending_reset(&q.p);
  post_activation(&q.p, 3);  // Jazz
  drum_pending_apply(&e, &q.p);
  EXPECT_EQ(1, e.multiOut);
  EXPECT_EQ(1, e.enabled);
  EXPECT_EQ(3, e.slots[0].choice);
  EXPECT_EQ(5, e.slots[1].choice);
  EXPECT_EQ(4, e.slots[2].choice);
  EXPECT_EQ(7, e.slots[3].choice);
  EXPECT_EQ(3, e.slots[20].choice);
  EXPECT_EQ(3, e.slots[7].choice);
  EXPECT_EQ(3, e.slots[12].choice);
  EXPECT_EQ(3, e.slots[15].choice);
  EXPECT_EQ(10, e.slots[0].instrumentId);
}

TEST(DrumPending, ReplaysAsTheCallsWouldHaveActed) {
  // A selection made before an initialisation is undone by it.
  {
    DrumEngine e;
    make_engine(e);
    Pending q;
    drum_pending_control(&q.p, 0, 0, 155, 3);
    drum_pending_init(&q.p, 0, 1);
    drum_pending_control(&q.p, 0, 0, 151, 4);
    drum_pending_apply(&e, &q.p);
    EXPECT_EQ(0, e.slots[20].choice);
    EXPECT_EQ(4, e.slots[0].choice);
  }
  // Off after on leaves the engine off; a selection after off turns it on again.
  {
    DrumEngine e;
    make_engine(e);
    Pending q;
    post_activation(&q.p, 0);
    drum_pending_off(&q.p);
    drum_pending_apply(&e, &q.p);
    EXPECT_EQ(0, e.enabled);
    drum_pending_control(&q.p, 0, 1, 151, 7);  // hold: no selection, engine on
    drum_pending_apply(&e, &q.p);
    EXPECT_EQ(1, e.enabled);
    EXPECT_EQ(0, e.slots[0].choice);
  }
  // The last of two selections of one group wins; unknown codes only enable.
  {
    DrumEngine e;
    make_engine(e);
    drum_engine_off(&e);
    Pending q;
    drum_pending_control(&q.p, 0, 0, 158, 1);
    drum_pending_control(&q.p, 0, 0, 158, 4);
    drum_pending_control(&q.p, 0, 0, 999, 4);
    drum_pending_apply(&e, &q.p);
    EXPECT_EQ(4, e.slots[15].choice);
    EXPECT_EQ(1, e.enabled);
  }
}

TEST(DrumPending, AGroupBeingWrittenWaitsForTheNextBlock) {
  DrumEngine e;
  make_engine(e);
  Pending q;
  drum_pending_begin(&q.p);
  drum_pending_control(&q.p, 0, 0, 151, 8);
  drum_pending_control(&q.p, 0, 0, 152, 7);
  drum_pending_apply(&e, &q.p);  // the UI thread is still inside its group
  EXPECT_EQ(0, e.slots[0].choice);
  EXPECT_EQ(0, e.slots[1].choice);
  drum_pending_end(&q.p);
  drum_pending_apply(&e, &q.p);
  EXPECT_EQ(8, e.slots[0].choice);
  EXPECT_EQ(7, e.slots[1].choice);
  EXPECT_EQ(-1, drum_pending_apply(nullptr, &q.p));
  EXPECT_EQ(-1, drum_pending_apply(&e, nullptr));
  EXPECT_EQ(-1, drum_pending_control(nullptr, 0, 0, 151, 1));
}

TEST(DrumPending, KitAndGroupHelpersActAlikeOnEngineAndHandOver) {
  // setActive then setState, as the processor makes them: initialisation, the kit,
  // then stored group values that differ from the kit's.
  const double stored[6] = {0.99, 0.5, 1.0, 0.34, 0.2, 0.75};
  DrumEngine direct, handed;
  std::memset(&direct, 0, sizeof direct);
  std::memset(&handed, 0, sizeof handed);
  drum_engine_init(&direct, 48000, 1);
  drum_kit_apply(&direct, 2);
  for (int g = 0; g < 6; ++g) drum_group_apply(&direct, 102 + g, stored[g]);
  Pending q;
  drum_pending_begin(&q.p);
  drum_pending_init(&q.p, 48000, 1);
  drum_kit_post(&q.p, 2);
  for (int g = 0; g < 6; ++g) drum_group_post(&q.p, 102 + g, stored[g]);
  drum_pending_end(&q.p);
  drum_pending_apply(&handed, &q.p);
  EXPECT_EQ(direct.multiOut, handed.multiOut);
  EXPECT_EQ(direct.enabled, handed.enabled);
  for (int i = 0; i < kDrumSlotCount; ++i) {
    const DrumSlot& a = direct.slots[i];
    const DrumSlot& b = handed.slots[i];
    EXPECT_EQ(a.instrumentId, b.instrumentId) << i;
    EXPECT_EQ(a.choice, b.choice) << i;
    EXPECT_EQ(a.gain, b.gain) << i;
    EXPECT_EQ(a.pan, b.pan) << i;
    EXPECT_EQ(a.sampleCount, b.sampleCount) << i;
    EXPECT_EQ(a.layers, b.layers) << i;
    EXPECT_EQ(a.variations, b.variations) << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.samples[k], b.samples[k]) << i;
  }
  EXPECT_EQ(8, handed.slots[0].choice);   // trunc(8 * 0.99 + 0.1)
  EXPECT_EQ(5, handed.slots[2].choice);   // kick 2 from the kit Brush
  EXPECT_EQ(3, handed.slots[1].choice);   // trunc(7 * 0.5 + 0.1)
  EXPECT_EQ(3, handed.slots[20].choice);  // toms 1.0
  EXPECT_EQ(3, handed.slots[7].choice);   // hi-hats trunc(4 * 0.75 + 0.1)
  EXPECT_EQ(1, handed.enabled);
  EXPECT_EQ(-1, drum_kit_apply(nullptr, 0));
  EXPECT_EQ(-1, drum_kit_post(nullptr, 0));
  EXPECT_EQ(0, drum_group_apply(&direct, 101, 0.5));  // not a group: nothing
}

// The UI thread switches kits back and forth while the audio thread applies and plays:
// the audio thread must only ever see whole kits. After each kit the UI thread waits for
// one pass of the audio side, which then reads while the next kit is being written (a
// writer that never paused would keep the reader out for most of the run).
TEST(DrumPending, ConcurrentKitChangesAreSeenWhole) {
  DrumEngine e;
  make_engine(e);
  Pending q;
  std::atomic<bool> applying{false}, done{false};
  std::atomic<long> passes{0};
  std::thread ui([&] {
    while (!applying.load()) std::this_thread::yield();
    for (int i = 0; i < 4000 && applying.load(); ++i) {
      post_activation(&q.p, (i & 1) ? 4 : 1);
      const long seen = passes.load();
      while (passes.load() == seen && applying.load()) std::this_thread::yield();
    }
    done = true;
  });
  Buses b;
  long checks = 0;
  bool whole = true;
  applying = true;
  while ((!done.load() || checks < 10) && whole) {
    drum_pending_apply(&e, &q.p);
    drum_note(&e, 0, 144, -1, 0, 36, 100);
    drum_engine_process(&e, &b.out, 0, 32);
    const std::int32_t kick = e.slots[0].choice;
    if (kick == 1 || kick == 5) {
      const std::int32_t* kit = drum_kit_choices(kick == 1 ? 1 : 4);
      whole = kit[1] == e.slots[1].choice && kit[2] == e.slots[2].choice && kit[3] == e.slots[3].choice &&
              kit[4] == e.slots[24].choice && kit[5] == e.slots[11].choice && kit[6] == e.slots[19].choice &&
              kit[7] == e.slots[17].choice;
    } else {
      whole = kick == 0;  // still the kit the engine started with
    }
    passes = ++checks;
  }
  applying = false;
  ui.join();
  EXPECT_TRUE(whole) << "the audio thread saw part of a kit after " << checks << " blocks";
  drum_pending_apply(&e, &q.p);
  EXPECT_EQ(5, e.slots[0].choice);  // the last kit posted was Room
}

}  // namespace
