#include "plugins/reverb/reverb_tables.h"

namespace {

// Room has its own gain row; ambient, chamber, hall and church share the other.
const float kRoomGains[kReverbTaps] = {0.8f, 0.6f,  0.7f, 0.5f,  0.6f,  0.4f,  0.5f, 0.35f,
                                       0.3f, 0.25f, 0.2f, 0.17f, 0.15f, 0.12f, 0.1f, 0.06f};
const float kOtherGains[kReverbTaps] = {0.85f, 0.8f, 0.75f, 0.7f, 0.65f, 0.6f, 0.55f, 0.5f,
                                        0.45f, 0.4f, 0.35f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f};

}  // namespace

const EarlyTapEntry kEarlyTapTable[kReverbRows - 1][2] = {
    // 0 room
    {{16, kRoomGains, {28, 30, 33, 38, 44, 48, 61, 87, 102, 123, 201, 239, 287, 313, 343, 401}},
     {16, kRoomGains, {26, 31, 35, 36, 46, 47, 67, 83, 113, 153, 182, 221, 241, 293, 367, 391}}},
    // 1 ambient
    {{16, kOtherGains, {30, 41, 72, 101, 123, 201, 239, 287, 305, 323, 350, 354, 375, 412, 432, 457}},
     {16, kOtherGains, {32, 45, 70, 111, 153, 182, 221, 293, 305, 338, 343, 361, 378, 401, 436, 448}}},
    // 2 chamber (the right side keeps 447 before 436)
    {{16, kOtherGains, {205, 217, 243, 277, 287, 307, 323, 352, 357, 375, 412, 433, 457, 512, 573, 631}},
     {16, kOtherGains, {191, 230, 241, 265, 294, 311, 337, 343, 373, 401, 447, 436, 505, 523, 560, 662}}},
    // 3 hall (the right side keeps 141 before 125)
    {{16, kOtherGains, {12, 16, 20, 26, 32, 40, 44, 76, 83, 97, 108, 134, 154, 173, 212, 283}},
     {16, kOtherGains, {10, 17, 19, 24, 30, 35, 40, 68, 71, 92, 111, 122, 141, 125, 193, 271}}},
    // 5 church
    {{16, kOtherGains, {25, 31, 50, 62, 75, 95, 107, 123, 125, 149, 157, 176, 186, 193, 223, 243}},
     {16, kOtherGains, {26, 29, 53, 67, 72, 87, 98, 124, 127, 150, 155, 185, 193, 202, 227, 231}}},
};

const float kCombGainTable[kReverbLines] = {0.805f, 0.827f, 0.783f, 0.764f};

const std::int32_t kCombLengthTable[kReverbRows][kReverbLines] = {
    {1589, 1372, 1783, 1981},  // base: init, every set before the type row, type index 4
    {799, 686, 891, 990},      // 0 room
    {1048, 905, 1177, 1307},   // 1 ambient
    {1254, 1029, 1337, 1486},  // 2 chamber
    {1589, 1372, 1783, 1981},  // 3 hall
    {1673, 1871, 1783, 1981},  // 5 church
};

const std::int32_t kAllpassLengthTable[kReverbRows][kReverbLines] = {
    {221, 74, 21, 7},    // base
    {221, 74, 21, 7},    // 0 room
    {221, 74, 21, 7},    // 1 ambient
    {221, 74, 21, 7},    // 2 chamber
    {301, 110, 37, 15},  // 3 hall
    {603, 221, 74, 21},  // 5 church
};

const bool kAllpassRowScaled[kReverbRows] = {true, false, true, true, false, false};

const EarlyTapEntry* reverb_early_taps(std::int32_t typeIndex, ReverbSide side) {
  const std::int32_t row = reverb_type_row(typeIndex);
  if (row < 1) return nullptr;
  return &kEarlyTapTable[row - 1][side == kReverbRight ? 1 : 0];
}
