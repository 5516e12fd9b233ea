// Parameter mapping of the drum sampler: kits, group choices, selection notes and velocity.
// Shared by the processor and the controller so that the name a host shows (drum_names.cpp)
// is always the sample that plays.
#include "framework/core/numeric.h"
#include "plugins/drums/drum_engine.h"
#include "plugins/drums/drum_ids.h"

using Steinberg::Vst::QXDrums::kParamBase;
using Steinberg::Vst::QXDrums::kParamHiHat;
using Steinberg::Vst::QXDrums::kParamSet;

// One row per kit, indexed by drum_kit_index, giving the choice sent for each of the eight control
// codes in code order. applyParameter reads columns 0, 1, 4, 6, 7 and 5 back into the six group
// parameters.
const std::int32_t drum_kit_table[kDrumKitCount][kDrumControlCodes] = {
    // kick, snare, kick 2, snare 2, toms, hi-hats, crashes, rides (codes 151 to 158)
    {0, 0, 1, 1, 0, 0, 0, 0},  // Standard
    {1, 1, 2, 3, 2, 2, 1, 1},  // Rock
    {8, 7, 5, 5, 2, 1, 2, 2},  // Brush
    {3, 5, 4, 7, 3, 3, 3, 3},  // Jazz
    {5, 7, 4, 5, 3, 4, 3, 5},  // Room
};

namespace {

struct GroupInfo {
  std::int32_t code;
  // The largest choice index, used as the divisor that spreads a group's choices evenly over 0..1:
  // the kick's 9 choices give n = 8 and steps of 0.125.
  std::int32_t n;  // choices - 1
};

// kParamBase to kParamHiHat.
constexpr GroupInfo kGroupInfo[6] = {
    {151, 8}, {152, 7}, {155, 3}, {157, 3}, {158, 5}, {156, 4},
};

}  // namespace

// Rounds to the nearest of the five kits: 0.25 gives trunc(1.5) = 1 (Rock), 0.6 gives trunc(2.9) =
// 2 (Brush).
std::int32_t drum_kit_index(double value) { return qx::trunc_int(4.0 * value + 0.5); }

const std::int32_t* drum_kit_choices(std::int32_t kit) {
  // An index outside the kit range falls back to row 0, Standard.
  return drum_kit_table[(kit >= 0 && kit < kDrumKitCount) ? kit : 0];
}

namespace {

// The row of kGroupInfo of a tag, or -1 for a tag that selects no group's samples.
std::int32_t group_row(std::int32_t tag) {
  if (tag < kParamBase || tag > kParamHiHat) return -1;
  return tag - kParamBase;
}

}  // namespace

std::int32_t drum_group_choice(std::int32_t tag, double value) {
  const std::int32_t row = group_row(tag);
  if (row < 0) return -1;
  // The 0.1 lifts a step value that lands just below its whole number: the kick's choice 3 is
  // 0.375, and 8 x 0.375 + 0.1 = 3.1 gives 3.
  return qx::trunc_int(static_cast<double>(kGroupInfo[row].n) * value + 0.1);
}

std::int32_t drum_group_code(std::int32_t tag) {
  const std::int32_t row = group_row(tag);
  if (row < 0) return 0;
  return kGroupInfo[row].code;
}

double drum_group_value(std::int32_t tag, std::int32_t choice) {
  const std::int32_t row = group_row(tag);
  if (row < 0) return 0.0;
  // The inverse of drum_group_choice: the ride (n = 5) turns choice 2 into 0.4.
  return static_cast<double>(choice) * (1.0 / static_cast<double>(kGroupInfo[row].n));
}

std::int32_t drum_selection_note(std::int32_t pitch, std::int32_t* tag, float* value) {
  if (pitch >= 26 && pitch <= 30) {
    if (tag != nullptr) *tag = kParamSet;
    if (value != nullptr) *value = static_cast<float>(pitch - 26) * 0.25f;
    return 1;
  }
  // The group notes start at 60 and run on without gaps, each group taking as many notes as it has
  // choices: kick 60-68, snare 69-76, toms 77-80, crash 81-84, ride 85-90, hi-hat 91-95. For
  // example, 62 gives kParamBase at 2 / 8 = 0.25.
  std::int32_t s = 55 + drum_choice_count_table[1];
  for (std::int32_t g = 1; g <= 6; ++g) {
    const std::int32_t c = drum_choice_count_table[g + 1];
    if (pitch >= s && pitch < s + c) {
      if (tag != nullptr) *tag = kParamSet + g;
      if (value != nullptr) *value = static_cast<float>(pitch - s) / static_cast<float>(c - 1);
      return 1;
    }
    s += c;
  }
  return 0;
}

std::int32_t drum_velocity_from_float(float velocity) {
  // The negated test also sends NaN to 0; 0.5 becomes trunc(63.5) = 63.
  if (!(velocity > 0.0f)) return 0;
  if (velocity > 1.0f) velocity = 1.0f;
  return static_cast<std::int32_t>(velocity * 127.0f);
}

const char* drum_value_name(std::int32_t tag, double value) {
  if (tag == kParamSet) return drum_choice_name(tag, drum_kit_index(value));
  return drum_choice_name(tag, drum_group_choice(tag, value));
}

DspResult drum_kit_apply(DrumEngine* engine, std::int32_t kit) {
  if (engine == nullptr) return -1;
  const std::int32_t* choices = drum_kit_choices(kit);
  for (std::int32_t c = 0; c < kDrumControlCodes; ++c) drum_control(engine, 0, 0, kDrumControlFirst + c, choices[c]);
  return 0;
}

DspResult drum_kit_post(DrumPending* pending, std::int32_t kit) {
  if (pending == nullptr) return -1;
  const std::int32_t* choices = drum_kit_choices(kit);
  // The eight controls are bracketed so the audio side takes them as one group; postStoredChoices
  // calls this inside its own begin and end.
  drum_pending_begin(pending);
  for (std::int32_t c = 0; c < kDrumControlCodes; ++c)
    drum_pending_control(pending, 0, 0, kDrumControlFirst + c, choices[c]);
  drum_pending_end(pending);
  return 0;
}

DspResult drum_group_apply(DrumEngine* engine, std::int32_t tag, double value) {
  if (engine == nullptr) return -1;
  const std::int32_t code = drum_group_code(tag);
  // A tag outside the six groups has code 0 and sends nothing, but the call still returns 0; only
  // a null engine gives -1.
  if (code != 0) drum_control(engine, 0, 0, code, drum_group_choice(tag, value));
  return 0;
}

DspResult drum_group_post(DrumPending* pending, std::int32_t tag, double value) {
  if (pending == nullptr) return -1;
  const std::int32_t code = drum_group_code(tag);
  if (code != 0) drum_pending_control(pending, 0, 0, code, drum_group_choice(tag, value));
  return 0;
}
