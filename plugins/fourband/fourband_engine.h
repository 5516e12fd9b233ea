// Four-band clipper engine: the gained input feeds four parallel second-order filters
// (a low-pass, two band-passes and a high-pass; the bands overlap and do not sum back to
// the input), each band is scaled by its fixed band gain and clipped with knee_clip at
// its own limit, and the output is the sum of the clipped bands or one clipped band
// alone. The engine keeps the block's peaks, each band's peak, a learned peak per band
// while learning is on, and two level traces. The whole record is also the "Core"
// message of the level display, so its byte layout is fixed (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/dsp_result.h"
#include "framework/display/peak_trace.h"

// A filter as it lies in the record: the Biquad's fifteen words and one word nothing writes.
struct FourBandFilter {
  Biquad f;
  std::uint32_t reserved;
};
static_assert(sizeof(FourBandFilter) == 64, "a filter slot of the record is 64 bytes");

inline constexpr int kFourBandBands = 4;
inline constexpr int kFourBandFilters = 8;  // bands 1 to 4 of channel 1, then of channel 2
inline constexpr int kFourBandBuffers = 10;
// Work buffers are at least this long and at most kFourBandMaxPiece: a block longer than
// them is worked through in pieces (see fourband_process).
inline constexpr std::int32_t kFourBandMinPiece = 64;
inline constexpr std::int32_t kFourBandMaxPiece = 4096;

struct FourBandEngine {
  std::int32_t channels;                         //    0 channel count given to init; processing does not read it
  std::int32_t sampleRate;                       //    4 rate given to init, in Hz
  std::int32_t blockSize;                        //    8 length of each work buffer in samples
  float gain;                                    //   12 linear input gain
  float limit1, limit2, limit3, limit4;          //   16 clip limits of bands 1 to 4
  float soft;                                    //   32 knee width S of knee_clip, shared by all bands
  std::int32_t band;                             //   36 0: sum of the clipped bands; 1 to 4: that band alone
  float inPeak;                                  //   40 largest |input x gain|; with a band chosen, that band's peak
  float outPeak;                                 //   44 largest |output|
  float bandPeak1;                               //   48 largest |band 1 after its band gain|
  std::uint32_t reserved1;                       //   52 never written by the engine
  float bandPeak2;                               //   56
  std::uint32_t reserved2;                       //   60
  float bandPeak3;                               //   64
  std::uint32_t reserved3;                       //   68
  float bandPeak4;                               //   72
  std::uint32_t reserved4;                       //   76
  float learned1, learned2, learned3, learned4;  //   80 largest band peaks since learning was switched on
  std::int32_t bypass;                           //   96 non-zero: the outputs are left as they are
  std::int32_t learnState;                       //  100 1 while learning, else 0
  FourBandFilter filters[kFourBandFilters];      //  104 bands 1-4 of channel 1 (104..296), of channel 2 (360..552)
  float* buffers[kFourBandBuffers];              //  616 [0] ch 1 input x gain, [1..4] its bands, [5] ch 2, [6..9]
  std::int32_t samplesPerSlot;                   //  696 sampleRate / 200
  PeakTrace inTrace;                             //  700 the signal that goes into the clipping
  PeakTrace outTrace;                            // 1732 |output|
  std::uint32_t reserved5;                       // 2764 never written
};

static_assert(sizeof(FourBandEngine) == 2768, "FourBandEngine is a message format: 2768 bytes");
static_assert(offsetof(FourBandEngine, sampleRate) == 4 && offsetof(FourBandEngine, blockSize) == 8 &&
                  offsetof(FourBandEngine, gain) == 12 && offsetof(FourBandEngine, limit1) == 16 &&
                  offsetof(FourBandEngine, limit2) == 20 && offsetof(FourBandEngine, limit3) == 24 &&
                  offsetof(FourBandEngine, limit4) == 28 && offsetof(FourBandEngine, soft) == 32 &&
                  offsetof(FourBandEngine, band) == 36 && offsetof(FourBandEngine, inPeak) == 40 &&
                  offsetof(FourBandEngine, outPeak) == 44 && offsetof(FourBandEngine, bandPeak1) == 48 &&
                  offsetof(FourBandEngine, reserved1) == 52 && offsetof(FourBandEngine, bandPeak2) == 56 &&
                  offsetof(FourBandEngine, bandPeak3) == 64 && offsetof(FourBandEngine, bandPeak4) == 72 &&
                  offsetof(FourBandEngine, reserved4) == 76 && offsetof(FourBandEngine, learned1) == 80 &&
                  offsetof(FourBandEngine, learned4) == 92 && offsetof(FourBandEngine, bypass) == 96 &&
                  offsetof(FourBandEngine, learnState) == 100 && offsetof(FourBandEngine, filters) == 104 &&
                  offsetof(FourBandEngine, filters) + 4 * sizeof(FourBandFilter) == 360 &&
                  offsetof(FourBandEngine, filters) + 7 * sizeof(FourBandFilter) == 552 &&
                  offsetof(FourBandEngine, buffers) == 616 && offsetof(FourBandEngine, samplesPerSlot) == 696 &&
                  offsetof(FourBandEngine, inTrace) == 700 && offsetof(FourBandEngine, outTrace) == 1732 &&
                  offsetof(FourBandEngine, inTrace) + offsetof(PeakTrace, index) == 1724 &&
                  offsetof(FourBandEngine, outTrace) + offsetof(PeakTrace, index) == 2756 &&
                  offsetof(FourBandEngine, reserved5) == 2764,
              "FourBandEngine field positions are part of the message format");

