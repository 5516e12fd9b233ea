// Ring bounds against the sections' real decay: every output sample after the input stops
// lies within the bound, for overdamped and resonant sections at low and high rates, for
// the inputs that ring longest (a held full-scale value, noise, a slow square and the
// input that makes one lag as large as it can be), through chains with curves and taps;
// and the sample count is close to the real decay where the bound is tight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/ring_bound.h"
#include "tests/support/signals.h"

namespace {

// The bound at m samples after the stop.
double bound_at(const RingBound& b, double m) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < b.count; ++i) {
    const RingTerm& t = b.terms[i];
    const double after = m - t.delay;
    sum += after <= 0.0 ? t.scale : (t.radius > 0.0 ? t.scale * std::pow(t.radius, after) : 0.0);
  }
  return sum;
}

struct Design {
  int type;
  int hz;
  float q;
};

const Design kDesigns[] = {{kBiquadLowPass, 100, 0.3f},   {kBiquadHighPass, 30, 0.2f},  {kBiquadHighPass, 3000, 0.2f},
                           {kBiquadLowPass, 1000, 0.4f},  {kBiquadBandPass, 500, 2.0f}, {kBiquadLowPass, 5000, 4.0f},
                           {kBiquadHighPass, 80, 0.707f}, {kBiquadLowPass, 200, 0.5f},  {kBiquadHighPass, 30, 0.5f},
                           {kBiquadLowPass, 30, 0.6f}};

Biquad design(const Design& d, int rate) {
  Biquad f{};
  biquad_init(&f, rate);
  biquad_set(&f, d.type, d.hz, 1, d.q);
  return f;
}

// Inputs of at most 1 in magnitude: a held value, noise, a square of a tenth of a second
// and, for the lag `worstLag`, the signs of the impulse response read backwards.
std::vector<std::vector<float>> inputs(const Biquad& f, std::size_t n, int rate, std::size_t worstLag) {
  const std::vector<float> noise = qx::test::noise(n, 5u, 1.0f);
  std::vector<float> held(n, 1.0f), square(n), worst(n);
  for (std::size_t i = 0; i < n; ++i) square[i] = ((i * 20 / static_cast<std::size_t>(rate)) % 2) ? 1.0f : -1.0f;
  BiquadSection h(f);
  std::vector<float> ir(n + worstLag + 1);
  for (std::size_t i = 0; i < ir.size(); ++i) ir[i] = h.run(i == 0 ? 1.0f : 0.0f);
  for (std::size_t k = 0; k < n; ++k) worst[k] = ir[n - k + worstLag] < 0.0f ? -1.0f : 1.0f;
  return {held, noise, square, worst};
}

// Runs the input, then silence, through the section as engines run it; checks every
// output against the bound and returns the samples after the stop until the last one at
// or above `level`.
int check_run(const Biquad& f, const RingBound& b, const std::vector<float>& in, std::size_t after, double level,
              const std::string& what) {
  BiquadSection s(f);
  int last = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float y = s.run(in[i]);
    if (!(std::fabs(y) <= b.peak * (1 + 1e-6))) {
      ADD_FAILURE() << what << ": " << y << " while playing, above the peak " << b.peak;
      return -1;
    }
  }
  for (std::size_t m = 0; m < after; ++m) {
    const float y = s.run(0.0f);
    const double limit = bound_at(b, static_cast<double>(m)) * (1 + 1e-6) + 1e-30;
    if (!(std::fabs(y) <= limit)) {
      ADD_FAILURE() << what << ": " << y << " at " << m << " after the stop, above the bound " << limit;
      return -1;
    }
    if (std::fabs(y) >= level) last = static_cast<int>(m) + 1;
  }
  return last;
}

TEST(RingBound, BoundsEverySectionAfterTheLoudestInputs) {
  for (int rate : {1000, 44100, 384000})
    for (const Design& d : kDesigns) {
      const Biquad f = design(d, rate);
      const RingBound b = ring_through_biquad(f, ring_input(1.0));
      const std::int32_t tail = ring_samples_below(b, kRingSilence);
      ASSERT_LT(tail, rate * 4) << d.hz << " Hz at " << rate;
      const std::size_t signal = static_cast<std::size_t>(rate) / 4;
      for (std::size_t lag : {std::size_t{0}, std::size_t{16}, static_cast<std::size_t>(tail / 2)}) {
        int k = 0;
        for (const auto& in : inputs(f, signal, rate, lag)) {
          const std::string what = "type " + std::to_string(d.type) + " at " + std::to_string(d.hz) + " Hz, Q " +
                                   std::to_string(d.q) + ", " + std::to_string(rate) + " Hz, input " +
                                   std::to_string(k++) + ", lag " + std::to_string(lag);
          const int last = check_run(f, b, in, static_cast<std::size_t>(tail) + 64, kRingSilence, what);
          EXPECT_LE(last, tail) << what;
        }
      }
    }
}

