#include "plugins/bass/bass_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/ring_bound.h"
#include "dsp/soft_clip.h"
#include "dsp/work_buffer.h"
#include "framework/core/numeric.h"

namespace {

constexpr std::int32_t kCabinet1Delays[kBassCabinet1Taps] = {12,  22,  31,  46,  59,  65,  77,  85, 90,
                                                             103, 110, 121, 128, 143, 148, 160, 210};
constexpr float kCabinet1Gains[kBassCabinet1Taps] = {0.79f, 0.49f, 0.14f, 0.05f, 0.09f, 0.07f, 0.07f, 0.04f, 0.07f,
                                                     0.06f, 0.14f, 0.05f, 0.07f, 0.04f, 0.04f, 0.03f, 0.01f};
constexpr std::int32_t kCabinet2Delays[kBassCabinet2Taps] = {2,   16,  30,  39,  49,  55,  60,  72,  77,
                                                             89,  102, 113, 116, 128, 175, 250, 257, 267,
                                                             275, 284, 289, 293, 301, 308, 325, 333, 344};
constexpr float kCabinet2Gains[kBassCabinet2Taps] = {1.0f,  0.35f, 0.27f, 0.07f, 0.02f, 0.11f, 0.1f,  0.08f, 0.0f,
                                                     0.12f, 0.05f, 0.02f, 0.01f, 0.01f, 0.01f, 0.03f, 0.01f, 0.01f,
                                                     0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f};

constexpr float kCabinetOutputGain = 0.7f;

float peak_of(const float* x, std::int32_t n, float peak) {
  for (std::int32_t i = 0; i < n; ++i) {
    const float a = std::fabs(x[i]);
    if (a > peak) peak = a;
  }
  return peak;
}

// Channel 0 for up to maxBlock samples.
void process_piece(BassEngine* e, float* out, const float* in, std::int32_t n) {
  e->inPeak = peak_of(in, n, e->inPeak);

  // A sub-octave that could not be built adds nothing.
  if (suboctave_process(&e->subOctave, e->subBuf, in, n) != kDspOk) std::memset(e->subBuf, 0, sizeof(float) * n);

  biquad_process(&e->highPass, e->bufA, in, n);
  const float boost = (e->gain + 1.0f) * 16.0f;
  const float t = static_cast<float>(1.0 - 0.9 * static_cast<double>(e->gain));
  for (std::int32_t i = 0; i < n; ++i) e->bufB[i] = 0.1f * soft_clip(boost * e->bufA[i], t);
  biquad_process(&e->contour, e->bufA, e->bufB, n);

  const float* drive = e->bufA;
  if (e->cabinet == 1 || e->cabinet == 2) {
    // A cabinet line that could not be built adds nothing.
    if (multitap_process(&e->cabinetLine, e->bufB, e->bufA, n) != kDspOk) std::memset(e->bufB, 0, sizeof(float) * n);
    drive = e->bufB;
  }

  const float subGain = e->subGain, direct = e->direct, driveGain = e->driveGain;
  const float* sub = e->subBuf;
  float peak = e->outPeak;
  for (std::int32_t i = 0; i < n; ++i) {
    const float y = (sub[i] * subGain + in[i] * direct) + drive[i] * driveGain;
    out[i] = y;
    const float a = std::fabs(y);
    if (a > peak) peak = a;
  }
  e->outPeak = peak;
}

// biquad_set's high-pass at 80 Hz, Q 0.3, with the normalised frequency 160 / rate.
void design_high_pass(Biquad& f, std::int32_t rate) {
  const float w = std::min(160.0f / static_cast<float>(rate), 1.0f);
  f.type = kBiquadHighPass;
  f.q = 0.3f;
  f.w = w;
  f.enable = 1.0f;
  biquad_coefficients(&f, kBiquadHighPass, w, 0.3f);
}

// The larger sum of tap gains of the two cabinets, times the line's output gain.
double cabinet_gain_bound() {
  double largest = 0.0;
  for (const CabinetTapTable& table : kBassCabinets) {
    double sum = 0.0;
    for (std::int32_t j = 0; j < table.count; ++j) sum += std::fabs(static_cast<double>(table.gains[j]));
    largest = std::max(largest, sum);
  }
  return largest * kCabinetOutputGain;
}

// How far back the cabinets' taps read at `rate`. A delay that scales to 0 reads the
// whole line (the line's convention for 0), rate / 44 samples back: at low rates that is
// the longest.
std::int32_t cabinet_reach(std::int32_t rate) {
  std::int32_t longest = 0;
  for (const CabinetTapTable& table : kBassCabinets)
    for (std::int32_t j = 0; j < table.count; ++j) {
      const std::int32_t d = qx::scale_length(table.delays[j], rate);
      longest = std::max(longest, d > 0 ? d : bass_cabinet_length(rate));
    }
  return longest;
}

void copy_channel(float* out, const float* in, std::int32_t n) {
  if (out != nullptr && in != nullptr && out != in) std::memmove(out, in, sizeof(float) * n);
}

}  // namespace

const CabinetTapTable kBassCabinets[2] = {{kBassCabinet1Taps, kCabinet1Delays, kCabinet1Gains},
                                          {kBassCabinet2Taps, kCabinet2Delays, kCabinet2Gains}};

std::int32_t bass_sub_length(std::int32_t sampleRate) {
  const std::int32_t n = (sampleRate / 5) & ~std::int32_t{1};
  return n >= 2 ? n : 0;
}

std::int32_t bass_cabinet_length(std::int32_t sampleRate) { return sampleRate > 0 ? sampleRate / 44 : 0; }

