/*
 * A circular delay: init allocates exactly n samples, and growing the length past the capacity
 * reallocates with 128 spare samples and restarts at the first slot. Both process calls run
 * through cycle_run; each step outputs the slot's old sample and stores the input there, so a
 * sample returns once the walk comes back to its slot.
 */
#include "dsp/delay_line.h"

#include "dsp/buffer.h"

DspResult delay_init(DelayLine* line, std::int32_t n) {
  if (line == nullptr) return kDspNoRecord;
  // A negative n returns before the record is touched.
  if (n < 0) return kDspNoMemory;
  float* p = qx_dsp_detail::alloc_cleared(n);
  line->data = p;
  if (p == nullptr) {
    line->start = line->end = line->position = nullptr;
    line->capacity = line->length = 0;
    return kDspNoMemory;
  }
  line->start = line->position = p;
  line->end = p + n;
  line->capacity = line->length = n;
  return kDspOk;
}

DspResult delay_set_length(DelayLine* line, std::int32_t n) {
  if (line == nullptr) return kDspNoRecord;
  if (n < 0) return kDspOk;
  if (n > line->capacity) {
    qx_dsp_detail::release(line->data);
    // 128 spare samples, not counted in the capacity.
    float* p = qx_dsp_detail::alloc_cleared(static_cast<std::int64_t>(n) + 128);
    line->data = p;
    // Growing from 10 to 20 allocates 148 cleared samples with capacity 20, and the old contents
    // are lost; on failure data is null and capacity 0, so processing answers kDspNoBuffer.
    line->capacity = line->length = (p != nullptr) ? n : 0;
    line->start = line->position = p;
  } else {
    // Shrinking keeps the buffer, so a later length up to the capacity needs no allocation.
    line->length = n;
  }
  line->end = line->start + line->length;
  return kDspOk;
}

DspResult delay_clear(DelayLine* line) {
  if (line == nullptr) return kDspNoRecord;
  // Clears the counted capacity, not the spare samples beyond it.
  qx_dsp_detail::clear(line->data, line->capacity);
  return kDspOk;
}

DspResult delay_free(DelayLine* line) {
  if (line == nullptr) return kDspNoRecord;
  qx_dsp_detail::release(line->data);
  line->data = line->start = line->end = line->position = nullptr;
  line->capacity = line->length = 0;
  return kDspOk;
}

DspResult delay_process(DelayLine* line, float* out, const float* in, std::int32_t count) {
  return qx_dsp_detail::cycle_run(line, out, in, count, [=](float* slot, std::int32_t i) {
    // With length 3 on a cleared line, inputs 1, 2, 3, 4 give outputs 0, 0, 0, 1.
    const float x = in[i];
    out[i] = *slot;
    *slot = x;
  });
}

DspResult delay_process_add(DelayLine* line, float* out, const float* in, std::int32_t count) {
  return qx_dsp_detail::cycle_run(line, out, in, count, [=](float* slot, std::int32_t i) {
    const float x = in[i];
    // The delayed sample is added onto what out already holds, while the input is stored as in
    // delay_process.
    out[i] = *slot + out[i];
    *slot = x;
  });
}
