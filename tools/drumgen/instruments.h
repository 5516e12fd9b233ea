// Recipes of the drum sample generator.
#pragma once

#include <cstdint>
#include <vector>

namespace drumgen {

// What makes one round-robin variation differ slightly from its neighbours.
struct Variation {
  double pitch;        // frequency factor near 1
  double decay;        // decay-time factor near 1
  std::uint64_t seed;  // noise and phases
};

struct SoundRequest {
  int instrument;
  int choice;
  int layers;
  int layer;  // 0 soft, 1 hard when layers == 2
  Variation variation;
};

// The sound before level normalisation, at 44.1 kHz.
std::vector<double> render_sound(const SoundRequest& request);

}  // namespace drumgen
