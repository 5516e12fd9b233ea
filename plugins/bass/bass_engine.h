// The bass amplifier's signal processor: one channel in, three paths mixed.
//   dry:    the input times Direct
//   sub:    the input one octave down (SubOctave) times 2 x Sub
//   drive:  80 Hz high-pass, boosted soft clip, contour low-pass and, with a cabinet
//           selected, a tap filter on a MultiTapLine, times 4 x Drive
// A stereo block gets channel 0's result on both channels. Plain record, free functions,
// no SDK: the processor holds the record by value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/dsp_result.h"
#include "dsp/multitap.h"
#include "dsp/sub_octave.h"

// A built-in cabinet: tap delays in samples at 44,100 Hz and their gains, read-only.
struct CabinetTapTable {
  std::int32_t count;
  const std::int32_t* delays;
  const float* gains;
};

inline constexpr std::int32_t kBassCabinet1Taps = 17;
inline constexpr std::int32_t kBassCabinet2Taps = 27;
// Cabinet 1 and cabinet 2, in that order.
extern const CabinetTapTable kBassCabinets[2];

struct BassEngine {
  std::int32_t channels;    // as given to bass_init; no stage reads it
  std::int32_t sampleRate;  // Hz, as given to bass_init
  std::int32_t maxBlock;    // length of the three work buffers
  float direct;             // dry gain = Direct
  float subGain;            // 2 x Sub
  float driveGain;          // 4 x Drive
  float gain;               // Gain 0..1: clip boost (Gain + 1) x 16, threshold 1 - 0.9 Gain
  std::int32_t cabinet;     // trunc(2 x Cabinet): 0 none, 1 and 2 the cabinets; others run none
  float inPeak;             // largest |input| of channel 0 in the last block
  float outPeak;            // largest |output| of channel 0 in the last block
  std::int32_t bypass;      // nonzero: the outputs are left alone
  Biquad contour;           // contour low-pass of the drive path
  Biquad highPass;          // fixed 80 Hz high-pass at the head of the drive path
  SubOctave subOctave;
  MultiTapLine cabinetLine;
  float* subBuf;  // work buffers of maxBlock samples, owned
  float* bufA;
  float* bufB;
  // The cabinets' delays converted to sampleRate by bass_init.
  std::int32_t cabinet1Delays[kBassCabinet1Taps];
  std::int32_t cabinet2Delays[kBassCabinet2Taps];
};

// Length of the sub-octave buffer at `sampleRate`: rate / 5 made even, so that the
// pairs the generator works on never straddle the buffer's end and any split of the
// host's blocks gives the same output. Below 2 (rates under 10 Hz) there is no sub path.
std::int32_t bass_sub_length(std::int32_t sampleRate);
// Length of the cabinet line: rate / 44.
std::int32_t bass_cabinet_length(std::int32_t sampleRate);
// How long the amp keeps sounding after its input stops, in samples at `sampleRate`:
// from then on every output sample lies below 1e-7, for any parameters and any input up
// to full scale. The sub-octave's heads play out samples up to 100 ms old, and the drive
// path's high-pass rings on through the boost into the cabinet taps.
std::int32_t bass_tail_samples(std::int32_t sampleRate);

// The record must be zero-filled (or built) before its first bass_init. A second
// bass_init releases what the first one built. An allocation that fails leaves its stage
// missing: a missing sub-octave or cabinet adds nothing, missing work buffers give
// silence (bypass still leaves the outputs alone).
DspResult bass_init(BassEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate);
DspResult bass_free(BassEngine* e);
// Values normalised 0..1; mode is not read. Recomputes the filters and, for cabinets 1
// and 2, loads the cabinet's taps.
DspResult bass_set_params(BassEngine* e, std::int32_t mode, std::int32_t bypass, float direct, float sub, float drive,
                          float gain, float contour, float cabinet);
// Channel 0 is processed; a count of exactly 2 copies it to output channel 1; other
// output channels, and every channel of a bypassed block, are left alone (the processor
// has given each output its input). Any sample count (blocks longer than maxBlock run in
// pieces). Input and output may be the same buffers.
DspResult bass_process(BassEngine* e, float* const* outputs, const float* const* inputs, std::int32_t sampleCount,
                       std::int32_t channelCount);
DspResult bass_reset_meters(BassEngine* e);
