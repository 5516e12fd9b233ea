// Small synthesis toolkit of the drum sample generator. Everything is double precision
// and driven by seeded generators, so a run gives the same bits every time.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace drumgen {

// Provides seeded random numbers, biquad filters, decay and raised-cosine rise helpers, a small
// comb-and-allpass room, and a bank of decaying sine partials, all at the fixed rate kRate. Each
// Biquad keeps its state in z1 and z2, so one instance must filter one stream, sample after sample
// in order. room and add_partials work on whole vectors, and add_partials adds into the buffer it
// is given. Output depends only on the seeds and arguments.
inline constexpr double kRate = 44100.0;
inline constexpr double kPi = 3.14159265358979323846;

// xorshift64* seeded through splitmix64.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    // splitmix64 mixing spreads nearby seeds apart; the final OR with 1 keeps the state nonzero,
    // since xorshift never leaves a zero state.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    state_ = (z ^ (z >> 31)) | 1ull;
  }
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // The top 53 bits are scaled by 2^-53, so the result lies in [0, 1) and never reaches 1.
  double u01() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double bipolar() { return 2.0 * u01() - 1.0; }
  double range(double lo, double hi) { return lo + (hi - lo) * u01(); }

 private:
  std::uint64_t state_;
};

// Second-order section (transposed direct form II) with the usual bilinear designs.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;

  // Dividing every coefficient by a0 here lets operator() run without a division per sample.
  static Biquad make(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
    return q;
  }
  static Biquad lowpass(double f, double qf) {
    // w is the angular frequency per sample, and al sets the bandwidth from qf; for example, f =
    // 11025 gives w = pi/2 and c = 0.
    const double w = 2 * kPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * qf);
    return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
  }
  static Biquad highpass(double f, double qf) {
    const double w = 2 * kPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * qf);
    return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
  }
  static Biquad bandpass(double f, double qf) {
    const double w = 2 * kPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * qf);
    return make(al, 0, -al, 1 + al, -2 * c, 1 - al);
  }
  double operator()(double x) {
    // In transposed direct form II, z1 and z2 carry the two delayed partial sums from one call to
    // the next.
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Decay factor per sample for a time constant in seconds.
inline double decay_per_sample(double tau) { return std::exp(-1.0 / (tau * kRate)); }

// Raised-cosine rise over `ms` milliseconds.
inline double rise(double t, double ms) {
  // A non-positive time means no rise, which also avoids dividing by zero below.
  if (ms <= 0.0) return 1.0;
  const double d = ms * 0.001;
  // For example, ms = 10 and t = 0.005 give 0.5 - 0.5*cos(pi/2) = 0.5.
  return t >= d ? 1.0 : 0.5 - 0.5 * std::cos(kPi * t / d);
}

// Small Schroeder room: four combs into two allpasses; returns the wet signal.
inline std::vector<double> room(const std::vector<double>& in, double size, double damp) {
  static constexpr int kComb[4] = {1116, 1188, 1277, 1356};
  static constexpr int kAll[2] = {556, 441};
  std::vector<double> wet(in.size(), 0.0);
  for (int c = 0; c < 4; ++c) {
    // size scales every delay; for example, size 0.5 makes the first comb 558 samples long.
    const std::size_t n = static_cast<std::size_t>(kComb[c] * size);
    std::vector<double> line(n, 0.0);
    double lp = 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const double y = line[k];
      // A one-pole lowpass sits in the feedback path: with damp = 0 it passes y unchanged, and
      // larger values dull the repeats.
      lp = y * (1 - damp) + lp * damp;
      line[k] = in[i] + lp * 0.78;
      wet[i] += y * 0.25;
      k = k + 1 == n ? 0 : k + 1;
    }
  }
  for (int a = 0; a < 2; ++a) {
    const std::size_t n = static_cast<std::size_t>(kAll[a] * size);
    std::vector<double> line(n, 0.0);
    std::size_t k = 0;
    for (std::size_t i = 0; i < wet.size(); ++i) {
      const double b = line[k];
      // This is a Schroeder allpass with gain 0.5, which smears echoes without colouring their
      // spectrum.
      const double y = -wet[i] + b;
      line[k] = wet[i] + b * 0.5;
      wet[i] = y;
      k = k + 1 == n ? 0 : k + 1;
    }
  }
  return wet;
}

// Sum of exponentially decaying sine partials, rendered with a rotating phasor.
struct Partial {
  double freq;
  double amp;
  double tau;
  double phase;
};

inline void add_partials(std::vector<double>& out, const std::vector<Partial>& partials, double attackMs) {
  const std::size_t len = out.size();
  // The attack is given in samples; for example, 5 ms gives 220 samples after truncation.
  const std::size_t attack = static_cast<std::size_t>(attackMs * 0.001 * kRate);
  for (const Partial& p : partials) {
    // Partials at or above 0.45*kRate (19845 Hz), or at zero or negative frequency, are skipped.
    if (p.freq <= 0.0 || p.freq >= 0.45 * kRate) continue;
    const double w = 2 * kPi * p.freq / kRate;
    const double cw = std::cos(w), sw = std::sin(w);
    double x = std::cos(p.phase), y = std::sin(p.phase);
    double a = p.amp;
    const double d = decay_per_sample(p.tau);
    const double floor = std::fabs(p.amp) * 1e-6;
    for (std::size_t i = 0; i < len; ++i) {
      const double g = i < attack ? rise(static_cast<double>(i) / kRate, attackMs) : 1.0;
      out[i] += a * g * y;
      // Rotating (x, y) by w each sample advances the phase without calling sin; y is the current
      // sine.
      const double nx = x * cw - y * sw;
      y = x * sw + y * cw;
      x = nx;
      a *= d;
      // The loop stops once the amplitude falls below a millionth of its start, because the
      // remaining samples would add almost nothing.
      if (std::fabs(a) < floor) break;
    }
  }
}

}  // namespace drumgen
