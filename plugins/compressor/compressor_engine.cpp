#include "plugins/compressor/compressor_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Floats the buffer holds for a channel count and frame count: channels x frames, but
// never fewer than the ring, so the 512-float ring always lies inside the buffer.
std::int64_t buffer_floats(std::int32_t channels, std::int32_t frames) {
  const std::int64_t n = static_cast<std::int64_t>(channels) * static_cast<std::int64_t>(frames);
  return n > kCompressorRingFloats ? n : kCompressorRingFloats;
}

// Cheap estimates of log2 and exp2 (cubic fits): |log2 error| < 1.4e-3 for finite
// positive x, exp2 relative error < 1.3e-4 for |y| <= 64.
inline float approx_log2(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const float e = static_cast<float>(static_cast<std::int32_t>((bits >> 23) & 0xFFu) - 127);
  bits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float m;
  std::memcpy(&m, &bits, sizeof m);
  const float p = m - 1.0f;
  return e + p * (1.4234942f + p * (-0.58776924f + p * 0.16558988f));
}

inline float approx_exp2(float y) {
  std::int32_t n = static_cast<std::int32_t>(y);  // y in [-64, 64]: floor by hand
  if (static_cast<float>(n) > y) --n;
  const float f = y - static_cast<float>(n);
  const float m = 1.0f + f * (0.69542833f + f * (0.22694686f + f * 0.077374738f));
  const std::uint32_t bits = static_cast<std::uint32_t>(n + 127) << 23;  // 2^n, a normal float
  float scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return m * scale;
}

// True only when the law's value base^exponent (what the target works out to, within
// float rounding) is certainly at least 1% above g, so no attack can follow. The
// estimate errs by less than 0.2% for |exponent| <= 2: the exact power is then not
// needed, because a target that does not attack is never stored. Anything unusual
// (huge or non-finite values) answers false and takes the exact path.
inline bool surely_above(float base, float exponent, float g) {
  if (!(base > 0.0f && base < 1e30f) || !(std::fabs(exponent) <= 2.0f)) return false;
  const float y = exponent * approx_log2(base);
  if (!(std::fabs(y) <= 64.0f)) return false;
  return approx_exp2(y) >= g * 1.01f;
}

// pow of float arguments in double, times a float quotient in double, rounded once.
inline float law(float base, float exponent, float factor) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)) *
                            static_cast<double>(factor));
}

// The target gain for detector level L when it is below the current gain g (an attack
// is due); false when no attack follows this sample.
inline bool attack_target(float L, float T, float r, bool soft, float g, float* target) {
  float base, exponent, factor;
  if (!soft || L > 1.6f * T) {
    // Hard law; above 1.6 T it replaces the soft one (which is then not computed).
    if (!(L > T)) return false;
    base = L / T;
    exponent = r;
    factor = T / L;
  } else {
    const float k = 0.8f * T;
    if (!(L > k)) return false;
    base = L / k;
    exponent = r + r;
    factor = k / L;
  }
  // base^exponent * factor is base^(exponent - 1) up to float rounding.
  if (surely_above(base, exponent - 1.0f, g)) return false;
  const float t = law(base, exponent, factor);
  if (!(t < g)) return false;
  *target = t;
  return true;
}

struct Loop {
  float* ring;
  std::int32_t length;  // floats in the ring
  std::int32_t w;       // index of ringWrite
  float gain, rmsSum, inPeak, outPeak;
};

// Index of the ring value `back` floats before w, wrapping from the start to the end.
inline std::int32_t behind(std::int32_t w, std::int32_t back, std::int32_t length) {
  std::int32_t j = w - back;
  if (j < 0) j += length;
  if (j < 0) j = ((j % length) + length) % length;  // only for rings shorter than the window
  return j;
}

// Ring values of this magnitude or more (+24 dB above full scale, after the input gain)
// lie above anything ordinary audio brings. The running sum keeps the rounding error of
// the largest values it has held, far above the window's own once they have gone (held
// input of that size left the average detector off by decibels for good); so once such
// a value leaves the window, the sum is taken afresh from the window. Below this level
// the running sum's own error stays small (after 30 s of noise just under it at 96 kHz,
// the detector reads noise at -12 dBFS within 0.06 dB), and ordinary audio never takes
// the fresh sum: its bits are those of the running sum alone.
constexpr float kLoudRingValue = 16.0f;

// The magnitudes of the window's 16 frames ending at w, added in double and rounded once.
template <int Channels>
[[gnu::noinline, gnu::cold]] float window_sum(const float* ring, std::int32_t w, std::int32_t length) {
  double sum = 0.0;
  for (std::int32_t k = 15; k >= 0; --k) {
    const std::int32_t j = behind(w, k * Channels, length);
    sum += static_cast<double>(std::fabs(ring[j]));
    if (Channels == 2) sum += static_cast<double>(std::fabs(ring[j + 1]));
  }
  return static_cast<float>(sum);
}

