#include "plugins/fourband/fourband_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/clip_curves.h"
#include "dsp/work_buffer.h"
#include "framework/core/numeric.h"
#include "framework/display/two_trace_block.h"

namespace {

constexpr float kBandQ = 0.5f;

// A normalised frequency min(numerator / rate, 1) in float, as the filters store it.
float normalised_frequency(float numerator, std::int32_t rate) {
  return std::min(numerator / static_cast<float>(rate), 1.0f);
}

// A band design from its normalised frequency: with Q 0.5 the formulas of biquad_set.
void design_band(Biquad* f, std::int32_t type, float w) {
  f->enable = 1.0f;
  f->type = type;
  f->q = kBandQ;
  f->w = w;
  biquad_coefficients(f, type, w, kBandQ);
}

// The four band designs for the rate stored in each filter (the filters' histories kept).
void design_bands(Biquad& low, Biquad& midLow, Biquad& midHigh, Biquad& high) {
  biquad_set(&low, kBiquadLowPass, 200, 1, kBandQ);
  design_band(&midLow, kBiquadBandPass, normalised_frequency(600.0f, midLow.sampleRate));
  design_band(&midHigh, kBiquadBandPass, normalised_frequency(4000.0f, midHigh.sampleRate));
  design_band(&high, kBiquadHighPass, normalised_frequency(5000.0f, high.sampleRate));
}

float larger(float a, float m) { return a > m ? a : m; }

// Both values of a stereo frame count into one slot: 2 x sps, held within int32.
std::int32_t wide_slot(std::int32_t sps) { return sps > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * sps; }

// The four clip curves of a block. While learning, a band clips at the limit its learned
// peak proposes, which rises with the peak from sample to sample (so any split of the
// host's blocks gives the same audio).
struct BandClips {
  float soft;
  float learned[kFourBandBands];
  KneeClipCurve clip[kFourBandBands];

  BandClips(const FourBandEngine& e, bool learning)
      : soft(e.soft),
        learned{e.learned1, e.learned2, e.learned3, e.learned4},
        clip{curve(learning, e.limit1, e.learned1), curve(learning, e.limit2, e.learned2),
             curve(learning, e.limit3, e.learned3), curve(learning, e.limit4, e.learned4)} {}

  KneeClipCurve curve(bool learning, float limit, float learnedPeak) const {
    return KneeClipCurve(learning ? fourband_learned_limit(learnedPeak) : limit, soft);
  }
  // Band j's value of one sample while learning.
  inline void hear(int j, float x) {
    const float a = std::fabs(x);
    if (!(a > learned[j])) return;
    learned[j] = a;
    clip[j] = curve(true, 0.0f, a);
  }
};

// The peaks a block gathers while its pieces run.
struct BlockPeaks {
  float in = 0.0f, out = 0.0f;
  float band[kFourBandBands] = {};
};

// One channel's four band sections, stepped in locals, writing the gained input and the
// bands after their band gains into the channel's five buffers.
struct ChannelBands {
  BiquadSection s1, s2, s3, s4;
  float* const* b;

