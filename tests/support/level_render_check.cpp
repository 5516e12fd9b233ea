// Renders a loud signal (two tones and noise, peaks about 12 dB over full scale) through
// a bundle with the test host at several rates and block sizes, and checks that the output
// is finite, never above the ceiling the settings give, and still loud (above half of it).
// Usage: level_render_check <qx_testhost> <bundle> <workdir> <ceiling> [id=value ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/host_render.h"
#include "tests/support/signals.h"

namespace {

qx::test::WavData loud_signal(double rate) {
  qx::test::WavData w;
  w.sampleRate = rate;
  const int frames = static_cast<int>(1.5 * rate);
  w.channels.assign(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
  qx::test::Lcg rng{4711u};
  for (int i = 0; i < frames; ++i) {
    const double noise = rng.uniform();
    const double t = i / rate;
    w.channels[0][static_cast<std::size_t>(i)] = static_cast<float>(2.5 * std::sin(2.0 * M_PI * 110.0 * t) + noise);
    w.channels[1][static_cast<std::size_t>(i)] =
        static_cast<float>(-2.5 * std::sin(2.0 * M_PI * 173.0 * t) + 0.5 * noise);
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: level_render_check <qx_testhost> <bundle> <workdir> <ceiling> [id=value ...]\n");
    return 2;
  }
  const std::string host = argv[1], bundle = argv[2], dir = argv[3];
  const float ceiling = std::strtof(argv[4], nullptr);
  std::string params;
  for (int i = 5; i < argc; ++i) params += std::string(" --param ") + argv[i];
  using qx::test::WavData;
  struct Case {
    double rate;
    const char* block;
  };
  int failures = 0;
  for (const Case& c : {Case{44100.0, "512"}, Case{8000.0, "1"}, Case{96000.0, "8192"}, Case{384000.0, "333"}}) {
    const WavData in = loud_signal(c.rate);
    const std::string input = dir + "/level_render_in.wav", output = dir + "/level_render_out.wav";
    if (!qx::test::write_input(input, in)) return 1;
    WavData out;
    if (!qx::test::host_render(host, bundle, input, output,
                               " --rate " + std::to_string(static_cast<int>(c.rate)) + " --block " + c.block + params,
                               out)) {
      ++failures;
      continue;
    }
    float loudest = 0.0f;
    bool finite = true;
    for (const auto& ch : out.channels)
      for (float v : ch) {
        finite = finite && std::isfinite(v);
        loudest = std::fmax(loudest, std::fabs(v));
      }
    std::printf("%g Hz, blocks of %s: output peak %.6f, ceiling %.6f\n", c.rate, c.block, loudest, ceiling);
    if (!finite || loudest > ceiling || loudest < 0.5f * ceiling) {
      std::fprintf(stderr, "FAIL %g Hz: finite %d, peak %g, ceiling %g\n", c.rate, finite ? 1 : 0, loudest, ceiling);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