template <int Channels, bool Bypass>
void run(CompressorEngine* e, Loop& s, float* const* out, const float* const* in, std::int32_t n) {
  const float ig = e->inputGain, T = e->threshold, r = e->ratioExponent;
  const bool soft = e->softKnee != 0, average = e->rms != 0;
  const double attack = static_cast<double>(e->attack), release = static_cast<double>(e->release);
  // For a float numerator and an integer divisor below 2^26, the product with the
  // double reciprocal rounds to the same float as the double quotient: the quotient lies
  // at least 2^-25/divisor (relative) from any float rounding midpoint unless it is itself
  // a float, and the product is within 2^-52 of it. This takes two divisions off the
  // per-sample chain through the gain.
  const bool reciprocal = e->attack < (1 << 26) && e->release < (1 << 26);
  const double invAttack = 1.0 / attack, invRelease = 1.0 / release;
  float* const ring = s.ring;
  const std::int32_t length = s.length;
  std::int32_t w = s.w;
  float g = s.gain, rs = s.rmsSum, inPeak = s.inPeak, outPeak = s.outPeak;
  float releaseStep = e->releaseStep, attackStep = e->attackStep, target = e->target;
  GainTraceWriters<Channels> traces(&e->inTrace, &e->outTrace, &e->gainTrace, e->samplesPerSlot);
  const float* const in0 = in[0];
  const float* const in1 = in[Channels - 1];
  float* const out0 = out[0];
  float* const out1 = out[Channels - 1];

  for (std::int32_t i = 0; i < n; ++i) {
    float x0 = in0[i];
    float x1 = (Channels == 2) ? in1[i] : 0.0f;
    const float a0 = std::fabs(x0);
    const float a1 = std::fabs(x1);
    traces.input(a0, a1);
    const float y0 = ring[w];
    const float y1 = (Channels == 2) ? ring[w + 1] : 0.0f;
    float s0, s1 = 0.0f;
    if (Bypass) {
      // The input enters the ring unchanged: the bypassed output keeps the ring's delay.
      s0 = x0;
      s1 = x1;
    } else {
      if (a0 > inPeak) inPeak = a0;
      if (Channels == 2 && a1 > inPeak) inPeak = a1;
      x0 = x0 * ig;
      x1 = x1 * ig;
      s0 = x0 * g;
      if (Channels == 2) s1 = x1 * g;
    }
    ring[w] = s0;
    if (Channels == 2) ring[w + 1] = s1;
    // The running sum always follows the ring, whichever detector is chosen, so that it
    // is the true window sum when the average detector is switched on later.
    const std::int32_t j = behind(w, 16 * Channels, length);
    const float leaving0 = std::fabs(ring[j]);
    const float leaving1 = (Channels == 2) ? std::fabs(ring[j + 1]) : 0.0f;
    if (Channels == 2) {
      rs = rs - leaving0 - leaving1;
      rs = rs + std::fabs(s0) + std::fabs(s1);
    } else {
      rs = rs - leaving0;
      rs = rs + std::fabs(s0);
    }
    // Every frame looks at what leaves: whether the sum is taken afresh must not depend on
    // where a host's blocks begin.
    if (std::max(leaving0, leaving1) >= kLoudRingValue) rs = window_sum<Channels>(ring, w, length);
    if (!Bypass) {
      float L;
      if (average) {
        L = rs * 0.083333336f;
      } else {
        L = std::fabs(x0);
        if (Channels == 2) {
          const float b = std::fabs(x1);
          if (b > L) L = b;
        }
      }
      float t;
      if (attack_target(L, T, r, soft, g, &t)) {
        target = t;
        const double num = static_cast<double>(1.0f - t / g);
        attackStep = static_cast<float>(reciprocal ? num * invAttack : num / attack);
        g = g - attackStep;
        const double rnum = static_cast<double>(1.0f - g);
        releaseStep = static_cast<float>(reciprocal ? rnum * invRelease : rnum / release);
      }
      if (g < 1.0f) g = g + releaseStep;
    }
    w += Channels;
    if (w + Channels > length) w = 0;
    out0[i] = y0;
    if (Channels == 2) out1[i] = y1;
    if (Bypass)
      traces.bypassed();
    else
      traces.output(y0, y1, g, outPeak);
  }
  traces.store();
  s.w = w;
  s.gain = g;
  s.rmsSum = rs;
  s.inPeak = inPeak;
  s.outPeak = outPeak;
  e->releaseStep = releaseStep;
  e->attackStep = attackStep;
  e->target = target;
}

}  // namespace