  ChannelBands(const FourBandEngine& e, int channel)
      : s1(e.filters[4 * channel].f),
        s2(e.filters[4 * channel + 1].f),
        s3(e.filters[4 * channel + 2].f),
        s4(e.filters[4 * channel + 3].f),
        b(e.buffers + 5 * channel) {}
  // The four bands of the gained input x at frame k, also written to the buffers.
  struct Bands {
    float a1, a2, a3, a4;
  };
  inline Bands step(std::int32_t k, float x) {
    const Bands r{s1.run(x) * kFourBandGains[0], s2.run(x) * kFourBandGains[1], s3.run(x) * kFourBandGains[2],
                  s4.run(x)};
    b[0][k] = x;
    b[1][k] = r.a1;
    b[2][k] = r.a2;
    b[3][k] = r.a3;
    b[4][k] = r.a4;
    return r;
  }
  void store(FourBandEngine& e, int channel) const {
    s1.store(e.filters[4 * channel].f);
    s2.store(e.filters[4 * channel + 1].f);
    s3.store(e.filters[4 * channel + 2].f);
    s4.store(e.filters[4 * channel + 3].f);
  }
};

// Filters one piece of `Channels` channels: the gained input into buffers[0] (and [5]),
// each band after its band gain into buffers[1..4] (and [6..9]). The sections of both
// channels step side by side, so that their recurrences overlap; each gives exactly what
// biquad_process gives.
template <int Channels>
void filter_piece(FourBandEngine& e, const float* const* in, std::int32_t start, std::int32_t n, BlockPeaks& p) {
  const float g = e.gain;
  ChannelBands left(e, 0), right(e, Channels - 1);
  const float* inL = in[0] + start;
  const float* inR = in[Channels - 1] + start;
  // The peaks stay in locals (the buffers' stores cannot touch them).
  float inPeak = p.in, p1 = p.band[0], p2 = p.band[1], p3 = p.band[2], p4 = p.band[3];
  auto take = [&](float x, const ChannelBands::Bands& r) {
    inPeak = larger(std::fabs(x), inPeak);
    p1 = larger(std::fabs(r.a1), p1);
    p2 = larger(std::fabs(r.a2), p2);
    p3 = larger(std::fabs(r.a3), p3);
    p4 = larger(std::fabs(r.a4), p4);
  };
  for (std::int32_t k = 0; k < n; ++k) {
    const float xl = inL[k] * g;
    take(xl, left.step(k, xl));
    if constexpr (Channels == 2) {
      const float xr = inR[k] * g;
      take(xr, right.step(k, xr));
    }
  }
  left.store(e, 0);
  if constexpr (Channels == 2) right.store(e, 1);
  p.in = inPeak;
  p.band[0] = p1;
  p.band[1] = p2;
  p.band[2] = p3;
  p.band[3] = p4;
}

// Clips one filtered piece into the output, channel 1 then channel 2 per frame. Sum: the
// four clipped bands summed in float as (c2 + c1) + (c3 + c4), the input trace taking the
// unclipped bands grouped alike; otherwise band `band` alone, the input trace taking it
// before clipping.
template <int Channels, bool Sum, bool Learning>
void clip_piece(const FourBandEngine& e, BandClips& clips, std::int32_t band, float* const* out, std::int32_t start,
                std::int32_t n, PeakTraceWriter& inT, PeakTraceWriter& outT, std::int32_t count, float& outPeak) {
  float* const oL = out[0] + start;
  float* const oR = out[Channels - 1] + start;
  float peak = outPeak;
  for (std::int32_t k = 0; k < n; ++k) {
    for (int c = 0; c < Channels; ++c) {
      float* const* cb = e.buffers + 5 * c;
      if constexpr (Learning)
        for (int j = 0; j < kFourBandBands; ++j) clips.hear(j, cb[j + 1][k]);
      float before, y;
      if constexpr (Sum) {
        const float b1 = cb[1][k], b2 = cb[2][k], b3 = cb[3][k], b4 = cb[4][k];
        before = (b2 + b1) + (b3 + b4);
        y = (clips.clip[1].apply(b2) + clips.clip[0].apply(b1)) + (clips.clip[2].apply(b3) + clips.clip[3].apply(b4));
      } else {
        before = cb[band][k];
        y = clips.clip[band - 1].apply(before);
      }
      inT.push(std::fabs(before), count);
      (c == 0 ? oL : oR)[k] = y;
      const float a = std::fabs(y);
      peak = larger(a, peak);
      outT.push(a, count);
    }
  }
  outPeak = peak;
}

template <int Channels, bool Learning>
void clip_piece(const FourBandEngine& e, BandClips& clips, std::int32_t band, float* const* out, std::int32_t start,
                std::int32_t n, PeakTraceWriter& inT, PeakTraceWriter& outT, std::int32_t count, float& outPeak) {
  if (band == 0)
    clip_piece<Channels, true, Learning>(e, clips, band, out, start, n, inT, outT, count, outPeak);
  else
    clip_piece<Channels, false, Learning>(e, clips, band, out, start, n, inT, outT, count, outPeak);
}

template <int Channels>
void run_block(FourBandEngine& e, float* const* out, const float* const* in, std::int32_t frames) {
  const std::int32_t count = Channels == 2 ? wide_slot(e.samplesPerSlot) : e.samplesPerSlot;
  const std::int32_t piece = e.blockSize;
  const std::int32_t band = (e.band >= 1 && e.band <= kFourBandBands) ? e.band : 0;
  const bool learning = e.learnState == 1;
  BandClips clips(e, learning);
  PeakTraceWriter inT(&e.inTrace), outT(&e.outTrace);
  BlockPeaks p;
  for (std::int32_t start = 0; start < frames; start += piece) {
    const std::int32_t n = std::min(piece, frames - start);
    filter_piece<Channels>(e, in, start, n, p);
    if (learning)
      clip_piece<Channels, true>(e, clips, band, out, start, n, inT, outT, count, p.out);
    else
      clip_piece<Channels, false>(e, clips, band, out, start, n, inT, outT, count, p.out);
  }
  inT.store();
  outT.store();
  e.bandPeak1 = p.band[0];
  e.bandPeak2 = p.band[1];
  e.bandPeak3 = p.band[2];
  e.bandPeak4 = p.band[3];
  e.inPeak = band == 0 ? p.in : p.band[band - 1];
  e.outPeak = p.out;
}

bool buffers_present(const FourBandEngine& e) {
  if (e.blockSize <= 0) return false;
  for (float* b : e.buffers)
    if (b == nullptr) return false;
  return true;
}

void release_buffers(FourBandEngine& e) {
  for (float*& b : e.buffers) work_buffer_free(b);
}

}  // namespace

