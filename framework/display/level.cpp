/*
 * Converts between 0..1 positions, levels (6 units per doubling of amplitude) and linear gains,
 * and formats controller values as text. norm_to_gain maps x onto [lo, hi] and returns 2^(level /
 * 6); gain_to_norm and limit_gain_to_norm go back through clamped_level. Each formatter scales its
 * value, rounds or limits it, then prints through write.
 */
#include "framework/display/level.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Example: x = 0.5, hi = 12, lo = -12 gives level 0 and gain 1; x = 1 gives level 12 and gain 4.
float norm_to_gain(float x, float hi, float lo) {
  const float level = (hi - lo) * x + lo;
  const float e = level * 0.16666667f;
  return static_cast<float>(std::pow(2.0, static_cast<double>(e)));
}

// x = 0 gives 0.25, x = 1 gives 16, and x = 1/3 gives gain 1.
double wide_gain(double x) { return std::pow(2.0, 6.0 * x - 2.0); }

namespace {

// What gain_to_norm and limit_gain_to_norm share: the level of v, clamped to [lo, hi].
float clamped_level(float v, float hi, float lo) {
  float level = lo;
  // The level is -6 log2(1/v), so v = 2 gives 6 and v = 0.5 gives -6; v <= 0 and NaN fail the test
  // and keep lo.
  if (v > 0.0f) level = static_cast<float>(-6.0 * std::log2(static_cast<double>(1.0f / v)));
  level = std::fmin(level, hi);  // fmin/fmax: a NaN level (v = inf) takes the bound
  level = std::fmax(level, lo);
  return level;
}

}  // namespace

// Example: v = 1, hi = 6, lo = -18 gives (0 + 18) / 24 = 0.75.
float gain_to_norm(float v, float hi, float lo) { return (clamped_level(v, hi, lo) - lo) / (hi - lo); }

// Shifted up by one full range: v = 0.5, hi = 0, lo = -24 gives level -6 and (-6 + 24) / 24 =
// 0.75.
float limit_gain_to_norm(float v, float hi, float lo) { return (clamped_level(v, hi, lo) + (hi - lo)) / (hi - lo); }

namespace qx {
namespace {

constexpr float kIntLimit = 999999999.0f;  // float nearest: 1e9
constexpr float kDbLimit = 1e9f;

// trunc(v + 0.5) in float32, limited to +/-999999999, NaN as 0.
std::int32_t rounded(float v) {
  // Adding 0.5 and truncating rounds halves up only for positive values: 2.5 gives 3, while -2.7
  // gives -2.
  const float r = std::trunc(v + 0.5f);
  if (std::isnan(r)) return 0;
  if (r >= kIntLimit) return 999999999;
  if (r <= -kIntLimit) return -999999999;
  return static_cast<std::int32_t>(r);
}

double limited_db(float v) {
  if (std::isnan(v)) return 0.0;
  return static_cast<double>(std::fmax(std::fmin(v, kDbLimit), -kDbLimit));
}

bool write(char* text, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

bool write(char* text, std::size_t size, const char* format, ...) {
  // A null or zero-size buffer gets nothing written, yet the call still answers true like every
  // other path.
  if (text == nullptr || size == 0) return true;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, size, format, args);
  va_end(args);
  return true;
}

}  // namespace

bool format_attack_ms(float value, char* text, std::size_t size) {
  return write(text, size, "%d ms", rounded(54.0f * value) + 1);
}

bool format_release_ms(float value, char* text, std::size_t size) {
  return write(text, size, "%d ms", rounded(270.0f * value) + 10);
}

bool format_display_mode(float value, char* text, std::size_t size) {
  return write(text, size, "%s", value > 0.5f ? "Curve" : "Waveform");
}

bool format_gain_db(float value, char* text, std::size_t size) {
  return write(text, size, "%.1f dB", limited_db(18.0f * value - 6.0f));
}

bool format_limit_db(float value, char* text, std::size_t size) {
  return write(text, size, "%.1f dB", limited_db(24.0f * value - 24.0f));
}

bool format_detect_mode(float value, char* text, std::size_t size) {
  return write(text, size, "%s", value > 0.5f ? "RMS" : "PEEK");
}

bool format_out_db(float value, char* text, std::size_t size) {
  return write(text, size, "%.1f dB", limited_db(24.0f * value - 12.0f));
}

bool format_ratio(float value, char* text, std::size_t size) {
  return write(text, size, "%d:1", rounded(9.0f * value) + 1);
}

bool format_wide_gain_db(float value, char* text, std::size_t size) {
  return write(text, size, "%.1f dB", limited_db(36.0f * value - 12.0f));
}

bool format_limit_percent(float value, char* text, std::size_t size) {
  return write(text, size, "%d%%", rounded(80.0f * value) + 20);
}

}  // namespace qx

namespace qx {

bool read_display_mode_text(const char16_t* text, double& x) {
  if (text == nullptr) return false;
  auto is = [text](const char* word) {
    std::size_t i = 0;
    // The loop stops at the first mismatch, so a shorter text ends on its terminator without being
    // read further; the check after it rejects longer texts such as "Curves".
    for (; word[i] != 0; ++i)
      if (text[i] != static_cast<char16_t>(word[i])) return false;
    return text[i] == 0;
  };
  if (is("Curve")) {
    x = 1.0;
    return true;
  }
  if (is("Waveform")) {
    x = 0.0;
    return true;
  }
  return false;
}

}  // namespace qx
