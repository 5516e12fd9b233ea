#include "dsp/multitap.h"

#include "dsp/buffer.h"

DspResult multitap_init(MultiTapLine* line, std::int32_t n) {
  if (line == nullptr) return kDspNoRecord;
  if (n < 1) return kDspNoMemory;
  float* p = qx_dsp_detail::alloc_cleared(n);
  line->data = p;
  if (p == nullptr) {
    line->start = line->end = line->position = nullptr;
    line->capacity = 0;
    line->tapCount = 0;
    return kDspNoMemory;
  }
  line->start = line->position = p;
  line->end = p + n;
  line->capacity = n;
  line->tapCount = 1;
  line->tapDelays[0] = n;
  line->tapGains[0] = 1.0f;
  line->outputGain = 1.0f;
  return kDspOk;
}

DspResult multitap_set_taps(MultiTapLine* line, float outputGain, std::int32_t count, const std::int32_t* delays,
                            const float* gains) {
  if (line == nullptr) return kDspNoRecord;
  if (count > kMultiTapMaxTaps) return kDspNoMemory;
  if (count > 0) {
    if (delays == nullptr || gains == nullptr) return kDspNoMemory;
    for (std::int32_t j = 0; j < count; ++j)
      if (delays[j] < 0 || delays[j] > line->capacity) return kDspNoMemory;
  }
  line->outputGain = outputGain;
  if (count < 0) return kDspOk;
  line->tapCount = count;
  for (std::int32_t j = 0; j < count; ++j) {
    line->tapDelays[j] = delays[j];
    line->tapGains[j] = gains[j];
  }
  return kDspOk;
}

namespace {

constexpr std::int32_t kChunk = 64;

// Works in chunks of up to 64 samples. For each tap in index order, the chunk's sums get
// that tap's product added; a tap of delay d reads, for the first d samples of the chunk,
// the line as it stood before the chunk (those slots are overwritten only later in the
// chunk, or at the same sample after the read), and for the rest the chunk's own input
// d samples back. The per-sample sums are thus formed in the same order as sample by
// sample, and the inner loops are plain, vectorisable multiply-adds.
template <bool Add>
DspResult multitap_run(MultiTapLine* line, float* out, const float* in, std::int32_t count) {
  if (line == nullptr) return kDspNoRecord;
  if (count <= 0) return kDspOk;
  if (line->data == nullptr || line->capacity < 1 || out == nullptr || in == nullptr) return kDspNoBuffer;
  float* const data = line->start;
  const std::int32_t cap = line->capacity;
  std::int32_t taps = line->tapCount;
  if (taps > kMultiTapMaxTaps) taps = kMultiTapMaxTaps;
  const float outGain = line->outputGain;
  std::int32_t p = static_cast<std::int32_t>(line->position - data);
  if (p < 0 || p >= cap) p = 0;

  float acc[kChunk];
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t L = (count - done < kChunk) ? count - done : kChunk;
    const float* const x = in + done;
    for (std::int32_t i = 0; i < L; ++i) acc[i] = 0.0f;
    for (std::int32_t j = 0; j < taps; ++j) {
      std::int32_t d = line->tapDelays[j];
      if (d <= 0 || d > cap) d = cap;  // delay 0 reads the oldest slot, as delay capacity does
      const float g = line->tapGains[j];
      const std::int32_t m = (d < L) ? d : L;
      std::int32_t b = p - d;
      if (b < 0) b += cap;
      std::int32_t first = cap - b;
      if (first > m) first = m;
      const float* src = data + b;
      for (std::int32_t i = 0; i < first; ++i) acc[i] = acc[i] + g * src[i];
      for (std::int32_t i = first; i < m; ++i) acc[i] = acc[i] + g * data[i - first];
      for (std::int32_t i = m; i < L; ++i) acc[i] = acc[i] + g * x[i - d];
    }
    // Store the chunk's input, then give its output (in and out may be one array).
    std::int32_t first = cap - p;
    if (first > L) first = L;
    for (std::int32_t i = 0; i < first; ++i) data[p + i] = x[i];
    if (first < L) {
      // The chunk wraps; more than one wrap only when the line is shorter than the chunk.
      std::int32_t q = 0;
      for (std::int32_t i = first; i < L; ++i) {
        data[q] = x[i];
        if (++q >= cap) q = 0;
      }
      p = q;
    } else {
      p += L;
      if (p >= cap) p = 0;
    }
    float* const y = out + done;
    if (Add) {
      for (std::int32_t i = 0; i < L; ++i) y[i] = acc[i] + y[i];
    } else {
      for (std::int32_t i = 0; i < L; ++i) y[i] = acc[i] * outGain;
    }
    done += L;
  }
  line->position = data + p;
  return kDspOk;
}

}  // namespace

DspResult multitap_process(MultiTapLine* line, float* out, const float* in, std::int32_t count) {
  return multitap_run<false>(line, out, in, count);
}

DspResult multitap_process_add(MultiTapLine* line, float* out, const float* in, std::int32_t count) {
  return multitap_run<true>(line, out, in, count);
}

DspResult multitap_clear(MultiTapLine* line) {
  if (line == nullptr) return kDspNoRecord;
  qx_dsp_detail::clear(line->data, line->capacity);
  return kDspOk;
}

DspResult multitap_free(MultiTapLine* line) {
  if (line == nullptr) return kDspNoRecord;
  qx_dsp_detail::release(line->data);
  line->data = line->start = line->end = line->position = nullptr;
  line->capacity = 0;
  line->tapCount = 0;
  return kDspOk;
}
