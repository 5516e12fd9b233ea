// The clip curves of the clippers: knee_clip (the clipper's curve, which the four-band
// clipper applies to each band), hard_clip and sine_soft_clip. Pure functions of floats.
#pragma once

#include <cmath>

// knee_clip(x, L, S): odd-symmetric; linear up to t = L - w with w = min(L, S), then a
// sine-shaped knee t + w sin((|x| - t) / w) that reaches the ceiling L with slope 0 at
// |x| = t + w pi/2; every larger input gives exactly L. S = 0 is a hard clip at L; S
// above L acts as S = L.
float knee_clip(float x, float L, float S);
// The ceiling L of knee_clip that a clipper's normalised Limit x sets: 0.8 x + 0.2 in
// double, narrowed (0.2 to 1.0); its text shows the same quantity in percent.
inline float clip_limit(double x) { return static_cast<float>(0.8 * x + 0.2); }
// x when t is 1; otherwise x held within -t..t.
float hard_clip(float x, float t);
// Symmetric sine knees at +/-t that flatten at x = +/-1; identity for t = 1.
float sine_soft_clip(float x, float t);

// The sine-knee clip that sine_soft_clip and the saturator's asym_sine_clip are: the
// identity from -q to p (everywhere for p = 1), beyond them sine knees that flatten at
// x = +/-1 onto p + (1 - p) 2/pi and -(q + (1 - q) 2/pi). The negative knee's product is
// formed as sin(u) x ((1 - q) 2/pi), or with ScaleLast as (sin(u) x (1 - q)) x 2/pi.
template <bool ScaleLast>
float sine_knee_clip(float x, float p, float q) {
  constexpr double kHalfPi = 1.570796327;
  constexpr double kTwoOverPi = 0.6366197722844561;  // 2 / 3.141592654
  if (p == 1.0f) return x;
  const double pd = static_cast<double>(p), qd = static_cast<double>(q), xd = static_cast<double>(x);
  if (x >= 1.0f) return static_cast<float>(static_cast<double>(1.0f - p) * kTwoOverPi + pd);
  if (x <= -1.0f) return static_cast<float>(-qd - static_cast<double>(1.0f - q) * kTwoOverPi);
  if (x > p) {
    const double u = (xd - pd) * kHalfPi / (1.0 - pd);
    return static_cast<float>(std::sin(u) * ((1.0 - pd) * kTwoOverPi) + pd);
  }
  if (x >= -q) return x;
  const double u = (-xd - qd) * kHalfPi / (1.0 - qd);
  if (ScaleLast) return static_cast<float>(-qd - std::sin(u) * (1.0 - qd) * kTwoOverPi);
  return static_cast<float>(-qd - std::sin(u) * ((1.0 - qd) * kTwoOverPi));
}

// knee_clip with the terms of L and S worked out once; apply(x) is exactly knee_clip.
struct KneeClipCurve {
  float L, w, t;

  KneeClipCurve(float limit, float soft) : L(limit), w(limit < soft ? limit : soft), t(limit - w) {}
  inline float apply(float x) const {
    const float a = std::fabs(x);
    // Up to the knee the result is |x| with x's sign: x itself, except that -0 gives +0
    // (-0 is not negative); adding +0 does exactly that and keeps every other value.
    if (a <= t) return x + 0.0f;
    float y = a;  // NaN stays
    if (a > t) {
      if (w == 0.0f) {
        y = L;
      } else {
        const float u = (a - t) / w;
        if (static_cast<double>(u) >= 1.570796327)
          y = L;
        else
          y = static_cast<float>(std::sin(static_cast<double>(u)) * static_cast<double>(w) + static_cast<double>(t));
      }
    }
    return x < 0.0f ? -y : y;
  }
};
