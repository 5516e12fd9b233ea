/*
 * Allpass and comb lines share one record type, so init, set, clear and free are written once on
 * CircularLine and the public names forward to them. Each process call reads the gain once, then
 * hands cycle_run a per-sample step that reads the slot at the walk's position and writes it back,
 * so each slot's old sample is used before it is replaced.
 */
#include "dsp/allpass_comb.h"

#include "dsp/buffer.h"

namespace {

using qx_dsp_detail::alloc_cleared;

DspResult line_init(CircularLine* line, std::int32_t n) {
  if (line == nullptr) return kDspNoRecord;
  // A negative n returns before the record is touched.
  if (n < 0) return kDspNoMemory;
  float* p = alloc_cleared(n);
  line->data = p;
  if (p == nullptr) {
    line->start = line->end = line->position = nullptr;
    line->capacity = line->length = 0;
    // On a failed allocation the record has no buffer and capacity 0, so every process call
    // answers kDspNoBuffer; a zero n gives capacity 0, which cycle_run refuses the same way.
    return kDspNoMemory;
  }
  line->start = line->position = p;
  line->end = p + n;
  line->capacity = line->length = n;
  // The gain is set only on success: a failed init leaves the former gain in place.
  line->gain = 0.4f;
  return kDspOk;
}

DspResult line_set(CircularLine* line, std::int32_t n, float g) {
  if (line == nullptr) return kDspNoRecord;
  if (n >= 0) {
    if (n > line->capacity) {
      qx_dsp_detail::release(line->data);
      float* p = alloc_cleared(n);
      line->data = p;
      // A failed reallocation leaves data and start null and capacity 0, which cycle_run refuses
      // with kDspNoBuffer; the old contents are gone either way.
      line->capacity = line->length = (p != nullptr) ? n : 0;
      line->start = line->position = p;
    } else {
      line->length = n;
    }
    line->end = line->start + line->length;
  }
  // The gain is taken whatever n was: set(line, -1, 0.7f) changes only the gain.
  if (g >= 0.0f && g <= 1.0f) line->gain = g;  // false for NaN
  return kDspOk;
}

DspResult line_clear(CircularLine* line) {
  if (line == nullptr) return kDspNoRecord;
  // Clears the whole capacity, not just the current length, and keeps the position.
  qx_dsp_detail::clear(line->data, line->capacity);
  return kDspOk;
}

DspResult line_free(CircularLine* line) {
  if (line == nullptr) return kDspNoRecord;
  qx_dsp_detail::release(line->data);
  line->data = line->start = line->end = line->position = nullptr;
  line->capacity = line->length = 0;
  line->gain = 0.0f;
  return kDspOk;
}

}  // namespace

DspResult allpass_init(AllpassLine* line, std::int32_t n) { return line_init(line, n); }
DspResult allpass_set(AllpassLine* line, std::int32_t n, float g) { return line_set(line, n, g); }
DspResult allpass_clear(AllpassLine* line) { return line_clear(line); }
DspResult allpass_free(AllpassLine* line) { return line_free(line); }

DspResult allpass_process(AllpassLine* line, float* out, const float* in, std::int32_t count) {
  if (line == nullptr) return kDspNoRecord;
  const float g = line->gain;
  return qx_dsp_detail::cycle_run(line, out, in, count, [=](float* slot, std::int32_t i) {
    float w;
    // From a cleared slot with x = 1 and g = 0.4: w = 0.8 and y = -0.4 x 0.8 = -0.32, so the slot
    // keeps 0.8.
    const float y = allpass_step(in[i], *slot, g, w);
    *slot = w;
    out[i] = y;
  });
}

DspResult comb_init(CombLine* line, std::int32_t n) { return line_init(line, n); }
DspResult comb_set(CombLine* line, std::int32_t n, float g) { return line_set(line, n, g); }
DspResult comb_clear(CombLine* line) { return line_clear(line); }
DspResult comb_free(CombLine* line) { return line_free(line); }

DspResult comb_process(CombLine* line, float* out, const float* in, std::int32_t count) {
  if (line == nullptr) return kDspNoRecord;
  const float g = line->gain;
  return qx_dsp_detail::cycle_run(line, out, in, count, [=](float* slot, std::int32_t i) {
    // The output is the delayed sample itself; with d = 0.5, g = 0.4 and x = 1 the slot takes 1.2
    // and out gets 0.5.
    const float d = *slot;
    *slot = comb_step(d, g, in[i]);
    out[i] = d;
  });
}

DspResult comb_process_add(CombLine* line, float* out, const float* in, std::int32_t count) {
  if (line == nullptr) return kDspNoRecord;
  const float g = line->gain;
  return qx_dsp_detail::cycle_run(line, out, in, count, [=](float* slot, std::int32_t i) {
    const float d = *slot;
    *slot = comb_step(d, g, in[i]);
    // in[i] is read inside comb_step before out[i] is written, so this also holds when out and in
    // are the same array.
    out[i] = d + out[i];
  });
}
