#include "plugins/amp/cabinet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "dsp/lanes.h"
#include "plugins/amp/ir_loader.h"
#include "plugins/amp/speaker_tables.h"

namespace {

constexpr int kSourceRate = 44100;
constexpr int kFadeSamples = 256;
constexpr int kMaxSource = kImpulseFileMaxSamples;  // longest source: 1024 samples

std::atomic_ref<std::int32_t> stage_state(CabinetConvolver* c) { return std::atomic_ref<std::int32_t>(c->stageState); }

// Resamples a 44100 Hz source to the cabinet's rate into dst (capacity samples) and
// returns the length kept: cut to capacity with a 256-sample fade-out, or padded with
// zeros up to capacity.
int prepare_response(int sampleRate, int capacity, const std::int16_t* src, int count, float* dst) {
  float tmp[kMaxSource];
  count = std::min(count, kMaxSource);
  int length = count;
  ir_resample(1, tmp, &length, sampleRate, src, count, kSourceRate, nullptr);
  if (length > capacity) {
    std::memcpy(dst, tmp, sizeof(float) * capacity);
    for (int m = 0; m < kFadeSamples; ++m) {
      const int k = capacity - kFadeSamples + m;
      if (k >= 0) dst[k] *= static_cast<float>(kFadeSamples - m) / static_cast<float>(kFadeSamples);
    }
    length = capacity;
  } else {
    std::memcpy(dst, tmp, sizeof(float) * length);
    std::fill(dst + length, dst + capacity, 0.0f);
  }
  return length;
}

void clear_acc(CabinetConvolver* c) {
  std::fill(c->acc, c->acc + c->capacity + kCabinetTail, 0.0f);
  c->accLive = 0;
}

// Audio thread: takes over a response that a loader left complete in the stage. Never
// waits: a stage being written is left for a later call.
bool take_stage(CabinetConvolver* c) {
  if (c->stage == nullptr) return false;
  auto state = stage_state(c);
  std::int32_t expected = kStageReady;
  if (state.load(std::memory_order_acquire) != kStageReady ||
      !state.compare_exchange_strong(expected, kStageTaking, std::memory_order_acquire))
    return false;
  std::memcpy(c->ir, c->stage, sizeof(float) * c->capacity);
  c->length = c->stageLength;
  state.store(kStageEmpty, std::memory_order_release);
  clear_acc(c);
  return true;
}

// Loader side: claims the stage (waiting only while the audio thread copies it out or
// another loader writes it), so the audio thread never sees a half-written response.
void claim_stage(CabinetConvolver* c) {
  auto state = stage_state(c);
  for (;;) {
    std::int32_t s = state.load(std::memory_order_acquire);
    if ((s == kStageEmpty || s == kStageReady) &&
        state.compare_exchange_weak(s, kStageWriting, std::memory_order_acquire))
      return;
    std::this_thread::yield();
  }
}

// One wet term, as the plain loop forms it: (ir[j] * x) * wetW, added to the cell.
inline void add_term(float& cell, float tap, float x, float wetW) { cell += (tap * x) * wetW; }

// Direct convolution of m samples. The plain loop, per input i in order, subtracts
// dryW * x[i] from acc[i] and then adds the wet terms (ir[j] * x[i]) * wetW to
// acc[delay + i + j]. Only the order in which each cell receives its terms matters, so:
//  - the wet terms go in input order per cell, four inputs per pass over the response:
//    each cell loads and stores once per four inputs, and the pass runs across the
//    response, where lanes are independent, so vector code gives the same bits;
//  - a cell p < m receives no wet term from inputs after p, so its dry term, subtracted
//    at input p, comes after all its wet terms, except that with no delay the first tap
//    of input p itself lands on cell p after the dry term: with delay 0 those terms
//    are left out of the passes and added after the dry terms.
// Inlined into each path's function, so that it is compiled for that instruction set.
QX_DSP_INLINE void convolve_body(float* __restrict acc, const float* __restrict ir, const float* __restrict in, int m,
                                 int taps, int delay, float dryW, float wetW) {
  const int j0 = delay == 0 ? 1 : 0;
  int i = 0;
  for (; i + 4 <= m; i += 4) {
    const float x0 = in[i], x1 = in[i + 1], x2 = in[i + 2], x3 = in[i + 3];
    const float xs[4] = {x0, x1, x2, x3};
    float* __restrict a = acc + delay + i;  // cell a[q] takes tap q - k of input i + k
    auto edge = [&](int q) {
      for (int k = 0; k < 4; ++k) {
        const int j = q - k;
        if (j >= j0 && j < taps) add_term(a[q], ir[j], xs[k], wetW);
      }
    };
    const int headEnd = std::min(j0 + 3, taps + 3);
    for (int q = j0; q < headEnd; ++q) edge(q);
    for (int q = j0 + 3; q < taps; ++q) {
      float v = a[q];
      v += (ir[q] * x0) * wetW;
      v += (ir[q - 1] * x1) * wetW;
      v += (ir[q - 2] * x2) * wetW;
      v += (ir[q - 3] * x3) * wetW;
      a[q] = v;
    }
    for (int q = std::max(taps, j0 + 3); q < taps + 3; ++q) edge(q);
  }
  for (; i < m; ++i) {
    const float x = in[i];
    float* __restrict a = acc + delay + i;
    for (int j = j0; j < taps; ++j) add_term(a[j], ir[j], x, wetW);
  }
  for (int p = 0; p < m; ++p) {
    acc[p] = acc[p] - dryW * in[p];
    if (delay == 0) add_term(acc[p], ir[0], in[p], wetW);
  }
}

// The x86-64 baseline (SSE2), and AVX2 where init chose it. The build forbids fused
// multiply-adds, and the vector lanes run across the cells, each taking exactly its
// scalar operations: both give the same bits.
void convolve_sse2(float* acc, const float* ir, const float* in, int m, int taps, int delay, float dryW, float wetW) {
  convolve_body(acc, ir, in, m, taps, delay, dryW, wetW);
}

__attribute__((target("avx2"))) void convolve_avx2(float* acc, const float* ir, const float* in, int m, int taps,
                                                   int delay, float dryW, float wetW) {
  convolve_body(acc, ir, in, m, taps, delay, dryW, wetW);
}

}  // namespace

