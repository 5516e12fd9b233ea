#include "plugins/amp/amp_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/waveshaper.h"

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

// One piece of at most blockSize samples, steps 4 to 8 of the signal path.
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
    env = std::max(env, std::fabs(in0[i]));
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

}  // namespace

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
  for (float** w : {&e->work0, &e->work1, &e->work2, &e->work3}) {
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
  for (float** w : {&e->work0, &e->work1, &e->work2, &e->work3}) {
    delete[] * w;
    *w = nullptr;
  }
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
