// Static transfer curves y = f(x). Arithmetic: float + float and float - float stay in
// float (as noted per curve); exp, sin, divisions by a widened float and products with
// double constants are in double; each result is rounded once to float.
#pragma once

float exp_clip(float x);
float exp_sine_clip(float x);
float exp_sine_ripple_clip(float x);
float rational_clip(float x);
float asym_rational_clip(float x);
float sine_rational_clip(float x);
// soft_clip with limit t, a limit of 1 or more taken as 0.99.
float soft_clip_limited(float x, float t);
float sine_knee_clip(float x, float t);
float sine_knee_soft_clip(float x, float t);
