// Sample sets and their selection into slots; kits and parameter mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "plugins/drums/drum_bank_layout.h"
#include "tests/drums/drum_test_util.h"

using namespace qx::test;

namespace {

// Zero-fills the slot before drum_slot_init, because an unknown id leaves gain and pan untouched.
// It returns the slot by value, so every case starts from a fresh copy with no shared state.
DrumSlot slot_of(std::int32_t id) {
  DrumSlot s{};
  drum_slot_init(&s, id);
  return s;
}

// Checks both sample tables. The first two kicks hold four samples and the rest two. Every set has
// one layer, and its variations equal its sample count. Entries past sampleCount are null.
TEST(DrumBanks, KickAndSnareTablesHoldTheirSets) {
  ASSERT_EQ(9, drum_kick_sets.count);
  ASSERT_EQ(8, drum_snare_sets.count);
  const char* kicks[9] = {"VLQ_KickDrum 1",    "VLQ_KickDrum 2",     "Roland Optic Kick",
                          "Roland Hip Kick",   "Roland LoFi Kick 1", "Roland TR909 Kick 4",
                          "Roland Turbo Kick", "Roland Video Kick",  "Roland West Kick"};
  for (int i = 0; i < 9; ++i) {
    const SampleSet& s = drum_kick_sets.sets[i];
    EXPECT_STREQ(kicks[i], s.name);
    EXPECT_EQ(i < 2 ? 4 : 2, s.sampleCount);
    EXPECT_EQ(1, s.layers);
    EXPECT_EQ(s.sampleCount, s.variations);
    for (int k = 0; k < 16; ++k) {
      if (k < s.sampleCount) {
        EXPECT_NE(nullptr, s.samples[k]);
        EXPECT_GT(s.byteLengths[k], 0);
        // Lengths are in bytes of 16-bit samples, so they must be even; a slot later holds
        // byteLengths / 2 frames.
        EXPECT_EQ(0, s.byteLengths[k] % 2);
      } else {
        EXPECT_EQ(nullptr, s.samples[k]);
      }
    }
  }
  const char* snares[8] = {"Standard Snare 1", "Standard Snare 2", "Roland LoFi",        "Roland Hash Snare",
                           "Roland DJ Snare",  "Roland RNB",       "Roland Macho Snare", "Roland R8 BrushTap"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(snares[i], drum_snare_sets.sets[i].name);
    EXPECT_EQ(4, drum_snare_sets.sets[i].sampleCount);
    EXPECT_EQ(4, drum_snare_sets.sets[i].variations);
  }
  drum_tables_build();  // constant tables: the call changes nothing
  EXPECT_STREQ("Roland West Kick", drum_kick_sets.sets[8].name);
}

// Walks every bank sample in index order and requires each to start exactly where the previous one
// ends, so the samples form one contiguous store with no gap or overlap.
TEST(DrumBanks, The258SamplesAreDistinctAndWithinTheirStore) {
  const std::int16_t* prev = nullptr;
  std::int32_t prevLen = 0;
  for (int i = 0; i < kDrumBankSampleCount; ++i) {
    const std::int16_t* d = nullptr;
    std::int32_t n = 0;
    ASSERT_EQ(0, drum_bank_sample(i, &d, &n));
    ASSERT_GT(n, 0);
    if (prev != nullptr) {
      EXPECT_EQ(prev + prevLen, d) << "samples lie back to back";
    }
    prev = d;
    prevLen = n;
  }
  // Indexes on both sides of the store answer -1.
  EXPECT_EQ(-1, drum_bank_sample(258, nullptr, nullptr));
  EXPECT_EQ(-1, drum_bank_sample(-1, nullptr, nullptr));
}

// One selection case: the slot id, the choice passed in, the choice the slot keeps, and the gain
// and sample count expected afterwards.
struct SelectCase {
  std::int32_t id;
  std::int32_t choice;
  std::int32_t storedChoice;
  std::int32_t loadsLike;  // the choice whose set ends up in the slot, -1: kept
  float gain;
  std::int32_t sampleCount;
};

TEST(DrumBanks, SelectionClampsKeepsOrLoadsAsEachInstrumentDoes) {
  // Example: {10, 9, 8, 8, ...} passes choice 9 to a kick slot and expects 8, the last of nine
  // sets, with two samples. {61, -3, ...} clamps up to 0. {24, 1, 1, -1, ...} stores the choice
  // but keeps the old samples. {23, 9, 9, 4, ...} stores 9 but loads the set of choice 4.
  const SelectCase cases[] = {
      {10, 9, 8, 8, 1.0f, 2},  {10, 6, 6, 6, 0.8f, 2},  {11, 0, 0, 0, 1.0f, 4},  {20, 8, 7, 7, 1.0f, 4},
      {20, 7, 7, 7, 1.3f, 4},  {21, 3, 3, 3, 1.3f, 4},  {20, 5, 5, 5, 1.3f, 4},  {20, 100, 7, 7, 1.0f, 4},
      {22, 7, 7, 0, 1.0f, 4},  {23, 1, 1, 0, 1.0f, 4},  {23, 3, 3, 2, 1.0f, 4},  {23, 9, 9, 4, 1.0f, 4},
      {24, 1, 1, -1, 1.0f, 1}, {30, 6, 6, -1, 1.1f, 1}, {31, 3, 3, 3, 1.2f, 1},  {33, 0, 0, 0, 1.2f, 1},
      {34, 1, 1, 1, 0.5f, 1},  {40, 5, 4, 4, 0.8f, 3},  {42, 3, 3, 3, 0.6f, 3},  {41, 1, 1, 1, 1.3f, 4},
      {50, 4, 3, 3, 1.1f, 2},  {51, 3, 3, 3, 0.5f, 2},  {51, 1, 1, 1, 0.9f, 2},  {70, 5, 5, 0, 0.9f, 1},
      {71, 2, 2, 0, 0.9f, 1},  {71, 3, 3, 1, 0.9f, 1},  {71, 4, 4, -1, 0.9f, 1}, {60, 2, 2, 2, 0.8f, 3},
      {61, 2, 2, 2, 0.7f, 3},  {62, 0, 0, 0, 0.9f, 1},  {62, 5, 5, 5, 0.9f, 4},  {60, 6, 6, -1, 1.0f, 4},
      {61, -3, 0, 0, 1.0f, 4},
  };
  for (const SelectCase& c : cases) {
    DrumSlot s = slot_of(c.id);
    // A copy taken before selecting, so the kept-samples cases can compare pointers afterwards.
    const DrumSlot before = s;
    // Selection answers 0 for every case, including out-of-range and negative choices.
    ASSERT_EQ(0, drum_slot_select(&s, c.choice));
    EXPECT_EQ(c.storedChoice, s.choice) << c.id << "/" << c.choice;
    EXPECT_EQ(c.gain, s.gain) << c.id << "/" << c.choice;
    EXPECT_EQ(c.sampleCount, s.sampleCount) << c.id << "/" << c.choice;
    if (c.loadsLike < 0) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(before.samples[k], s.samples[k]);
    } else {
      // For 23 and 71 the expected set comes from a choice that selects it directly.
      DrumSlot ref = slot_of(c.id);
      // Pointers and lengths are compared, so equality means the very same bank entries, not equal
      // audio.
      drum_slot_select(&ref, c.loadsLike);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(ref.samples[k], s.samples[k]) << c.id << "/" << c.choice;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(ref.lengths[k], s.lengths[k]);
    }
  }
}