DspResult fourband_design_filters(FourBandEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  for (int c = 0; c < 2; ++c) {
    FourBandFilter* f = e->filters + kFourBandBands * c;
    design_bands(f[0].f, f[1].f, f[2].f, f[3].f);
  }
  return kDspOk;
}

std::int32_t fourband_tail_samples(std::int32_t sampleRate) {
  Biquad band[kFourBandBands] = {};
  for (Biquad& f : band) biquad_init(&f, sampleRate > 0 ? sampleRate : 0);
  design_bands(band[0], band[1], band[2], band[3]);
  // Every design has a double pole at cos(w pi) / (1 + sin(w pi)) (Q 0.5), so its ring
  // after the input stops is at most A (n + 1) r^n with r^2 = a2 / a0. A bounds a band's
  // magnitude (the largest gain, band gain and filter response on full-scale input).
  constexpr double kLn = 23.025850929940457 + 6.907755278982137;  // ln(1e10), ln(1000): 1000 down to 1e-7
  double longest = 0.0;
  for (const Biquad& f : band) {
    const double r2 = static_cast<double>(f.a2) / static_cast<double>(f.a0);
    if (!(r2 > 0.0)) continue;  // a limit response, or no pole: no ring
    const double decay = -0.5 * std::log(r2);
    if (!(decay > 0.0)) return std::numeric_limits<std::int32_t>::max();
    double n = kLn / decay;
    for (int i = 0; i < 8; ++i) n = (kLn + std::log(n + 1.0)) / decay;
    longest = std::max(longest, n);
  }
  return qx::trunc_int(std::ceil(longest));
}

DspResult fourband_init(FourBandEngine* e, std::int32_t blockSize, std::int32_t channels, std::int32_t sampleRate) {
  if (e == nullptr) return kDspNoRecord;
  release_buffers(*e);
  // A rate that is not positive designs every band at its limit response (as at the
  // Nyquist frequency) and completes a trace slot with every value.
  const std::int32_t rate = sampleRate > 0 ? sampleRate : 0;
  e->channels = channels;
  e->sampleRate = rate;
  e->blockSize = std::clamp(blockSize, kFourBandMinPiece, kFourBandMaxPiece);
  e->gain = 1.0f;
  e->limit1 = e->limit2 = e->limit3 = e->limit4 = 0.5f;
  e->soft = 1.0f;
  e->band = 0;
  e->inPeak = e->outPeak = 0.0f;
  e->bandPeak1 = e->bandPeak2 = e->bandPeak3 = e->bandPeak4 = 0.0f;
  e->learned1 = e->learned2 = e->learned3 = e->learned4 = 0.0f;
  e->bypass = 0;
  for (FourBandFilter& f : e->filters) biquad_init(&f.f, rate);
  // The designs depend on the rate alone: made here, where the rate changes, and kept.
  fourband_design_filters(e);
  e->samplesPerSlot = rate / 200;
  peaktrace_clear(&e->inTrace);
  peaktrace_clear(&e->outTrace);
  for (float*& b : e->buffers) {
    b = work_buffer_alloc(e->blockSize);
    if (b == nullptr) {
      release_buffers(*e);
      return kDspNoMemory;
    }
  }
  return kDspOk;
}

DspResult fourband_free(FourBandEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->channels = 0;
  e->sampleRate = 0;
  release_buffers(*e);
  return kDspOk;
}

