// Renders a loud drum loop through the QXLimit bundle with the test host, at several
// ceilings, rates and block sizes, and checks that nothing leaves above the ceiling,
// that the output is finite and still loud, and that the loop arrives after the
// reported delay. Usage: limiter_render_check <qx_testhost> <bundle> <workdir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugins/limiter/limiter_processor.h"
#include "tests/support/host_render.h"
#include "tests/support/signals.h"

namespace {

// Two bars of a kick, snare and hi-hat pattern at 120 bpm, peaking about 6 dB over full
// scale: the kind of signal a limiter on a master bus meets.
qx::test::WavData drum_loop(double rate) {
  qx::test::WavData w;
  w.sampleRate = rate;
  const int frames = static_cast<int>(4.0 * rate);
  w.channels.assign(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
  const double eighth = 0.25;  // seconds
  qx::test::Lcg noise{777u};
  auto rnd = [&] { return noise.uniform(); };
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    const int step = static_cast<int>(t / eighth);
    const double s = t - step * eighth;  // time since this eighth began
    double l = 0.0, r = 0.0;
    if (step % 4 == 0 || step % 8 == 5) {  // kick: a falling sine with a click
      const double f = 50.0 + 120.0 * std::exp(-s * 30.0);
      const double k = std::sin(2.0 * M_PI * f * s) * std::exp(-s * 9.0) * 1.6 + rnd() * 0.3 * std::exp(-s * 400.0);
      l += k;
      r += k;
    }
    if (step % 4 == 2) {  // snare: a tone and noise
      const double sn = (std::sin(2.0 * M_PI * 190.0 * s) * 0.6 + rnd()) * std::exp(-s * 14.0) * 0.9;
      l += sn * 0.9;
      r += sn;
    }
    const double hat = rnd() * std::exp(-s * 60.0) * 0.35;  // every eighth
    l += hat;
    r -= hat * 0.8;
    w.channels[0][static_cast<std::size_t>(i)] = static_cast<float>(l);
    w.channels[1][static_cast<std::size_t>(i)] = static_cast<float>(r);
  }
  return w;
}

float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float p = 0.0f;
  for (std::size_t i = from; i < to && i < x.size(); ++i) p = std::fmax(p, std::fabs(x[i]));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: limiter_render_check <qx_testhost> <bundle> <workdir>\n");
    return 2;
  }
  const std::string host = argv[1], bundle = argv[2], dir = argv[3];
  using qx::test::WavData;
  struct Case {
    double rate;
    const char* block;
    const char* limit;
    const char* lookahead;
    const char* release;
  };
  const Case cases[] = {
      {44100.0, "512", "0.9", "0.2", "0.6"},  // the controller's defaults
      {44100.0, "97", "0", "0", "0"},         // lowest ceiling, shortest ramp and release
      {48000.0, "480", "1", "0.5", "0.1"},
      {96000.0, "1024", "0.5", "1", "1"},  // the longest look-ahead the ring holds
  };
  int failures = 0;
  for (const Case& c : cases) {
    const WavData in = drum_loop(c.rate);
    const std::string input = dir + "/limiter_render_in.wav", output = dir + "/limiter_render_out.wav";
    if (!qx::test::write_input(input, in)) return 1;
    WavData out;
    if (!qx::test::host_render(host, bundle, input, output,
                               " --rate " + std::to_string(static_cast<int>(c.rate)) + " --block " + c.block +
                                   " --param 102=" + c.limit + " --param 104=" + c.lookahead +
                                   " --param 105=" + c.release,
                               out)) {
      ++failures;
      continue;
    }
    const float ceiling =
        Steinberg::Vst::QXLimit::limiter_settings(0.665, std::atof(c.limit), 0.5, 0.5, 44100).threshold;
    const std::size_t delay = 2756;
    float loudest = 0.0f;
    bool finite = true;
    for (const auto& ch : out.channels) {
      for (float v : ch) finite = finite && std::isfinite(v);
      loudest = std::fmax(loudest, peak(ch, 0, ch.size()));
    }
    const float inPeak =
        std::fmax(peak(in.channels[0], 0, in.channels[0].size()), peak(in.channels[1], 0, in.channels[1].size()));
    // Nothing before the loop arrives; the loop itself still near the ceiling.
    const float early = peak(out.channels[0], 0, delay);
    std::printf("%g Hz, blocks of %s, Limit %s: input peak %.3f, output peak %.6f, ceiling %.6f\n", c.rate, c.block,
                c.limit, inPeak, loudest, ceiling);
    if (!finite || loudest > ceiling || loudest < 0.5f * ceiling || early != 0.0f) {
      std::fprintf(stderr, "FAIL %g Hz Limit %s: finite %d, peak %g, ceiling %g, before the delay %g\n", c.rate,
                   c.limit, finite ? 1 : 0, loudest, ceiling, early);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
