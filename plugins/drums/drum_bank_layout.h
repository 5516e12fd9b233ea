// Catalogue of the built-in drum samples: which sample sets exist, in which order
// their samples are stored, and how each set is split into velocity layers and
// round-robin variations. The sample generator (tools/drumgen) renders the samples
// in exactly this order; the engine finds a set's first sample through the same
// table, so the two can never disagree.
#pragma once

#include <cstdint>

struct DrumBankSet {
  std::int32_t instrument;  // InstrumentId that plays the set
  std::int32_t choice;      // the user choice (for 23 and 71: the set index A, B, C)
  std::int32_t layers;      // velocity layers
  std::int32_t variations;  // round-robin variations per layer (0: one sample)
};

constexpr std::int32_t drum_bank_set_size(const DrumBankSet& s) {
  return s.layers * (s.variations > 0 ? s.variations : 1);
}

// Instruments whose sets are chosen by the tables (see drum_banks.cpp).
inline constexpr DrumBankSet kDrumBankSets[] = {
    // Kicks (instruments 10 and 11): the nine kick sets.
    {10, 0, 1, 4},
    {10, 1, 1, 4},
    {10, 2, 1, 2},
    {10, 3, 1, 2},
    {10, 4, 1, 2},
    {10, 5, 1, 2},
    {10, 6, 1, 2},
    {10, 7, 1, 2},
    {10, 8, 1, 2},
    // Snares (instruments 20 and 21): the eight snare sets.
    {20, 0, 1, 4},
    {20, 1, 1, 4},
    {20, 2, 1, 4},
    {20, 3, 1, 4},
    {20, 4, 1, 4},
    {20, 5, 1, 4},
    {20, 6, 1, 4},
    {20, 7, 1, 4},
    // 22 (note 31, sticks): one set of four.
    {22, 0, 1, 4},
    // 23 (note 37, side stick): sets A, B, C of four.
    {23, 0, 1, 4},
    {23, 1, 1, 4},
    {23, 2, 1, 4},
    // 24 (note 39, hand clap): one sample.
    {24, 0, 1, 0},
    // Toms 30 to 34: one sample per instrument and choice.
    {30, 0, 1, 0},
    {30, 1, 1, 0},
    {30, 2, 1, 0},
    {30, 3, 1, 0},
    {31, 0, 1, 0},
    {31, 1, 1, 0},
    {31, 2, 1, 0},
    {31, 3, 1, 0},
    {32, 0, 1, 0},
    {32, 1, 1, 0},
    {32, 2, 1, 0},
    {32, 3, 1, 0},
    {33, 0, 1, 0},
    {33, 1, 1, 0},
    {33, 2, 1, 0},
    {33, 3, 1, 0},
    {34, 0, 1, 0},
    {34, 1, 1, 0},
    {34, 2, 1, 0},
    {34, 3, 1, 0},
    // Hi-hats 40 to 44: choices 0 to 2 with four variations, 3 and 4 with three.
    {40, 0, 1, 4},
    {40, 1, 1, 4},
    {40, 2, 1, 4},
    {40, 3, 1, 3},
    {40, 4, 1, 3},
    {41, 0, 1, 4},
    {41, 1, 1, 4},
    {41, 2, 1, 4},
    {41, 3, 1, 3},
    {41, 4, 1, 3},
    {42, 0, 1, 4},
    {42, 1, 1, 4},
    {42, 2, 1, 4},
    {42, 3, 1, 3},
    {42, 4, 1, 3},
    {43, 0, 1, 4},
    {43, 1, 1, 4},
    {43, 2, 1, 4},
    {43, 3, 1, 3},
    {43, 4, 1, 3},
    {44, 0, 1, 4},
    {44, 1, 1, 4},
    {44, 2, 1, 4},
    {44, 3, 1, 3},
    {44, 4, 1, 3},
    // Crashes 50 and 51: choice 0 one sample, 1 to 3 two velocity layers.
    {50, 0, 1, 0},
    {50, 1, 2, 1},
    {50, 2, 2, 1},
    {50, 3, 2, 1},
    {51, 0, 1, 0},
    {51, 1, 2, 1},
    {51, 2, 2, 1},
    {51, 3, 2, 1},
    // 70 (note 52, china): one sample; 71 (note 55, splash): samples A and B.
    {70, 0, 1, 0},
    {71, 0, 1, 0},
    {71, 1, 1, 0},
    // Rides 60 to 62: six choices each.
    {60, 0, 1, 4},
    {60, 1, 1, 3},
    {60, 2, 1, 3},
    {60, 3, 1, 3},
    {60, 4, 1, 4},
    {60, 5, 1, 4},
    {61, 0, 1, 4},
    {61, 1, 1, 3},
    {61, 2, 1, 3},
    {61, 3, 1, 3},
    {61, 4, 1, 4},
    {61, 5, 1, 4},
    {62, 0, 1, 0},
    {62, 1, 1, 3},
    {62, 2, 1, 3},
    {62, 3, 1, 3},
    {62, 4, 1, 4},
    {62, 5, 1, 4},
};

inline constexpr std::int32_t kDrumBankSetCount =
    static_cast<std::int32_t>(sizeof(kDrumBankSets) / sizeof(kDrumBankSets[0]));

// Index of the set that (instrument, choice) names, or -1.
constexpr std::int32_t drum_bank_find(std::int32_t instrument, std::int32_t choice) {
  for (std::int32_t i = 0; i < kDrumBankSetCount; ++i)
    if (kDrumBankSets[i].instrument == instrument && kDrumBankSets[i].choice == choice) return i;
  return -1;
}

// Position of a set's first sample in the sample store.
constexpr std::int32_t drum_bank_first_sample(std::int32_t set) {
  std::int32_t first = 0;
  for (std::int32_t i = 0; i < set; ++i) first += drum_bank_set_size(kDrumBankSets[i]);
  return first;
}

inline constexpr std::int32_t kDrumBankSampleCount = drum_bank_first_sample(kDrumBankSetCount);
static_assert(kDrumBankSampleCount == 258, "the banks hold 258 samples");
