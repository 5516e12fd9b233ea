// Writes the loader fuzzer's seed corpus: small WAVE and AIFF files of every supported
// layout and a few near misses.
#include <cstdio>
#include <string>

#include "tests/support/wav.h"

using namespace qx::test;

namespace {

// A file that cannot be opened is skipped silently, so the remaining seeds are still written.
void write(const std::string& dir, const std::string& name, const Bytes& b) {
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the seed directory; anything else exits with 2.
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // WAVE files for 1 to 3 channels at 8, 16, 24 and 32 bits, AIFF only at 16 and 24 bits: 12 WAVE
  // and 6 AIFF seeds.
  for (int ch : {1, 2, 3})
    for (int bits : {8, 16, 24, 32}) {
      const std::string tag = std::to_string(ch) + "_" + std::to_string(bits);
      write(dir, "wave_" + tag, wave_file({.channels = ch, .bits = bits, .frames = 40}));
      if (bits == 16 || bits == 24) write(dir, "aiff_" + tag, aiff_file({ch, bits, 40}));
    }
  // An extra chunk placed ahead of the data chunk, which the loader must step over.
  Bytes list;
  put_text(list, "LIST");
  put_le(list, 24, 4);
  put_text(list, "INFOICMTthe data here..");
  write(dir, "wave_list", wave_file({.frames = 30, .chunkBeforeData = list}));
  Bytes junk;
  put_text(junk, "JUNK");
  // 130 is even, so no RIFF pad byte follows the zeros.
  put_le(junk, 130, 4);
  junk.insert(junk.end(), 130, 0);
  write(dir, "wave_junk", wave_file({.frames = 30, .chunkBeforeData = junk}));
  return 0;
}
