/*
 * Runs a circular feedback line. Init allocates a cleared buffer and derives tap distances from
 * its length. Process reads three taps behind the write position, outputs 0.2 times their sum, and
 * writes that sum scaled by gain, plus the input, back into the line. Set can replace the buffer
 * and change the gain, clear zeroes the samples, and free releases them and zeroes the record.
 */
#include "dsp/tap_diffuser.h"

#include "dsp/buffer.h"

namespace {

// With n = 900 the taps are 810, 676, 563, 451, 401, 386 and 301.
void set_taps(TapDiffuser* line, std::int32_t n) {
  const std::int64_t m = n;  // 64-bit products: no overflow for any int32 length
  line->taps[0] = static_cast<std::int32_t>((8 * m) / 9 + 10);
  line->taps[1] = static_cast<std::int32_t>((3 * m) / 4 + 1);
  line->taps[2] = static_cast<std::int32_t>((5 * m) / 8 + 1);
  line->taps[3] = static_cast<std::int32_t>(m / 2 + 1);
  line->taps[4] = static_cast<std::int32_t>((4 * m) / 9 + 1);
  line->taps[5] = static_cast<std::int32_t>((3 * m) / 7 + 1);
  line->taps[6] = static_cast<std::int32_t>(m / 3 + 1);
}

}  // namespace

DspResult diffuser_init(TapDiffuser* line, std::int32_t n) {
  if (line == nullptr) return kDspNoRecord;
  if (n < 1) return kDspNoMemory;
  float* p = qx_dsp_detail::alloc_cleared(n);
  line->data = p;
  // A failed allocation leaves no pointers or taps, so process answers kDspNoBuffer.
  if (p == nullptr) {
    line->start = line->end = line->position = nullptr;
    line->capacity = 0;
    for (std::int32_t& t : line->taps) t = 0;
    return kDspNoMemory;
  }
  line->start = line->position = p;
  line->end = p + n;
  line->capacity = n;
  line->gain = 0.4f;
  set_taps(line, n);
  return kDspOk;
}

DspResult diffuser_set(TapDiffuser* line, std::int32_t n, float g) {
  if (line == nullptr) return kDspNoRecord;
  if (n >= 0) {
    if (n > line->capacity) {
      qx_dsp_detail::release(line->data);
      float* p = qx_dsp_detail::alloc_cleared(n);
      line->data = line->start = line->position = p;
      if (p == nullptr) {
        line->capacity = 0;
        for (std::int32_t& t : line->taps) t = 0;
      }
    }
    // Uses the unchanged capacity, so a grown buffer is still cycled only through its first
    // capacity samples.
    line->end = line->start + line->capacity;
  }
  if (g >= 0.0f && g <= 1.0f) line->gain = g;
  return kDspOk;
}

DspResult diffuser_clear(TapDiffuser* line) {
  if (line == nullptr) return kDspNoRecord;
  qx_dsp_detail::clear(line->data, line->capacity);
  return kDspOk;
}

DspResult diffuser_process(TapDiffuser* line, float* out, const float* in, std::int32_t count) {
  if (line == nullptr) return kDspNoRecord;
  if (count <= 0) return kDspOk;
  if (line->data == nullptr || line->capacity < 1 || out == nullptr || in == nullptr) return kDspNoBuffer;
  float* const start = line->start;
  const std::ptrdiff_t span = line->end - start;
  if (span < 1) return kDspNoBuffer;
  // A tap is a distance back along the cycle; one wrap brings it inside.
  std::ptrdiff_t t4 = line->taps[4], t5 = line->taps[5], t6 = line->taps[6];
  // A tap out of range becomes the span, which reads the slot about to be written: the sample from
  // span steps back.
  if (t4 < 0 || t4 > span) t4 = span;
  if (t5 < 0 || t5 > span) t5 = span;
  if (t6 < 0 || t6 > span) t6 = span;
  const float g = line->gain;
  std::ptrdiff_t p = line->position - start;
  if (p < 0 || p >= span) p = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    // With span 900 and p = 100, t6 = 301 gives q6 = -201 + 900 = 699.
    std::ptrdiff_t q4 = p - t4;
    if (q4 < 0) q4 += span;
    std::ptrdiff_t q5 = p - t5;
    if (q5 < 0) q5 += span;
    std::ptrdiff_t q6 = p - t6;
    if (q6 < 0) q6 += span;
    // in[i] is read before out[i] is written, and x comes only from the buffer, so out may alias
    // in.
    const float x = start[q6] * 0.2f + (start[q4] + start[q5]) * 0.2f;
    const float v = in[i];
    start[p] = x * g + v;
    out[i] = x;
    if (++p >= span) p = 0;
  }
  line->position = start + p;
  return kDspOk;
}

DspResult diffuser_free(TapDiffuser* line) {
  if (line == nullptr) return kDspNoRecord;
  qx_dsp_detail::release(line->data);
  line->data = line->start = line->end = line->position = nullptr;
  line->capacity = 0;
  for (std::int32_t& t : line->taps) t = 0;
  line->gain = 0.0f;
  return kDspOk;
}
