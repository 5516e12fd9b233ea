// Engine behaviour: hits, fades, choke, round robin, note handling, buses, arithmetic.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "tests/drums/drum_test_util.h"
#include "tests/support/alloc_counter.h"

using namespace qx::test;

namespace {

// Indices into e.slots used below: the snare slot, then the closed, pedal and open hi-hat slots.
constexpr int kSnareSlot = 1;
constexpr int kClosedHatSlot = 7;
constexpr int kPedalHatSlot = 8;
constexpr int kOpenHatSlot = 9;

// Two snare hits land at frames 10 and 50. The second starts a 128-frame linear fade on the first,
// which keeps reading its sample past its stop point. At frame 50 the first voice's factor is
// 128/128, at frame 177 it is 1/128, and from frame 178 the voice is gone.
TEST(DrumEngine, TwoHitsInOneBlockOverlapWithTheReleaseFade) {
  DrumEngine e;
  make_engine(e);
  const auto s = ramp(10000);
  use_sample(e.slots[kSnareSlot], s);
  drum_note(&e, 0, 144, -1, 10, 38, 127);
  drum_note(&e, 0, 144, -1, 50, 38, 127);
  Buses b;
  // Returns 0 on success. 256 frames cover both hits and the whole fade.
  ASSERT_EQ(0, drum_engine_process(&e, &b.out, 0, 256));

  // gains() is the test's copy of the engine's velocity, gain and pan arithmetic, worked through
  // in AmplitudeArithmetic further down.
  const Gains g = gains(127, e.slots[kSnareSlot].gain, e.slots[kSnareSlot].pan);
  const float* l = b.left(kDrumBusSnare);
  const float* r = b.right(kDrumBusSnare);
  for (int i = 0; i < 256; ++i) {
    float el = 0.0f, er = 0.0f;
    if (i >= 10 && i < 50) {  // first hit at full level
      const float x = static_cast<float>(s[static_cast<std::size_t>(i - 10)]);
      el += x * g.left;
      er += x * g.right;
    } else if (i >= 50 && i < 178) {  // first hit fading, reading on past its stop
      const int k = i - 50;
      const float rr = static_cast<float>(128 - k) / 128.0f;
      const float x = static_cast<float>(s[static_cast<std::size_t>(i - 10)]);
      el += x * g.left * rr;
      er += x * g.right * rr;
    }
    if (i >= 50) {  // second hit
      const float x = static_cast<float>(s[static_cast<std::size_t>(i - 50)]);
      el += x * g.left;
      er += x * g.right;
    }
    // Exact equality holds because the expected value adds the fading first hit before the second,
    // matching the engine's mixing order.
    ASSERT_EQ(el, l[i]) << "frame " << i;
    ASSERT_EQ(er, r[i]) << "frame " << i;
  }
  // The first voice ended after its 128 fade frames; the second plays on.
  EXPECT_EQ(0, e.slots[kSnareSlot].voices[1].voiceId);
  // State 1 marks a voice playing normally; the next test shows state 4 during a fade.
  EXPECT_EQ(1, e.slots[kSnareSlot].voices[2].state);
  // 206 = 256 - 50, the frames played since the second hit began.
  EXPECT_EQ(206, e.slots[kSnareSlot].voices[2].pos);
}

// The first note (id 5) plays from frame 0. The second lands at frame 60 of the next 64-frame
// block, so the first voice stops at position 124 and its fade crosses block boundaries.
TEST(DrumEngine, FadeSpansBlocksAndEndsAfter128Frames) {
  DrumEngine e;
  make_engine(e);
  const auto s = ramp(10000);
  use_sample(e.slots[kSnareSlot], s);
  drum_note(&e, 0, 144, 5, 0, 38, 100);
  Buses b;
  drum_engine_process(&e, &b.out, 0, 64);
  drum_note(&e, 0, 144, 6, 60, 38, 100);  // stop at pos 64 + 60
  drum_engine_process(&e, &b.out, 0, 64);
  const DrumVoice& first = e.slots[kSnareSlot].voices[1];
  EXPECT_EQ(6, first.voiceId);  // voice id = note id + 1
  // State 4 marks a voice in its fade.
  EXPECT_EQ(4, first.state);
  EXPECT_EQ(4, first.fadeCount);  // frames 60..63 of the fade done
  // The remaining 124 fade frames end 60 frames into the second of these three blocks; the third
  // block checks that the voice stays ended. The fade counters are cleared along with the voice.
  for (int k = 0; k < 3; ++k) drum_engine_process(&e, &b.out, 0, 64);
  EXPECT_EQ(0, first.voiceId);
  EXPECT_EQ(0, first.fadeCount);
  EXPECT_EQ(0, first.fadeLength);
}

// The first hit has played 100 frames when the second arrives at offset 0 of the next block. So
// the fade starts at frame 0 and scales sample 100 + i by (128 - i) / 128.
TEST(DrumEngine, HitAtFrameZeroFadesThePreviousHitFromFrameZero) {
  DrumEngine e;
  make_engine(e);
  const auto s = ramp(10000);
  use_sample(e.slots[kSnareSlot], s);
  drum_note(&e, 0, 144, -1, 0, 38, 127);
  Buses b;
  drum_engine_process(&e, &b.out, 0, 100);
  const std::vector<std::int16_t> silent(10000, 0);
  e.slots[kSnareSlot].samples[1] = silent.data();  // the second hit is silent: only the fade is heard
  drum_note(&e, 0, 144, -1, 0, 38, 127);
  drum_engine_process(&e, &b.out, 0, 200);
  // Uses a literal gain of 1 and pan of 0. The test relies on make_engine leaving the snare slot
  // at those values.
  const Gains g = gains(127, 1.0f, 0.0f);
  for (int i = 0; i < 200; ++i) {
    const float x = static_cast<float>(s[static_cast<std::size_t>(100 + i)]);
    const float expect = i < 128 ? x * g.left * (static_cast<float>(128 - i) / 128.0f) : 0.0f;
    ASSERT_EQ(expect, b.left(kDrumBusSnare)[i]) << i;
  }
}

// An offset equal to or beyond a 64-frame block is not dropped. The hit moves to frame 0 of the
// next block, and its stored start is 0.
TEST(DrumEngine, HitAtOrBeyondTheBlockEndStartsAtFrameZeroOfTheNextBlock) {
  for (int offset : {64, 65, 1000}) {
    DrumEngine e;
    make_engine(e);
    const auto s = ramp(1000, 3000);
    use_sample(e.slots[kSnareSlot], s);
    drum_note(&e, 0, 144, -1, offset, 38, 127);
    // Buffers are prefilled with 9.0, so the zeros checked next prove the engine wrote silence
    // rather than skipping the channel.
    Buses b(9.0f);
    drum_engine_process(&e, &b.out, 0, 64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(0.0f, b.left(kDrumBusSnare)[i]);
    EXPECT_EQ(0, e.slots[kSnareSlot].voices[1].start);
    drum_engine_process(&e, &b.out, 0, 64);
    const Gains g = gains(127, 1.0f, 0.0f);
    EXPECT_EQ(static_cast<float>(s[0]) * g.left, b.left(kDrumBusSnare)[0]) << offset;
    EXPECT_EQ(static_cast<float>(s[63]) * g.left, b.left(kDrumBusSnare)[63]) << offset;
  }
}

struct ChokeCase {
  int pitch;
  int velocity;
  bool chokes;
};

// The open hi-hat (46) plays for 100 frames. Then, at frame 20, a closed (42) or pedal (44) hit
// fades it over frames 20 to 147, and it is silent from 148 on. A note-on at velocity 0 is not a
// hit: it neither chokes nor retriggers the open hat.
TEST(DrumEngine, ClosedAndPedalHiHatChokeTheOpenOneButNotAtVelocityZero) {
  const ChokeCase cases[] = {{42, 100, true}, {44, 100, true}, {42, 0, false}, {44, 0, false}, {46, 0, false}};
  for (const ChokeCase& c : cases) {
    DrumEngine e;
    make_engine(e);
    const auto open = ramp(20000);
    const std::vector<std::int16_t> silent(20000, 0);
    use_sample(e.slots[kOpenHatSlot], open);
    // The choking slots get silent samples so the hi-hat bus carries only the open hat.
    use_sample(e.slots[kClosedHatSlot], silent);
    use_sample(e.slots[kPedalHatSlot], silent);
    drum_note(&e, 0, 144, -1, 0, 46, 127);
    Buses b;
    drum_engine_process(&e, &b.out, 0, 100);
    const std::int32_t rrBefore = e.slots[kOpenHatSlot].roundRobin;
    drum_note(&e, 0, 144, -1, 20, c.pitch, c.velocity);
    drum_engine_process(&e, &b.out, 0, 256);

    const Gains g = gains(127, e.slots[kOpenHatSlot].gain, e.slots[kOpenHatSlot].pan);
    const float* l = b.left(kDrumBusHiHat);
    for (int i = 0; i < 256; ++i) {
      const float x = static_cast<float>(open[static_cast<std::size_t>(100 + i)]);
      float expect = x * g.left;
      if (c.chokes) {
        if (i >= 20 && i < 148)
          expect = x * g.left * (static_cast<float>(128 - (i - 20)) / 128.0f);
        else if (i >= 148)
          expect = 0.0f;
      }
      ASSERT_EQ(expect, l[i]) << "pitch " << c.pitch << " velocity " << c.velocity << " frame " << i;
    }
    // The choke hit takes a ring place and a round-robin step of the open hi-hat.
    EXPECT_EQ(c.chokes ? 2 : 1, e.slots[kOpenHatSlot].ring);
    // Round-robin positions wrap at 11, the row length of the table in the round-robin test.
    EXPECT_EQ(c.chokes ? (rrBefore + 1) % 11 : rrBefore, e.slots[kOpenHatSlot].roundRobin);
    if (c.chokes) {
      // The choke's ring place, voices[2], holds no voice, so it adds no sound.
      EXPECT_EQ(0, e.slots[kOpenHatSlot].voices[2].voiceId);
    }
  }
}

// Neither a note-off (128) nor a note-on at velocity 0 (144) at frame 5 affects the playing snare.
// A direct trigger with velocity -3 does not either: the second block continues the sample at 32 +
// i, unfaded, and the ring has not moved.
TEST(DrumEngine, NoteOffsNeverStopOrFadeAVoice) {
  for (int status : {128, 144}) {
    DrumEngine e;
    make_engine(e);
    const auto s = ramp(5000);
    use_sample(e.slots[kSnareSlot], s);
    drum_note(&e, 0, 144, -1, 0, 38, 90);
    Buses b;
    drum_engine_process(&e, &b.out, 0, 32);
    drum_note(&e, 0, status, -1, 5, 38, 0);
    drum_trigger(&e.slots[kSnareSlot], 144, 7, 5, -3);
    drum_engine_process(&e, &b.out, 0, 32);
    const Gains g = gains(90, 1.0f, 0.0f);
    for (int i = 0; i < 32; ++i)
      ASSERT_EQ(static_cast<float>(s[static_cast<std::size_t>(32 + i)]) * g.left, b.left(kDrumBusSnare)[i]);
    EXPECT_EQ(1, e.slots[kSnareSlot].ring);
  }
}

// Pitches with no instrument, including the out-of-range -5 and 1000, must play nothing and clear
// all 16 channels, which are prefilled with 5.0.
TEST(DrumEngine, SilentNotesAndOtherStatusesProduceNothing) {
  const int silentPitches[] = {32, 33, 34, 50, 54, 0, 26, 30, 60, 95, 127, -5, 1000};
  for (int pitch : silentPitches) {
    DrumEngine e;
    make_engine(e);
    drum_note(&e, 0, 144, -1, 0, pitch, 127);
    Buses b(5.0f);
    drum_engine_process(&e, &b.out, 0, 512);
    for (int c = 0; c < 16; ++c)
      for (int i = 0; i < 512; ++i) ASSERT_EQ(0.0f, b.data[c][static_cast<std::size_t>(i)]) << pitch;
  }
  // Only status 144 starts a voice. Status 0, a note-off (128), note-ons on other channels (145,
  // 0x99) and a control change (176) all leave every voice empty.
  for (int status : {0, 128, 145, 176, 0x99}) {
    DrumEngine e;
    make_engine(e);
    drum_note(&e, 0, status, -1, 0, 38, 127);
    for (const DrumSlot& s : e.slots)
      for (const DrumVoice& v : s.voices) ASSERT_EQ(0, v.voiceId) << status;
  }
}

// Each mapped pitch must put sound on its own group bus and exactly none on the other six buses.
TEST(DrumEngine, EveryPlayingNoteReachesItsGroupBus) {
  struct Case {
    int pitch;
    int bus;
  };
  const Case cases[] = {{36, kDrumBusKick},  {35, kDrumBusKick},  {38, kDrumBusSnare}, {40, kDrumBusSnare},
                        {31, kDrumBusElse},  {37, kDrumBusElse},  {39, kDrumBusElse},  {41, kDrumBusToms},
                        {43, kDrumBusToms},  {45, kDrumBusToms},  {47, kDrumBusToms},  {48, kDrumBusToms},
                        {42, kDrumBusHiHat}, {44, kDrumBusHiHat}, {46, kDrumBusHiHat}, {56, kDrumBusHiHat},
                        {58, kDrumBusHiHat}, {49, kDrumBusCrash}, {57, kDrumBusCrash}, {52, kDrumBusCrash},
                        {55, kDrumBusCrash}, {51, kDrumBusRide},  {59, kDrumBusRide},  {53, kDrumBusRide}};
  for (const Case& c : cases) {
    DrumEngine e;
    make_engine(e);
    drum_note(&e, 0, 144, -1, 0, c.pitch, 127);
    Buses b;
    drum_engine_process(&e, &b.out, 0, 2048);
    // Bus 0 is Main; the group buses run from 1 to kDrumBusCount - 1.
    for (int bus = 1; bus < kDrumBusCount; ++bus) {
      double energy = 0;
      for (int i = 0; i < 2048; ++i) energy += std::fabs(b.left(bus)[i]) + std::fabs(b.right(bus)[i]);
      if (bus == c.bus)
        EXPECT_GT(energy, 1.0) << c.pitch;
      else
        EXPECT_EQ(0.0, energy) << c.pitch << " on bus " << bus;
    }
    // Main is the sum of the seven group buses, in bus order.
    for (int i = 0; i < 2048; ++i) {
      float l = 0.0f, r = 0.0f;
      for (int bus = 1; bus < kDrumBusCount; ++bus) {
        l += b.left(bus)[i];
        r += b.right(bus)[i];
      }
      // The comparison is exact, so Main must be summed in bus order 1, 2, ..., just as this loop
      // does.
      ASSERT_EQ(l, b.left(kDrumBusMain)[i]);
      ASSERT_EQ(r, b.right(kDrumBusMain)[i]);
    }
  }
}

// Rows are indexed by the slot's variation count, and each 11-step row gives the sample index each
// hit takes. With four samples, the step value 4 in the five-variation row has no sample behind
// it.
TEST(DrumEngine, RoundRobinFollowsItsTableForEveryNumberOfVariations) {
  const int expected[6][11] = {{0},
                               {0},
                               {0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1},
                               {0, 1, 2, 1, 0, 2, 0, 1, 2, 1, 0},
                               {0, 1, 2, 3, 1, 3, 2, 0, 3, 0, 2},
                               {0, 1, 2, 3, 4, 1, 3, 0, 2, 4, 1}};
  for (int variations = 2; variations <= 5; ++variations) {
    DrumEngine e;
    make_engine(e);
    DrumSlot& slot = e.slots[kSnareSlot];
    std::vector<std::vector<std::int16_t>> data;
    // Four constant samples; the checks compare the voice's sample pointer, not its audio.
    for (int k = 0; k < 4; ++k) data.emplace_back(1000, static_cast<std::int16_t>(100 * (k + 1)));
    slot.sampleCount = 4;
    slot.layers = 1;
    slot.variations = variations;
    for (int k = 0; k < 4; ++k) {
      slot.samples[k] = data[static_cast<std::size_t>(k)].data();
      slot.lengths[k] = 1000;
    }
    // 22 hits run each row twice, which checks the wrap from step 10 back to step 0.
    for (int hit = 0; hit < 22; ++hit) {
      const std::int32_t before = slot.roundRobin;
      drum_trigger(&slot, 144, hit + 1, 0, 100);
      const int step = expected[variations][hit % 11];
      // ring points at the voice the trigger just filled.
      const DrumVoice& v = slot.voices[slot.ring];
      if (step < 4) {
        ASSERT_EQ(data[static_cast<std::size_t>(step)].data(), v.sample) << variations << " hit " << hit;
      } else {
        ASSERT_EQ(nullptr, v.sample);  // entry 4 does not fit a slot: silent, never out of bounds
      }
      // Each hit moves the position one step, modulo 11.
      ASSERT_EQ((before + 1) % 11, slot.roundRobin);
    }
  }
  // One sample (variations 0) or 1: step 0 and the position stays.
  for (int variations : {0, 1, 6}) {
    DrumEngine e;
    make_engine(e);
    DrumSlot& slot = e.slots[kSnareSlot];
    slot.variations = variations;
    slot.roundRobin = 4;
    drum_trigger(&slot, 144, 1, 0, 100);
    EXPECT_EQ(4, slot.roundRobin);
  }
}

// make_engine's snare follows the four-variation row: 0,1,2,3,1,3,2,0,3,0,2, then wraps to 0,1,2
// for hits 11 to 13.
TEST(DrumEngine, RealSnareSetPlaysItsSamplesInTableOrder) {
  DrumEngine e;
  make_engine(e);
  DrumSlot& slot = e.slots[kSnareSlot];
  const int order[] = {0, 1, 2, 3, 1, 3, 2, 0, 3, 0, 2, 0, 1, 2};
  for (int hit = 0; hit < 14; ++hit) {
    drum_note(&e, 0, 144, hit, 0, 38, 100);
    ASSERT_EQ(slot.samples[order[hit]], slot.voices[slot.ring].sample) << hit;
  }
}

TEST(DrumEngine, AmplitudeArithmetic) {
  DrumEngine e;
  make_engine(e);
  DrumSlot& hat = e.slots[kClosedHatSlot];  // gain 1.0, pan +0.3
  ASSERT_EQ(1.0f, hat.gain);
  ASSERT_EQ(0.3f, hat.pan);
  const std::vector<std::int16_t> full(100, 32767);
  use_sample(hat, full);
  drum_note(&e, 0, 144, -1, 0, 42, 127);
  Buses b;
  drum_engine_process(&e, &b.out, 0, 16);
  // Written in the engine's order of multiplication, because the checks below compare floats
  // exactly.
  const float amp = (127.0f * 1.0f) * (127.0f * 3.7252903e-9f);
  EXPECT_EQ(16129.0f * 3.7252903e-9f, amp);
  const float gl = (0.5f - 0.5f * 0.3f) * amp;
  // The expected right channel is above 1.0: the output is not clamped.
  const float gr = (0.3f + 1.0f) * amp * 0.5f;
  EXPECT_EQ(32767.0f * gl, b.left(kDrumBusHiHat)[0]);
  EXPECT_EQ(32767.0f * gr, b.right(kDrumBusHiHat)[0]);
  EXPECT_NEAR(0.689, b.left(kDrumBusHiHat)[0], 0.0005);
  EXPECT_NEAR(1.280, b.right(kDrumBusHiHat)[0], 0.0005);

  // Full scale, velocity 127, gain 1, pan 0: about 0.98 in each channel.
  const Gains g = gains(127, 1.0f, 0.0f);
  // 32767 * 0.5 * 16129 * 3.7252903e-9 comes to about 0.984.
  EXPECT_NEAR(0.98, 32767.0f * g.left, 0.005);
  EXPECT_EQ(g.left, g.right);
}

// drum_engine_off silences a note that was already posted. Process still returns 0 but writes
// zeros on all 16 channels.
TEST(DrumEngine, DisabledEngineWritesSilenceOnAllSixteenChannels) {
  DrumEngine e;
  make_engine(e);
  drum_note(&e, 0, 144, -1, 0, 38, 127);
  drum_engine_off(&e);
  Buses b(3.0f);
  EXPECT_EQ(0, drum_engine_process(&e, &b.out, 0, 300));
  for (int c = 0; c < 16; ++c)
    for (int i = 0; i < 300; ++i) ASSERT_EQ(0.0f, b.data[c][static_cast<std::size_t>(i)]);
  for (int i = 300; i < 310; ++i) ASSERT_EQ(3.0f, b.data[0][static_cast<std::size_t>(i)]);  // only `frames` frames
  // After disable, any control call turns the engine back on, even one that makes no selection.
  drum_engine_disable(&e);
  EXPECT_EQ(0, e.enabled);
  drum_control(&e, 0, 1, 151, 3);  // hold: no selection, but the engine is on again
  EXPECT_EQ(1, e.enabled);
  EXPECT_EQ(0, e.slots[0].choice);
}

// A null engine gives -1, null outputs give -3, and outputs with no channel pointers give -2.
// Every other entry point returns -1 for a null record.
TEST(DrumEngine, MissingRecordsAndBuffers) {
  DrumEngine e;
  make_engine(e);
  DrumOutputs none{};
  EXPECT_EQ(-1, drum_engine_process(nullptr, &none, 0, 64));
  EXPECT_EQ(-3, drum_engine_process(&e, nullptr, 0, 64));
  EXPECT_EQ(-2, drum_engine_process(&e, &none, 0, 64));
  EXPECT_EQ(-1, drum_note(nullptr, 0, 144, -1, 0, 38, 100));
  EXPECT_EQ(-1, drum_control(nullptr, 0, 0, 151, 1));
  EXPECT_EQ(-1, drum_control_dispatch(nullptr, 151, 1));
  EXPECT_EQ(-1, drum_engine_init(nullptr, 0, 1));
  EXPECT_EQ(-1, drum_engine_off(nullptr));
  EXPECT_EQ(-1, drum_slot_init(nullptr, 10));
  EXPECT_EQ(-1, drum_slot_select(nullptr, 0));
  EXPECT_EQ(-1, drum_trigger(nullptr, 144, 1, 0, 100));
  EXPECT_EQ(-1, drum_slot_render(nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(-1, drum_slot_reset_ring(nullptr));
  EXPECT_EQ(-1, drum_slot_control(nullptr, 20, 0));
  // Single-output mode needs Main.
  e.multiOut = 0;
  Buses b;
  // With multiOut at 0 all sound goes to Main, so Main's two pointers are required.
  DrumOutputs noMain = b.out;
  noMain.channels[0] = noMain.channels[1] = nullptr;
  EXPECT_EQ(-2, drum_engine_process(&e, &noMain, 0, 64));
}

// drum_engine_init with 0 switches single to one output, and the control call after it turns the
// engine on with slot 0 at choice 0. Both engines then get the same seven hits, ten frames apart.
TEST(DrumEngine, SingleOutputRendersEverythingIntoMainAndTouchesNothingElse) {
  DrumEngine multi, single;
  make_engine(multi);
  make_engine(single);
  drum_engine_init(&single, 48000, 0);
  drum_control(&single, 0, 0, 151, 0);
  const int pitches[] = {36, 38, 42, 49, 51, 41, 37};
  for (int k = 0; k < 7; ++k) {
    drum_note(&multi, 0, 144, -1, 10 * k, pitches[k], 100);
    drum_note(&single, 0, 144, -1, 10 * k, pitches[k], 100);
  }
  // single's buffers start at 7.0, so channels 2 to 15 must still hold that value afterwards.
  Buses bm, bs(7.0f);
  drum_engine_process(&multi, &bm.out, 0, 1024);
  drum_engine_process(&single, &bs.out, 0, 1024);
  for (int c = 2; c < 16; ++c)
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(7.0f, bs.data[c][static_cast<std::size_t>(i)]);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_NEAR(bm.left(0)[i], bs.left(0)[i], 1e-5f);
    ASSERT_NEAR(bm.right(0)[i], bs.right(0)[i], 1e-5f);
  }
}

// One full 16-channel run serves as the reference. Each block below renders the same seven hits
// into fewer channels.
TEST(DrumEngine, FewerBusesGetSoundOnWhatWasPassed) {
  const int pitches[] = {36, 38, 42, 49, 51, 41, 37};
  auto play = [&](DrumEngine& e) {
    make_engine(e);
    for (int k = 0; k < 7; ++k) drum_note(&e, 0, 144, -1, 7 * k, pitches[k], 110);
  };
  DrumEngine full;
  play(full);
  Buses all;
  drum_engine_process(&full, &all.out, 0, 2048);

  // Main only (a host that passed one bus): Main carries the whole kit.
  {
    DrumEngine e;
    play(e);
    Buses b;
    // Zero-initialised, so every channel not set below is null.
    DrumOutputs o{};
    o.channels[0] = b.left(0);
    o.channels[1] = b.right(0);
    ASSERT_EQ(0, drum_engine_process(&e, &o, 0, 2048));
    for (int i = 0; i < 2048; ++i) {
      ASSERT_NEAR(all.left(0)[i], b.left(0)[i], 1e-5f);
      ASSERT_NEAR(all.right(0)[i], b.right(0)[i], 1e-5f);
    }
  }
  // Main, Kick and Snare only: the two buses get their groups, Main still the whole kit.
  {
    DrumEngine e;
    play(e);
    Buses b;
    DrumOutputs o{};
    // Channels 0 to 5 carry Main, Kick and Snare.
    for (int c = 0; c < 6; ++c) o.channels[c] = b.data[c].data();
    ASSERT_EQ(0, drum_engine_process(&e, &o, 0, 2048));
    for (int i = 0; i < 2048; ++i) {
      // Passed group buses must match the full run exactly; only Main is allowed rounding
      // differences.
      ASSERT_EQ(all.left(kDrumBusKick)[i], b.left(kDrumBusKick)[i]);
      ASSERT_EQ(all.right(kDrumBusSnare)[i], b.right(kDrumBusSnare)[i]);
      ASSERT_NEAR(all.left(0)[i], b.left(0)[i], 1e-5f);
    }
  }
  // A mono Kick bus (left channel only) gets the kick's two sides summed; Main keeps the kick.
  {
    DrumEngine e;
    play(e);
    Buses b;
    DrumOutputs o = b.out;
    // A null Kick right pointer makes the bus mono, and its left channel receives left plus right.
    o.channels[2 * kDrumBusKick + 1] = nullptr;
    ASSERT_EQ(0, drum_engine_process(&e, &o, 0, 2048));
    for (int i = 0; i < 2048; ++i) {
      ASSERT_NEAR(all.left(kDrumBusKick)[i] + all.right(kDrumBusKick)[i], b.left(kDrumBusKick)[i], 1e-5f);
      ASSERT_NEAR(all.left(0)[i], b.left(0)[i], 1e-5f);
    }
  }
  // Group buses without Main, and Else missing: the passed buses still get their groups.
  {
    DrumEngine e;
    play(e);
    Buses b;
    DrumOutputs o = b.out;
    o.channels[0] = o.channels[1] = nullptr;
    // Channels 14 and 15 belong to the Else bus.
    o.channels[14] = o.channels[15] = nullptr;
    ASSERT_EQ(0, drum_engine_process(&e, &o, 0, 2048));
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(all.left(kDrumBusRide)[i], b.left(kDrumBusRide)[i]);
    // The voices of the missing bus still moved on.
    EXPECT_EQ(full.slots[5].voices[1].pos, e.slots[5].voices[1].pos);
  }
}

TEST(DrumEngine, OddHostInputIsHeldSafe) {
  DrumEngine e;
  make_engine(e);
  const auto s = ramp(300);
  use_sample(e.slots[kSnareSlot], s);
  // A negative offset starts at frame 0; a second hit placed before the first makes the
  // first fade from its own start, never read past its sample.
  drum_note(&e, 0, 144, -1, -20, 38, 100);
  EXPECT_EQ(0, e.slots[kSnareSlot].voices[1].start);
  drum_note(&e, 0, 144, -1, 40, 38, 100);
  drum_note(&e, 0, 144, -1, 10, 38, 100);
  EXPECT_EQ(0, e.slots[kSnareSlot].voices[2].stop);
  Buses b;
  // Four 128-frame blocks, 512 frames in all, outlast the 300-frame sample, so every voice has
  // ended.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(0, drum_engine_process(&e, &b.out, 0, 128));
  for (const DrumVoice& v : e.slots[kSnareSlot].voices) EXPECT_EQ(0, v.voiceId);
  // Note id INT32_MAX wraps instead of overflowing.
  drum_note(&e, 0, 144, 2147483647, 0, 38, 100);
  // ring indexes the voice that note just filled. A wrapped id must still be nonzero, because 0
  // marks a free voice.
  EXPECT_NE(0, e.slots[kSnareSlot].voices[e.slots[kSnareSlot].ring].voiceId);
  // Zero and negative frame counts render nothing.
  EXPECT_EQ(0, drum_engine_process(&e, &b.out, 0, 0));
  EXPECT_EQ(0, drum_engine_process(&e, &b.out, 0, -5));
}

// Counts heap allocations across 50 blocks of apply, note, control and process. All setup,
// including the one control posted before the loop, happens before the count is read.
TEST(DrumEngine, AudioThreadOperationsAllocateNothing) {
  DrumEngine e;
  make_engine(e);
  Buses b;
  DrumPending p;
  drum_pending_reset(&p);
  drum_pending_init(&p, 48000, 1);
  drum_pending_control(&p, 0, 0, 151, 4);
  const long before = qx::test::allocations();
  for (int block = 0; block < 50; ++block) {
    drum_pending_apply(&e, &p);
    // Offsets 0 to 49, pitches 31 to 59 (some of them unmapped) and velocities 1 to 50.
    drum_note(&e, 0, 144, block, block % 64, 31 + block % 29, 1 + block % 127);
    // Codes 151 to 158 with choices 0 to 8.
    drum_control(&e, 0, 0, 151 + block % 8, block % 9);
    drum_engine_process(&e, &b.out, 0, 256);
  }
  EXPECT_EQ(before, qx::test::allocations());
}

}  // namespace
