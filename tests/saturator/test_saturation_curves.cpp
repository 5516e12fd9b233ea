// The saturator's curves: the values they give at the listed points, their shape near the
// knees, and the two places where the plain formulas fail near L = 1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugins/saturator/saturator_engine.h"

namespace {

struct Point {
  float L, x, y;
};

// Six-digit values: within half a unit of their last digit. Exact ones: bit for bit.
void expect_points(float (*curve)(float, float), const Point* points, std::size_t count, bool exact) {
  for (std::size_t i = 0; i < count; ++i) {
    const Point& p = points[i];
    const float y = curve(p.x, p.L);
    if (exact)
      EXPECT_EQ(y, p.y) << "L " << p.L << " x " << p.x;
    else
      EXPECT_NEAR(y, p.y, 5e-7f) << "L " << p.L << " x " << p.x;
  }
}

TEST(SaturationCurves, AsymSoftClipValues) {
  const Point exact[] = {
      {1.0f, 16.0f, 16.0f}, {1.0f, -16.0f, -16.0f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.45f, -0.45f}, {0.5f, 0.2f, 0.2f},
  };
  expect_points(asym_soft_clip, exact, std::size(exact), true);
  const Point near[] = {
      {0.5f, 1.0f, 0.7525f},     {0.5f, 2.0f, 0.87875f},  {0.5f, -0.5f, -0.5005f},
      {0.5f, -1.0f, -0.740976f}, {0.9f, 1.0f, 0.983501f}, {0.9f, -1.0f, -1.072121f},
  };
  expect_points(asym_soft_clip, near, std::size(near), false);
  // Very large inputs approach 1.005 and -1.0055.
  EXPECT_NEAR(asym_soft_clip(1e30f, 0.5f), 1.005f, 1e-6f);
  EXPECT_NEAR(asym_soft_clip(-1e30f, 0.5f), -1.0055f, 1e-6f);
  EXPECT_EQ(asym_soft_clip(std::numeric_limits<float>::infinity(), 0.5f), asym_soft_clip(1e38f, 0.5f));
}

TEST(SaturationCurves, SineSaturateValues) {
  const Point exact[] = {
      {0.5f, 0.891f, kSinePeak},
      {0.5f, 5.0f, kSinePeak},
      {0.5f, -0.75f, -kSinePeak},
      {1.0f, 0.3f, 0.3f},
      {1.0f, 0.5f, 0.5f},
      {1.0f, 0.71f, kSinePeak},
      {1.0f, 1e30f, kSinePeak},
      // L = 0: identity inside (-1, 1), the limits outside.
      {0.0f, 0.9f, 0.9f},
      {0.0f, -0.99f, -0.99f},
      {0.0f, 1.0f, kSinePeak},
      {0.0f, -3.0f, -kSinePeak},
  };
  expect_points(sine_saturate, exact, std::size(exact), true);
  const Point near[] = {
      {0.5f, 0.3f, 0.298916f},
      {0.5f, 0.5f, 0.475824f},
      {0.5f, 0.8f, 0.627364f},
      {0.5f, -0.5f, -0.499269f},
      {1.0f, 0.7f, 0.636281f},
      {0.5f, -0.7456f, -0.63662f},
      // The positive knee starts below zero for L under 0.2.
      {0.1f, 0.0f, -0.000088f},
  };
  expect_points(sine_saturate, near, std::size(near), false);
  EXPECT_EQ(kSinePeak, static_cast<float>(0.6366197466850281));
  EXPECT_EQ(kSineNegativeKnee, static_cast<float>(0.44563406705856323));
}

TEST(SaturationCurves, FurtherFormsKeepTheirKnees) {
  for (float L : {0.3f, 0.5f, 0.9f}) {
    // asym_soft_clip_08: identity from -0.8 L to L, bending below.
    const float Ln = static_cast<float>(static_cast<double>(L) * 0.8);
    EXPECT_EQ(asym_soft_clip_08(-Ln, L), -Ln);
    EXPECT_EQ(asym_soft_clip_08(L, L), L);
    EXPECT_NE(asym_soft_clip_08(-Ln - 0.1f, L), -Ln - 0.1f);
    // asym_sine_clip: identity from -0.6 L to L, flat at +/-1 and beyond.
    const float Ls = static_cast<float>(static_cast<double>(L) * 0.6);
    EXPECT_EQ(asym_sine_clip(L, L), L);
    EXPECT_EQ(asym_sine_clip(-Ls, L), -Ls);
    const float top = static_cast<float>(static_cast<double>(1.0f - L) * 0.6366197722844561 + L);
    EXPECT_EQ(asym_sine_clip(1.0f, L), top);
    EXPECT_EQ(asym_sine_clip(7.0f, L), top);
    EXPECT_NEAR(asym_sine_clip(0.9999f, L), top, 1e-6f);
    EXPECT_NEAR(asym_sine_clip(-0.9999f, L), asym_sine_clip(-1.0f, L), 1e-6f);
  }
  EXPECT_EQ(asym_sine_clip(3.0f, 1.0f), 3.0f);
  EXPECT_EQ(asym_soft_clip_08(3.0f, 1.0f), 3.0f);
}

// Every curve rises with its input, in both modes and across the knee parameter. (The
// sine knee ends at 0.63662, a little above the float 0.63661975 that follows it.)
TEST(SaturationCurves, CurvesRise) {
  for (float L : {0.1f, 0.3f, 0.55f, 0.8f, 0.9f, 0.95f, 0.999f, 0.9999999f}) {
    float prevA = -std::numeric_limits<float>::infinity(), prevS = prevA;
    for (int i = -4000; i <= 4000; ++i) {
      const float x = static_cast<float>(i) * 0.001f;
      const float a = asym_soft_clip(x, L), s = sine_saturate(x, L);
      ASSERT_GE(a, prevA) << "L " << L << " x " << x;
      ASSERT_GE(s, prevS - 4e-7f) << "L " << L << " x " << x;
      prevA = a;
      prevS = s;
    }
  }
}

// Near L = 1 the plain formulas divide by zero (where (1 - L) x 0.01 + 0.5 rounds to
// 0.5) or let the negative shoulder grow without bound (at L 0.999 an input of -1 came
// out near -9.4, at 0.9999 near -83). The curve stays finite and no input leaves more
// than 0.62 dB above its level, for every L.
TEST(SaturationCurves, AsymSoftClipStaysBoundedNearOne) {
  // 0.9999999 is what a VST2 host's float can give: 0.9 x + 0.1 for x just below 1.
  EXPECT_EQ(asym_soft_clip(0.75f, 0.9999999f), 0.75f);
  EXPECT_EQ(asym_soft_clip(-1.0f, 0.9999999f), -1.0f);
  EXPECT_EQ(asym_soft_clip(1e30f, 0.99999994f), 1e30f);
  const float ratio = 1.0741f;  // 0.62 dB
  for (float L :
       {0.2f, 0.5f, 0.7f, 0.9f, 0.95f, 0.99f, 0.999f, 0.9999f, 0.99999f, 0.999999f, 0.9999999f, 0.99999994f}) {
    for (float x = 0.001f; x < 1e6f; x *= 1.01f) {
      const float up = asym_soft_clip(x, L), down = asym_soft_clip(-x, L);
      ASSERT_TRUE(std::isfinite(up) && std::isfinite(down)) << "L " << L << " x " << x;
      ASSERT_LE(std::fabs(up), x * ratio) << "L " << L << " x " << x;
      ASSERT_LE(std::fabs(down), x * ratio) << "L " << L << " x " << -x;
    }
  }
  // The negative shoulder's bound leaves the curves up to L = 0.9 alone: at 0.9 it is
  // the listed value, and just above it the shoulder moves on continuously.
  EXPECT_NEAR(asym_soft_clip(-1.0f, 0.9f), -1.072121f, 5e-7f);
  EXPECT_NEAR(asym_soft_clip(-1.0f, 0.90001f), -1.072121f, 1e-4f);
}

}  // namespace