DspResult cabinet_init(CabinetConvolver* c, int /*channels*/, int sampleRate) {
  if (c == nullptr) return kDspNoRecord;
  c->channels = 1;
  c->sampleRate = sampleRate;
  c->index = 0;
  c->mix = 1.0f;
  c->phaseSign = 1.0f;
  c->micDelay = 0;
  c->length = 0;
  c->busy = 0;
  c->capacity = std::max(sampleRate / 10, 0);
  c->ir = new (std::nothrow) float[c->capacity]();
  c->acc = new (std::nothrow) float[c->capacity + kCabinetTail]();
  c->stage = new (std::nothrow) float[c->capacity]();
  c->stageLength = 0;
  c->accLive = 0;
  c->path = simd_choose(kCabinetPaths);
  stage_state(c).store(kStageEmpty, std::memory_order_release);
  if (c->ir == nullptr || c->acc == nullptr || c->stage == nullptr) {
    cabinet_free(c);
    return kDspNoMemory;
  }
  return kDspOk;
}

DspResult cabinet_free(CabinetConvolver* c) {
  if (c == nullptr) return kDspNoRecord;
  delete[] c->ir;
  delete[] c->acc;
  delete[] c->stage;
  c->ir = c->acc = c->stage = nullptr;
  c->capacity = 0;
  c->length = 0;
  c->stageLength = 0;
  stage_state(c).store(kStageEmpty, std::memory_order_release);
  return kDspOk;
}

DspResult cabinet_reset(CabinetConvolver* c) {
  if (c == nullptr) return kDspNoRecord;
  c->busy = 0;
  return kDspOk;
}

DspResult cabinet_clear(CabinetConvolver* c) {
  if (c == nullptr) return kDspNoRecord;
  if (c->acc != nullptr) clear_acc(c);
  return kDspOk;
}

DspResult cabinet_stage_samples(CabinetConvolver* c, const std::int16_t* samples, int count) {
  if (c == nullptr) return kDspNoRecord;
  if (c->stage == nullptr || c->capacity <= 0) return kDspNoMemory;
  if (samples == nullptr || count <= 0) return kDspOk;  // nothing to load: keep the response
  claim_stage(c);
  c->stageLength = prepare_response(c->sampleRate, c->capacity, samples, count, c->stage);
  stage_state(c).store(kStageReady, std::memory_order_release);
  return kDspOk;
}

