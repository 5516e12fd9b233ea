#include "plugins/limiter/limiter_engine.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// True for a finite value at or above t (false for NaN and infinities).
inline bool at_or_above(float v, float t) { return v >= t && v <= FLT_MAX; }

// The ring as the loop sees it. `samples` holds `length` floats: the input after the
// input gain, frames starting at multiples of the channel count from 0 up to `last`;
// the write position is `w`. `gains` holds, float for float, the gain each sample leaves
// with. Keeping the gain apart from the sample lets a new peak lower the waiting frames
// to its ramp without lowering again what an earlier peak already lowered: products of
// ramps would sink a sustained loud signal far below the threshold (toward silence with
// a look-ahead much longer than the release). One gain per float keeps each sample with
// its own gain when the channel count changes between blocks.
struct Ring {
  float* samples;
  float* gains;
  std::int32_t length;
  std::int32_t last;  // start of the last frame that fits
  std::int32_t w;
};

// The gains of the frames from `p` on upward, the j-th frame's held at or below
// gNew + (k0 - j) step.
template <int C>
inline void lower_to_ramp(float* p, std::int32_t frames, std::int32_t k0, float gNew, float step) {
  for (std::int32_t j = 0; j < frames; ++j) {
    const float t = gNew + static_cast<float>(k0 - j) * step;
    float* f = p + j * C;
    f[0] = f[0] < t ? f[0] : t;
    if (C == 2) f[1] = f[1] < t ? f[1] : t;
  }
}

// The ramp of a peak stored at w: the k-th frame back (k = 1 .. look - 1, from the
// ring's first frame on to its last one) leaves with at most gNew + k step, a line from
// the peak's gain up to the gain before the peak.
template <int C>
void ramp_back(const Ring& r, std::int32_t look, float gNew, float step) {
  const std::int32_t count = look - 1;
  std::int32_t first = r.w / C;  // frames before w down to the ring's start
  if (first > count) first = count;
  lower_to_ramp<C>(r.gains + r.w - first * C, first, first, gNew, step);
  const std::int32_t rest = count - first;  // frames k = first+1 .. count, from `last` down
  if (rest > 0) lower_to_ramp<C>(r.gains + r.last - (rest - 1) * C, rest, count, gNew, step);
}

// The largest gain at or below g with which a sample of magnitude a leaves at or below t:
// a x g rounds at most one or two steps above t where g is t / a or just below it.
inline float held_under(float a, float g, float t) {
  for (int i = 0; i < 4 && a * g > t; ++i) g = std::nextafter(g, 0.0f);
  return g;
}

template <int C, bool Bypass>
void run(LimiterEngine* e, Ring& ring, float* const* out, const float* const* in, std::int32_t n) {
  const float ig = e->inputGain, T = e->threshold;
  const float release = static_cast<float>(e->release);
  // The look-ahead used never reaches past the frames the ring holds.
  std::int32_t look = e->lookahead;
  if (look > ring.length / C) look = ring.length / C;
  if (look < 1) look = 1;
  const float lookF = static_cast<float>(look);
  float* const samples = ring.samples;
  float* const gains = ring.gains;
  const std::int32_t length = ring.length;
  std::int32_t w = ring.w;
  float g = e->gain, env = e->envelope, minGain = e->minGain, inPeak = e->inPeak, outPeak = e->outPeak;
  GainTraceWriters<C> traces(&e->inTrace, &e->outTrace, &e->gainTrace, e->samplesPerSlot);
  const float* const in0 = in[0];
  const float* const in1 = in[C - 1];
  float* const out0 = out[0];
  float* const out1 = out[C - 1];

  for (std::int32_t i = 0; i < n; ++i) {
    float x0 = in0[i];
    float x1 = (C == 2) ? in1[i] : 0.0f;
    const float a0 = std::fabs(x0);
    const float a1 = std::fabs(x1);
    traces.input(a0, a1);
    const float y0 = samples[w] * gains[w];
    const float y1 = (C == 2) ? samples[w + 1] * gains[w + 1] : 0.0f;
    if (Bypass) {
      // The input passes the ring unchanged: the bypassed output keeps the ring's delay.
      samples[w] = x0;
      gains[w] = 1.0f;
      if (C == 2) {
        samples[w + 1] = x1;
        gains[w + 1] = 1.0f;
      }
    } else {
      if (a0 > inPeak) inPeak = a0;
      if (C == 2 && a1 > inPeak) inPeak = a1;
      x0 = x0 * ig;
      samples[w] = x0;
      float a = std::fabs(x0);
      if (C == 2) {
        x1 = x1 * ig;
        samples[w + 1] = x1;
        const float b = std::fabs(x1);
        if (b > a) a = b;
      }
      if (a > env) env = a;
      float stored = g;
      if (a > T) {
        const float gNew = T / a;
        if (gNew < g) {
          if (gNew < minGain) minGain = gNew;
          ring.w = w;
          ramp_back<C>(ring, look, gNew, (g - gNew) / lookF);
          stored = gNew;
        }
        stored = held_under(a, stored, T);
      }
      gains[w] = stored;
      if (C == 2) gains[w + 1] = stored;
      // Release toward T; an envelope below T (or not finite) is T, so the gain stays
      // at or below 1.
      if (env > T) {
        env = env - (env - T) / release;
        if (!at_or_above(env, T)) env = T;
        g = T / env;
      } else {
        env = T;
        g = 1.0f;  // T / T
      }
    }
    w += C;
    if (w + C > length) w = 0;
    out0[i] = y0;
    if (C == 2) out1[i] = y1;
    if (Bypass)
      traces.bypassed();
    else
      traces.output(y0, y1, g, outPeak);
  }
  traces.store();
  ring.w = w;
  if (!Bypass) {
    e->gain = g;
    e->envelope = env;
    e->minGain = minGain;
    e->inPeak = inPeak;
    e->outPeak = outPeak;
  }
}

