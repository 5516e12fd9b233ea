/*
 * Out-of-line forms of the curves: knee_clip and sine_soft_clip forward to the header's inline
 * code.
 */
#include "dsp/clip_curves.h"

float knee_clip(float x, float L, float S) { return KneeClipCurve(L, S).apply(x); }

float hard_clip(float x, float t) {
  if (t == 1.0f) return x;
  if (x > t) return t;
  return x < -t ? -t : x;
}

float sine_soft_clip(float x, float t) { return sine_knee_clip<false>(x, t, t); }
