#include "plugins/amp/amp_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "dsp/waveshaper.h"
#include "plugins/amp/ir_loader.h"

namespace {

// The section design of biquad_set with the normalised frequency given directly, since
// the engine forms it differently for its fixed corners (160 / sr rather than 2 / sr * 80).
void design(Biquad* f, int type, float w, float q) {
  f->type = type;
  f->q = q;
  f->w = w;
  f->enable = 1.0f;
  biquad_coefficients(f, type, w, q);  // the stable limit response at the Nyquist frequency included
}

float rate_w(float numerator, const Biquad& f) { return std::min(numerator / static_cast<float>(f.sampleRate), 1.0f); }

// trunc() into an int32 for values a state stream may carry: NaN gives 0 and values
// beyond any meaningful range saturate instead of overflowing the conversion.
std::int32_t trunc_int(float v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -1.0e9f, 1.0e9f));
}

bool copy_path(AmpEngine* e, const char* path) {
  const size_t len = strnlen(path, kAmpPathBytes);
  if (len >= static_cast<size_t>(kAmpPathBytes)) return false;
  std::memcpy(e->path, path, len + 1);
  return true;
}

// The four shapers: the suite's curves at the amp's input scalings.
float shape_clean(float c) { return c + exp_clip(c); }
float shape_soft(float c) { return asym_rational_clip(4.0f * c); }
float shape_drive(float c) { return exp_sine_clip(25.0f * c); }
// The ripple's sin(4 * 200c) equals sin(800c): scaling by 4 commutes with rounding.
float shape_extreme(float c) { return exp_sine_ripple_clip(200.0f * c); }

template <float (*Shape)(float)>
void shape_block(float* out, const float* in, int n) {
  for (int i = 0; i < n; ++i) out[i] = Shape(in[i]);
}

// One piece of at most blockSize samples through the signal path: high-pass and drive,
// the tone stack, the amp's shaper, the cabinet, then the gate and the output level.
void process_piece(AmpEngine* e, float* out0, const float* in0, int n) {
  float* w0 = e->work0;
  float* w2 = e->work2;
  float* w3 = e->work3;

  // High-pass, drive, input meter and the four tone-stack bands in one pass: the five
  // recurrences are those of biquad_process step by step, and the band sum adds in the
  // order low, low-mid, high-mid, high; running them side by side only lets the
  // independent filters overlap.
  BiquadSection hp(e->hp80), lo(e->bp160), ml(e->bpMidLow), mh(e->bpMidHi), hi(e->hp1600);
  const float drive = e->drive;
  const float gLow = e->lowGain, gMidLow = e->midLowGain, gMidHi = e->midHiGain, gHi = e->hiGain;
  float peakIn = e->meterIn;
  for (int i = 0; i < n; ++i) {
    const float d = hp.run(in0[i]) * drive;
    peakIn = std::max(peakIn, std::fabs(d));
    float sum = lo.run(d) * gLow;
    sum = sum + ml.run(d) * gMidLow;
    sum = sum + mh.run(d) * gMidHi;
    sum = sum + hi.run(d) * gHi;
    w2[i] = sum;
  }
  e->meterIn = peakIn;
  hp.store(e->hp80);
  lo.store(e->bp160);
  ml.store(e->bpMidLow);
  mh.store(e->bpMidHi);
  hi.store(e->hp1600);

  switch (e->ampType) {
    case 0:
      shape_block<shape_clean>(w0, w2, n);
      break;
    case 1:
      shape_block<shape_soft>(w0, w2, n);
      break;
    case 2:
      shape_block<shape_drive>(w0, w2, n);
      break;
    default:
      shape_block<shape_extreme>(w0, w2, n);
      break;
  }

  // Until a profile value has chosen a cabinet the shaped signal passes unconvolved.
  if (e->cabIndex >= 1 && e->cabIndex <= kAmpCabinets)
    cabinet_process(&e->cabinet[e->cabIndex - 1], w3, w0, n);
  else
    std::memcpy(w3, w0, sizeof(float) * n);

  float env = e->gateEnv, gain = e->gateGain, peakOut = e->meterOut;
  const float threshold = e->gateThreshold;
  const double low = static_cast<double>(threshold) * 0.6;
  const float outSq = e->outSq;
  for (int i = 0; i < n; ++i) {
    env = std::max(env, std::min(std::fabs(in0[i]), kAmpGateEnvelopeCeiling));
    if (env > 0.0001) env = static_cast<float>(env - 0.0001);
    if (env >= low) {
      if (env > threshold && gain < 1.0f) gain = static_cast<float>(gain + 0.01);
    } else if (gain > 0.00001) {
      gain = static_cast<float>(gain - 0.00001);
    } else if (gain < 0.0f) {
      gain = 0.0f;
    }
    const float y = static_cast<float>(static_cast<double>(w3[i] * outSq) * 0.2 * static_cast<double>(gain));
    out0[i] = y;
    peakOut = std::max(peakOut, std::fabs(y));
  }
  e->gateEnv = env;
  e->gateGain = gain;
  e->meterOut = peakOut;
}

