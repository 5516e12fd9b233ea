// libFuzzer target: random bytes as an impulse file. The loader must never crash, read
// out of bounds or break its promises on the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plugins/amp/ir_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A private copy: a stream opened on the fuzzer's own bytes must not write to them.
  static unsigned char copy[1 << 20];
  if (size > sizeof copy) return 0;
  std::memcpy(copy, data, size);
  std::FILE* f = fmemopen(copy, size, "rb");
  if (f == nullptr) return 0;
  static ImpulseFileBuffer buf;
  std::memset(&buf, 0, sizeof buf);
  const int result = ir_load_stream(&buf, f);
  std::fclose(f);
  if (result != 0 && result != 1) __builtin_trap();
  if (buf.length < 0 || buf.length > kImpulseFileMaxBytes) __builtin_trap();
  if (result == 0 && buf.length != 0) __builtin_trap();
  for (int k = kImpulseFileMaxSamples; k < kImpulseFileSamples; ++k)
    if (buf.samples[k] != 0) __builtin_trap();
  return 0;
}
