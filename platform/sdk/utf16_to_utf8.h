#pragma once
// UTF-16 texts of the VST3 interfaces (String128, TChar*) as UTF-8. Header only: every
// module, the wrapper and the test host take their own copy, so nothing crosses a module.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx {

// The text up to its terminator or `max` units; surrogate pairs join into one character,
// a surrogate without its partner becomes U+FFFD, so the result is always valid UTF-8.
inline std::string utf8_from_utf16(const char16_t* s, std::size_t max) {
  std::string out;
  for (std::size_t i = 0; i < max && s[i]; ++i) {
    uint32_t c = static_cast<uint16_t>(s[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < max && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(s[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace qx
