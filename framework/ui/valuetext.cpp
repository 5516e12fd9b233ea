/*
 * Turns normalised float values into short display texts, and copies text into fixed 512-byte
 * blocks or into UTF-16. Each numeric formatter scales its value in float32 and passes the result
 * through round_value_text. The format_khz formatter saturates its own result instead. All
 * formatters hand their output to write_text, the only caller of snprintf. Copied texts are held
 * to 511 characters: set_text_block does this for format_text, and format_file_name caps its own
 * count.
 */
#include "framework/ui/valuetext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

// Formatting into a zero-sized or missing buffer is refused, never written.
template <typename... Args>
bool write_text(char* text, std::size_t size, const char* format, Args... args) {
  if (text == nullptr || size == 0) return true;
  // snprintf writes at most size bytes including the terminator, so a 4-byte buffer given "100%"
  // receives "100".
  std::snprintf(text, size, format, args...);
  return true;
}

// Stops at limit instead of scanning on like strlen, so a source with no terminator within limit
// is never read past it.
std::size_t bounded_length(const char* s, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && s[n] != '\0') ++n;
  return n;
}

}  // namespace

std::int32_t round_value_text(float v) {
  const float r = v + 0.5f;  // float32 addition, as the texts are defined
  // NaN survives the addition, so it is caught here, before the comparisons and the cast;
  // infinities fall into the two saturation checks below.
  if (std::isnan(r)) return 0;
  // Example: a value of 1e12 saturates to 999999999, where casting the float to int32 would be out
  // of range.
  if (r >= static_cast<float>(kValueTextLimit)) return kValueTextLimit;
  if (r <= -static_cast<float>(kValueTextLimit)) return -kValueTextLimit;
  // Halves therefore round upward for negatives too: -1.5 gives -1.0 and -1.7 gives -1.2, both -1.
  return static_cast<std::int32_t>(r);  // truncation toward zero
}

bool format_percent(float value, char* text, std::size_t size) {
  const float scaled = value * 100.0f;
  // Example: 0.456 gives 45.6, plus 0.5 is 46.1, printed as "46%".
  return write_text(text, size, "%d%%", static_cast<int>(round_value_text(scaled)));
}

bool format_int100(float value, char* text, std::size_t size) {
  const float scaled = value * 100.0f;
  return write_text(text, size, "%d", static_cast<int>(round_value_text(scaled)));
}

bool format_int20(float value, char* text, std::size_t size) {
  const float scaled = value * 20.0f;
  return write_text(text, size, "%d", static_cast<int>(round_value_text(scaled)));
}

bool format_hz(float value, char* text, std::size_t size) {
  // Example: 0.25 gives 200, which rounds to 200, plus 200 prints "400 Hz".
  const float scaled = value * 800.0f;
  // The limit leaves room for the +200 offset without overflow.
  return write_text(text, size, "%d Hz", static_cast<int>(round_value_text(scaled) + 200));
}

bool format_khz(float value, char* text, std::size_t size) {
  // Example: 0.25 gives 1.5, printed "1.5 kHz"; clamping before printf keeps even the limit to ten
  // digits, ".0 kHz" and a sign.
  float khz = value + value + 1.0f;  // float32, then widened for printf
  const float limit = static_cast<float>(kValueTextLimit);
  if (std::isnan(khz)) khz = 0.0f;
  if (khz > limit) khz = limit;
  if (khz < -limit) khz = -limit;
  return write_text(text, size, "%.1f kHz", static_cast<double>(khz));
}

bool format_on_off(float value, char* text, std::size_t size) {
  // Exactly 0.5 and NaN both give "OFF", since the comparison is false for them.
  return write_text(text, size, "%s", value > 0.5f ? "ON" : "OFF");
}

bool format_file_name(float /*value*/, char* text, std::size_t size, const char* path) {
  // Works on the whole path rather than a 512-byte copy of it: a long path cut short
  // first would lose its name part, not its folders.
  if (path == nullptr) return write_text(text, size, "%s", "");
  std::size_t length = std::strlen(path);
  // Example: "C:\Sounds\kick.wav" has length 18, cut to 14; the scan stops after the backslash at
  // 9, so start is 10 and the text is "kick".
  length = length >= 4 ? length - 4 : 0;
  std::size_t start = length;
  while (start > 0 && path[start - 1] != '\\') --start;
  const std::size_t count = length - start;
  // The count is capped before the cast because %.*s takes an int precision.
  const int printable = count > static_cast<std::size_t>(kTextBlockSize - 1) ? static_cast<int>(kTextBlockSize - 1)
                                                                             : static_cast<int>(count);
  return write_text(text, size, "%.*s", printable, path + start);
}

bool format_text(float /*value*/, char* text, std::size_t size, const char* source) {
  TextBlock block;
  set_text_block(block, source);
  return write_text(text, size, "%s", block);
}

void set_text_block(TextBlock& destination, const char* source) {
  std::memset(destination, 0, kTextBlockSize);
  if (source == nullptr) return;
  std::memcpy(destination, source, bounded_length(source, kTextBlockSize - 1));
}

void copy_text_block(const TextBlock& source, TextBlock& destination) {
  // Without this check the memset would wipe the source before it is copied.
  if (&source == &destination) return;
  std::memset(destination, 0, kTextBlockSize);
  std::memcpy(destination, source, kTextBlockSize);
}

std::size_t ascii_to_utf16(const char* text, char16_t* units, std::size_t capacity) {
  if (units == nullptr || capacity == 0) return 0;
  std::size_t n = 0;
  if (text != nullptr) {
    // The n + 1 < capacity bound keeps the last unit for the terminator: capacity 4 and "ABCDE"
    // give "ABC" and answer 3.
    for (; n + 1 < capacity && text[n] != '\0'; ++n) {
      const unsigned char c = static_cast<unsigned char>(text[n]);
      units[n] = c < 0x80 ? static_cast<char16_t>(c) : u'?';
    }
  }
  units[n] = u'\0';
  return n;
}

}  // namespace qx
