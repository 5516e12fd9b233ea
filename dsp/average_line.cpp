/*
 * A box filter on the DelayLine record, reusing the delay line's init and free. Setting the length
 * only moves the end within the existing capacity and never allocates. Each sample is written at
 * the position, then the whole window is summed from its first slot and scaled by 1 / length, so a
 * sample costs length additions.
 */
#include "dsp/average_line.h"

#include "dsp/buffer.h"

DspResult average_init(AverageLine* line, std::int32_t n) { return delay_init(line, n); }
DspResult average_free(AverageLine* line) { return delay_free(line); }

DspResult average_clear(AverageLine* line) {
  if (line == nullptr) return kDspNoRecord;
  qx_dsp_detail::clear(line->data, line->capacity);
  return kDspOk;
}

DspResult average_set_length(AverageLine* line, std::int32_t n) {
  if (line == nullptr) return kDspNoRecord;
  if (n < 0) return kDspOk;
  // Clamped to the capacity: with capacity 100, n = 150 gives a window of 100.
  line->length = (n < line->capacity) ? n : line->capacity;
  line->end = line->start + line->length;
  return kDspOk;
}

DspResult average_process(AverageLine* line, float* out, const float* in, std::int32_t count) {
  if (line == nullptr) return kDspNoRecord;
  // Checked before count, so a line with no buffer answers kDspNoBuffer even when count is 0.
  if (line->data == nullptr) return kDspNoBuffer;
  if (count <= 0) return kDspOk;
  if (out == nullptr || in == nullptr) return kDspNoBuffer;
  const std::int32_t len = line->length;
  if (len <= 0) {
    // The position stays where it was.
    for (std::int32_t i = 0; i < count; ++i) out[i] = 0.0f;
    return kDspOk;
  }
  // The reciprocal is formed once and then multiplied, rather than dividing each sum.
  const float r = 1.0f / static_cast<float>(len);
  float* const start = line->start;
  float* const end = line->end;
  float* pos = line->position;
  for (std::int32_t i = 0; i < count; ++i) {
    *pos = in[i];
    float sum = 0.0f;
    for (std::int32_t j = 0; j < len; ++j) sum = sum + start[j];
    out[i] = r * sum;
    if (++pos >= end) pos = start;
  }
  line->position = pos;
  return kDspOk;
}
