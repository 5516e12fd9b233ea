/*
 * Maps a float sample through static clip curves: exponential, rational and sine shapes, some with
 * a differently shaped negative half, and threshold curves that stay linear within ±t. Two of them
 * take a t of 1 or more as 0.99, and below -t sine_knee_soft_clip uses soft_clip's hyperbolic
 * shoulder.
 */
#include "dsp/waveshaper.h"

#include <cmath>

#include "dsp/soft_clip.h"

namespace {

inline double dbl(float v) { return static_cast<double>(v); }

// Negative branch of exp_sine_clip, in double.
inline double exp_sine_negative(float x) {
  // u = 2x: the sine falls to -0.5 at u = -π/2, x ≈ -0.785, and holds there below.
  const float u = x + x;
  return dbl(u) > -1.570796327 ? std::sin(dbl(u)) * 0.5 : -0.5;
}

}  // namespace

float exp_clip(float x) {
  if (x > 0.0f) return static_cast<float>(1.0 - std::exp(-dbl(x)));
  return static_cast<float>(std::exp(dbl(x)) - 1.0);
}

float exp_sine_clip(float x) {
  if (x > 0.0f) return static_cast<float>(1.0 - std::exp(-dbl(x)));
  return static_cast<float>(exp_sine_negative(x));
}

float exp_sine_ripple_clip(float x) {
  const double ripple = std::sin(dbl(4.0f * x)) * 0.04;
  const float base =
      (x > 0.0f) ? static_cast<float>(1.0 - std::exp(-dbl(x))) : static_cast<float>(exp_sine_negative(x));
  return static_cast<float>(dbl(base) + ripple);
}

float rational_clip(float x) {
  if (x >= 0.0f) return static_cast<float>(1.0 - 1.0 / dbl(x + 1.0f));
  return static_cast<float>(1.0 / dbl(1.0f - x) - 1.0);
}

float asym_rational_clip(float x) {
  if (x >= 0.0f) return static_cast<float>(1.0 - 1.0 / dbl(x + 1.0f));
  // At x = 0 this is 3.8181818181 / 2 - 1.90909090905 = 0, meeting the positive half; far below it
  // nears -1.909.
  return static_cast<float>(3.8181818181 / dbl(2.0f - x) - 1.90909090905);
}

float sine_rational_clip(float x) {
  if (x < 0.0f) return static_cast<float>(1.0 / dbl(1.0f - x) - 1.0);
  if (x < 1.0f) return static_cast<float>(std::sin(dbl(x) * 1.570796327) * 0.581132111);
  return 1.0f;
}

float soft_clip_limited(float x, float t) {
  if (t >= 1.0f) t = 0.99f;
  return soft_clip(x, t);
}

float sine_knee_clip(float x, float t) {
  const float d = 1.0f - t;
  // c = (1 - t)·2/π gives the knee slope 1 at ±t and the peak t + c at x = ±1; t = 0.5 tops out
  // near 0.818.
  const double c = dbl(d) * 0.6366197722844561;
  if (x >= 1.0f) return static_cast<float>(dbl(t) + c);
  if (x <= -1.0f) return static_cast<float>(dbl(-t) - c);
  if (x > t) return static_cast<float>(std::sin(dbl(x - t) * 1.570796327 / dbl(d)) * c + dbl(t));
  if (x >= -t) return x;
  return static_cast<float>(dbl(-t) - std::sin(dbl(-x - t) * 1.570796327 / dbl(d)) * c);
}

float sine_knee_soft_clip(float x, float t) {
  if (t >= 1.0f) t = 0.99f;
  const float d = 1.0f - t;
  if (x >= 1.0f || x <= -1.0f || x >= -t) return sine_knee_clip(x, t);
  // -1 < x < -t: a hyperbolic shoulder instead of the sine one.
  const float k = d * 0.01f;
  const float s = static_cast<float>(dbl(k) / (dbl(d) - 0.5 / dbl(k + 0.5f) * dbl(d)));
  const float v = (0.5f - x) - t;
  return static_cast<float>(-(dbl(s) * (dbl(d) - 0.5 / dbl(v) * dbl(d)) + dbl(t)));
}
