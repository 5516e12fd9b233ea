// Renders a mix through the QX4BandClip bundle with the test host, Learn on for its first
// two seconds and off after, and reads the state the processor saves at the end: its four
// limits are the learned ones, 0.8 x the largest peak each band had while learning, held
// to 0..1, exactly as the engine computes them from the same blocks.
// Usage: fourband_render_check <qx_testhost> <bundle> <workdir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/fourband/fourband_engine.h"
#include "plugins/fourband/fourband_processor.h"
#include "tests/support/host_render.h"
#include "tests/support/signals.h"

namespace {

using qx::test::WavData;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// Four seconds of kick, snare, hi-hat and a bass line at 120 bpm, peaks near -2 dBFS.
WavData mix() {
  WavData w;
  w.sampleRate = kRate;
  const int n = static_cast<int>(4 * kRate);
  w.channels.assign(2, std::vector<float>(static_cast<std::size_t>(n), 0.0f));
  qx::test::Lcg rng{4242u};
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate, beat = std::fmod(t, 0.5);
    const int count = static_cast<int>(t / 0.5);
    const double noise = rng.uniform();
    double x =
        0.5 * std::sin(2.0 * M_PI * (45.0 * beat + 3.0 * (1.0 - std::exp(-beat * 25.0)))) * std::exp(-beat * 8.0);
    if (count % 2 == 1) x += 0.3 * noise * std::exp(-beat * 20.0);
    x += 0.06 * noise * std::exp(-std::fmod(t, 0.125) * 60.0);
    x += 0.2 * std::sin(2.0 * M_PI * (count % 4 < 2 ? 55.0 : 73.4) * t);
    w.channels[0][static_cast<std::size_t>(i)] = static_cast<float>(x);
    w.channels[1][static_cast<std::size_t>(i)] = static_cast<float>(0.9 * x);
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fourband_render_check <qx_testhost> <bundle> <workdir>\n");
    return 2;
  }
  const std::string host = argv[1], bundle = argv[2], dir = argv[3];
  const std::string in = dir + "/fourband_mix.wav", out = dir + "/fourband_learned.wav",
                    state = dir + "/fourband_learned.state";
  const WavData input = mix();
  if (!qx::test::write_input(in, input)) return 1;
  std::remove(state.c_str());
  WavData rendered;
  if (!qx::test::host_render(host, bundle, in, out,
                             " --block 512 --param-at 0:401=1 --param-at 2:401=0 --state \"" + state + "\"", rendered))
    return 1;
  unsigned char bytes[64] = {};
  FILE* f = std::fopen(state.c_str(), "rb");
  const std::size_t size = f ? std::fread(bytes, 1, sizeof bytes, f) : 0;
  if (f) std::fclose(f);
  if (size != 36) {
    std::printf("FAIL the saved state has %zu bytes, not 36\n", size);
    return 1;
  }
  // The engine on the same blocks: learning from the block that holds 0 s up to the one
  // before the block that holds 2 s.
  static FourBandEngine e;
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  fourband_init(&e, kBlock, 2, static_cast<std::int32_t>(kRate));
  const int learnBlocks = static_cast<int>(2.0 * kRate) / kBlock;
  // The processor's initial gain (0.3333333: 0.99999986); the peaks do not depend on the limits.
  const float gain = Steinberg::Vst::QX4BandClip::fourband_settings(Steinberg::Vst::QX4BandClip::Desc::kInitial).gain;
  std::vector<float> l(kBlock), r(kBlock);
  for (int b = 0; b < learnBlocks; ++b) {
    fourband_set_params(&e, 0, 1, gain, 0.8f, 0.8f, 0.8f, 0.8f, 0.5f, 0);
    const float* ip[2] = {input.channels[0].data() + b * kBlock, input.channels[1].data() + b * kBlock};
    float* op[2] = {l.data(), r.data()};
    fourband_process(&e, op, ip, kBlock, 2);
  }
  int failures = 0;
  for (int band = 1; band <= 4; ++band) {
    float saved = 0;
    std::memcpy(&saved, bytes + 4 + 4 * band, 4);
    const float learned = fourband_learned_peak(&e, band);
    const float expected = static_cast<float>(fourband_proposal(learned));
    const bool ok = saved == expected && saved != 0.755f;
    std::printf("%s band %d: learned peak %.4f, saved limit %.6f (expected %.6f, %d%%)\n", ok ? "ok  " : "FAIL", band,
                learned, saved, expected, static_cast<int>(saved * 80.0f + 0.5f) + 20);
    failures += ok ? 0 : 1;
  }
  fourband_free(&e);
  return failures == 0 ? 0 : 1;
}
