// Helpers shared by the drum tests: an engine set up like the processor does, buffers
// for all eight buses, and test samples whose values reveal which frame was read.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugins/drums/drum_engine.h"

namespace qx::test {

inline constexpr int kMaxFrames = 4096;

struct Buses {
  std::array<std::vector<float>, 16> data;
  DrumOutputs out{};
  explicit Buses(float fill = 0.0f) {
    for (int c = 0; c < 16; ++c) {
      data[c].assign(kMaxFrames, fill);
      out.channels[c] = data[c].data();
    }
  }
  float* left(int bus) { return data[2 * bus].data(); }
  float* right(int bus) { return data[2 * bus + 1].data(); }
};

// An engine as the processor leaves it after activation with the kit "Standard".
inline void make_engine(DrumEngine& e) {
  std::memset(&e, 0, sizeof e);
  drum_engine_init(&e, 48000, 1);
  static constexpr std::int32_t kCodes[8] = {151, 152, 153, 154, 155, 156, 157, 158};
  for (int c = 0; c < 8; ++c) drum_control(&e, 0, 0, kCodes[c], drum_kit_table[0][c]);
}

// A ramp sample: value at index i is (i % 4000) - 2000 + offset, so a frame shows its index.
inline std::vector<std::int16_t> ramp(int length, int offset = 0) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i % 4000) - 2000 + offset);
  return s;
}

// Puts one sample into all four entries of a slot (1 layer, `variations` 4).
inline void use_sample(DrumSlot& slot, const std::vector<std::int16_t>& s) {
  slot.sampleCount = 4;
  slot.layers = 1;
  slot.variations = 4;
  for (int k = 0; k < 4; ++k) {
    slot.samples[k] = s.data();
    slot.lengths[k] = static_cast<std::int32_t>(s.size());
  }
}

// The float gains of one voice, computed in the engine's order.
struct Gains {
  float left, right;
};
inline Gains gains(int velocity, float gain, float pan) {
  const float v = static_cast<float>(velocity);
  const float amp = (v * gain) * (v * 3.7252903e-9f);
  return {(0.5f - 0.5f * pan) * amp, (pan + 1.0f) * amp * 0.5f};
}

}  // namespace qx::test
