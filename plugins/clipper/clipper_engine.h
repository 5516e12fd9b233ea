// Clipper engine: an input gain and the knee clip, with the block's peaks and two level
// traces. The whole record is also the "Core" message of the level display, so its byte
// layout is fixed (checked below). The curve itself (knee_clip) is in dsp/clip_curves.h,
// where the four-band clipper finds it too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/clip_curves.h"
#include "dsp/dsp_result.h"
#include "framework/display/peak_trace.h"

struct ClipperEngine {
  std::int32_t channels;        //    0 channel count given to init; processing does not read it
  std::int32_t sampleRate;      //    4 rate given to init
  float gain;                   //    8 linear input gain, before the curve
  float limit;                  //   12 ceiling L of knee_clip
  float soft;                   //   16 knee width S of knee_clip
  float inPeak;                 //   20 largest |input x gain| of the last block
  float outPeak;                //   24 largest |output| of the last block
  std::int32_t reserved;        //   28 never written by the engine
  std::int32_t bypass;          //   32 non-zero: the outputs are left as they are
  std::int32_t samplesPerSlot;  //   36 sampleRate / 200
  PeakTrace inTrace;            //   40 |input| before the gain
  PeakTrace outTrace;           // 1072 |output|
};

static_assert(sizeof(ClipperEngine) == 2104, "ClipperEngine is a message format: 2104 bytes");
static_assert(offsetof(ClipperEngine, sampleRate) == 4 && offsetof(ClipperEngine, gain) == 8 &&
                  offsetof(ClipperEngine, limit) == 12 && offsetof(ClipperEngine, soft) == 16 &&
                  offsetof(ClipperEngine, inPeak) == 20 && offsetof(ClipperEngine, outPeak) == 24 &&
                  offsetof(ClipperEngine, reserved) == 28 && offsetof(ClipperEngine, bypass) == 32 &&
                  offsetof(ClipperEngine, samplesPerSlot) == 36 && offsetof(ClipperEngine, inTrace) == 40 &&
                  offsetof(ClipperEngine, outTrace) == 1072 &&
                  offsetof(ClipperEngine, inTrace) + offsetof(PeakTrace, index) == 1064 &&
                  offsetof(ClipperEngine, outTrace) + offsetof(PeakTrace, index) == 2096,
              "ClipperEngine field positions are part of the message format");

// Every function answers -1 for a missing record (and does nothing), else 0.
// Channels and rate stored; gain 1, limit 0.5, soft 1, peaks and bypass 0,
// samplesPerSlot = sampleRate / 200, both traces cleared. The reserved word is kept.
DspResult clipper_init(ClipperEngine* e, std::int32_t channels, std::int32_t sampleRate);
// channels and sampleRate to 0; everything else kept.
DspResult clipper_reset(ClipperEngine* e);
DspResult clipper_reset_peaks(ClipperEngine* e);
DspResult clipper_set_params(ClipperEngine* e, std::int32_t bypass, float gain, float limit, float soft);
// One block of 1 or 2 channels (other counts: peaks 0, traces reset, outputs untouched).
// out and in may be the same buffers. -3 when a channel array is missing.
DspResult clipper_process(ClipperEngine* e, float* const* out, const float* const* in, std::int32_t frames,
                          std::int32_t channels);
