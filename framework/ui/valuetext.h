// Value texts shown by the controllers and the editors' value labels.
//
// Every value text takes the normalised value as float32 and writes one text into a
// caller's byte buffer with the C library's formatted output; all of them answer true.
// Rounding is "add 0.5 and truncate toward zero", done in float32.
//
// Hosts may pass any double, so a value far outside 0..1 must still give a short,
// well-formed text: integer results saturate at +/-kValueTextLimit (NaN counts as 0)
// and the kHz text saturates at 1e9 (the float nearest that limit), so every text fits the 32-byte
// buffer the controllers use. Writes never exceed the size the caller states.
//
// No SDK or toolkit include: this header is usable from engines, tools and tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx {

// The byte buffer a controller formats one value text into.
inline constexpr std::size_t kValueTextSize = 32;
// Text blocks of the file-name and text helpers.
inline constexpr std::size_t kTextBlockSize = 512;
// Saturation of formatted numbers: 9 digits, sign, unit and terminator fit in 32 bytes.
inline constexpr std::int32_t kValueTextLimit = 999999999;

using ValueTextFunction = bool (*)(float value, char* text, std::size_t size);

// trunc(v + 0.5) in float32, saturated at +/-kValueTextLimit; NaN gives 0.
std::int32_t round_value_text(float v);

bool format_percent(float value, char* text, std::size_t size);  // "%d%%", trunc(x*100+0.5)
bool format_int100(float value, char* text, std::size_t size);   // "%d", trunc(x*100+0.5)
bool format_int20(float value, char* text, std::size_t size);    // "%d", trunc(x*20+0.5)
bool format_hz(float value, char* text, std::size_t size);       // "%d Hz", trunc(x*800+0.5)+200
bool format_khz(float value, char* text, std::size_t size);      // "%.1f kHz", x+x+1
bool format_on_off(float value, char* text, std::size_t size);   // "ON" when x > 0.5

// Fixed-size convenience forms for the controllers' 32-byte buffers.
template <bool (*F)(float, char*, std::size_t)>
inline bool format_value(float value, char (&text)[kValueTextSize]) {
  return F(value, text, kValueTextSize);
}

// The name part of a path: its last four characters (the extension with its dot)
// dropped, then the part after the last backslash, at most 511 characters (one
// 512-byte block) and limited to `size`. Paths of any length are read whole, so a
// long path still gives its own name. A path of fewer than four characters, or none,
// gives an empty text. `value` is not read.
bool format_file_name(float value, char* text, std::size_t size, const char* path);

// The source text, limited to 511 characters (one 512-byte block) and to `size`.
// A missing source gives an empty text. `value` is not read.
bool format_text(float value, char* text, std::size_t size, const char* source);

using TextBlock = char[kTextBlockSize];

// Clears all 512 bytes of the block, then copies at most 511 characters of the source,
// so the block always ends in a terminator. A missing source leaves the block cleared.
void set_text_block(TextBlock& destination, const char* source);

// Clears the destination, then copies the 512 bytes of the source block.
void copy_text_block(const TextBlock& source, TextBlock& destination);

// Converts a byte text as ASCII into UTF-16 units (the host's String128 is 128 units):
// at most units-1 characters, always terminated; bytes outside ASCII become '?'.
// Answers the number of units written before the terminator.
std::size_t ascii_to_utf16(const char* text, char16_t* units, std::size_t capacity);

}  // namespace qx
