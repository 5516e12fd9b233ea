// Writes the amp's four built-in speaker responses as C++ tables.
//
// Each response is synthesised, deterministically, from a simple physical picture of a
// miked guitar cabinet at 44100 Hz:
//   - the cone's direct transient, a gamma-shaped pulse (t/T)^a * exp(a (1 - t/T)), t = n + 1,
//     that peaks exactly at the table's peak position; a = (T/w)^2 gives it a spread of
//     about w samples: a sharp pulse is bright, a slow broad one is dark;
//   - the cabinet's and cone's resonant modes, decaying sines that build up over a few
//     samples: the low "body" mode (its frequency and decay set how boomy a box is) and
//     upper modes for the midrange and presence of the speaker;
//   - diffuse reflections inside the box: noise from a fixed linear congruential
//     generator, smoothed by a one-pole low-pass and decaying exponentially;
//   - a raised-cosine fade to zero over the last part of the table, then exact zeros.
// The sum is scaled so that the sample at the peak position becomes exactly the
// table's largest value (sign included) and rounded to 16 bits; the generator checks
// that no other sample reaches that magnitude, so the peak and its position hold.
//
// Usage: qx_speakergen <output.cpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.141592653589793;

struct Mode {
  double hz;       // frequency
  double gain;     // amplitude relative to the direct pulse
  double decayMs;  // time constant of the exponential decay
};

struct Design {
  const char* character;
  int length;
  int peakPos;
  int peakValue;
  double pulseWidth;  // spread of the gamma pulse in samples: wider is darker
  Mode modes[4];
  double attackSamples;                         // build-up time of the modes
  double noiseGain, noiseDecayMs, noiseSmooth;  // smooth: one-pole coefficient, 0..1
  int zeros;                                    // exact zeros at the end
  int fade;                                     // samples of raised-cosine fade before them
  std::uint32_t seed;
};

const Design kDesigns[4] = {
    {"open-back 1x12 combo: fast bright attack, loose 110 Hz body, airy top",
     1003,
     2,
     31653,
     1.0,
     {{110.0, 0.30, 9.0}, {430.0, 0.18, 3.0}, {2600.0, 0.16, 1.0}, {4300.0, 0.08, 0.6}},
     3.0,
     0.05,
     6.0,
     0.45,
     40,
     300,
     0x1234567u},
    {"large closed 2x15-style box: slow dark cone, boomy 75 Hz resonance",
     558,
     19,
     -32768,
     6.0,
     {{75.0, 0.55, 14.0}, {210.0, 0.30, 5.0}, {850.0, 0.08, 1.5}, {1700.0, 0.03, 0.8}},
     12.0,
     0.04,
     5.0,
     0.85,
     24,
     160,
     0x2468aceu},
    {"tight, bright closed-back 1x12: short 140 Hz thump, strong presence peak",
     411,
     9,
     -32767,
     1.6,
     {{140.0, 0.22, 3.0}, {1900.0, 0.18, 1.2}, {3600.0, 0.24, 1.0}, {5400.0, 0.10, 0.5}},
     2.0,
     0.04,
     2.5,
     0.30,
     16,
     120,
     0x13579bdu},
    {"closed-back 4x12: firm 100 Hz low end, forward upper midrange",
     825,
     7,
     -32767,
     2.6,
     {{100.0, 0.30, 6.0}, {750.0, 0.24, 2.5}, {1500.0, 0.22, 1.5}, {2900.0, 0.12, 0.8}},
     4.0,
     0.05,
     4.0,
     0.55,
     32,
     220,
     0x0fedcbau},
};

std::vector<double> synthesise(const Design& d) {
  std::vector<double> h(d.length, 0.0);
  const double T = d.peakPos + 1.0;  // pulse time t = n + 1 peaks at t = T
  std::uint32_t lcg = d.seed;
  double smooth = 0.0;
  for (int n = 0; n < d.length; ++n) {
    const double t = n + 1.0;
    const double a = (T / d.pulseWidth) * (T / d.pulseWidth);  // gamma order for that spread
    double v = std::pow(t / T, a) * std::exp(a * (1.0 - t / T));
    const double build = 1.0 - std::exp(-n / d.attackSamples);
    for (const Mode& m : d.modes)
      v += m.gain * build * std::sin(2.0 * kPi * m.hz * n / kRate) * std::exp(-n / (m.decayMs * 0.001 * kRate));
    lcg = lcg * 1664525u + 1013904223u;
    const double white = static_cast<double>(lcg >> 8) / 8388608.0 - 1.0;  // -1 .. 1
    smooth = smooth * d.noiseSmooth + white * (1.0 - d.noiseSmooth);
    v += d.noiseGain * build * smooth * std::exp(-n / (d.noiseDecayMs * 0.001 * kRate));
    h[n] = v;
  }
  const int end = d.length - d.zeros;
  for (int n = 0; n < d.length; ++n) {
    if (n >= end) {
      h[n] = 0.0;
    } else if (n >= end - d.fade) {
      const double u = static_cast<double>(n - (end - d.fade) + 1) / (d.fade + 1);
      h[n] *= 0.5 * (1.0 + std::cos(kPi * u));
    }
  }
  return h;
}

bool quantise(const Design& d, const std::vector<double>& h, std::vector<int>& out) {
  const double scale = d.peakValue / h[d.peakPos];
  out.assign(d.length, 0);
  const long limit = std::labs(d.peakValue);
  for (int n = 0; n < d.length; ++n) {
    const long v = std::lround(h[n] * scale);
    if (n != d.peakPos && std::labs(v) >= limit) {
      std::fprintf(stderr, "speakergen: table peak not unique (sample %d is %ld)\n", n, v);
      return false;
    }
    out[n] = static_cast<int>(v);
  }
  out[d.peakPos] = d.peakValue;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 2;
  }
  std::vector<int> tables[4];
  for (int k = 0; k < 4; ++k)
    if (!quantise(kDesigns[k], synthesise(kDesigns[k]), tables[k])) return 1;

  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "// Generated by qx_speakergen (plugins/amp/speakergen); do not edit.\n");
  std::fprintf(f, "#include \"plugins/amp/speaker_tables.h\"\n\nnamespace {\n\n");
  for (int k = 0; k < 4; ++k) {
    std::fprintf(f, "// %s\nconst std::int16_t kTable%d[%d] = {", kDesigns[k].character, k + 1, kDesigns[k].length);
    for (int n = 0; n < kDesigns[k].length; ++n) std::fprintf(f, "%s%d,", n % 12 == 0 ? "\n    " : " ", tables[k][n]);
    std::fprintf(f, "\n};\n\n");
  }
  std::fprintf(f, "}  // namespace\n\nconst SpeakerTable kSpeakerTables[4] = {\n");
  for (int k = 0; k < 4; ++k) std::fprintf(f, "    {kTable%d, %d},\n", k + 1, kDesigns[k].length);
  std::fprintf(f, "};\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