DspResult cabinet_stage_file(CabinetConvolver* c, const char* path) {
  if (c == nullptr) return kDspNoRecord;
  if (c->stage == nullptr || c->capacity <= 0) return kDspNoMemory;
  std::int16_t samples[kImpulseFileMaxSamples];
  const int count = ir_load_snapshot(path, samples, kImpulseFileMaxSamples);
  return cabinet_stage_samples(c, samples, count);
}

DspResult cabinet_set(CabinetConvolver* c, int /*mode*/, int index, float mix, int phase, float micCm, int file,
                      const char* path) {
  if (c == nullptr || c->busy != 0) return kDspNoRecord;
  c->mix = mix;
  c->busy = 1;
  c->phaseSign = phase == 0 ? 1.0f : -1.0f;
  // Sound covers 1 cm in 1/33000 s. The delay is kept within the accumulator whatever
  // distance is asked for (0 to 50 cm gives at most 0.0016 * sampleRate samples).
  // The accumulator needs room for a delayed block of at least one sample.
  const float d = static_cast<float>(c->sampleRate) * micCm * 3.030303e-5f;
  const int room = std::max(0, std::min(c->capacity, c->capacity + kCabinetTail - c->sampleRate / 100));
  c->micDelay = d >= 0.0f ? static_cast<std::int32_t>(std::min(d, static_cast<float>(room))) : 0;

  if (file != 0) cabinet_stage_file(c, path);  // file reading: never on the audio thread
  if (index == c->index && file == 0) {
    take_stage(c);
    c->busy = 0;
    return kDspOk;
  }
  c->index = index;
  if (index >= 1 && index <= 4) {
    // A built-in table replaces anything staged for this cabinet.
    std::int32_t ready = kStageReady;
    stage_state(c).compare_exchange_strong(ready, kStageEmpty, std::memory_order_acq_rel);
    const SpeakerTable& t = kSpeakerTables[index - 1];
    if (t.count > 0 && c->ir != nullptr && c->acc != nullptr && c->capacity > 0) {
      c->length = prepare_response(c->sampleRate, c->capacity, t.samples, t.count, c->ir);
      clear_acc(c);
    }
  } else {
    take_stage(c);  // index 5: the impulse file staged for this cabinet, if any
  }
  c->busy = 0;
  return kDspOk;
}

DspResult cabinet_process(CabinetConvolver* c, float* output, const float* input, int n) {
  if (c == nullptr) return kDspNoRecord;
  if (n <= 0) return kDspOk;
  if (output == nullptr || input == nullptr) return kDspNoBuffer;
  if (c->capacity == 0 || c->mix == 0.0f || c->busy != 0 || c->acc == nullptr || c->ir == nullptr) {
    if (output != input) std::memmove(output, input, sizeof(float) * n);
    return kDspOk;
  }
  const float dryW = 1.0f - c->mix;
  const float wetW = c->mix * 0.5f * c->phaseSign;
  const int taps = c->sampleRate / 100;
  const int total = c->capacity + kCabinetTail;
  const int delay = std::clamp(c->micDelay, 0, std::max(0, total - taps));
  // acc is written up to delay + m + taps - 2, which must stay below total.
  const int piece = total - taps - delay + 1;
  const auto convolve = c->path == SimdPath::kAvx2 ? convolve_avx2 : convolve_sse2;
  for (int done = 0; done < n;) {
    const int m = std::min(n - done, piece);
    convolve(c->acc, c->ir, input + done, m, taps, delay, dryW, wetW);
    std::memcpy(output + done, c->acc, sizeof(float) * m);
    // Move the accumulator left by m. Cells past the live ones are 0 and stay 0, so only
    // the live part moves and the cells it leaves are cleared.
    const int live = std::min(total, std::max({c->accLive, m, delay + m + taps - 1}));
    if (live > m) std::memmove(c->acc, c->acc + m, sizeof(float) * (live - m));
    const int from = std::max(live - m, 0);
    std::fill(c->acc + from, c->acc + live, 0.0f);
    c->accLive = from;
    done += m;
  }
  return kDspOk;
}

