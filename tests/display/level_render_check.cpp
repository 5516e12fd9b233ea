// Renders a loud signal (two tones and noise, peaks about 12 dB over full scale) through
// a bundle with the test host at several rates and block sizes, and checks that the output
// is finite, never above the ceiling the settings give, and still loud (above half of it).
// Usage: level_render_check <qx_testhost> <bundle> <workdir> <ceiling> [id=value ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/testhost/wav.h"

namespace {

// Builds 1.5 s of stereo at `rate` (66150 frames at 44100 Hz). The left channel is a 110 Hz sine
// of amplitude 2.5 plus noise. The right is an inverted 173 Hz sine of amplitude 2.5 plus half
// that noise.
qx::testhost::WavData loud_signal(double rate) {
  qx::testhost::WavData w;
  w.sampleRate = rate;
  const int frames = static_cast<int>(1.5 * rate);
  w.channels.assign(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
  unsigned seed = 4711u;
  for (int i = 0; i < frames; ++i) {
    // Fixed-seed linear congruential step, so every case gets the same noise sequence.
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits (0..16777215) divided by 2^23 give 0..<2, which the subtraction shifts to
    // [-1, 1).
    const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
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
  // A non-numeric ceiling reads as 0, so any non-silent output then fails.
  const float ceiling = std::strtof(argv[4], nullptr);
  std::string params;
  // Each extra argument is passed on unquoted as " --param id=value".
  for (int i = 5; i < argc; ++i) params += std::string(" --param ") + argv[i];
  using namespace qx::testhost;
  struct Case {
    double rate;
    const char* block;
  };
  int failures = 0;
  // The cases include one-frame blocks and a block size of 333, which is not a power of two.
  for (const Case& c : {Case{44100.0, "512"}, Case{8000.0, "1"}, Case{96000.0, "8192"}, Case{384000.0, "333"}}) {
    const WavData in = loud_signal(c.rate);
    std::string err;
    // Both files are overwritten by every case.
    const std::string input = dir + "/level_render_in.wav", output = dir + "/level_render_out.wav";
    if (!writeWav(input, in, WavFormat::Float32, err)) {
      std::fprintf(stderr, "cannot write %s: %s\n", input.c_str(), err.c_str());
      return 1;
    }
    const std::string cmd = "\"" + host + "\" render \"" + bundle + "\" \"" + input + "\" \"" + output + "\" --rate " +
                            std::to_string(static_cast<int>(c.rate)) + " --block " + c.block + params;
    const int rc = std::system(cmd.c_str());
    WavData out;
    if (rc != 0 || !readWav(output, out, err) || out.channels.size() != 2) {
      std::fprintf(stderr, "FAIL %s: render failed (%d) %s\n", cmd.c_str(), rc, err.c_str());
      ++failures;
      continue;
    }
    // std::fmax skips NaN, so a separate flag is needed to catch non-finite samples.
    float loudest = 0.0f;
    bool finite = true;
    for (const auto& ch : out.channels)
      for (float v : ch) {
        finite = finite && std::isfinite(v);
        loudest = std::fmax(loudest, std::fabs(v));
      }
    std::printf("%g Hz, blocks of %s: output peak %.6f, ceiling %.6f\n", c.rate, c.block, loudest, ceiling);
    // A case passes only with a peak in [ceiling/2, ceiling]; a ceiling of 0.9 needs a peak
    // between 0.45 and 0.9.
    if (!finite || loudest > ceiling || loudest < 0.5f * ceiling) {
      std::fprintf(stderr, "FAIL %g Hz: finite %d, peak %g, ceiling %g\n", c.rate, finite ? 1 : 0, loudest, ceiling);
      ++failures;
    }
  }
  // A write error exits 1 at once, and a usage error exits 2.
  return failures == 0 ? 0 : 1;
}