// Kick choice 9 clamps to table index 8, and the slot's lengths are the table's byte lengths
// halved. Snare choice 8 clamps to index 7.
TEST(DrumBanks, SelectionLoadsTheKickAndSnareTableRecords) {
  DrumSlot kick = slot_of(10);
  drum_slot_select(&kick, 9);
  EXPECT_EQ(drum_kick_sets.sets[8].samples[0], kick.samples[0]);
  EXPECT_EQ(drum_kick_sets.sets[8].byteLengths[1] / 2, kick.lengths[1]);
  DrumSlot snare = slot_of(20);
  drum_slot_select(&snare, 8);
  EXPECT_EQ(drum_snare_sets.sets[7].samples[3], snare.samples[3]);
  EXPECT_EQ(1.0f, snare.gain);
}

// For each group, every pair of distinct choices must load a different first sample.
TEST(DrumBanks, ChoicesOfEachGroupLoadDifferentSamples) {
  struct Group {
    std::int32_t id;
    std::int32_t choices;
  };
  const Group groups[] = {{10, 9}, {20, 8}, {30, 4}, {34, 4}, {40, 5}, {42, 5}, {44, 5},
                          {50, 4}, {51, 4}, {60, 6}, {61, 6}, {62, 6}, {23, 3}};
  for (const Group& g : groups) {
    for (int a = 0; a < g.choices; ++a) {
      for (int b = a + 1; b < g.choices; ++b) {
        DrumSlot sa = slot_of(g.id), sb = slot_of(g.id);
        // Slot 23 is driven with even choices 0, 2 and 4. The select cases show odd choices
        // loading the set of a neighbouring even one, for example 3 loads like 2.
        drum_slot_select(&sa, g.id == 23 ? 2 * a : a);
        drum_slot_select(&sb, g.id == 23 ? 2 * b : b);
        EXPECT_NE(sa.samples[0], sb.samples[0]) << g.id << " " << a << " " << b;
      }
    }
  }
}