namespace {

// Reads outside the table repeat its first or last sample.
inline int at(const std::int16_t* t, int size, int i) { return t[std::clamp(i, 0, size - 1)]; }

// The 0.9 headroom and the cut to a 16-bit value that every resampled sample gets.
inline float scaled(double v) {
  return static_cast<float>(static_cast<std::int16_t>(static_cast<int>(v * 0.9))) / 32768.0f;
}

}  // namespace

namespace {

float linear_value(const std::int16_t* t, int size, float x) {
  const int i = static_cast<int>(x);
  const float f = x - static_cast<float>(i);
  return static_cast<float>(at(t, size, i + 1) - at(t, size, i)) * f + static_cast<float>(at(t, size, i));
}

float cubic_value(const std::int16_t* t, int size, float x) {
  const int i = static_cast<int>(x);
  const float f = x - static_cast<float>(i);
  const float tm = static_cast<float>(at(t, size, i - 1)), t0 = static_cast<float>(at(t, size, i));
  const float t1 = static_cast<float>(at(t, size, i + 1)), t2 = static_cast<float>(at(t, size, i + 2));
  const float d = t2 - t1 - tm + t0;
  return ((tm - t0 - d) + d * f) * f * f + (t1 - tm) * f + t0;
}

double sinc_value(const std::int16_t* t, int size, float x, int a) {
  const int i = static_cast<int>(x);
  double sum = 0.0;
  for (int b = i - a; b <= i + a; ++b) {
    const double u = static_cast<double>(x) - static_cast<double>(b);
    const double s = u == 0.0 ? 1.0 : std::sin(3.1428 * u) * 0.31818760341097113 / u;
    sum += static_cast<double>(at(t, size, b)) * s;
  }
  return sum;
}

bool inside(const std::int16_t* t, int size, float x) {
  return t != nullptr && size > 0 && x >= 0.0f && x < static_cast<float>(size);
}

}  // namespace

int interp_linear_sample(const std::int16_t* t, int size, float x) {
  return inside(t, size, x) ? static_cast<int>(linear_value(t, size, x) * 0.9) : 0;
}

int interp_cubic_sample(const std::int16_t* t, int size, float x) {
  return inside(t, size, x) ? static_cast<int>(cubic_value(t, size, x) * 0.9) : 0;
}

int interp_sinc_sample(const std::int16_t* t, int size, float x, int a) {
  return inside(t, size, x) && a >= 0 ? static_cast<int>(sinc_value(t, size, x, a) * 0.9) : 0;
}

int ir_resample(int mode, float* output, int* count, int outputRate, const std::int16_t* source, int sourceCount,
                int sourceRate, float* start) {
  if (output == nullptr || count == nullptr || source == nullptr || sourceCount <= 0 || outputRate <= 0 ||
      sourceRate <= 0) {
    if (count != nullptr) *count = 0;
    return 1;
  }
  const int limit = std::min(*count, sourceCount);
  if (outputRate == sourceRate) {
    for (int i = 0; i < limit; ++i) output[i] = static_cast<float>(source[i] / 32768.0);
    *count = limit;
    return 1;
  }
  const float r = static_cast<float>(outputRate) / static_cast<float>(sourceRate);
  const float g = 1.0f / r;
  const float e = start != nullptr ? *start : 0.0f;
  int i = 0;
  for (; i < limit; ++i) {
    const float x = static_cast<float>(i) * g + e;
    if (!(x >= 0.0f)) break;
    const int h = static_cast<int>(x);
    if (h >= sourceCount) break;
    switch (mode) {
      case 2:
        output[i] = scaled(cubic_value(source, sourceCount, x));
        break;
      case 3:
        output[i] = scaled(sinc_value(source, sourceCount, x, 4));
        break;
      default: {
        const float f = x - static_cast<float>(h);
        // The sample after the last one repeats it.
        const int next = h + 1 < sourceCount ? source[h + 1] : source[h];
        const float v = static_cast<float>(next - source[h]) * f + static_cast<float>(source[h]);
        output[i] = scaled(v);
        break;
      }
    }
  }
  *count = i;
  if (start != nullptr) {
    const float pos = static_cast<float>(i) / r + e;
    *start = pos - static_cast<float>(static_cast<int>(static_cast<float>(i) * g + e));
  }
  return 1;
}
