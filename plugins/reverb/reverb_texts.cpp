/*
 * Formats the reverb's millisecond texts: pre-delay as 100 times the value, and reverb time as
 * Time times a per-type scale.
 */
#include "plugins/reverb/reverb_texts.h"

#include <cstdio>

#include "framework/ui/valuetext.h"

namespace qx {

namespace {

bool write_ms(std::int32_t ms, char* text, std::size_t size) {
  // Reports success even when no text could be written.
  if (text != nullptr && size > 0) std::snprintf(text, size, "%d ms", static_cast<int>(ms));
  return true;
}

}  // namespace

bool format_predelay_ms(float value, char* text, std::size_t size) {
  // Example: a value of 0.456 gives 45.6, which rounds to "46 ms".
  return write_ms(round_value_text(value * 100.0f), text, size);
}

float reverb_time_scale(float type) {
  if (type == 0.0f) return 500.0f;
  if (type == 0.25f) return 1000.0f;
  if (type == 0.5f) return 2000.0f;
  if (type == 0.75f) return 3000.0f;
  if (type == 1.0f) return 4000.0f;
  return 1000.0f;
}

bool format_reverb_time(float time, float type, char* text, std::size_t size) {
  return write_ms(round_value_text(reverb_time_scale(type) * time), text, size);
}

}  // namespace qx
