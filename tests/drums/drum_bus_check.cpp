// The render test of QXDrums:
//   drum_bus_check --write-midi <out.mid>   a pattern that hits every drum group
//   drum_bus_check <render.wav>             checks a 16-channel render (eight stereo buses,
//                                           Main first): every group bus carries sound and
//                                           Main is the sum of the group buses
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/testhost/wav.h"

namespace {

// A standard MIDI file, format 0, 480 ticks per quarter at the default 120 beats per
// minute: kick, snare, tom, crash, ride, closed hi-hat, side stick (the "Else" bus), one
// every eighth note (a quarter second), each held for a fifth of a second, twice.
bool writePattern(const char* path) {
  static const uint8_t kPitches[] = {36, 38, 41, 49, 51, 42, 37};
  std::vector<uint8_t> track;
  auto delta = [&](uint32_t ticks) {
    uint8_t bytes[4];
    int n = 0;
    bytes[n++] = ticks & 0x7F;
    while ((ticks >>= 7) != 0) bytes[n++] = static_cast<uint8_t>((ticks & 0x7F) | 0x80);
    while (n > 0) track.push_back(bytes[--n]);
  };
  for (int round = 0; round < 2; ++round)
    for (uint8_t pitch : kPitches) {
      delta(0);
      track.insert(track.end(), {0x99, pitch, 100});  // channel 10, as drums are
      delta(192);
      track.insert(track.end(), {0x89, pitch, 64});
      delta(48);
      track.insert(track.end(), {0xB9, 0x7B, 0});  // a controller with no mapping: ignored
    }
  delta(0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const uint32_t size = static_cast<uint32_t>(track.size());
  file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                           static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  file.insert(file.end(), track.begin(), track.end());
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-midi") == 0) return writePattern(argv[2]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: drum_bus_check <render.wav>\n");
    return 2;
  }
  qx::testhost::WavData w;
  std::string err;
  if (!qx::testhost::readWav(argv[1], w, err)) {
    std::fprintf(stderr, "drum_bus_check: %s\n", err.c_str());
    return 1;
  }
  if (w.channels.size() != 16) {
    std::fprintf(stderr, "drum_bus_check: %zu channels, 16 expected\n", w.channels.size());
    return 1;
  }
  static const char* const kNames[8] = {"Main", "Kick", "Snare", "Toms", "Crash", "Ride", "HiHat", "Else"};
  int failures = 0;
  for (int b = 0; b < 8; ++b) {
    double peak = 0;
    for (int c = 0; c < 2; ++c)
      for (float x : w.channels[static_cast<size_t>(2 * b + c)]) {
        if (!std::isfinite(x)) {
          std::fprintf(stderr, "bus %s: not finite\n", kNames[b]);
          return 1;
        }
        peak = std::fmax(peak, std::fabs(x));
      }
    std::printf("bus %-5s peak %.4f\n", kNames[b], peak);
    if (!(peak > 1e-3)) {
      std::fprintf(stderr, "bus %s carries no sound\n", kNames[b]);
      ++failures;
    }
  }
  // Main = the sum of the group buses, sample by sample (float sums: a small tolerance).
  double worst = 0;
  for (int c = 0; c < 2; ++c)
    for (int64_t i = 0; i < w.frames(); ++i) {
      double sum = 0;
      for (int b = 1; b < 8; ++b) sum += w.channels[static_cast<size_t>(2 * b + c)][static_cast<size_t>(i)];
      worst = std::fmax(worst, std::fabs(sum - w.channels[static_cast<size_t>(c)][static_cast<size_t>(i)]));
    }
  std::printf("largest difference between Main and the sum of the groups: %g\n", worst);
  if (worst > 1e-5) ++failures;
  return failures == 0 ? 0 : 1;
}
