// A reverb engine owned by a test (zero-filled, built, freed) and a renderer that drives
// it the way the processor does: the same values handed over before every block.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/reverb/reverb_engine.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

namespace qx::test {

struct ReverbValues {
  float type = 0.5f, time = 0.5f, delay = 0.2f, density = 0.2f, damp = 0.5f, mix = 0.5f;
  int bypass = 0;
};

struct Reverb {
  std::unique_ptr<ReverbEngine> e{new ReverbEngine};
  ReverbValues values;

  Reverb() { std::memset(static_cast<void*>(e.get()), 0, sizeof(ReverbEngine)); }
  Reverb(std::int32_t maxBlock, std::int32_t rate) : Reverb() { reverb_engine_init(e.get(), maxBlock, 2, rate); }
  ~Reverb() { reverb_engine_free(e.get()); }
  Reverb(const Reverb&) = delete;
  Reverb& operator=(const Reverb&) = delete;
  ReverbEngine* operator->() { return e.get(); }
  ReverbEngine* get() { return e.get(); }

  void set() {
    reverb_engine_set_params(e.get(), values.bypass, values.type, values.time, values.delay, values.density,
                             values.damp, values.mix);
  }

  // One block of one or two channels, values handed over first.
  void block(float* const* out, const float* const* in, int n, int channels) {
    set();
    reverb_engine_process(e.get(), out, in, n, channels);
  }

  // A stereo stream in blocks of `size` samples (the last may be shorter).
  void render(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
              std::vector<float>& outR, int size) {
    outL.assign(inL.size(), 0.0f);
    outR.assign(inR.size(), 0.0f);
    for (std::size_t start = 0; start < inL.size(); start += static_cast<std::size_t>(size)) {
      const int n = static_cast<int>(std::min(static_cast<std::size_t>(size), inL.size() - start));
      const float* in[2] = {inL.data() + start, inR.data() + start};
      float* out[2] = {outL.data() + start, outR.data() + start};
      block(out, in, n, 2);
    }
  }
};

}  // namespace qx::test
