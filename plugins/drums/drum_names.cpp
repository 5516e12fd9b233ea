/*
 * Holds the choice count of the kit and of each of the six sample groups, plus their name arrays,
 * and maps a tag and a choice index to a name. It checks the index against the count table first
 * and only then indexes the matching name array.
 */
#include "plugins/drums/drum_names.h"

#include "plugins/drums/drum_ids.h"

using Steinberg::Vst::QXDrums::kParamHiHat;
using Steinberg::Vst::QXDrums::kParamSet;

// Index 0 is unused, so tag - kParamSet + 1 lands on the kit's 5. Each later count must equal the
// length of the matching name array below, because drum_choice_name checks the index against the
// count alone.
const std::int32_t drum_choice_count_table[8] = {0, 5, 9, 8, 4, 4, 6, 5};

namespace {

const char* const kKitNames[] = {"Standard", "Rock", "Brush", "Jazz", "Room"};
const char* const kKickNames[] = {"Kick Drum 1", "Kick Drum 2", "Kick Optic", "Kick Hip", "Kick LoFi",
                                  "Kick Drum 4", "Kick Turbo",  "Kick Video", "Kick West"};
const char* const kSnareNames[] = {"Snare Drum 1", "Snare Drum 2", "Snare LoFi",  "Snare Hash",
                                   "Snare DJ",     "Snare RnB",    "Snare Macho", "Snare BrushTap"};
const char* const kTomNames[] = {"Tom Std.", "Tom Clean", "Tom Pure", "Tom Room"};
const char* const kCrashNames[] = {"Crash Std.", "Crash Paiste 1,2", "Crash Paiste 3,4", "Crash 2002"};
const char* const kRideNames[] = {"Ride Std.", "Ride Paiste", "Ride Sabian", "Ride Zildjian", "Ride 5", "Ride Monday"};
const char* const kHiHatNames[] = {"HiHat Std.", "HiHat Brush", "HiHat Brush 2", "HiHat ZK", "HiHat Monday"};

// kParamSet to kParamHiHat.
const char* const* const kNames[7] = {kKitNames,   kKickNames, kSnareNames, kTomNames,
                                      kCrashNames, kRideNames, kHiHatNames};

}  // namespace

std::int32_t drum_choice_count(std::int32_t tag) {
  if (tag < kParamSet || tag > kParamHiHat) return 0;
  return drum_choice_count_table[tag - kParamSet + 1];
}

const char* drum_choice_name(std::int32_t tag, std::int32_t index) {
  const std::int32_t count = drum_choice_count(tag);
  if (index < 0 || index >= count) return nullptr;
  // Here the offset has no +1, since kNames starts with the kit: kParamSnare (103) picks row 2,
  // kSnareNames.
  return kNames[tag - kParamSet][index];
}
