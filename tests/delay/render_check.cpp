// Renders a click through the QXDelay bundle with the test host, in blocks of 64, 512 and
// 8192 frames, and checks that it repeats at 185 ms, 370 ms and 555 ms (8158 samples
// apart at 44.1 kHz) and that every block size writes the same file.
// Usage: delay_render_check <qx_testhost> <bundle> <workdir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/host_render.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: delay_render_check <qx_testhost> <bundle> <workdir>\n");
    return 2;
  }
  const std::string host = argv[1], bundle = argv[2], dir = argv[3];
  using qx::test::WavData;

  const int rate = 44100, length = 8158, frames = 4 * length;
  WavData in;
  in.sampleRate = rate;
  in.channels.assign(2, std::vector<float>(frames, 0.0f));
  in.channels[0][0] = 1.0f;  // left only
  const std::string input = dir + "/delay_click.wav";
  if (!qx::test::write_input(input, in)) return 1;

  int failures = 0;
  std::vector<float> first;
  for (const char* block : {"64", "512", "8192"}) {
    const std::string out = dir + "/delay_click_out.wav";
    // 185 ms, feedback 0.8, low-pass at 11 kHz, no diffusion, each side's repeats on its
    // own side, all wet.
    WavData result;
    if (!qx::test::host_render(
            host, bundle, input, out,
            std::string(" --block ") + block +
                " --param 101=0.3 --param 103=0.8 --param 104=1 --param 105=0 --param 106=1 --param 107=1",
            result)) {
      ++failures;
      continue;
    }
    if (result.channels[0].size() != static_cast<std::size_t>(frames)) {
      std::fprintf(stderr, "FAIL block %s: %zu frames rendered, not %d\n", block, result.channels[0].size(), frames);
      ++failures;
      continue;
    }
    const std::vector<float>& left = result.channels[0];
    bool ok = true;
    for (int i = 0; i < length; ++i) ok = ok && left[static_cast<std::size_t>(i)] == 0.0f;
    for (float v : result.channels[1]) ok = ok && v == 0.0f;
    std::printf("block %5s:", block);
    for (int k = 1; k <= 3; ++k) {
      int peak = k * length - length / 2;
      for (int i = peak; i < k * length + length / 2; ++i)
        if (std::fabs(left[static_cast<std::size_t>(i)]) > std::fabs(left[static_cast<std::size_t>(peak)])) peak = i;
      std::printf(" repeat %d at %d (%.4f)", k, peak, left[static_cast<std::size_t>(peak)]);
      ok =
          ok && peak >= k * length && peak <= k * length + 3 && std::fabs(left[static_cast<std::size_t>(peak)]) > 0.05f;
    }
    if (first.empty()) first = left;
    ok = ok && left == first;
    std::printf("%s\n", ok ? "" : "  FAIL");
    failures += ok ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