// A 30 Hz high-pass at 384,000 Hz runs slower in single precision than its pole says: the
// bound follows the steps as they are, and still lies close to the real decay.
TEST(RingBound, FollowsTheSinglePrecisionDecayAndStaysClose) {
  for (int rate : {44100, 384000}) {
    const Biquad f = design({kBiquadHighPass, 30, 0.2f}, rate);
    const RingBound b = ring_through_biquad(f, ring_input(1.0));
    const std::int32_t tail = ring_samples_below(b, kRingSilence);
    const std::vector<float> held(static_cast<std::size_t>(rate), 1.0f);
    const int last = check_run(f, b, held, static_cast<std::size_t>(tail) + 64, kRingSilence, std::to_string(rate));
    EXPECT_LE(last, tail);
    EXPECT_GT(last, tail * 4 / 5) << rate << ": the bound is far above the decay";
  }
}

// A chain as the engines have them: a low-pass, a curve that is at most 10 times its input
// and at most 2, a high-pass, then taps reading up to 300 samples back.
TEST(RingBound, BoundsAChainWithACurveAndTaps) {
  const int rate = 44100;
  const Biquad lp = design({kBiquadLowPass, 80, 0.3f}, rate);
  const Biquad hp = design({kBiquadHighPass, 30, 0.2f}, rate);
  const float gains[] = {0.8f, -0.5f, 0.3f};
  const int delays[] = {1, 120, 300};
  const RingBound band = ring_through_curve(ring_through_biquad(lp, ring_input(1.0)), 10.0, 2.0);
  const RingBound shaped = ring_through_biquad(hp, band);
  const RingBound tapped = ring_through_taps(shaped, 1.6, 300);
  const std::int32_t tail = ring_samples_below(tapped, kRingSilence);
  EXPECT_GE(tail, 300);
  std::vector<float> held(static_cast<std::size_t>(rate / 2), 1.0f);
  held.resize(held.size() + static_cast<std::size_t>(tail) + 500, 0.0f);
  BiquadSection a(lp), c(hp);
  std::vector<float> y(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    const float v = 10.0f * a.run(held[i]);
    y[i] = c.run(std::max(-2.0f, std::min(2.0f, v)));
  }
  const std::size_t stop = static_cast<std::size_t>(rate / 2);
  int last = 0;
  for (std::size_t n = stop; n < y.size(); ++n) {
    float out = 0.0f;
    for (int j = 0; j < 3; ++j) out += gains[j] * y[n - static_cast<std::size_t>(delays[j])];
    const double m = static_cast<double>(n - stop);
    ASSERT_LE(std::fabs(out), bound_at(tapped, m) * (1 + 1e-6)) << m;
    if (std::fabs(out) >= kRingSilence) last = static_cast<int>(m) + 1;
  }
  EXPECT_LE(last, tail);
}

TEST(RingBound, SampleCountsAtTheEdges) {
  EXPECT_EQ(ring_samples_below(ring_input(1.0), kRingSilence), 0);  // silent once the input stops
  RingBound b = ring_input(1.0);
  b.count = 1;
  b.terms[0] = {1.0, 0.0, 0};  // the stop sample itself, then nothing
  EXPECT_EQ(ring_samples_below(b, kRingSilence), 1);
  b.terms[0] = {1.0, 0.5, 10};  // held for 10 samples, then halving: 2^-24 < 1e-7 after 24 more
  EXPECT_EQ(ring_samples_below(b, kRingSilence), 34);
  b.terms[0] = {1.0, 1.0, 0};  // never decays
  EXPECT_EQ(ring_samples_below(b, kRingSilence), std::numeric_limits<std::int32_t>::max());
  Biquad unstable{};
  biquad_init(&unstable, 44100);
  unstable.a1 = -2.5f;  // a pole outside the unit circle
  EXPECT_EQ(ring_samples_below(ring_through_biquad(unstable, ring_input(1.0)), kRingSilence),
            std::numeric_limits<std::int32_t>::max());
  // A section at its limit response passes or stops its input at once.
  const Biquad limit = design({kBiquadHighPass, 3000, 0.2f}, 1000);
  EXPECT_LE(ring_samples_below(ring_through_biquad(limit, ring_input(1.0)), kRingSilence), 2);
}

}  // namespace
