// The compressor's engine as its tests drive it directly: a zero-filled record on the heap
// and the parameters of compressor_set_params, set in one call.
#pragma once

#include <cstring>
#include <memory>

#include "plugins/compressor/compressor_engine.h"

namespace qx::test {

// A zero-filled engine on the heap, freed on scope exit.
struct Engine {
  std::unique_ptr<CompressorEngine> e{new CompressorEngine};
  Engine() { std::memset(static_cast<void*>(e.get()), 0, sizeof(CompressorEngine)); }
  ~Engine() { compressor_free(e.get()); }
  CompressorEngine* operator->() { return e.get(); }
  CompressorEngine* get() { return e.get(); }
};

struct Settings {
  int bypass = 0, rms = 0, soft = 0;
  float inputGain = 1.0f, threshold = 1.0f, ratio = 1.0f;
  int attack = 441, release = 4410;
};

inline void apply(CompressorEngine* e, const Settings& s) {
  compressor_set_params(e, s.bypass, s.rms, s.soft, s.inputGain, s.threshold, s.ratio, s.attack, s.release);
}

}  // namespace qx::test
