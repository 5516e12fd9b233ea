// The clip curves: knee_clip at the listed points, as a hard clip for S = 0 and as S = L
// for S above L; hard_clip and sine_soft_clip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/clip_curves.h"

namespace {

struct Point {
  float L, S, x, y;
};

TEST(ClipCurves, KneeClipValues) {
  // Six-digit values: within half a unit of their last digit.
  const Point near[] = {
      {0.6f, 0.5f, 0.3f, 0.294709f},   {0.6f, 0.5f, 0.5f, 0.458678f}, {0.6f, 0.5f, 0.8f, 0.592725f},
      {0.6f, 0.5f, -0.5f, -0.458678f}, {1.0f, 1.0f, 0.5f, 0.479426f}, {1.0f, 1.0f, 1.0f, 0.841471f},
      {0.2f, 0.5f, 0.1f, 0.095885f},
  };
  for (const Point& p : near) EXPECT_NEAR(knee_clip(p.x, p.L, p.S), p.y, 5e-7f) << p.L << " " << p.S << " " << p.x;
  const Point exact[] = {
      // Up to the knee the input passes; from its end on the ceiling holds.
      {0.6f, 0.5f, 0.1f, 0.1f},
      {0.6f, 0.5f, -0.05f, -0.05f},
      {0.6f, 0.5f, 0.8854f, 0.6f},
      {0.6f, 0.5f, 3.0f, 0.6f},
      {0.6f, 0.5f, -1e30f, -0.6f},
      {1.0f, 1.0f, 1.5708f, 1.0f},
      {0.2f, 0.5f, 0.5f, 0.2f},
      {0.2f, 0.5f, -0.5f, -0.2f},
      // S = 0: a hard clip at L.
      {0.7f, 0.0f, 0.69f, 0.69f},
      {0.7f, 0.0f, 0.71f, 0.7f},
      {0.7f, 0.0f, -0.71f, -0.7f},
      {0.7f, 0.0f, 0.7f, 0.7f},
  };
  for (const Point& p : exact) EXPECT_EQ(knee_clip(p.x, p.L, p.S), p.y) << p.L << " " << p.S << " " << p.x;
  EXPECT_EQ(knee_clip(std::numeric_limits<float>::infinity(), 0.6f, 0.5f), 0.6f);
}

TEST(ClipCurves, KneeClipOfZeroAndSoftAboveLimit) {
  for (float L : {0.2f, 0.6f, 1.0f})
    for (float S : {0.0f, 0.3f, 1.0f}) {
      EXPECT_EQ(knee_clip(0.0f, L, S), 0.0f) << L << " " << S;
      EXPECT_FALSE(std::signbit(knee_clip(-0.0f, L, S))) << L << " " << S;  // -0 is not negative
    }
  // Any S at or above L is the same curve.
  for (int i = -300; i <= 300; ++i) {
    const float x = static_cast<float>(i) * 0.01f;
    ASSERT_EQ(knee_clip(x, 0.2f, 0.5f), knee_clip(x, 0.2f, 0.2f)) << x;
    ASSERT_EQ(knee_clip(x, 0.6f, 1.0f), knee_clip(x, 0.6f, 0.6f)) << x;
  }
}

TEST(ClipCurves, HardAndSineSoftClip) {
  EXPECT_EQ(hard_clip(3.0f, 1.0f), 3.0f);
  EXPECT_EQ(hard_clip(0.7f, 0.5f), 0.5f);
  EXPECT_EQ(hard_clip(-0.7f, 0.5f), -0.5f);
  EXPECT_EQ(hard_clip(0.3f, 0.5f), 0.3f);
  EXPECT_NEAR(sine_soft_clip(0.75f, 0.5f), 0.725079f, 5e-7f);
  EXPECT_NEAR(sine_soft_clip(2.0f, 0.5f), 0.81831f, 5e-7f);
  EXPECT_NEAR(sine_soft_clip(-2.0f, 0.5f), -0.81831f, 5e-7f);
  EXPECT_EQ(sine_soft_clip(-0.4f, 0.5f), -0.4f);
  EXPECT_EQ(sine_soft_clip(5.0f, 1.0f), 5.0f);
  // The knees flatten at +/-1 onto the values beyond.
  EXPECT_NEAR(sine_soft_clip(0.9999f, 0.5f), sine_soft_clip(1.0f, 0.5f), 1e-6f);
  EXPECT_NEAR(sine_soft_clip(-0.9999f, 0.5f), sine_soft_clip(-1.0f, 0.5f), 1e-6f);
}

}  // namespace
