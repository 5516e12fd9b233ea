#pragma once
// The module's one diagnostic channel: printf-style text for an outside debug window.
// Linux has no such window, so the text is converted and dropped.
#include <cstddef>

namespace qx {

// CR LF, 38 asterisks, CR LF, "VST Plugin Dll Main", CR LF: 63 bytes.
inline constexpr char kDebugBanner[] = "\r\n**************************************\r\nVST Plugin Dll Main\r\n";
static_assert(sizeof(kDebugBanner) - 1 == 63);

inline constexpr std::size_t kDebugFormatUnits = 512;  // UTF-16 units, terminator included
inline constexpr std::size_t kDebugOutputUnits = 256;

// Converts `format` (UTF-8) into the module's format buffer and, when a debug window is
// known, would format and send it. Returns the number of UTF-16 units written including
// the terminator; 0 when `format` is null or does not fit in 512 units (nothing kept).
// Malformed UTF-8 is converted to U+FFFD. Not safe for concurrent callers.
int debug_print(const char* format, ...);

// Looks the debug window up again and stores the result. There is no such window on
// Linux: always null.
void* find_debug_window();

// The debug window found at attach (always null on Linux).
void* debug_window();

// The UTF-16 text of the last conversion (for tests).
const char16_t* debug_format_buffer();

// UTF-8 to UTF-16 into `dst` (capacity `units` including the terminator). Returns the
// units written including the terminator, or 0 when the text does not fit (dst then
// holds an empty text) or a pointer is null.
int utf8_to_utf16(const char* src, char16_t* dst, std::size_t units);

}  // namespace qx