// Floats of the buffer: channels x frames, and never less than the ring's samples and
// its gains (2 x frames); 0 when the rate gives no ring.
std::int64_t buffer_floats(std::int32_t channels, std::int32_t frames) {
  if (frames <= 0) return 0;
  return static_cast<std::int64_t>(channels > 2 ? channels : 2) * frames;
}

}  // namespace

DspResult limiter_init(LimiterEngine* e, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  delete[] e->buffer;  // a second init without free must not leak
  e->buffer = e->ringStart = e->ringEnd = e->ringWrite = nullptr;
  const std::int32_t frames = sampleRate / 8;
  const std::int64_t floats = buffer_floats(channels, frames);
  float* const p = floats > 0 ? new (std::nothrow) float[static_cast<std::size_t>(floats)] : nullptr;
  e->frames = frames;
  e->channels = channels;
  e->sampleRate = sampleRate;
  e->lookahead = sampleRate / 100;
  e->release = sampleRate / 10;
  e->inputGain = e->threshold = e->gain = e->minGain = 1.0f;
  e->envelope = 0.0f;  // below any threshold: the first block starts it at T, with the gain 1
  e->inPeak = e->outPeak = 0.0f;
  e->reserved0 = 0.0f;
  e->reserved1 = 0;
  e->bypass = 0;
  e->samplesPerSlot = sampleRate / 200;
  peaktrace_clear(&e->inTrace);
  peaktrace_clear(&e->outTrace);
  peaktrace_clear(&e->gainTrace);
  if (p == nullptr) return kDspNoMemory;
  std::memset(p, 0, static_cast<std::size_t>(floats) * sizeof(float));
  e->buffer = e->ringStart = e->ringWrite = p;
  e->ringEnd = p + frames;
  return kDspOk;
}

DspResult limiter_set_params(LimiterEngine* e, std::int32_t bypass, float inputGain, float threshold,
                             std::int32_t lookahead, std::int32_t release) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  e->inputGain = inputGain;
  // An infinite threshold would make the gain inf / inf.
  e->threshold = (threshold > 0.0f && threshold <= FLT_MAX) ? threshold : 0.05f;
  if (lookahead > e->frames) lookahead = e->frames;
  e->lookahead = lookahead > 0 ? lookahead : 1;
  e->release = release > 0 ? release : 1;
  return kDspOk;
}

DspResult limiter_process(LimiterEngine* e, float* const* out, const float* const* in, std::int32_t n,
                          std::int32_t channels) {
  if (e == nullptr) return kDspNoRecord;
  if (e->buffer == nullptr || e->ringStart == nullptr || e->ringEnd == nullptr) return kDspNoBuffer;
  if (n > 0 && channels > 0) {
    if (out == nullptr || in == nullptr) return kDspNoBuffer;
    for (std::int32_t c = 0; c < channels; ++c)
      if (out[c] == nullptr || in[c] == nullptr) return kDspNoBuffer;
  }
  peaktrace_reset(&e->inTrace);
  peaktrace_reset(&e->outTrace);
  peaktrace_reset(&e->gainTrace);
  // An envelope below T (the engine was just built, T was raised) or not finite is T.
  if (!at_or_above(e->envelope, e->threshold)) e->envelope = e->threshold;

  const bool bypass = e->bypass != 0;
  e->minGain = bypass ? 1.0f : e->gain;
  // Not processed (and reported with no latency): nothing is read or written, so the
  // outputs keep what the caller put there (the processor gives every output channel its
  // input before the engine runs).
  if (channels != 1 && channels != 2) return kDspOk;
  const std::ptrdiff_t length = e->ringEnd - e->ringStart;
  // The ring's samples fill the buffer's first `frames` floats, its gains follow them.
  if (e->ringStart != e->buffer || length < channels || length > e->frames) return kDspNoBuffer;
  Ring ring;
  ring.samples = e->ringStart;
  ring.length = static_cast<std::int32_t>(length);
  ring.last = (ring.length / channels - 1) * channels;
  ring.gains = e->buffer + e->frames;  // the half the ring's samples leave free
  std::ptrdiff_t w = (e->ringWrite != nullptr) ? e->ringWrite - e->ringStart : 0;
  // A position with fewer than `channels` floats left (a mono block before a stereo one)
  // starts the ring again.
  if (w < 0 || w + channels > length) w = 0;
  ring.w = static_cast<std::int32_t>(w);
  if (!bypass) e->inPeak = e->outPeak = 0.0f;

  if (n > 0) {
    if (channels == 2) {
      if (bypass)
        run<2, true>(e, ring, out, in, n);
      else
        run<2, false>(e, ring, out, in, n);
    } else {
      if (bypass)
        run<1, true>(e, ring, out, in, n);
      else
        run<1, false>(e, ring, out, in, n);
    }
  }
  e->ringWrite = e->ringStart + ring.w;
  return kDspOk;
}

DspResult limiter_free(LimiterEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  delete[] e->buffer;
  e->minGain = 1.0f;
  e->buffer = e->ringStart = e->ringEnd = e->ringWrite = nullptr;
  e->frames = e->channels = e->sampleRate = 0;
  e->lookahead = e->release = 0;
  return kDspOk;
}

DspResult limiter_clear(LimiterEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  if (e->buffer == nullptr) return kDspNoMemory;
  e->ringStart = e->ringWrite = e->buffer;
  e->ringEnd = e->buffer + e->frames;
  std::memset(e->buffer, 0, static_cast<std::size_t>(buffer_floats(e->channels, e->frames)) * sizeof(float));
  return kDspOk;
}
