/*
 * biquad_set turns a frequency into a normalised w and hands it to biquad_coefficients, which
 * first tries biquad_limit_response and otherwise designs the section in double from cos and sin
 * of the float angle, storing each coefficient as float. biquad_process copies the coefficients
 * and history into a BiquadSection, runs the block on the copies and stores only the history back.
 */
#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>

DspResult biquad_init(Biquad* f, int sampleRate) {
  if (f == nullptr) return kDspNoRecord;
  f->sampleRate = sampleRate;
  f->x2 = f->x1 = f->y2 = f->y1 = 0.0f;
  // type, q, w and enable are not touched.
  f->a2 = f->a1 = f->a0 = 1.0f;
  f->b2 = f->b1 = f->b0 = 1.0f;
  return kDspOk;
}

DspResult biquad_reset(Biquad* f) {
  if (f == nullptr) return kDspNoRecord;
  return biquad_init(f, f->sampleRate);
}

DspResult biquad_set(Biquad* f, int type, int frequency, int enable, float q) {
  if (f == nullptr) return kDspNoRecord;
  f->type = type;
  f->q = q;
  // Single precision, in this order: (2 / sr) * f, capped at the Nyquist frequency.
  const float w = std::min(2.0f / static_cast<float>(f->sampleRate) * static_cast<float>(frequency), 1.0f);
  f->w = w;
  f->enable = static_cast<float>(enable);

  biquad_coefficients(f, type, w, q);
  return kDspOk;
}

bool biquad_limit_response(Biquad* f, int type, float w) {
  // NaN fails w < 1 as well, so a NaN w goes down the limit path.
  if (w < 1.0f) return false;
  float b0 = 0.0f;
  switch (type) {
    case kBiquadLowPass:
      b0 = 1.0f;
      break;
    case kBiquadHighPass:
    case kBiquadBandPass:
      break;
    default:
      return false;
  }
  f->b0 = b0;
  f->b1 = f->b2 = 0.0f;
  f->a0 = 1.0f;
  f->a1 = f->a2 = 0.0f;
  return true;
}

bool biquad_coefficients(Biquad* f, int type, float w, float q) {
  // Unknown types return before any coefficient is written.
  if (type != kBiquadLowPass && type != kBiquadHighPass && type != kBiquadBandPass) return false;
  if (biquad_limit_response(f, type, w)) return true;
  // The angle is rounded to float before cos and sin are taken in double.
  const float omega = static_cast<float>(static_cast<double>(w) * 3.141592653589793);
  const double c = std::cos(static_cast<double>(omega));
  const double s = std::sin(static_cast<double>(omega));
  // q + q is formed in float. For w = 0.5 and q = 0.7071 the angle is about pi/2, so c is about 0,
  // s about 1 and alpha about 0.707; the low-pass then gets b0 = b2 = 0.5, b1 = 1, a0 about 1.707,
  // a1 about 0 and a2 about 0.293.
  const double alpha = s / static_cast<double>(q + q);

  switch (type) {
    case kBiquadLowPass:
      f->b0 = f->b2 = static_cast<float>((1.0 - c) * 0.5);
      f->b1 = static_cast<float>(1.0 - c);
      break;
    case kBiquadHighPass:
      f->b0 = f->b2 = static_cast<float>((1.0 + c) * 0.5);
      f->b1 = static_cast<float>(-(1.0 + c));
      break;
    default:  // band-pass
      f->b0 = static_cast<float>(s * 0.5);
      f->b1 = 0.0f;
      f->b2 = static_cast<float>(s * -0.5);
      break;
  }
  // a0 stays unnormalised; BiquadSection multiplies each output by 1 / a0.
  f->a0 = static_cast<float>(1.0 + alpha);
  f->a1 = static_cast<float>(-2.0 * c);
  f->a2 = static_cast<float>(1.0 - alpha);
  return true;
}

DspResult biquad_process(Biquad* f, float* out, const float* in, std::int32_t n) {
  if (f == nullptr) return kDspNoRecord;
  // Tested before the arrays, so null arrays with n of 0 or less return kDspOk.
  if (n <= 0) return kDspOk;
  if (out == nullptr || in == nullptr) return kDspNoBuffer;
  // The history lives in locals, so processing in place gives the same result.
  BiquadSection section(*f);
  for (std::int32_t i = 0; i < n; ++i) out[i] = section.run(in[i]);
  section.store(*f);
  return kDspOk;
}

// Only the pointer is checked.
DspResult biquad_check(const Biquad* f) { return f == nullptr ? kDspNoRecord : kDspOk; }
