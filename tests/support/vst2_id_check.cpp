// Loads a module as a VST2 host does and checks the unique ID its effect reports.
// Usage: vst2_id_check <module.so> <four characters>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/vst2/aeffect.h"

namespace {
intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strlen(argv[2]) != 4) {
    std::fprintf(stderr, "usage: vst2_id_check <module.so> <four characters>\n");
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  using Main = AEffect* (*)(audioMasterCallback);
  auto main = reinterpret_cast<Main>(dlsym(lib, "VSTPluginMain"));
  AEffect* effect = main != nullptr ? main(host) : nullptr;
  if (effect == nullptr) {
    std::fprintf(stderr, "no effect from VSTPluginMain\n");
    return 1;
  }
  const auto* c = reinterpret_cast<const unsigned char*>(argv[2]);
  const int32_t want =
      static_cast<int32_t>((uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) | uint32_t(c[3]));
  const int32_t got = effect->uniqueID;
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  // The module stays loaded, as in a host: unloading takes the drawing libraries it
  // brought in along, whose load-time tables would then count as leaked.
  std::printf("unique ID %c%c%c%c (0x%08x), expected %s\n", char(got >> 24), char(got >> 16), char(got >> 8), char(got),
              static_cast<unsigned>(got), argv[2]);
  return got == want ? 0 : 1;
}
