#include "dsp/sub_octave.h"

#include <cmath>

#include "dsp/buffer.h"

DspResult suboctave_init(SubOctave* so, std::int32_t sampleRate, std::int32_t n) {
  if (so == nullptr) return kDspNoRecord;
  if (n < 2) return kDspNoMemory;
  so->sampleRate = sampleRate;
  so->buffer = qx_dsp_detail::alloc_cleared(static_cast<std::int64_t>(n) + 4);
  if (so->buffer == nullptr) return kDspNoMemory;
  so->window = new (std::nothrow) float[static_cast<std::size_t>(n)];
  if (so->window == nullptr) return kDspNoBuffer;
  so->size = n;
  so->half = n / 2;
  so->head1 = 0;
  so->head2 = static_cast<std::int32_t>((3 * static_cast<std::int64_t>(n)) / 4);
  so->writeIndex = 0;
  so->clearCount = n;
  so->pairOpen = 0;
  const float m = 0.5f * static_cast<float>(n);
  for (std::int32_t c = 0; c < so->half; ++c)
    so->window[c] = static_cast<float>(std::sin(3.141592653589793 * static_cast<double>(c) / static_cast<double>(m)));
  for (std::int32_t c = so->half; c < n; ++c) so->window[c] = so->window[c - so->half];
  return kDspOk;
}

DspResult suboctave_process(SubOctave* so, float* out, const float* in, std::int32_t count) {
  if (so == nullptr) return kDspNoRecord;
  if (so->buffer == nullptr || so->window == nullptr) return kDspNoBuffer;
  if (count <= 0) return kDspOk;
  if (out == nullptr || in == nullptr) return kDspNoBuffer;

  float* const buf = so->buffer;
  const float* const win = so->window;
  const std::int32_t size = so->size;
  const std::int32_t half = so->half;
  std::int32_t h1 = so->head1, h2 = so->head2, wi = so->writeIndex;
  std::int32_t i = 0;

  // Second sample of a pair whose first sample came with the previous block.
  auto finish_pair = [&](float b) -> float {
    buf[wi] = b;
    ++wi;
    if (wi >= size) wi = 0;
    const float y = (buf[h1 + 1] + buf[h1]) * 0.5f * win[h1] + (buf[h2 + 1] + buf[h2]) * 0.5f * win[h2];
    ++h1;
    if (h1 >= half) h1 = 0;
    ++h2;
    if (h2 >= size) h2 = half;
    return y;
  };

  if (so->pairOpen != 0) {
    const float b = in[0];
    out[0] = finish_pair(b);
    so->pairOpen = 0;
    i = 1;
  }
  // Whole pairs: both samples are written before either output is read.
  for (; i + 1 < count; i += 2) {
    const float a = in[i], b = in[i + 1];
    buf[wi] = a;
    ++wi;
    buf[wi] = b;
    ++wi;
    if (wi >= size) wi = 0;
    out[i] = win[h1] * buf[h1] + win[h2] * buf[h2];
    out[i + 1] = (buf[h1 + 1] + buf[h1]) * 0.5f * win[h1] + (buf[h2 + 1] + buf[h2]) * 0.5f * win[h2];
    ++h1;
    if (h1 >= half) h1 = 0;
    ++h2;
    if (h2 >= size) h2 = half;
  }
  // An unpaired last sample opens a pair: write it and give the pair's first output now.
  // With an even n the heads never read the pair's second slot for that output, so any
  // split of the stream gives the same samples as one long block.
  if (i < count) {
    buf[wi] = in[i];
    ++wi;
    out[i] = win[h1] * buf[h1] + win[h2] * buf[h2];
    so->pairOpen = 1;
  }
  so->head1 = h1;
  so->head2 = h2;
  so->writeIndex = wi;
  return kDspOk;
}

DspResult suboctave_clear(SubOctave* so) {
  if (so == nullptr) return kDspNoRecord;
  qx_dsp_detail::clear(so->buffer, so->clearCount);
  return kDspOk;
}

DspResult suboctave_free(SubOctave* so) {
  if (so == nullptr) return kDspNoRecord;
  qx_dsp_detail::release(so->buffer);
  delete[] so->window;
  so->buffer = nullptr;
  so->window = nullptr;
  so->clearCount = 0;
  so->pairOpen = 0;
  return kDspOk;
}

DspResult suboctave_set(SubOctave* so) { return so == nullptr ? kDspNoRecord : kDspOk; }
