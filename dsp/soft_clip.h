// Memoryless clip curve: linear up to the threshold t (below 1), then a hyperbolic
// shoulder approaching t + 0.5 + 0.01 (1 - t).
#pragma once

float soft_clip(float x, float t);