// The band gains applied after the filters (the floats nearest 1.1 and 2.4, then 2 and 1).
inline constexpr float kFourBandGains[kFourBandBands] = {1.1f, 2.4f, 2.0f, 1.0f};

// Every function answers -1 for a missing record (and does nothing), else 0, unless said.
//
// Builds the engine for a rate (the record is expected zero-filled once before its first
// init; buffers still held from an earlier init are released first): channels, rate and
// block size stored (the block size held within kFourBandMinPiece..kFourBandMaxPiece: it
// is the work buffers' length), gain 1, limits 0.5, soft 1, band 0, peaks, learned peaks
// and bypass 0, filter histories cleared and the four band designs made for the rate,
// samplesPerSlot = sampleRate / 200, both traces cleared. learnState and the reserved
// words are kept. -2 when a buffer could not be allocated (none is held then).
DspResult fourband_init(FourBandEngine* e, std::int32_t blockSize, std::int32_t channels, std::int32_t sampleRate);
// channels and sampleRate 0, the ten buffers released and their pointers null;
// everything else kept.
DspResult fourband_free(FourBandEngine* e);
// inPeak, outPeak, the band peaks and the learned peaks to 0.
DspResult fourband_reset_peaks(FourBandEngine* e);
// Stores the settings. learn 1 while not learning starts learning from learned peaks of
// 0; learn 0 stops it (the learned peaks stay); other learn values change nothing. The
// filters keep their designs: they depend on the rate alone, which only init changes.
DspResult fourband_set_params(FourBandEngine* e, std::int32_t bypass, std::int32_t learn, float gain, float limit1,
                              float limit2, float limit3, float limit4, float soft, std::int32_t band);
// One block of 1 or 2 channels of any length: the peaks, traces and learned peaks see the
// block whole, while the filters and clips run through it in pieces of the work buffers'
// length. A band outside 1..4 outputs the sum. While learning, each band clips at
// fourband_learned_limit of its learned peak, which follows the peak sample by sample,
// instead of its limit field. Other channel counts: peaks 0, traces reset, outputs
// untouched. out and in may be the same buffers. -3 when a channel array is missing, or
// when a block that needs them finds no work buffers (nothing is touched).
DspResult fourband_process(FourBandEngine* e, float* const* out, const float* const* in, std::int32_t frames,
                           std::int32_t channels);

// The four band designs for the sample rate stored in each filter: band 1 a low-pass at
// 200 Hz, bands 2 and 3 constant-skirt band-passes with normalised frequencies
// min(600 / rate, 1) and min(4000 / rate, 1), band 4 a high-pass at min(5000 / rate, 1),
// all with Q 0.5; a design at or above the Nyquist frequency takes the stable limit
// response. Histories are kept.
DspResult fourband_design_filters(FourBandEngine* e);

// Samples the band filters ring on once the input stops, at `sampleRate`, until a band
// that held 1000 is below 1e-7: the output a host should still take after the input.
// Long only where a band's design lies just below the Nyquist frequency (bands 3 and 4
// at rates just above 4 and 5 kHz): such a ring is narrow and slow.
std::int32_t fourband_tail_samples(std::int32_t sampleRate);

// The normalised limit proposed for a learned band peak p: 0.8 p, held within 0..1 (a
// value that is not a number gives 0).
double fourband_proposal(float learnedPeak);
// The clip limit a learned band peak gives: clip_limit (fourband_proposal (p)).
float fourband_learned_limit(float learnedPeak);

// The limit of band n (1 to 4); 0 for another n.
float fourband_band_limit(const FourBandEngine* e, std::int32_t n);
// The peak of band n (1 to 4); 0 for another n.
float fourband_band_peak(const FourBandEngine* e, std::int32_t n);
float fourband_learned_peak(const FourBandEngine* e, std::int32_t n);