// Two strikes of note 36 move slot 0's round-robin position to 2. A kick selection (code 151) must
// then clear every voice without a fade while keeping that position.
TEST(DrumBanks, SelectionStopsTheSlotAtOnceAndKeepsItsRoundRobinPosition) {
  DrumEngine e;
  make_engine(e);
  drum_note(&e, 0, 144, -1, 0, 36, 127);
  drum_note(&e, 0, 144, -1, 5, 36, 127);
  Buses b;
  drum_engine_process(&e, &b.out, 0, 64);
  const std::int32_t rr = e.slots[0].roundRobin;
  // One step per strike: 0 before, 2 after two strikes.
  ASSERT_EQ(2, rr);
  // Code 151 is the code drum_group_code gives the kick tag 102.
  drum_control(&e, 0, 0, 151, 2);
  EXPECT_EQ(rr, e.slots[0].roundRobin);
  EXPECT_EQ(0, e.slots[0].ring);
  for (const DrumVoice& v : e.slots[0].voices) {
    EXPECT_EQ(0, v.voiceId);
    EXPECT_EQ(0, v.state);
    EXPECT_EQ(0, v.fadeLength);
  }
  drum_engine_process(&e, &b.out, 0, 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(0.0f, b.left(kDrumBusKick)[i]);  // no fade: silent at once
  drum_note(&e, 0, 144, -1, 0, 36, 127);
  // The table of two variations at position 2 plays entry 0 of the new set.
  EXPECT_EQ(drum_kick_sets.sets[2].samples[0], e.slots[0].voices[1].sample);
}

// Code 155 is the tom group. After choice 3 loads, choice 6 is out of range: it still stops the
// sounding voice and stores 6, but keeps gain 1.2 and the loaded sample.
TEST(DrumBanks, TomChoiceOutOfRangeKeepsTheSampleAndGain) {
  DrumEngine e;
  make_engine(e);
  drum_control(&e, 0, 0, 155, 3);
  const std::int16_t* sample = e.slots[20].samples[0];
  drum_note(&e, 0, 144, -1, 0, 41, 100);
  drum_control(&e, 0, 0, 155, 6);
  EXPECT_EQ(0, e.slots[20].voices[1].voiceId);
  EXPECT_EQ(6, e.slots[20].choice);
  EXPECT_EQ(1.2f, e.slots[20].gain);
  drum_note(&e, 0, 144, -1, 0, 41, 100);
  EXPECT_EQ(sample, e.slots[20].voices[1].sample);
}

// Crash choice 1 (code 157) has two layers and one variation, so velocity alone picks the sample:
// 63 plays layer 0, 64 plays layer 1.
TEST(DrumBanks, CrashLayersSplitAtVelocity64) {
  DrumEngine e;
  make_engine(e);
  drum_control(&e, 0, 0, 157, 1);
  DrumSlot& crash = e.slots[12];
  ASSERT_EQ(2, crash.layers);
  ASSERT_EQ(1, crash.variations);
  drum_note(&e, 0, 144, -1, 0, 49, 63);
  EXPECT_EQ(crash.samples[0], crash.voices[crash.ring].sample);
  drum_note(&e, 0, 144, -1, 0, 49, 64);
  EXPECT_EQ(crash.samples[1], crash.voices[crash.ring].sample);
  EXPECT_EQ(0, crash.roundRobin);  // one variation: the position never moves
  // Three layers (no bank has them, the rule still stands): 0 below 48, 2 from 92.
  crash.layers = 3;
  crash.variations = 1;
  crash.sampleCount = 3;
  // Static storage keeps the four frames alive while the slot points at them.
  static const std::int16_t third[4] = {1, 2, 3, 4};
  crash.samples[2] = third;
  crash.lengths[2] = 4;
  const int velocities[] = {47, 48, 91, 92};
  const int layers[] = {0, 1, 1, 2};
  for (int k = 0; k < 4; ++k) {
    // Triggers the slot directly, bypassing the engine, so only the layer rule is exercised. The
    // boundaries for three layers fall at 48 and 92.
    drum_trigger(&crash, 144, 1, 0, velocities[k]);
    EXPECT_EQ(crash.samples[layers[k]], crash.voices[crash.ring].sample) << velocities[k];
  }
}

// Gain and pan for each known instrument id, with choice and ring starting at 0.
TEST(DrumBanks, SlotInitSetsGainAndPanFromTheSlotTable) {
  struct Case {
    std::int32_t id;
    float gain, pan;
  };
  const Case cases[] = {{10, 1.0f, 0.0f}, {20, 1.0f, 0.0f},  {22, 1.0f, 0.0f},  {30, 1.1f, -0.4f}, {31, 1.1f, -0.2f},
                        {32, 1.1f, 0.0f}, {33, 1.2f, 0.2f},  {34, 1.2f, 0.4f},  {40, 1.0f, 0.3f},  {42, 0.7f, 0.3f},
                        {50, 0.8f, 0.5f}, {51, 0.8f, -0.5f}, {60, 1.0f, -0.5f}, {61, 1.0f, 0.3f},  {62, 0.9f, -0.5f},
                        {70, 0.9f, 0.3f}, {71, 0.9f, 0.4f}};
  // The gain shown is after selecting choice 0, which replaces the default where a table gives one.
  for (const Case& c : cases) {
    DrumSlot s = slot_of(c.id);
    EXPECT_EQ(c.gain, s.gain) << c.id;
    EXPECT_EQ(c.pan, s.pan) << c.id;
    EXPECT_EQ(0, s.choice);
    EXPECT_EQ(0, s.ring);
  }
  // Id 99 is not in the slot table. Init leaves the preset gain and pan as they were and loads no
  // samples.
  DrumSlot odd{};
  odd.gain = 0.25f;
  odd.pan = 0.75f;
  drum_slot_init(&odd, 99);
  EXPECT_EQ(0.25f, odd.gain);
  EXPECT_EQ(0.75f, odd.pan);
  EXPECT_EQ(0, odd.sampleCount);
  drum_trigger(&odd, 144, 1, 0, 100);  // no samples: a silent voice, never a read
  float l[32] = {}, r[32] = {};
  // Rendering a slot with no samples reports 0 and leaves the buffer at zero.
  EXPECT_EQ(0, drum_slot_render(&odd, l, r, 32));
  EXPECT_EQ(0.0f, l[0]);
  // A selection on the sampleless slot still answers 0.
  EXPECT_EQ(0, drum_slot_control(&odd, 20, 1));
}

// For each of the five kits, applies the row to codes 151 to 158 through drum_control. It then
// checks which slots each code reaches: 152 sets slots 1 and 5, 155 sets 20 to 24, 156 sets 7 to
// 11, 157 sets 12, 13, 18 and 19, and 158 sets 15 to 17. Slot 4 stays at choice 0.
TEST(DrumKits, KitTableDrivesEveryGroup) {
  const std::int32_t expected[5][8] = {{0, 0, 1, 1, 0, 0, 0, 0},
                                       {1, 1, 2, 3, 2, 2, 1, 1},
                                       {8, 7, 5, 5, 2, 1, 2, 2},
                                       {3, 5, 4, 7, 3, 3, 3, 3},
                                       {5, 7, 4, 5, 3, 4, 3, 5}};
  for (int k = 0; k < 5; ++k) {
    DrumEngine e;
    std::memset(&e, 0, sizeof e);
    drum_engine_init(&e, 44100, 1);
    const std::int32_t* c = drum_kit_choices(k);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(expected[k][i], c[i]);
      drum_control(&e, 0, 0, 151 + i, c[i]);
    }
    EXPECT_EQ(1, e.enabled);
    EXPECT_EQ(expected[k][0], e.slots[0].choice);
    EXPECT_EQ(expected[k][1], e.slots[1].choice);
    EXPECT_EQ(expected[k][1], e.slots[5].choice);
    EXPECT_EQ(0, e.slots[4].choice);
    EXPECT_EQ(expected[k][2], e.slots[2].choice);
    EXPECT_EQ(expected[k][3], e.slots[3].choice);
    for (int s = 20; s <= 24; ++s) EXPECT_EQ(expected[k][4], e.slots[s].choice);
    for (int s = 7; s <= 11; ++s) EXPECT_EQ(expected[k][5], e.slots[s].choice);
    for (int s : {12, 13, 18, 19}) EXPECT_EQ(expected[k][6], e.slots[s].choice);
    for (int s = 15; s <= 17; ++s) EXPECT_EQ(expected[k][7], e.slots[s].choice);
    EXPECT_EQ(0, e.slots[14].instrumentId);  // never set up
  }
  // Kit indexes outside 0 to 4 fall back to the first row, the same pointer rather than a copy.
  EXPECT_EQ(drum_kit_table[0], drum_kit_choices(5));
  EXPECT_EQ(drum_kit_table[0], drum_kit_choices(-1));
}

