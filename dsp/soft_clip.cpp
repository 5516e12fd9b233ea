/*
 * Clips softly: x passes within [-t, t]; beyond, a hyperbolic shoulder starts at ±t (u = 0.5
 * zeroes its bracket) and approaches ±(t + 0.5 + k). A t of 1 or NaN passes x through.
 */
#include "dsp/soft_clip.h"

#include <cmath>

float soft_clip(float x, float t) {
  if (t == 1.0f || std::isnan(t)) return x;
  const float e = 1.0f - t;
  const float k = e * 0.01f;
  const double ed = static_cast<double>(e);
  const float s = static_cast<float>(static_cast<double>(k) / (ed - (0.5 / static_cast<double>(k + 0.5f)) * ed));
  if (x > t) {
    const float u = (x + 0.5f) - t;
    return static_cast<float>((ed - (0.5 / static_cast<double>(u)) * ed) * static_cast<double>(s) + static_cast<double>(t));
  }
  if (x < -t) {
    const float u = (0.5f - x) - t;
    return -static_cast<float>((ed - (0.5 / static_cast<double>(u)) * ed) * static_cast<double>(s) + static_cast<double>(t));
  }
  return x;
}
