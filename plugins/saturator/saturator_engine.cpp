#include "plugins/saturator/saturator_engine.h"

#include <cstring>

#include "dsp/clip_curves.h"
#include "framework/display/two_trace_block.h"

namespace {

// The shoulder scale of asym_soft_clip for the knee parameter L: with k = 1 - L and
// a = 0.01 k in float, a / (k - 0.5 / (a + 0.5) k), a + 0.5 in float and the rest in
// double, rounded to float. Algebraically 0.01 + 0.5 / k. `degenerate` is set where
// a + 0.5 rounds to 0.5, which would divide by zero.
float shoulder_scale(float L, bool* degenerate) {
  const float k = 1.0f - L;
  const float a = k * 0.01f;
  const float half = a + 0.5f;
  *degenerate = half == 0.5f;
  if (*degenerate) return 0.0f;
  const double kd = static_cast<double>(k);
  return static_cast<float>(static_cast<double>(a) / (kd - (0.5 / static_cast<double>(half)) * kd));
}

// Above this knee parameter the negative shoulder keeps the scale it has here.
constexpr float kNegativeScaleLimit = 0.9f;

}  // namespace

AsymSoftClipCurve::AsymSoftClipCurve(float limit, float negativeFactor) {
  L = limit;
  Ln = static_cast<float>(static_cast<double>(limit) * static_cast<double>(negativeFactor));
  const float k = 1.0f - limit;
  kn = 1.0f - Ln;
  bool degenerate = false;
  s = shoulder_scale(limit, &degenerate);
  identity = limit == 1.0f || degenerate;
  bool negativeDegenerate = false;
  sNeg = limit <= kNegativeScaleLimit ? s : shoulder_scale(kNegativeScaleLimit, &negativeDegenerate);
  kd = static_cast<double>(k);
  knd = static_cast<double>(kn);
  sd = static_cast<double>(s);
  sNegd = static_cast<double>(sNeg);
  Ld = static_cast<double>(L);
  Lnd = static_cast<double>(Ln);
}

SineSaturateCurve::SineSaturateCurve(float L) {
  outerOnly = L == 0.0f;
  const float w = static_cast<float>(1.2 - static_cast<double>(L));
  W = static_cast<double>(w);
  Wk = W * kTwoOverPi;
  e = static_cast<float>(0.63662 - Wk);
}

float asym_soft_clip(float x, float L) { return AsymSoftClipCurve(L, 0.9f).apply(x); }

float asym_soft_clip_08(float x, float L) { return AsymSoftClipCurve(L, 0.8f).apply(x); }

float sine_saturate(float x, float L) { return SineSaturateCurve(L).apply(x); }

float asym_sine_clip(float x, float L) {
  return sine_knee_clip<true>(x, L, static_cast<float>(static_cast<double>(L) * 0.6));
}

DspResult saturator_init(SaturatorEngine* e, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = channels;
  e->sampleRate = sampleRate;
  e->mode = 0;
  e->gain = 1.0f;
  e->limit = 0.5f;
  e->outGain = 1.0f;
  e->inPeak = e->outPeak = 0.0f;
  e->bypass = 0;
  e->samplesPerSlot = sampleRate / 200;
  peaktrace_clear(&e->inTrace);
  peaktrace_clear(&e->outTrace);
  return kDspOk;
}

DspResult saturator_reset(SaturatorEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = e->sampleRate = e->mode = 0;
  return kDspOk;
}

DspResult saturator_reset_peaks(SaturatorEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->inPeak = e->outPeak = 0.0f;
  return kDspOk;
}

DspResult saturator_set_params(SaturatorEngine* e, std::int32_t bypass, std::int32_t mode, float gain, float limit,
                               float outGain) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  e->mode = mode;
  e->gain = gain;
  e->limit = limit;
  e->outGain = outGain;
  return kDspOk;
}

namespace {

// The output sample of a gained input: the curve, then the output gain. Where the curve
// passes its input unchanged this is x * outGain, which the block loop does four values
// at a time.
template <class Curve>
struct ScaledCurve {
  const Curve& curve;
  float outGain;
  float operator()(float x) const { return curve.apply(x) * outGain; }
  qx::LinearSpan linearSpan() const { return {curve.linearLow(), curve.linearHigh(), outGain}; }
};

}  // namespace

DspResult saturator_process(SaturatorEngine* e, float* const* out, const float* const* in, std::int32_t frames,
                            std::int32_t channels) {
  if (e == nullptr) return kDspNoRecord;
  qx::TwoTraceRecord r{e->inTrace, e->outTrace, e->inPeak, e->outPeak, e->samplesPerSlot, e->bypass != 0, e->gain};
  const float outGain = e->outGain;
  if (e->mode != 0) {
    const SineSaturateCurve curve(e->limit);
    return qx::two_trace_process(r, ScaledCurve<SineSaturateCurve>{curve, outGain}, out, in, frames, channels);
  }
  const AsymSoftClipCurve curve(e->limit, 0.9f);
  return qx::two_trace_process(r, ScaledCurve<AsymSoftClipCurve>{curve, outGain}, out, in, frames, channels);
}
