#include "dsp/ring_bound.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace {

using Complex = std::complex<double>;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Adds a term; one with the same radius and delay takes it in.
void add_term(RingBound& b, double scale, double radius, std::int32_t delay = 0) {
  if (!(scale > 0.0)) return;
  if (!(radius < 1.0) || !std::isfinite(scale)) {
    scale = kInfinity;
    radius = 1.0;
  }
  for (std::int32_t i = 0; i < b.count; ++i)
    if (b.terms[i].radius == radius && b.terms[i].delay == delay) {
      b.terms[i].scale += scale;
      return;
    }
  if (b.count < kRingMaxTerms) {
    b.terms[b.count++] = {scale, radius, delay};
    return;
  }
  // Full: the fastest term joins the next slower one, at the longer delay (its bound
  // only grows).
  RingTerm all[kRingMaxTerms + 1];
  std::copy(b.terms, b.terms + b.count, all);
  all[kRingMaxTerms] = {scale, radius, delay};
  std::sort(all, all + kRingMaxTerms + 1, [](const RingTerm& x, const RingTerm& y) { return x.radius < y.radius; });
  all[1].scale += all[0].scale;
  all[1].delay = std::max(all[0].delay, all[1].delay);
  std::copy(all + 1, all + kRingMaxTerms + 1, b.terms);
}

RingBound unbounded() {
  RingBound b{};
  b.peak = kInfinity;
  add_term(b, kInfinity, 1.0);
  return b;
}

// A stage's impulse response: h[0] = direct, h[n] = sum over modes of r p^n for n >= 1
// (magnitudes of residue and pole suffice for the bounds).
struct Mode {
  double residue;
  double pole;
};
struct Stage {
  double direct;
  std::int32_t count;
  Mode modes[2];
};

// Sum over k = 1..m of a^k R^(m-k), bounded by one term (scale, radius) per unit.
RingTerm convolved(double a, double radius) {
  if (a <= 0.0) return {0.0, 0.0, 0};
  if (radius <= 0.0) return {1.0, a, 0};
  const double hi = std::max(a, radius), lo = std::min(a, radius);
  // a (a^m - R^m) / (a - R), unless the two decay rates lie within 5 % of each other.
  if (hi - lo > 0.05 * (1.0 - hi)) return {a / (hi - lo), hi, 0};
  // Then the sum is below m hi^m, below (hi^0.95)^m / (e 0.05 ln(1/hi)).
  const double widened = std::pow(hi, 0.95);
  return {1.0 / (std::exp(1.0) * 0.05 * -std::log(hi)), widened, 0};
}

RingBound through(const Stage& s, const RingBound& in) {
  RingBound out{};
  double l1 = std::fabs(s.direct);
  for (std::int32_t i = 0; i < s.count; ++i) {
    const Mode& m = s.modes[i];
    if (!(m.pole < 1.0)) return unbounded();
    l1 += m.residue * m.pole / (1.0 - m.pole);
    // What the input left in the mode when it stopped: at most peak |r| a^(m+1) / (1 - a).
    add_term(out, in.peak * m.residue * m.pole / (1.0 - m.pole), m.pole);
  }
  out.peak = in.peak * l1;
  for (std::int32_t t = 0; t < in.count; ++t) {
    RingTerm x = in.terms[t];
    if (x.delay > 0) {
      // scale r^max(0, m - delay) <= (scale r^-delay) r^m
      x.scale *= std::pow(x.radius, -static_cast<double>(x.delay));
      if (!std::isfinite(x.scale)) return unbounded();
    }
    add_term(out, std::fabs(s.direct) * x.scale, x.radius);
    for (std::int32_t i = 0; i < s.count; ++i) {
      const RingTerm c = convolved(s.modes[i].pole, x.radius);
      add_term(out, s.modes[i].residue * x.scale * c.scale, c.radius);
    }
  }
  return out;
}

// The decay per sample of a pole near the unit circle as the section's single-precision
// steps really give it. Each step rounds a difference of nearly equal products, and the
// errors of successive steps follow the slowly changing signal instead of averaging out:
// at 384,000 Hz a 30 Hz high-pass decays some 9 % slower than its pole says, and not at
// one steady rate. The section's own steps and exact steps run side by side from the same
// state for twenty of the pole's time constants, about as long as a tail lasts (the
// rounding is relative, so the level does not matter); the slowest decay seen between the
// start and the peak of each twentieth counts, and 1 % of the decay is kept as a margin.
double float_decay(const Biquad& f, Complex pole) {
  const double r = std::abs(pole);
  if (r < 0.9 || r >= 1.0) return r;
  const double inv = static_cast<double>(1.0f / f.a0);
  const double a1 = f.a1 * inv, a2 = f.a2 * inv;
  Biquad section = f;
  section.x1 = section.x2 = 0.0f;
  section.y1 = section.y2 = 1.0f;
  BiquadSection single(section);
  double y1 = 1.0, y2 = 1.0;
  const std::int32_t window = static_cast<std::int32_t>(std::min(1.0 / (1.0 - r), 2.0e5)) + 4;
  double slower = 0.0;  // the largest decay per sample the rounding takes away
  for (std::int32_t w = 1; w <= 20; ++w) {
    double peakSingle = 0.0, peakExact = 0.0;
    for (std::int32_t i = 0; i < window; ++i) {
      const double y = -a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y;
      peakExact = std::max(peakExact, std::fabs(y));
      peakSingle = std::max(peakSingle, std::fabs(static_cast<double>(single.run(0.0f))));
    }
    if (peakExact > 0.0 && peakSingle > peakExact)
      slower = std::max(slower, std::log(peakSingle / peakExact) / (static_cast<double>(w) * window));
  }
  return std::max(r, std::exp((std::log(r) + slower) * 0.99));
}

}  // namespace

