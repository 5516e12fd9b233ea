// The impulse-file path as the amp's state stream and text messages carry it: a byte
// text of at most 255 bytes, written with one terminating NUL.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/source/fstreamer.h"

namespace qx::amp {

inline constexpr std::size_t kPathBytes = 256;  // path buffer, terminator included
using PathBuffer = char[kPathBytes];

// Copies `text` into `path` when it fits whole (at most 255 bytes). A longer text is
// refused, so it can never be cut into the name of another file; `path` then keeps
// its former text. A missing text counts as empty.
inline bool set_path(PathBuffer& path, const char* text) {
  if (text == nullptr) text = "";
  const std::size_t len = strnlen(text, kPathBytes);
  if (len >= kPathBytes) return false;
  std::memcpy(path, text, len + 1);
  return true;
}

// Reads a path from the stream: bytes up to a NUL or the end of the stream (a stream
// that ends first gives what was read, an empty text when nothing). Only the NUL ends
// it: a path may hold any other byte. A path that does not end within 255 bytes is
// refused (false) and `out` is left as it was.
inline bool read_path(Steinberg::IBStreamer& s, PathBuffer& out) {
  PathBuffer text{};
  std::size_t n = 0;
  for (;;) {
    Steinberg::char8 c = 0;
    if (!s.readChar8(c) || c == 0) break;
    if (n == kPathBytes - 1) return false;
    text[n++] = c;
  }
  text[n] = 0;
  std::memcpy(out, text, n + 1);
  return true;
}

// The name part of a path: the text after its last slash or backslash, the whole text
// when it has neither (an empty text for a missing one).
inline const char* path_name_part(const char* path) {
  if (path == nullptr) return "";
  const char* name = path;
  for (const char* p = path; *p != 0; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

}  // namespace qx::amp
