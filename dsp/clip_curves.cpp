#include "dsp/clip_curves.h"

namespace {

constexpr double kHalfPi = 1.570796327;
constexpr double kTwoOverPi = 0.6366197722844561;  // 2 / 3.141592654

}  // namespace

float knee_clip(float x, float L, float S) { return KneeClipCurve(L, S).apply(x); }

float hard_clip(float x, float t) {
  if (t == 1.0f) return x;
  if (x > t) return t;
  return x < -t ? -t : x;
}

float sine_soft_clip(float x, float t) {
  if (t == 1.0f) return x;
  const double td = static_cast<double>(t), xd = static_cast<double>(x);
  if (x >= 1.0f) return static_cast<float>(static_cast<double>(1.0f - t) * kTwoOverPi + td);
  if (x <= -1.0f) return static_cast<float>(-td - static_cast<double>(1.0f - t) * kTwoOverPi);
  if (x > t) {
    const double u = (xd - td) * kHalfPi / (1.0 - td);
    return static_cast<float>(std::sin(u) * ((1.0 - td) * kTwoOverPi) + td);
  }
  if (x >= -t) return x;
  const double u = (-xd - td) * kHalfPi / (1.0 - td);
  return static_cast<float>(-td - std::sin(u) * ((1.0 - td) * kTwoOverPi));
}
