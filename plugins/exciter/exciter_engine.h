// The two-band exciter's signal processor. Per channel, two effect bands are derived
// from the input and added to it:
//   low band:  low-pass at loHz, 5 x Lo Drive into the sine-rational curve, times 2 x Lo,
//              high-passed at 30 Hz
//   high band: high-pass at hiHz, 16 x Hi Drive into the asymmetric rational curve,
//              times 0.8 x Hi
// With solo on the output is the two bands alone. The band meters are the largest curve
// inputs of the block over all channels. Plain record, free functions, no SDK.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/dsp_result.h"

struct ExciterChain {
  Biquad loPass;  // low-pass at loHz, Q 0.3
  Biquad loCut;   // high-pass at 30 Hz, Q 0.2
  Biquad hiPass;  // high-pass at hiHz, Q 0.2
};

struct ExciterEngine {
  std::int32_t channels;    // as given to exciter_init; no stage reads it
  std::int32_t sampleRate;  // Hz
  std::int32_t maxBlock;    // length of the work buffers
  float lo;                 // low band scaled by 2 x lo
  float hi;                 // high band scaled by 0.8 x hi
  std::int32_t loHz;        // corner of the low band's low-pass
  std::int32_t hiHz;        // corner of the high band's high-pass
  float loDrive;            // low-band curve input: 5 x loDrive x band
  float hiDrive;            // high-band curve input: 16 x hiDrive x band
  float inPeak, outPeak;    // cleared every block; nothing measures into them
  float loMeter;            // largest low-band curve input of the block (at least 0)
  float hiMeter;            // largest high-band curve input of the block (at least 0)
  std::int32_t bypass;      // nonzero: the outputs are left alone
  std::int32_t solo;        // nonzero: the output is the bands without the input
  ExciterChain chain[2];    // channel 0's filters, then channel 1's
  float* bufA;              // work buffers of maxBlock samples, owned
  float* bufB;
};

// How long the exciter keeps sounding after its input stops, in samples at `sampleRate`:
// from then on every output sample lies below 1e-7, for any parameters and any input up to
// full scale. The 30 Hz high-pass of the low band rings longest. Takes up to a few
// milliseconds at the highest rates (it measures the filters' single-precision decay).
std::int32_t exciter_tail_samples(std::int32_t sampleRate);

// The record must be zero-filled (or built) before its first exciter_init; a second
// exciter_init releases what the first one built. Buffers that cannot be allocated give
// silence (bypass still leaves the outputs alone).
DspResult exciter_init(ExciterEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate);
DspResult exciter_free(ExciterEngine* e);
// mode is not read. Recomputes every filter.
DspResult exciter_set_params(ExciterEngine* e, std::int32_t mode, std::int32_t bypass, std::int32_t solo, float lo,
                             float hi, std::int32_t loHz, std::int32_t hiHz, float loDrive, float hiDrive);
// One or two channels, each through its own chain (a mono block runs channel 0's);
// other channel counts and bypassed blocks leave the outputs alone (the processor has
// given each output its input). Any sample count (blocks longer than maxBlock run in
// pieces). Input and output may be the same buffers.
DspResult exciter_process(ExciterEngine* e, float* const* outputs, const float* const* inputs, std::int32_t sampleCount,
                          std::int32_t channelCount);
DspResult exciter_reset_meters(ExciterEngine* e);
