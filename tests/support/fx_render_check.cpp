// Renders a test signal through a bundle with the test host's render mode, once per
// setting and at two rates, and checks that every output is finite, clearly audible and
// not just the input. Usage:
//   fx_render_check <qx_testhost> <bundle> <workdir> bassline|mix [--param id=value ...] [-- next setting ...]
// Each setting is the list of --param words between "--" separators (none: the
// plug-in's initial values).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/host_render.h"
#include "tests/support/signals.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: fx_render_check <qx_testhost> <bundle> <workdir> bassline|mix [settings]\n");
    return 2;
  }
  const std::string host = argv[1], bundle = argv[2], dir = argv[3], kind = argv[4];
  using qx::test::WavData;
  std::vector<std::string> settings(1);
  for (int i = 5; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--")
      settings.emplace_back();
    else
      settings.back() += " " + a;
  }

  // Two seconds, stereo, 0.5 peak.
  WavData in;
  in.sampleRate = 44100;
  const std::size_t frames = 88200;
  if (kind == "bassline") {
    const std::vector<float> x = qx::test::bass_line(frames, 44100.0, 0.5f);
    in.channels = {x, x};
  } else {
    in.channels = {qx::test::mix(frames, 44100.0, 0.5f, 7u), qx::test::mix(frames, 44100.0, 0.5f, 8u)};
  }
  const std::string input = dir + "/" + kind + "_in.wav";
  if (!qx::test::write_input(input, in)) return 1;

  int failures = 0;
  for (const char* rate : {"44100", "48000"})
    for (const std::string& setting : settings) {
      const std::string out = dir + "/" + kind + "_out.wav";
      WavData result;
      if (!qx::test::host_render(host, bundle, input, out, std::string(" --rate ") + rate + " --block 441" + setting,
                                 result)) {
        ++failures;
        continue;
      }
      double peak = 0.0, energy = 0.0, change = 0.0;
      bool finite = true;
      for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < result.channels[c].size(); ++i) {
          const float s = result.channels[c][i];
          finite = finite && std::isfinite(s);
          peak = std::max(peak, static_cast<double>(std::fabs(s)));
          energy += static_cast<double>(s) * s;
          const double d = static_cast<double>(s) - in.channels[c][i];
          change += d * d;
        }
      const double count = 2.0 * static_cast<double>(result.channels[0].size());
      const double rms = std::sqrt(energy / count), changeRms = std::sqrt(change / count);
      const bool ok = finite && peak > 1e-3 && rms > 1e-4 && changeRms > 1e-4 && result.channels[0].size() == frames;
      std::printf("%s %s Hz%s: peak %.4f rms %.5f, difference from the input %.5f%s\n", ok ? "ok  " : "FAIL", rate,
                  setting.empty() ? " (initial values)" : setting.c_str(), peak, rms, changeRms,
                  finite ? "" : " (not finite)");
      failures += ok ? 0 : 1;
    }
  return failures == 0 ? 0 : 1;
}
