#pragma once
// Texts between a VST2 host (UTF-8 in buffers of fixed size) and VST3 (UTF-16).
#include <cstdint>
#include <string>

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

// `src` into the host's buffer of `bytes` bytes, terminated, never cut inside a UTF-8
// character. Nothing when `dst` is null.
void copyText(char* dst, const std::string& src, int32_t bytes);

// UTF-8 (or Latin-1 bytes that are not valid UTF-8) into a String128.
void utf16FromUtf8(const char* s, String128 out);

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