// ---- tail ----

// The path from the tone stack's sum c to the output: the shaper (|shape(c)| <= G |c|),
// the cabinet and the output stage. G times drive is largest for the extreme type:
// 50 * (200 + 800 * 0.04); drive gives 50 * 25, soft 50 * 4 (doubled, as the rounding of
// l + 1 in single precision can double a tiny value) and clean 2 * 2.
constexpr double kShapedGainMax = 50.0 * 232.0;
// outSq * 0.2 * gateGain: the gate's gain rises in hundredths while below 1.
constexpr double kOutputGainMax = 0.2 * 1.01;
// The impulse responses below are summed in double precision; the engine's filters round
// every step to single precision. This room in level covers the difference.
constexpr double kRoundingRoom = 4.0;
constexpr double kSilence = 1e-7;

// A section as the engine steps it (the sum times the single-precision 1 / a0), in double.
struct TailSection {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  explicit TailSection(const Biquad& f) {
    const double inv = static_cast<double>(1.0f / f.a0);
    b0 = f.b0 * inv;
    b1 = f.b1 * inv;
    b2 = f.b2 * inv;
    a1 = f.a1 * inv;
    a2 = f.a2 * inv;
  }
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  double level() const { return std::max({std::fabs(x1), std::fabs(x2), std::fabs(y1), std::fabs(y2)}); }
};

Biquad tail_section(int rate, int type, float w, float q) {
  Biquad f{};
  biquad_init(&f, rate);
  design(&f, type, w, q);
  return f;
}

// Adds gain * |h[k]| to sum[k / step], h the impulse response of the high-pass followed
// by `band`, until both have rung out (far below anything that counts). False when they
// do not within `limit` samples.
bool add_band_response(const Biquad& highPass, const Biquad& band, double gain, std::int64_t step, std::int64_t limit,
                       std::vector<double>& sum) {
  TailSection hp(highPass), bp(band);
  constexpr double kRungOut = 1e-30;
  for (std::int64_t k = 0;; ++k) {
    const double h = bp.run(hp.run(k == 0 ? 1.0 : 0.0));
    const auto slot = static_cast<std::size_t>(k / step);
    if (slot >= sum.size()) sum.push_back(0.0);
    sum[slot] += gain * std::fabs(h);
    if (k > 4 && hp.level() < kRungOut && bp.level() < kRungOut) return true;
    if (k >= limit) return false;
  }
}

// The band-pass's normalised frequency as the engine forms it for a centre of f Hz.
float band_w(int rate, int f) { return std::min(2.0f / static_cast<float>(rate) * static_cast<float>(f), 1.0f); }

// Of the centres lowHz to highHz of a tunable band, those that ring longest: a section's
// poles lie nearest the unit circle at the lowest centre and at the highest one below the
// Nyquist frequency (centres at or above it pass nothing). Gives their count (0 to 2).
int ringing_centres(int rate, int lowHz, int highHz, int centres[2]) {
  int count = 0;
  int top = highHz;
  while (top >= lowHz && band_w(rate, top) >= 1.0f) --top;
  if (top < lowHz) return 0;
  centres[count++] = lowHz;
  if (top != lowHz) centres[count++] = top;
  return count;
}

}  // namespace

