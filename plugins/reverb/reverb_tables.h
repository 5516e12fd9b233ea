// The constant data behind the reverb's five types: early-reflection patterns, the comb
// and allpass lengths and the base comb feedback. Lengths and delays are sample counts at
// 44,100 Hz; the cores convert the scaled rows to their own rate and never write a table.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kReverbTaps = 16;
inline constexpr std::int32_t kReverbLines = 4;  // combs and allpasses per core

// Rows of the length tables: the base row, then one per type index 0, 1, 2, 3 and 5.
// Type index 4 has no row of its own.
inline constexpr std::int32_t kReverbRows = 6;
inline constexpr std::int32_t kReverbBaseRow = 0;

enum ReverbSide : std::int32_t { kReverbLeft = 0, kReverbRight = 1 };

struct EarlyTapEntry {
  std::int32_t count;                // 16 in every entry
  const float* gains;                // count gains; both sides of a type share one row
  std::int32_t delays[kReverbTaps];  // samples at 44,100 Hz, scaled; tap t pairs gains[t] with delays[t]
};

// Indexed [type row - 1][side].
extern const EarlyTapEntry kEarlyTapTable[kReverbRows - 1][2];
extern const float kCombGainTable[kReverbLines];
extern const std::int32_t kCombLengthTable[kReverbRows][kReverbLines];  // all rows scaled
extern const std::int32_t kAllpassLengthTable[kReverbRows][kReverbLines];
// Whether an allpass row is converted to the running rate; the others are used as stored.
extern const bool kAllpassRowScaled[kReverbRows];

// The table row of a type index (1 to 5 for the indexes 0, 1, 2, 3 and 5), or -1 for an
// index without an entry (4, and any index outside 0..5).
constexpr std::int32_t reverb_type_row(std::int32_t typeIndex) {
  if (typeIndex >= 0 && typeIndex <= 3) return typeIndex + 1;
  if (typeIndex == 5) return 5;
  return -1;
}

// The early-reflection entry of a type index and side, or null (see reverb_type_row).
const EarlyTapEntry* reverb_early_taps(std::int32_t typeIndex, ReverbSide side);
