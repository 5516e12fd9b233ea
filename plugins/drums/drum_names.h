// Display names of the drum sampler's kits and sample choices, and how many choices each
// selection parameter has. One table for everything that shows a name (the controller's
// value texts, the editor's menu bitmaps), so a menu can never disagree with the sound.
// No SDK include and no engine code: the bitmap generator compiles this file on its own.
#pragma once

#include <cstdint>

// A leading 0, then the number of choices of kParamSet to kParamHiHat (drum_ids.h).
extern const std::int32_t drum_choice_count_table[8];

// Display names of the choices of kParamSet to kParamHiHat, or nullptr when the index
// names none.
const char* drum_choice_name(std::int32_t tag, std::int32_t index);
// Choices of kParamSet to kParamHiHat (5, 9, 8, 4, 4, 6, 5), or 0 for other tags.
std::int32_t drum_choice_count(std::int32_t tag);