std::int32_t amp_tail_samples(std::int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  const int rate = sampleRate;
  // After the input stops, the tone stack's sum c[n] (n samples into the silence) is the
  // rest of its impulse response weighed by earlier inputs, so |c[n]| is at most the sum
  // over k > n of |h[k]|, h the response from the input to c: the high-pass, times the
  // drive (inside kShapedGainMax), then each band at its largest gain. Bands whose centre
  // the user sets are taken at the centres that ring longest.
  const Biquad highPass = tail_section(rate, kBiquadHighPass, std::min(160.0f / static_cast<float>(rate), 1.0f), 0.5f);
  const float bandGain = static_cast<float>(static_cast<double>(8.0f) + 0.3);  // Low, Mid Low, Mid Hi at 1
  const float highGain = static_cast<float>(static_cast<double>(8.0f) + 0.1);  // Hi at 1
  // The response is summed in steps of a tenth of a millisecond (whole samples below
  // 10 kHz); the tail is rounded up to a whole step.
  const std::int64_t step = std::max(1, rate / 10000);
  // A minute of ringing, and never more work than 2^24 samples per band (rates far above
  // any host's): a response that does not ring out within it reports the longest tail.
  const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(rate) * 60, std::int64_t{1} << 24);
  std::vector<double> response;
  const auto add = [&](const Biquad& band, float gain) {
    return add_band_response(highPass, band, gain, step, limit, response);
  };
  bool rungOut =
      add(tail_section(rate, kBiquadBandPass, std::min(320.0f / static_cast<float>(rate), 1.0f), 0.5f), bandGain);
  rungOut =
      rungOut &&
      add(tail_section(rate, kBiquadHighPass, std::min(3200.0f / static_cast<float>(rate), 1.0f), 0.4f), highGain);
  const struct { int lowHz, highHz; } tunable[] = {{200, 1000}, {1000, 3000}};
  for (const auto& t : tunable) {
    int centres[2];
    const int n = ringing_centres(rate, t.lowHz, t.highHz, centres);
    // Both candidates of a band are counted: either may be the one in use.
    for (int i = 0; i < n && rungOut; ++i)
      rungOut = add(tail_section(rate, kBiquadBandPass, band_w(rate, centres[i]), 0.5f), bandGain);
  }
  if (!rungOut) return INT32_MAX;

  // The cabinet: the output at n takes the shaped signal from n - micDelay - (taps - 1) to
  // n, weighed by the dry part 1 - mix and the wet part mix / 2 times a response of at most
  // min(taps, 1024) samples (no response is longer, at any rate) of magnitude at most 1.
  const int taps = rate / 100;
  const int responseTaps = std::min(taps, kImpulseFileMaxSamples);
  const double cabinetGain = std::max(1.0, 0.5 * responseTaps);
  const float farthest = static_cast<float>(rate) * 50.0f * 3.030303e-5f;  // Mic fully up
  const std::int64_t span = static_cast<std::int64_t>(farthest) + 1 + std::max(responseTaps - 1, 0);

  // The first n from which the rest of the response, and with it the output span samples
  // later, stays below silence.
  const double restLimit = kSilence / (kShapedGainMax * cabinetGain * kOutputGainMax * kRoundingRoom);
  double rest = 0.0;
  std::int64_t quiet = 0;
  for (std::int64_t j = static_cast<std::int64_t>(response.size()) - 1; j >= 0; --j) {
    rest += response[static_cast<std::size_t>(j)];
    if (rest >= restLimit) {
      quiet = (j + 1) * step;  // what follows step j stays below restLimit
      break;
    }
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(quiet + span, INT32_MAX));
}

DspResult amp_init(AmpEngine* e, int blockSize, int channels, int sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  e->drive = 0.5f;
  e->gateSq = 0.5f;
  e->ampType = 0;
  e->outSq = 0.5f;
  e->lowGain = e->midLowGain = e->midHiGain = e->hiGain = 0.5f;
  e->midLowFreq = e->midHiFreq = 0.5f;
  e->cabIndex = 0;
  e->fileReload = 0;
  e->micCm = 1.0f;
  e->mix = 0.0f;
  e->path[0] = '\0';
  e->meterIn = e->meterOut = 0.0f;
  e->gateGain = 1.0f;
  e->bypass = 0;
  e->ready = 0;
  e->blockSize = blockSize;
  e->channels = channels;
  e->sampleRate = sampleRate;
  for (Biquad* f : {&e->hp80, &e->bpMidLow, &e->bpMidHi, &e->bp160, &e->hp1600}) biquad_init(f, sampleRate);

  DspResult result = kDspOk;
  for (CabinetConvolver& c : e->cabinet)
    if (cabinet_init(&c, 1, sampleRate) != kDspOk) result = kDspNoMemory;
  const size_t n = static_cast<size_t>(std::max(blockSize, 0));
  for (float** w : {&e->work0, &e->work2, &e->work3}) {
    *w = n > 0 ? new (std::nothrow) float[n]() : nullptr;
    if (*w == nullptr) result = kDspNoMemory;
  }
  if (result != kDspOk) {
    amp_free(e);
    return result;
  }
  // The file cabinet starts with whatever the module-wide impulse buffer holds; it is
  // taken over by the first amp_set_params.
  cabinet_stage_file(&e->cabinet[kAmpFileCabinet - 1], nullptr);
  return kDspOk;
}

DspResult amp_free(AmpEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = 0;
  e->sampleRate = 0;
  e->path[0] = '\0';
  for (CabinetConvolver& c : e->cabinet) cabinet_free(&c);
  for (float** w : {&e->work0, &e->work2, &e->work3}) {
    delete[] * w;
    *w = nullptr;
  }
  return kDspOk;
}

DspResult amp_clear(AmpEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  for (Biquad* f : {&e->hp80, &e->bpMidLow, &e->bpMidHi, &e->bp160, &e->hp1600}) f->x1 = f->x2 = f->y1 = f->y2 = 0.0f;
  for (CabinetConvolver& c : e->cabinet) cabinet_clear(&c);
  e->gateEnv = 0.0f;
  e->gateGain = 1.0f;
  e->meterIn = e->meterOut = 0.0f;
  return kDspOk;
}

