#include "plugins/compressor/compressor_engine.h"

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

// pow of float arguments in double, times a float quotient in double, rounded once.
inline float law(float base, float exponent, float factor) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)) *
                            static_cast<double>(factor));
}

// The target gain for detector level L, or false when no attack is due this sample.
inline bool target_gain(float L, float T, float r, bool soft, float* target) {
  if (!soft) {
    if (L > T) {
      *target = law(L / T, r, T / L);
      return true;
    }
    return false;
  }
  // Above 1.6 T the hard law replaces the soft one (computed only when it stands).
  if (L > 1.6f * T) {
    *target = law(L / T, r, T / L);
    return true;
  }
  const float k = 0.8f * T;
  if (L > k) {
    *target = law(L / k, r + r, k / L);
    return true;
  }
  return false;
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

template <int Channels, bool Bypass>
void run(CompressorEngine* e, Loop& s, float* const* out, const float* const* in, std::int32_t n) {
  const std::int32_t sps = e->samplesPerSlot;
  const std::int32_t spsWide = Channels * sps;  // both samples of a frame go into one slot
  const float ig = e->inputGain, T = e->threshold, r = e->ratioExponent;
  const bool soft = e->softKnee != 0, average = e->rms != 0;
  const std::int32_t attack = e->attack, release = e->release;
  float* const ring = s.ring;
  const std::int32_t length = s.length;
  std::int32_t w = s.w;
  float g = s.gain, rs = s.rmsSum, inPeak = s.inPeak, outPeak = s.outPeak;
  float releaseStep = e->releaseStep;
  PeakTrace* const inT = &e->inTrace;
  PeakTrace* const outT = &e->outTrace;
  PeakTrace* const gainT = &e->gainTrace;
  const float* const in0 = in[0];
  const float* const in1 = in[Channels - 1];
  float* const out0 = out[0];
  float* const out1 = out[Channels - 1];

  for (std::int32_t i = 0; i < n; ++i) {
    float x0 = in0[i];
    float x1 = (Channels == 2) ? in1[i] : 0.0f;
    const float a0 = std::fabs(x0);
    const float a1 = std::fabs(x1);
    peaktrace_push_magnitude(inT, a0, spsWide);
    if (Channels == 2) peaktrace_push_magnitude(inT, a1, spsWide);
    const float y0 = ring[w];
    const float y1 = (Channels == 2) ? ring[w + 1] : 0.0f;
    if (Bypass) {
      // The input enters the ring unchanged: the bypassed output keeps the ring's delay.
      ring[w] = x0;
      if (Channels == 2) ring[w + 1] = x1;
    } else {
      if (a0 > inPeak) inPeak = a0;
      if (Channels == 2 && a1 > inPeak) inPeak = a1;
      x0 = x0 * ig;
      x1 = x1 * ig;
      ring[w] = x0 * g;
      if (Channels == 2) ring[w + 1] = x1 * g;
    }
    // The running sum always follows the ring, whichever detector is chosen, so that it
    // is the true window sum when the average detector is switched on later.
    const std::int32_t j = behind(w, 16 * Channels, length);
    if (Channels == 2) {
      rs = rs - std::fabs(ring[j]) - std::fabs(ring[j + 1]);
      rs = rs + std::fabs(ring[w]) + std::fabs(ring[w + 1]);
    } else {
      rs = rs - std::fabs(ring[j]);
      rs = rs + std::fabs(ring[w]);
    }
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
      if (target_gain(L, T, r, soft, &t) && t < g) {
        e->target = t;
        const float step = static_cast<float>(static_cast<double>(1.0f - t / g) / static_cast<double>(attack));
        e->attackStep = step;
        g = g - step;
        releaseStep = static_cast<float>(static_cast<double>(1.0f - g) / static_cast<double>(release));
      }
      if (g < 1.0f) g = g + releaseStep;
    }
    w += Channels;
    if (w + Channels > length) w = 0;
    out0[i] = y0;
    if (Channels == 2) out1[i] = y1;
    if (Bypass) {
      peaktrace_push_magnitude(outT, 0.0f, sps);
      peaktrace_push_magnitude(gainT, 1.0f, sps);
    } else {
      const float b0 = std::fabs(y0), b1 = std::fabs(y1);
      if (b0 > outPeak) outPeak = b0;
      if (Channels == 2 && b1 > outPeak) outPeak = b1;
      peaktrace_push_magnitude(gainT, std::fabs(g), sps);
      peaktrace_push_magnitude(outT, b0, spsWide);
      if (Channels == 2) peaktrace_push_magnitude(outT, b1, spsWide);
    }
  }
  s.w = w;
  s.gain = g;
  s.rmsSum = rs;
  s.inPeak = inPeak;
  s.outPeak = outPeak;
  e->releaseStep = releaseStep;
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
  // The spec'd initial ring is `frames` floats; it is kept inside the buffer and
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
    // Not processed (and reported with no latency): a bypassed block copies its
    // channels straight through; otherwise nothing is read or written.
    if (bypass) {
      if (n > 0 && channels > 0 && out != nullptr && in != nullptr) {
        for (std::int32_t c = 0; c < channels; ++c) {
          if (out[c] == nullptr || in[c] == nullptr || out[c] == in[c]) continue;
          std::memmove(out[c], in[c], static_cast<std::size_t>(n) * sizeof(float));
        }
      }
      e->blockStartGain = 1.0f;
    }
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
