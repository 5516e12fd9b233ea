#include "framework/core/debug_print.h"

#include <cstdint>

namespace qx {
namespace {
char16_t formatBuffer[kDebugFormatUnits];
void* debugWindow = nullptr;

// Length of the maximal well-formed prefix starting at s[0] (Unicode's "maximal subpart"
// rule), and its code point; 0 when s[0] cannot start a sequence.
int decodeOne(const unsigned char* s, uint32_t& cp) {
  unsigned char c = s[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    need = 1, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else
    return 0;
  for (int k = 1; k <= need; ++k) {
    unsigned char b = s[k];
    if (b < lo || b > hi) return -k;  // ill-formed after k bytes
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return need + 1;
}
}  // namespace

int utf8_to_utf16(const char* src, char16_t* dst, std::size_t units) {
  if (!src || !dst || units == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  std::size_t o = 0;
  auto put = [&](char16_t u) {
    if (o + 1 >= units)  // keep room for the terminator
      return false;
    dst[o++] = u;
    return true;
  };
  while (*s) {
    uint32_t cp = 0;
    int n = decodeOne(s, cp);
    bool ok;
    if (n <= 0) {
      ok = put(0xFFFD);
      s += n == 0 ? 1 : -n;
    } else {
      s += n;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        ok = put(char16_t(0xD800 + (cp >> 10))) && put(char16_t(0xDC00 + (cp & 0x3FF)));
      } else
        ok = put(char16_t(cp));
    }
    if (!ok) {
      dst[0] = 0;
      return 0;
    }
  }
  dst[o] = 0;
  return int(o + 1);
}

int debug_print(const char* format, ...) {
  int converted = utf8_to_utf16(format, formatBuffer, kDebugFormatUnits);
  if (!debugWindow) return converted;
  // A window exists only on platforms that have one; nothing to send it through here.
  return 0;
}

void* find_debug_window() {
  debugWindow = nullptr;
  return debugWindow;
}

void* debug_window() { return debugWindow; }

const char16_t* debug_format_buffer() { return formatBuffer; }

}  // namespace qx