DspResult amp_set_params(AmpEngine* e, int /*mode*/, int bypass, float gain, float gate, float type, float out,
                         float low, float midLow, float midLowFreq, float midHi, float midHiFreq, float hi,
                         float profile, float file, float mic, float phase, float mix, const char* path) {
  if (e == nullptr) return kDspNoRecord;
  e->gateSq = gate * gate;
  e->ready = 0;
  e->drive = gain;
  e->bypass = bypass;
  e->ampType = 3 - trunc_int(type * 3.0f + 0.5f);
  e->outSq = out * out;
  e->lowGain = static_cast<float>(static_cast<double>(low * 8.0f) + 0.3);
  e->midLowGain = static_cast<float>(static_cast<double>(midLow * 8.0f) + 0.3);
  e->midHiGain = static_cast<float>(static_cast<double>(midHi * 8.0f) + 0.3);
  e->hiGain = static_cast<float>(static_cast<double>(hi * 8.0f) + 0.1);
  e->midLowFreq = midLowFreq * 800.0f + 200.0f;
  e->midHiFreq = midHiFreq * 2000.0f + 1000.0f;
  if (profile == 0.0f)
    e->cabIndex = 5;
  else if (profile == 0.25f)
    e->cabIndex = 1;
  else if (profile == 0.5f)
    e->cabIndex = 2;
  else if (profile == 0.75f)
    e->cabIndex = 3;
  else if (profile == 1.0f)
    e->cabIndex = 4;
  e->fileReload = 0;
  e->micCm = mic * 50.0f;
  e->mix = mix;
  e->phase = phase;
  if (file != 0.0f) {
    if (path == nullptr)
      e->path[0] = '\0';
    else if (copy_path(e, path))
      e->fileReload = 1;
  }

  design(&e->hp80, kBiquadHighPass, rate_w(160.0f, e->hp80), 0.5f);
  design(
      &e->bpMidLow, kBiquadBandPass,
      std::min(2.0f / static_cast<float>(e->bpMidLow.sampleRate) * static_cast<float>(trunc_int(e->midLowFreq)), 1.0f),
      0.5f);
  design(&e->bpMidHi, kBiquadBandPass,
         std::min(2.0f / static_cast<float>(e->bpMidHi.sampleRate) * static_cast<float>(trunc_int(e->midHiFreq)), 1.0f),
         0.5f);
  design(&e->bp160, kBiquadBandPass, rate_w(320.0f, e->bp160), 0.5f);
  design(&e->hp1600, kBiquadHighPass, rate_w(3200.0f, e->hp1600), 0.4f);

  if (e->ampType == 0)
    e->drive = static_cast<float>(2.0 * std::sqrt(static_cast<double>(gain)));
  else
    e->drive = gain * gain * 50.0f;
  e->gateThreshold = static_cast<float>(static_cast<double>(e->gateSq) * 0.1);

  const int phaseFlag = trunc_int(phase);
  for (int k = 1; k <= 4; ++k) cabinet_set(&e->cabinet[k - 1], 0, k, mix, phaseFlag, e->micCm, 0, nullptr);
  // A refused path loads nothing; an empty one reloads the impulse buffer as it is.
  cabinet_set(&e->cabinet[kAmpFileCabinet - 1], 0, kAmpFileCabinet, mix, phaseFlag, e->micCm, e->fileReload, e->path);
  e->ready = 1;
  return kDspOk;
}

DspResult amp_load_file(AmpEngine* e, const char* path) {
  if (e == nullptr) return kDspNoRecord;
  if (path == nullptr) path = "";
  if (!copy_path(e, path)) return kDspNoMemory;
  return cabinet_stage_file(&e->cabinet[kAmpFileCabinet - 1], path);
}

DspResult amp_process(AmpEngine* e, float* const* outputs, const float* const* inputs, int n, int channels) {
  if (e == nullptr) return kDspNoRecord;
  e->meterIn = e->meterOut = 0.0f;
  if (n <= 0) return kDspOk;
  if (outputs == nullptr || inputs == nullptr) return kDspNoBuffer;
  // Bypassed or not built: the outputs keep what the caller put there (the processor
  // gives every output channel its input before the engine runs).
  if (e->bypass != 0 || e->ready == 0) return kDspOk;
  if (channels == 0) return kDspOk;
  if (e->work0 == nullptr || e->blockSize <= 0) return kDspNoBuffer;
  float* out0 = outputs[0];
  const float* in0 = inputs[0];
  for (int done = 0; done < n; done += e->blockSize)
    process_piece(e, out0 + done, in0 + done, std::min(e->blockSize, n - done));
  if (channels == 2 && outputs[1] != out0) std::memcpy(outputs[1], out0, sizeof(float) * n);
  return kDspOk;
}