DspResult compressor_init(CompressorEngine* e, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  delete[] e->buffer;  // a second activation without deactivation must not leak
  e->buffer = nullptr;
  const std::int32_t frames = sampleRate / 8;
  const std::int64_t floats = buffer_floats(channels, frames);
  float* const p = new (std::nothrow) float[static_cast<std::size_t>(floats)];
  e->buffer = p;
  if (p == nullptr) {
    e->ringStart = e->ringEnd = e->ringWrite = nullptr;
    return kDspNoMemory;
  }
  e->ringStart = e->ringWrite = p;
  // The ring starts as `frames` floats (kept inside the buffer);
  // set-parameters makes it 512 before any processing.
  const std::int64_t initialRing = (frames > 0 && frames <= floats) ? frames : kCompressorRingFloats;
  e->ringEnd = p + initialRing;
  e->frames = frames;
  e->channels = channels;
  e->sampleRate = sampleRate;
  e->attack = sampleRate / 100;
  e->release = sampleRate / 10;
  e->inputGain = e->threshold = e->gain = e->blockStartGain = 1.0f;
  e->rms = e->softKnee = 0;
  e->rmsSum = 0.0f;
  e->bypass = 0;
  std::memset(p, 0, static_cast<std::size_t>(floats) * sizeof(float));
  e->samplesPerSlot = sampleRate / 200;
  peaktrace_clear(&e->inTrace);
  peaktrace_clear(&e->outTrace);
  peaktrace_clear(&e->gainTrace);
  return kDspOk;
}

DspResult compressor_set_params(CompressorEngine* e, std::int32_t bypass, std::int32_t rms, std::int32_t softKnee,
                                float inputGain, float threshold, float ratioExponent, std::int32_t attack,
                                std::int32_t release) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  e->rms = rms;
  e->softKnee = softKnee;
  e->inputGain = inputGain;
  e->ratioExponent = ratioExponent;
  e->threshold = (threshold > 0.0f) ? threshold : 0.05f;
  e->attack = (attack > 0) ? attack : 1;
  e->release = (release > 0) ? release : 1;
  if (e->ringStart != nullptr) e->ringEnd = e->ringStart + kCompressorRingFloats;
  return kDspOk;
}

DspResult compressor_process(CompressorEngine* e, float* const* out, const float* const* in, std::int32_t n,
                             std::int32_t channels) {
  if (e == nullptr) return kDspNoRecord;
  if (e->buffer == nullptr || e->ringStart == nullptr || e->ringEnd == nullptr) return kDspNoBuffer;
  // Missing channel arrays: refuse before touching anything.
  if (n > 0 && (channels == 1 || channels == 2)) {
    if (out == nullptr || in == nullptr) return kDspNoBuffer;
    for (std::int32_t c = 0; c < channels; ++c)
      if (out[c] == nullptr || in[c] == nullptr) return kDspNoBuffer;
  }
  peaktrace_reset(&e->inTrace);
  peaktrace_reset(&e->outTrace);
  peaktrace_reset(&e->gainTrace);

  const bool bypass = e->bypass != 0;
  if (!bypass) e->blockStartGain = e->gain;
  if (channels != 1 && channels != 2) {
    // Not processed (and reported with no latency): nothing is read or written, so the
    // outputs keep what the caller put there (the processor gives every output channel
    // its input before the engine runs).
    if (bypass) e->blockStartGain = 1.0f;
    return kDspOk;
  }
  if (!bypass) e->inPeak = e->outPeak = 0.0f;

  Loop s;
  s.ring = e->ringStart;
  const std::ptrdiff_t len = e->ringEnd - e->ringStart;
  s.length = static_cast<std::int32_t>(len > 0 ? len : 0);
  if (s.length < channels) return kDspNoBuffer;
  std::ptrdiff_t w = (e->ringWrite != nullptr) ? e->ringWrite - e->ringStart : 0;
  if (w < 0 || w + channels > s.length) w = 0;  // a ring shortened under the write position
  s.w = static_cast<std::int32_t>(w);
  s.gain = e->gain;
  s.rmsSum = e->rmsSum;
  s.inPeak = e->inPeak;
  s.outPeak = e->outPeak;

  if (n > 0) {
    if (channels == 2) {
      if (bypass)
        run<2, true>(e, s, out, in, n);
      else
        run<2, false>(e, s, out, in, n);
    } else {
      if (bypass)
        run<1, true>(e, s, out, in, n);
      else
        run<1, false>(e, s, out, in, n);
    }
  }
  e->ringWrite = e->ringStart + s.w;
  e->rmsSum = s.rmsSum;
  if (bypass) {
    e->blockStartGain = 1.0f;
  } else {
    e->gain = s.gain;
    e->inPeak = s.inPeak;
    e->outPeak = s.outPeak;
  }
  return kDspOk;
}

DspResult compressor_free(CompressorEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  delete[] e->buffer;
  e->blockStartGain = 1.0f;
  e->buffer = e->ringStart = e->ringWrite = e->ringEnd = nullptr;
  e->frames = e->channels = e->sampleRate = 0;
  e->attack = e->release = 0;
  e->rmsSum = 0.0f;
  return kDspOk;
}

DspResult compressor_clear(CompressorEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  if (e->buffer == nullptr) return kDspNoMemory;
  e->ringStart = e->ringWrite = e->buffer;
  e->ringEnd = e->buffer + kCompressorRingFloats;
  e->rmsSum = 0.0f;
  std::memset(e->buffer, 0, static_cast<std::size_t>(buffer_floats(e->channels, e->frames)) * sizeof(float));
  return kDspOk;
}