RingBound ring_input(double peak) {
  RingBound b{};
  b.peak = peak;
  return b;
}

RingBound ring_scaled(const RingBound& in, double gain) { return ring_through_curve(in, std::fabs(gain), kInfinity); }

RingBound ring_through_curve(const RingBound& in, double slope, double limit) {
  RingBound out = in;
  out.peak = std::min(limit, slope * in.peak);
  for (std::int32_t i = 0; i < out.count; ++i) out.terms[i].scale *= slope;
  return out;
}

RingBound ring_through_taps(const RingBound& in, double gain, std::int32_t longest) {
  const double g = std::fabs(gain);
  if (longest <= 0) return ring_scaled(in, g);
  RingBound out{};
  out.peak = in.peak * g;
  // A tap d samples back reads, m samples after the stop, what the input was at m - d.
  for (std::int32_t i = 0; i < in.count; ++i) {
    const RingTerm& x = in.terms[i];
    const std::int64_t delay = std::int64_t{x.delay} + longest;
    if (delay > std::numeric_limits<std::int32_t>::max()) return unbounded();
    add_term(out, g * x.scale, x.radius, static_cast<std::int32_t>(delay));
  }
  // Up to `longest` samples after the stop they still read the input as it played.
  add_term(out, g * in.peak, 0.0, longest - 1);
  return out;
}

RingBound ring_sum(const RingBound& a, const RingBound& b) {
  RingBound out = a;
  out.peak = a.peak + b.peak;
  for (std::int32_t i = 0; i < b.count; ++i) add_term(out, b.terms[i].scale, b.terms[i].radius, b.terms[i].delay);
  return out;
}

RingBound ring_through_biquad(const Biquad& f, const RingBound& in) {
  // The recursion as BiquadSection runs it: every coefficient times 1 / a0 in single precision.
  const double inv = static_cast<double>(1.0f / f.a0);
  const double b0 = f.b0 * inv, b1 = f.b1 * inv, b2 = f.b2 * inv;
  const double a1 = f.a1 * inv, a2 = f.a2 * inv;
  for (double v : {inv, b0, b1, b2, a1, a2})
    if (!std::isfinite(v)) return unbounded();
  // Poles: the roots of z^2 + a1 z + a2.
  const Complex root = std::sqrt(Complex(a1 * a1 - 4.0 * a2, 0.0));
  const Complex p1 = (-a1 + root) / 2.0, p2 = (-a1 - root) / 2.0;
  if (a2 == 0.0 || std::abs(p1 - p2) < 1e-9) {
    // No pole, one pole or a double pole: the numerator as taps, then each pole on its own
    // (1 / (1 - p w): h[0] = 1, h[n] = p^n).
    RingBound r = ring_through_taps(in, std::fabs(b0) + std::fabs(b1) + std::fabs(b2), 2);
    for (const Complex& p : {p1, p2})
      if (std::abs(p) > 0.0) r = through({1.0, 1, {{1.0, float_decay(f, p)}}}, r);
    return r;
  }
  // H(w) = d + r1 / (1 - p1 w) + r2 / (1 - p2 w), w = 1/z, with d = b2 / a2: the
  // numerator left after d is taken out is m0 + m1 w. Then h[0] = b0.
  const double d = b2 / a2;
  const double m0 = b0 - d, m1 = b1 - d * a1;
  const Complex r1 = (m0 + m1 / p1) / (1.0 - p2 / p1);
  const Complex r2 = (m0 + m1 / p2) / (1.0 - p1 / p2);
  return through({b0, 2, {{std::abs(r1), float_decay(f, p1)}, {std::abs(r2), float_decay(f, p2)}}}, in);
}

std::int32_t ring_samples_below(const RingBound& b, double level) {
  constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
  auto at = [&b](double m) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < b.count; ++i) {
      const RingTerm& t = b.terms[i];
      const double after = m - t.delay;
      if (after <= 0.0)
        sum += t.scale;
      else if (t.radius > 0.0)
        sum += t.scale * std::exp(after * std::log(t.radius));
    }
    return sum;
  };
  if (at(0.0) < level) return 0;
  // Where every term lies below level / count, the sum lies below level; the sum only falls.
  double hi = 1.0;
  for (std::int32_t i = 0; i < b.count; ++i) {
    const RingTerm& t = b.terms[i];
    if (!(t.radius < 1.0) || !std::isfinite(t.scale)) return kNever;
    double m = t.delay + 1.0;
    if (t.radius > 0.0) m += std::max(0.0, std::floor(std::log(t.scale * b.count / level) / -std::log(t.radius)));
    hi = std::max(hi, m);
  }
  if (hi >= static_cast<double>(kNever)) return kNever;
  double lo = 0.0;  // at(lo) >= level, at(hi) < level
  while (hi - lo > 1.0) {
    const double mid = std::floor((lo + hi) / 2.0);
    (at(mid) < level ? hi : lo) = mid;
  }
  return static_cast<std::int32_t>(hi);
}
