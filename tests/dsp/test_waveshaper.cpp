/*
 * Checks the waveshaping curves in four ways: exact values at named points, symmetry and bounds
 * over random inputs, a soft negative shoulder rebuilt step by step in mixed float and double
 * precision, and how limits of 1 or more act as 0.99.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/soft_clip.h"
#include "dsp/waveshaper.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

using qx::test::noise;
using qx::test::same_bits;

namespace {
// Widens to double so each reference is computed in double and rounded to float once, which the
// bitwise checks need.
double d(float v) { return static_cast<double>(v); }
}  // namespace

// Named points with the value each must give exactly.
TEST(Waveshaper, NamedPoints) {
  struct Case {
    const char* name;
    float got;
    float want;
  };
  // Each want is computed with the same widening and single rounding as its curve. For example,
  // asym_rational_clip(-1) is 3.8181818181 / 3 - 1.90909090905, about -0.636.
  const Case cases[] = {
      {"exp_clip(0)", exp_clip(0.0f), 0.0f},
      {"exp_clip(-1)", exp_clip(-1.0f), static_cast<float>(std::exp(-1.0) - 1.0)},
      {"exp_clip(1)", exp_clip(1.0f), static_cast<float>(1.0 - std::exp(-1.0))},
      {"exp_sine_clip(-1)", exp_sine_clip(-1.0f), -0.5f},
      {"exp_sine_clip(-0.5)", exp_sine_clip(-0.5f), static_cast<float>(std::sin(-1.0) * 0.5)},
      {"exp_sine_clip(2)", exp_sine_clip(2.0f), static_cast<float>(1.0 - std::exp(-2.0))},
      {"exp_sine_ripple_clip(0.5)", exp_sine_ripple_clip(0.5f),
       static_cast<float>(d(static_cast<float>(1.0 - std::exp(-0.5))) + std::sin(2.0) * 0.04)},
      {"exp_sine_ripple_clip(-1)", exp_sine_ripple_clip(-1.0f), static_cast<float>(-0.5 + std::sin(-4.0) * 0.04)},
      {"rational_clip(1)", rational_clip(1.0f), 0.5f},
      {"rational_clip(-3)", rational_clip(-3.0f), -0.75f},
      {"asym_rational_clip(0)", asym_rational_clip(0.0f), 0.0f},
      {"asym_rational_clip(1)", asym_rational_clip(1.0f), 0.5f},
      {"asym_rational_clip(-1)", asym_rational_clip(-1.0f), static_cast<float>(3.8181818181 / 3.0 - 1.90909090905)},
      {"sine_rational_clip(1)", sine_rational_clip(1.0f), 1.0f},
      {"sine_rational_clip(5)", sine_rational_clip(5.0f), 1.0f},
      {"sine_rational_clip(-1)", sine_rational_clip(-1.0f), -0.5f},
      {"sine_rational_clip(0.999)", sine_rational_clip(0.999f),
       static_cast<float>(std::sin(d(0.999f) * 1.570796327) * 0.581132111)},
      {"sine_knee_clip(0.9,0.5)", sine_knee_clip(0.9f, 0.5f),
       static_cast<float>(std::sin(d(0.9f - 0.5f) * 1.570796327 / 0.5) * (0.5 * 0.6366197722844561) + 0.5)},
      {"sine_knee_clip(1,0.5)", sine_knee_clip(1.0f, 0.5f), static_cast<float>(0.5 + 0.5 * 0.6366197722844561)},
      {"sine_knee_clip(-3,0.5)", sine_knee_clip(-3.0f, 0.5f), static_cast<float>(-0.5 - 0.5 * 0.6366197722844561)},
      {"sine_knee_clip(0.3,0.5)", sine_knee_clip(0.3f, 0.5f), 0.3f},
      {"sine_knee_clip(-0.5,0.5)", sine_knee_clip(-0.5f, 0.5f), -0.5f},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_bits(c.got, c.want)) << c.name << " " << c.got << " " << c.want;
  EXPECT_NEAR(asym_rational_clip(-1.0f), -0.6363636f, 1e-6f);
  EXPECT_NEAR(sine_rational_clip(0.999f), 0.5811f, 1e-4f);
}

TEST(Waveshaper, ShapesOverTheirRange) {
  // Inputs in [-3, 3) fall inside, across and beyond the knees at 0.4 and 1.
  const std::vector<float> xs = noise(4000, 21, 3.0f);
  for (float x : xs) {
    // rational_clip is odd-symmetric to the bit and bounded by 1.
    EXPECT_TRUE(same_bits(rational_clip(-x), -rational_clip(x))) << x;
    EXPECT_LT(std::fabs(rational_clip(x)), 1.0f);
    // The ripple curve is its base plus the ripple, rounded once.
    const float base = (x > 0.0f) ? exp_sine_clip(x) : exp_sine_clip(x);
    // At x = 0.5 the ripple is sin(2) * 0.04, matching the named point.
    EXPECT_TRUE(same_bits(exp_sine_ripple_clip(x), static_cast<float>(d(base) + std::sin(d(4.0f * x)) * 0.04))) << x;
    // sine_knee_clip is odd-symmetric and never exceeds its ceiling.
    EXPECT_TRUE(same_bits(sine_knee_clip(-x, 0.4f), -sine_knee_clip(x, 0.4f))) << x;
    // With t = 0.4 the ceiling is 0.4 plus 0.6 times the constant, about 0.782.
    EXPECT_LE(std::fabs(sine_knee_clip(x, 0.4f)), static_cast<float>(0.4 + d(0.6f) * 0.6366197722844561));
    // sine_knee_soft_clip equals sine_knee_clip except on the soft negative shoulder.
    if (x >= -0.4f || x <= -1.0f)
      EXPECT_TRUE(same_bits(sine_knee_soft_clip(x, 0.4f), sine_knee_clip(x, 0.4f))) << x;
    else
      EXPECT_LT(sine_knee_soft_clip(x, 0.4f), -0.4f);
  }
  // The soft shoulder, step by step: d = 0.6, k = d 0.01 in float.
  const float t = 0.4f, x = -0.7f;
  // Worked: k = 0.006 and k + 0.5 = 0.506, so s = 0.006 / (0.6 - 0.5 / 0.506 * 0.6), about 0.843.
  const float dd = 1.0f - t, k = dd * 0.01f;
  const float s = static_cast<float>(d(k) / (d(dd) - 0.5 / d(k + 0.5f) * d(dd)));
  // v = (0.5 + 0.7) - 0.4 = 0.8, giving -(0.843 * (0.6 - 0.625 * 0.6) + 0.4), about -0.590.
  const float v = (0.5f - x) - t;
  EXPECT_TRUE(same_bits(sine_knee_soft_clip(x, t), static_cast<float>(-(d(s) * (d(dd) - 0.5 / d(v) * d(dd)) + d(t)))));
  // Continuous at -t from below.
  EXPECT_NEAR(sine_knee_soft_clip(-0.4001f, 0.4f), -0.4f, 1e-3f);
}

// Limits 1 and 4 act as 0.99 for soft_clip_limited, and 1 does for sine_knee_soft_clip. A limit of
// 0.5 passes through unchanged.
TEST(Waveshaper, LimitsOfOneOrMoreBecome0_99) {
  for (float x : {-3.0f, -0.995f, 0.2f, 0.995f, 2.0f, 50.0f}) {
    EXPECT_TRUE(same_bits(soft_clip_limited(x, 1.0f), soft_clip(x, 0.99f))) << x;
    EXPECT_TRUE(same_bits(soft_clip_limited(x, 4.0f), soft_clip(x, 0.99f))) << x;
    EXPECT_TRUE(same_bits(soft_clip_limited(x, 0.5f), soft_clip(x, 0.5f))) << x;
    EXPECT_TRUE(same_bits(sine_knee_soft_clip(x, 1.0f), sine_knee_soft_clip(x, 0.99f))) << x;
  }
  // soft_clip at threshold 1 would give 2 back unchanged; at 0.99 it gives about 1.32.
  EXPECT_NE(soft_clip_limited(2.0f, 1.0f), 2.0f);  // not the identity
}
