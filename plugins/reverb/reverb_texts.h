// The reverb's own value texts. No SDK or toolkit include.
#pragma once

#include <cstddef>

namespace qx {

// "%d ms" of trunc(100 x + 0.5): the Delay knob reads 0 to 100 ms (the engine's pre-delay
// reaches about 90.9 ms).
bool format_predelay_ms(float value, char* text, std::size_t size);

// The time a reverb type makes of Time: "%d ms" of trunc(scale x time + 0.5), the scale
// 500, 1000, 2000, 3000 or 4000 for a type of exactly 0, 0.25, 0.5, 0.75 or 1, and 1000
// for any other type value.
bool format_reverb_time(float time, float type, char* text, std::size_t size);
// That scale, for reading a time text back into a value.
float reverb_time_scale(float type);

}  // namespace qx
