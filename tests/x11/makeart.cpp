// Writes the test editor's bitmaps: plain colour fields, one per frame, stacked vertically.
#include <string>

#include "tests/support/strips.h"

using qx::test::write_strip;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  write_strip(dir + "/back.png", 300, 200, {{30, 40, 60}});
  // Knob frames 0..4: blue rising with the value.
  write_strip(dir + "/knob.png", 40, 40, {{0, 0, 40}, {0, 0, 90}, {0, 0, 140}, {0, 0, 190}, {0, 0, 240}});
  write_strip(dir + "/onoff.png", 30, 20, {{120, 120, 120}, {250, 200, 0}});
  return 0;
}
