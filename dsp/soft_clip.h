// Memoryless clip curve: linear up to the threshold t (below 1), then a hyperbolic
// shoulder approaching t + 0.5 + 0.01 (1 - t).
#pragma once

#include <cmath>

// Inline so that a caller looping with one threshold gets the shoulder scale s hoisted.
inline float soft_clip(float x, float t) {
  if (t == 1.0f || std::isnan(t)) return x;
  const float e = 1.0f - t;
  const float k = e * 0.01f;    // single precision
  const float half = k + 0.5f;  // single precision
  // For thresholds within a few millionths of 1, k + 0.5 rounds to 0.5 and the shoulder's
  // scale below would divide by zero: the curve is then the identity, its limit at t = 1.
  if (half == 0.5f) return x;
  const double ed = static_cast<double>(e);
  // k + 0.5 in float, the rest in double, rounded once.
  const float s = static_cast<float>(static_cast<double>(k) / (ed - (0.5 / static_cast<double>(half)) * ed));
  if (x > t) {
    const float u = (x + 0.5f) - t;
    return static_cast<float>((ed - (0.5 / static_cast<double>(u)) * ed) * static_cast<double>(s) +
                              static_cast<double>(t));
  }
  if (x < -t) {
    const float u = (0.5f - x) - t;
    return -static_cast<float>((ed - (0.5 / static_cast<double>(u)) * ed) * static_cast<double>(s) +
                               static_cast<double>(t));
  }
  return x;
}
