/*
 * Converts text both ways between the host's fixed-size UTF-8 buffers and VST3's UTF-16 strings;
 * each function stands alone, with no shared state.
 */
#include "platform/vst2/texts.h"

#include <algorithm>
#include <cstring>

namespace Steinberg {
namespace Vst {
namespace vst2 {

void copyText(char* dst, const std::string& src, int32_t bytes) {
  if (!dst || bytes <= 0) return;
  // One byte is kept for the terminator. For example, bytes 8 with "abcdefgé" (9 bytes) gives n 7;
  // byte 7 starts é, so "abcdefg" is copied.
  size_t n = std::min(src.size(), static_cast<size_t>(bytes - 1));
  // Do not cut a UTF-8 sequence in half.
  while (n > 0 && n < src.size() && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

void utf16FromUtf8(const char* s, String128 out) {
  int32_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p && n < 127) {
    uint32_t c = *p;
    // The lead byte sets how many continuation bytes follow: 0xE2 gives 2.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    bool ok = c < 0x80 || (c >= 0xC0 && c < 0xF8);
    for (int k = 1; ok && k <= extra; ++k) ok = (p[k] & 0xC0) == 0x80;
    // A byte that is not a valid lead, or that lacks its continuations, is kept as its own value.
    // The terminator also fails the continuation test, so reading stops there.
    if (!ok || extra == 0) {
      out[n++] = static_cast<char16>(c);
      ++p;
      continue;
    }
    // Keeps only the lead's payload bits: for extra 2 the mask is 0x0F.
    c &= (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (p[k] & 0x3F);
    p += extra + 1;
    // A pair is written only when both units fit within 127, which leaves out[n] for the
    // terminator.
    if (c >= 0x10000) {
      if (n + 2 > 127) break;
      c -= 0x10000;
      out[n++] = static_cast<char16>(0xD800 + (c >> 10));
      out[n++] = static_cast<char16>(0xDC00 + (c & 0x3FF));
    } else
      out[n++] = static_cast<char16>(c);
  }
  out[n] = 0;
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