DspResult fourband_reset_peaks(FourBandEngine* e) {
  if (e == nullptr) return kDspNoRecord;
  e->inPeak = e->outPeak = 0.0f;
  e->bandPeak1 = e->bandPeak2 = e->bandPeak3 = e->bandPeak4 = 0.0f;
  e->learned1 = e->learned2 = e->learned3 = e->learned4 = 0.0f;
  return kDspOk;
}

DspResult fourband_set_params(FourBandEngine* e, std::int32_t bypass, std::int32_t learn, float gain, float limit1,
                              float limit2, float limit3, float limit4, float soft, std::int32_t band) {
  if (e == nullptr) return kDspNoRecord;
  e->limit1 = limit1;
  e->limit2 = limit2;
  e->limit3 = limit3;
  e->limit4 = limit4;
  e->gain = gain;
  e->soft = soft;
  e->bypass = bypass;
  e->band = band;
  if (learn == 1 && e->learnState == 0) {
    e->learnState = 1;
    e->learned1 = e->learned2 = e->learned3 = e->learned4 = 0.0f;
  } else if (learn == 0) {
    e->learnState = 0;
  }
  return kDspOk;
}

DspResult fourband_process(FourBandEngine* e, float* const* out, const float* const* in, std::int32_t frames,
                           std::int32_t channels) {
  if (e == nullptr) return kDspNoRecord;
  const bool processed = (channels == 1 || channels == 2) && frames > 0;
  if (processed) {
    if (out == nullptr || in == nullptr) return kDspNoBuffer;
    for (std::int32_t c = 0; c < channels; ++c)
      if (out[c] == nullptr || in[c] == nullptr) return kDspNoBuffer;
    if (e->bypass == 0 && !buffers_present(*e)) return kDspNoBuffer;
  }
  e->bandPeak1 = e->bandPeak2 = e->bandPeak3 = e->bandPeak4 = 0.0f;
  if (e->bypass != 0) {
    // The outputs are left as they are (the processor has given each its input); the
    // input trace takes the input, the output trace one 0 per frame, and the peaks stay
    // 0: the block loop the saturator and the clipper share.
    qx::TwoTraceRecord r{e->inTrace, e->outTrace, e->inPeak, e->outPeak, e->samplesPerSlot, true, 1.0f};
    return qx::two_trace_process(
        r, [](float x) { return x; }, out, in, frames, channels);
  }
  e->inPeak = e->outPeak = 0.0f;
  peaktrace_reset(&e->inTrace);
  peaktrace_reset(&e->outTrace);
  if (processed) {
    if (channels == 2)
      run_block<2>(*e, out, in, frames);
    else
      run_block<1>(*e, out, in, frames);
  }
  if (e->learnState == 1) {
    e->learned1 = larger(e->bandPeak1, e->learned1);
    e->learned2 = larger(e->bandPeak2, e->learned2);
    e->learned3 = larger(e->bandPeak3, e->learned3);
    e->learned4 = larger(e->bandPeak4, e->learned4);
  }
  return kDspOk;
}

namespace {

using BandFields = float FourBandEngine::*[kFourBandBands];
constexpr BandFields kLimits = {&FourBandEngine::limit1, &FourBandEngine::limit2, &FourBandEngine::limit3,
                                &FourBandEngine::limit4};
constexpr BandFields kBandPeaks = {&FourBandEngine::bandPeak1, &FourBandEngine::bandPeak2, &FourBandEngine::bandPeak3,
                                   &FourBandEngine::bandPeak4};
constexpr BandFields kLearned = {&FourBandEngine::learned1, &FourBandEngine::learned2, &FourBandEngine::learned3,
                                 &FourBandEngine::learned4};

float band_field(const FourBandEngine* e, const BandFields& fields, std::int32_t n) {
  return (e != nullptr && n >= 1 && n <= kFourBandBands) ? e->*fields[n - 1] : 0.0f;
}

}  // namespace

float fourband_band_limit(const FourBandEngine* e, std::int32_t n) { return band_field(e, kLimits, n); }

float fourband_band_peak(const FourBandEngine* e, std::int32_t n) { return band_field(e, kBandPeaks, n); }

float fourband_learned_peak(const FourBandEngine* e, std::int32_t n) { return band_field(e, kLearned, n); }

double fourband_proposal(float learnedPeak) {
  const double x = 0.8 * static_cast<double>(learnedPeak);
  return x > 0.0 ? std::min(x, 1.0) : 0.0;
}

float fourband_learned_limit(float learnedPeak) { return clip_limit(fourband_proposal(learnedPeak)); }