// Kit values map to indexes 0, 1, 2 and 4 for the values shown, and NaN falls to kit 0.
TEST(DrumKits, KitIndexAndReportedGroupValues) {
  EXPECT_EQ(0, drum_kit_index(0.0));
  EXPECT_EQ(1, drum_kit_index(0.25));
  EXPECT_EQ(2, drum_kit_index(0.6));
  EXPECT_EQ(4, drum_kit_index(1.0));
  EXPECT_EQ(0, drum_kit_index(std::nan("")));
  // Rock (0.25): 102 to 107 report 0.125, 1/7, 2/3, 1/3, 0.2, 0.5.
  const std::int32_t* rock = drum_kit_choices(drum_kit_index(0.25));
  // Each group value is the choice divided by the group's count minus one. Kick choice 1 of nine
  // gives 1/8 = 0.125; tom choice 2 of four gives 2/3; hi-hat choice 2 of five gives 2/4 = 0.5.
  EXPECT_EQ(0.125, drum_group_value(102, rock[0]));
  EXPECT_EQ(1.0 / 7.0, drum_group_value(103, rock[1]));
  // Compared exactly as doubles, so the expected value is formed as a product, the same way.
  EXPECT_EQ(2.0 * (1.0 / 3.0), drum_group_value(104, rock[4]));
  EXPECT_EQ(1.0 / 3.0, drum_group_value(105, rock[6]));
  EXPECT_EQ(0.2, drum_group_value(106, rock[7]));
  EXPECT_EQ(0.5, drum_group_value(107, rock[5]));
}