std::int32_t bass_tail_samples(std::int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  // The sub-octave's heads read samples at most half a buffer old (each head's window
  // closes as its slot's age reaches that), so the sub path falls silent half a buffer,
  // 100 ms, after the input stops.
  const std::int64_t subPath = bass_sub_length(sampleRate) / 2;
  // The drive path after full-scale input, bounded stage by stage (ring_bound.h) with the
  // coefficients the sections run with at this rate: the 80 Hz high-pass (its ring is the
  // longest), 0.1 x soft_clip(boost x band) with a boost of at most 32 (the curve is
  // never more than 1.02 times its input, and at Gain 0 it is the identity), the contour
  // low-pass at both ends of its range, the cabinet taps with the larger gain sum and the
  // farthest reach or none, and a drive gain of at most 4. The direct path is silent after
  // the stop.
  Biquad highPass{};
  biquad_init(&highPass, sampleRate);
  design_high_pass(highPass, sampleRate);
  const RingBound band = ring_through_curve(ring_through_biquad(highPass, ring_input(1.0)), 0.1 * 1.02 * 32.0,
                                            std::numeric_limits<double>::infinity());
  const std::int32_t reach = cabinet_reach(sampleRate);
  std::int64_t drivePath = 0;
  for (std::int32_t hz : {1000, 11000}) {
    Biquad contour{};
    biquad_init(&contour, sampleRate);
    biquad_set(&contour, kBiquadLowPass, hz, 1, 0.4f);
    const RingBound shaped = ring_through_biquad(contour, band);
    for (const RingBound& drive : {shaped, ring_through_taps(shaped, cabinet_gain_bound(), reach)})
      drivePath = std::max<std::int64_t>(drivePath, ring_samples_below(ring_scaled(drive, 4.0), kRingSilence));
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max(subPath, drivePath), INT32_MAX));
}

DspResult bass_init(BassEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  bass_free(e);
  e->channels = channels;
  e->sampleRate = sampleRate;
  e->maxBlock = maxBlock;
  e->subGain = e->driveGain = e->gain = 0.5f;
  e->cabinet = 0;
  e->inPeak = e->outPeak = 0.0f;
  e->bypass = 0;

  // Always from the 44,100 Hz tables, in 64-bit arithmetic: every build at one rate
  // gives the same delays.
  for (std::int32_t j = 0; j < kBassCabinet1Taps; ++j)
    e->cabinet1Delays[j] = qx::scale_length(kCabinet1Delays[j], sampleRate);
  for (std::int32_t j = 0; j < kBassCabinet2Taps; ++j)
    e->cabinet2Delays[j] = qx::scale_length(kCabinet2Delays[j], sampleRate);

  biquad_init(&e->contour, sampleRate);
  biquad_init(&e->highPass, sampleRate);
  suboctave_init(&e->subOctave, sampleRate, bass_sub_length(sampleRate));
  multitap_init(&e->cabinetLine, bass_cabinet_length(sampleRate));

  e->subBuf = work_buffer_alloc(maxBlock);
  e->bufA = work_buffer_alloc(maxBlock);
  e->bufB = work_buffer_alloc(maxBlock);
  return kDspOk;
}

DspResult bass_free(BassEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = 0;
  e->sampleRate = 0;
  suboctave_free(&e->subOctave);
  e->subOctave.size = 0;
  multitap_free(&e->cabinetLine);
  work_buffer_free(e->subBuf);
  work_buffer_free(e->bufA);
  work_buffer_free(e->bufB);
  return kDspOk;
}

DspResult bass_set_params(BassEngine* e, std::int32_t /*mode*/, std::int32_t bypass, float direct, float sub,
                          float drive, float gain, float contour, float cabinet) {
  if (e == nullptr) return kDspNoRecord;
  e->bypass = bypass;
  e->direct = direct;
  e->subGain = sub + sub;
  e->driveGain = drive * 4.0f;
  e->gain = gain;
  e->cabinet = qx::trunc_int(cabinet + cabinet);

  biquad_set(&e->contour, kBiquadLowPass, qx::trunc_int(contour * 10000.0f + 1000.0f), 1, 0.4f);

  design_high_pass(e->highPass, e->sampleRate);

  // Other selector values keep the line as it is; the process runs it for 1 and 2 only.
  if (e->cabinet == 1)
    multitap_set_taps(&e->cabinetLine, kCabinetOutputGain, kBassCabinet1Taps, e->cabinet1Delays, kCabinet1Gains);
  else if (e->cabinet == 2)
    multitap_set_taps(&e->cabinetLine, kCabinetOutputGain, kBassCabinet2Taps, e->cabinet2Delays, kCabinet2Gains);
  return kDspOk;
}

DspResult bass_process(BassEngine* e, float* const* outputs, const float* const* inputs, std::int32_t n,
                       std::int32_t channelCount) {
  if (e == nullptr) return kDspNoRecord;
  e->inPeak = e->outPeak = 0.0f;
  if (n <= 0 || channelCount <= 0 || outputs == nullptr || inputs == nullptr) return kDspOk;
  float* const out0 = outputs[0];
  const float* const in0 = inputs[0];
  if (out0 == nullptr || in0 == nullptr) return kDspOk;

  // Bypassed: the outputs keep what the caller put there (the processor gives every
  // output channel its input before the engine runs).
  if (e->bypass != 0) return kDspOk;

  if (e->subBuf == nullptr || e->bufA == nullptr || e->bufB == nullptr || e->maxBlock <= 0) {
    std::memset(out0, 0, sizeof(float) * n);
  } else {
    for (std::int32_t start = 0; start < n; start += e->maxBlock)
      process_piece(e, out0 + start, in0 + start, std::min(e->maxBlock, n - start));
  }
  if (channelCount == 2) copy_channel(outputs[1], out0, n);
  return kDspOk;
}

DspResult bass_reset_meters(BassEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->inPeak = e->outPeak = 0.0f;
  return kDspOk;
}
