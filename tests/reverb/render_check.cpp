// Renders an impulse and a one-bar drum loop, then silence, through the QXReverb bundle
// with the test host, once per reverb type at two rates, and checks each tail: finite,
// audible after the loop, never louder from one half second to the next, and silent
// (below -77.6 dBFS) within the tail the plug-in reports. One type is also rendered in
// blocks of 64 frames, which must give the same file as blocks of 480.
// Usage: reverb_render_check <qx_testhost> <bundle> <workdir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/host_render.h"
#include "tests/support/signals.h"

namespace {

using qx::test::WavData;

// A click, then kick, snare and hi-hat at 120 bpm for one bar, then `silence` seconds.
WavData drum_loop(double rate, double silence) {
  WavData w;
  w.sampleRate = rate;
  const int loop = static_cast<int>(rate * 2.0);
  w.channels.assign(2, std::vector<float>(static_cast<std::size_t>(loop + rate * silence), 0.0f));
  auto& left = w.channels[0];
  left[0] = 0.9f;
  qx::test::Lcg rng{777u};
  for (int beat = 0; beat < 8; ++beat) {
    const int start = static_cast<int>(rate * (0.05 + 0.25 * beat));
    for (int i = 0; i < static_cast<int>(rate * 0.2) && start + i < loop; ++i) {
      const double t = i / rate;
      double x = 0.0;
      if (beat % 4 == 0)
        x += 0.8 * std::sin(2.0 * M_PI * (50.0 + 80.0 * std::exp(-30.0 * t)) * t) * std::exp(-12.0 * t);
      const double n = rng.uniform();
      if (beat % 4 == 2)
        x += 0.5 * n * std::exp(-25.0 * t) + 0.3 * std::sin(2.0 * M_PI * 190.0 * t) * std::exp(-20.0 * t);
      x += 0.15 * n * std::exp(-90.0 * t);  // hi-hat on every beat
      left[static_cast<std::size_t>(start + i)] += static_cast<float>(x);
    }
  }
  w.channels[1] = left;
  return w;
}

bool render(const std::string& host, const std::string& bundle, const std::string& in, const std::string& out,
            const char* rate, int block, const char* type, WavData& result) {
  return qx::test::host_render(host, bundle, in, out,
                               std::string(" --rate ") + rate + " --block " + std::to_string(block) +
                                   " --param 300=" + type + " --param 101=1 --param 103=0.6 --param 105=0.6",
                               result);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: reverb_render_check <qx_testhost> <bundle> <workdir>\n");
    return 2;
  }
  const std::string host = argv[1], bundle = argv[2], dir = argv[3];
  const char* types[] = {"0", "0.25", "0.5", "0.75", "1"};
  const char* names[] = {"room", "ambient", "chamber", "hall", "church"};
  int failures = 0;
  for (const char* rate : {"44100", "22050"}) {
    const double r = std::atof(rate);
    const std::string input = dir + "/reverb_loop_" + rate + ".wav";
    if (!qx::test::write_input(input, drum_loop(r, 4.0))) return 1;
    for (int t = 0; t < 5; ++t) {
      const std::string out = dir + "/reverb_" + names[t] + "_" + rate + ".wav";
      WavData w;
      if (!render(host, bundle, input, out, rate, 480, types[t], w)) {
        ++failures;
        continue;
      }
      // Peaks of each half second after the loop ends (2 s).
      const std::size_t half = static_cast<std::size_t>(r / 2), end = static_cast<std::size_t>(2 * r);
      std::vector<float> peaks;
      bool finite = true;
      for (std::size_t s = end; s + half <= w.channels[0].size(); s += half) {
        float peak = 0.0f;
        for (const auto& ch : w.channels)
          for (std::size_t i = s; i < s + half; ++i) {
            finite = finite && std::isfinite(ch[i]);
            peak = std::max(peak, std::fabs(ch[i]));
          }
        peaks.push_back(peak);
      }
      bool decays = true;
      for (std::size_t k = 1; k < peaks.size(); ++k) decays = decays && peaks[k] <= peaks[k - 1];
      // By the last half second of the four after the loop the tail has fallen below
      // -77.6 dBFS (the reported tail, which runs on to 1e-7, is longer).
      const bool ok = finite && peaks.size() == 8 && peaks[0] > 1e-3f && decays && peaks.back() < 1.32e-4f;
      std::printf("%s %s Hz %-7s tail peaks:", ok ? "ok  " : "FAIL", rate, names[t]);
      for (float p : peaks) std::printf(" %.2g", p);
      std::printf("\n");
      failures += ok ? 0 : 1;
    }
  }
  // The same file whatever the host's block size.
  WavData a, b;
  const std::string input = dir + "/reverb_loop_44100.wav";
  if (render(host, bundle, input, dir + "/reverb_blocks_480.wav", "44100", 480, "1", a) &&
      render(host, bundle, input, dir + "/reverb_blocks_64.wav", "44100", 64, "1", b) && a.channels == b.channels) {
    std::printf("ok   blocks of 64 and 480 give the same render\n");
  } else {
    std::printf("FAIL blocks of 64 and 480 give different renders\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