// Maps a host value back to a choice. For the kick tag, 0.95 gives 7 and 0.99 gives 8. Huge values
// saturate to the int32 limits instead of the group's range, and tag 108 answers -1.
TEST(DrumKits, GroupChoicesFromValues) {
  struct Case {
    std::int32_t tag;
    double value;
    std::int32_t choice;
  };
  const Case cases[] = {{102, 0.95, 7},
                        {102, 0.99, 8},
                        {102, 0.1, 0},
                        {102, 0.2, 1},
                        {102, 1.0, 8},
                        {103, 1.0, 7},
                        {104, 1.0, 3},
                        {105, 0.5, 1},
                        {106, 1.0, 5},
                        {107, 0.75, 3},
                        {102, 1e300, 2147483647},
                        {102, -1e300, -2147483647 - 1},
                        {108, 0.5, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.choice, drum_group_choice(c.tag, c.value)) << c.tag << " " << c.value;
  // Tags 102 to 107 map to codes 151, 152, 155, 157, 158 and 156. Kit tag 101 has no code and
  // answers 0.
  EXPECT_EQ(151, drum_group_code(102));
  EXPECT_EQ(152, drum_group_code(103));
  EXPECT_EQ(155, drum_group_code(104));
  EXPECT_EQ(157, drum_group_code(105));
  EXPECT_EQ(158, drum_group_code(106));
  EXPECT_EQ(156, drum_group_code(107));
  EXPECT_EQ(0, drum_group_code(101));
}

// Pitches 26 to 30 select kits (tag 101), and pitches 60 to 95 select one choice of a group. Each
// pitch reports the tag and the host value of that choice.
TEST(DrumKits, SelectionNotes) {
  struct Case {
    std::int32_t pitch;
    std::int32_t tag;
    float value;
  };
  const Case cases[] = {{26, 101, 0.0f},  {29, 101, 0.75f},       {30, 101, 1.0f},       {60, 102, 0.0f},
                        {62, 102, 0.25f}, {68, 102, 1.0f},        {69, 103, 0.0f},       {76, 103, 1.0f},
                        {77, 104, 0.0f},  {80, 104, 1.0f},        {81, 105, 0.0f},       {84, 105, 1.0f},
                        {85, 106, 0.0f},  {87, 106, 0.4f},        {90, 106, 1.0f},       {91, 107, 0.0f},
                        {95, 107, 1.0f},  {70, 103, 1.0f / 7.0f}, {78, 104, 1.0f / 3.0f}};
  for (const Case& c : cases) {
    std::int32_t tag = 0;
    float value = -1.0f;
    ASSERT_EQ(1, drum_selection_note(c.pitch, &tag, &value)) << c.pitch;
    EXPECT_EQ(c.tag, tag) << c.pitch;
    EXPECT_EQ(c.value, value) << c.pitch;
  }
  // Pitches outside those ranges answer 0, and null outputs are passed for them.
  for (std::int32_t pitch : {0, 25, 31, 38, 59, 96, 127}) EXPECT_EQ(0, drum_selection_note(pitch, nullptr, nullptr));
  // A selection note's value maps back to the choice it names.
  for (std::int32_t pitch = 60; pitch <= 95; ++pitch) {
    std::int32_t tag = 0;
    float value = 0;
    drum_selection_note(pitch, &tag, &value);
    std::int32_t start = 60;
    for (std::int32_t t = 102; t < tag; ++t) start += drum_choice_count(t);
    EXPECT_EQ(pitch - start, drum_group_choice(tag, static_cast<double>(value))) << pitch;
  }
}

// Results are consistent with truncating value times 127 and clamping to 0 to 127: 0.999 gives
// 126.873, so 126; 0.5 gives 63.5, so 63. NaN and negative values give 0.
TEST(DrumKits, VelocityFromHostValue) {
  EXPECT_EQ(127, drum_velocity_from_float(1.0f));
  EXPECT_EQ(126, drum_velocity_from_float(0.999f));
  EXPECT_EQ(63, drum_velocity_from_float(0.5f));
  EXPECT_EQ(0, drum_velocity_from_float(0.0f));
  EXPECT_EQ(0, drum_velocity_from_float(-0.5f));
  EXPECT_EQ(127, drum_velocity_from_float(3.0f));
  EXPECT_EQ(0, drum_velocity_from_float(std::nanf("")));
}

TEST(DrumKits, ValueNames) {
  struct Case {
    std::int32_t tag;
    double value;
    const char* name;
  };
  const Case cases[] = {
      {101, 0.0, "Standard"},
      {101, 0.25, "Rock"},
      {101, 0.6, "Brush"},
      {101, 1.0, "Room"},
      {102, 0.0, "Kick Drum 1"},
      {102, 0.1, "Kick Drum 1"},
      {102, 0.2, "Kick Drum 2"},
      {102, 0.25, "Kick Optic"},
      {102, 1.0, "Kick West"},
      {103, 0.0, "Snare Drum 1"},
      {103, 0.1, "Snare Drum 1"},
      {103, 0.2, "Snare Drum 2"},
      {103, 1.0, "Snare BrushTap"},
      {104, 0.0, "Tom Std."},
      {104, 0.1, "Tom Std."},
      {104, 0.2, "Tom Std."},
      {104, 1.0, "Tom Room"},
      {105, 0.0, "Crash Std."},
      {105, 0.34, "Crash Paiste 1,2"},
      {105, 1.0, "Crash 2002"},
      {106, 0.0, "Ride Std."},
      {106, 0.2, "Ride Paiste"},
      {106, 1.0, "Ride Monday"},
      {107, 0.0, "HiHat Std."},
      {107, 0.2, "HiHat Std."},
      {107, 1.0, "HiHat Monday"},
  };
  for (const Case& c : cases) {
    const char* n = drum_value_name(c.tag, c.value);
    ASSERT_NE(nullptr, n) << c.tag << " " << c.value;
    EXPECT_STREQ(c.name, n) << c.tag << " " << c.value;
  }
  // Unlike drum_group_choice, naming rejects a value above 1.0 and an unknown tag with null. Kit
  // choice 5 is one past the kit's five choices.
  EXPECT_EQ(nullptr, drum_value_name(102, 1.2));
  EXPECT_EQ(nullptr, drum_value_name(108, 0.0));
  EXPECT_EQ(nullptr, drum_choice_name(101, 5));
  // Choice counts for tags 101 to 107, the same counts the pitch ranges and group values above
  // rely on.
  const std::int32_t counts[] = {5, 9, 8, 4, 4, 6, 5};
  for (int t = 0; t < 7; ++t) EXPECT_EQ(counts[t], drum_choice_count(101 + t));
}

}  // namespace
