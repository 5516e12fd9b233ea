// Renders a test signal through the QXAmp bundle with the test host, once per amp type
// and speaker profile (and at a second rate), and checks that every output is finite
// and clearly audible. Usage: amp_render_check <qx_testhost> <bundle> <workdir>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/host_render.h"
#include "tests/support/signals.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: amp_render_check <qx_testhost> <bundle> <workdir>\n");
    return 2;
  }
  const std::string host = argv[1], bundle = argv[2], dir = argv[3];
  using qx::test::WavData;

  // A second of a plucked three-note chord with a little pick noise: decaying partials
  // like a guitar string, 0.3 peak.
  WavData in;
  in.sampleRate = 44100;
  const int frames = 44100;
  in.channels.assign(2, std::vector<float>(frames, 0.0f));
  qx::test::Lcg noise{12345u};
  for (int i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    double x = 0.0;
    for (double f : {110.0, 164.81, 220.0})
      for (int h = 1; h <= 4; ++h) x += std::sin(2.0 * M_PI * f * h * t) * std::exp(-3.0 * t * h) / (h * 6.0);
    x += 0.5 * noise.uniform() * 0.02 * std::exp(-40.0 * t);
    in.channels[0][i] = in.channels[1][i] = static_cast<float>(0.3 * x);
  }
  const std::string input = dir + "/amp_render_in.wav";
  if (!qx::test::write_input(input, in)) return 1;

  const char* types[] = {"0", "0.333333", "0.666667", "1"};
  const char* typeNames[] = {"extreme", "drive", "soft", "clean"};
  int failures = 0;
  for (const char* rate : {"44100", "48000"}) {
    for (int t = 0; t < 4; ++t) {
      for (int profile = 1; profile <= 4; ++profile) {
        const std::string out = dir + "/amp_render_out.wav";
        std::string arguments =
            std::string(" --rate ") + rate + " --block 480 --param 103=" + types[t] + " --param 117=0.5 --param 119=1";
        // The Profile buttons as the controller leaves them: the chosen one lit at 0.8.
        for (int p = 1; p <= 4; ++p)
          arguments += " --param " + std::to_string(111 + p) + "=" + (p == profile ? "0.8" : "0");
        WavData result;
        if (!qx::test::host_render(host, bundle, input, out, arguments, result, 0)) {
          std::fprintf(stderr, "FAIL %s Hz %s profile %d\n", rate, typeNames[t], profile);
          ++failures;
          continue;
        }
        double peak = 0.0, energy = 0.0;
        bool finite = true;
        for (const auto& ch : result.channels)
          for (float s : ch) {
            finite = finite && std::isfinite(s);
            peak = std::max(peak, static_cast<double>(std::fabs(s)));
            energy += static_cast<double>(s) * s;
          }
        const double rms = std::sqrt(energy / static_cast<double>(result.channels.size() * result.channels[0].size()));
        const bool ok = finite && peak > 1e-3 && rms > 1e-4;
        std::printf("%s %s Hz %-7s profile %d: peak %.4f rms %.5f%s\n", ok ? "ok  " : "FAIL", rate, typeNames[t],
                    profile, peak, rms, finite ? "" : " (not finite)");
        failures += ok ? 0 : 1;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
