// Look-ahead limiter engine. Every sample enters a delay ring with the current gain; a
// sample above the threshold T lowers the gains of the samples still waiting in the ring
// to a linear ramp that reaches the new gain at the peak, so the output is lowered
// smoothly before the peak leaves. After each sample a peak envelope, released toward T,
// sets the gain T / envelope. The envelope never lies below T, so the gain never exceeds
// 1, and no sample leaves the ring above the ceiling T it entered with.
//
// The ring's samples take the buffer's first `frames` floats and the gain of each of
// them the next `frames` (the half a stereo ring leaves free), so that a ramp lowers a
// waiting sample to the ramp, never below the gain an earlier peak already gave it.
//
// The whole record is also the "Core" message of the level display, so its byte layout
// is fixed (checked below); its padding words are declared so that the message bytes
// are what the processor's zero fill left there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"
#include "framework/display/peak_trace.h"

struct LimiterEngine {
  float* buffer;                //    0 channels (at least 2) x frames floats, owned; null when not built
  std::int32_t frames;          //    8 sampleRate / 8: floats in the ring
  std::int32_t channels;        //   12 channel count given to init
  std::int32_t sampleRate;      //   16 rate given to init
  float inputGain;              //   20 linear gain applied to the input
  float threshold;              //   24 linear threshold T, above 0
  std::int32_t lookahead;       //   28 ramp length in samples (frames in stereo), 1 .. frames
  std::int32_t release;         //   32 release constant in samples, at least 1
  float gain;                   //   36 gain applied to samples entering the ring
  float minGain;                //   40 lowest gain of the last block; 1 after a bypassed block
  float inPeak;                 //   44 largest input magnitude of the last block (before the input gain)
  float outPeak;                //   48 largest output magnitude of the last block
  std::uint32_t padding0;       //   52 never written by the engine
  float* ringStart;             //   56 first float of the ring (= buffer)
  float* ringEnd;               //   64 one past the ring's last float
  float* ringWrite;             //   72 ring position read and written next
  float envelope;               //   80 peak envelope, at or above T; gain = T / envelope
  float reserved0;              //   84 0
  std::int32_t reserved1;       //   88 0
  std::int32_t bypass;          //   92 non-zero: the input passes (through the ring's delay)
  std::int32_t samplesPerSlot;  //   96 sampleRate / 200
  PeakTrace inTrace;            //  100
  PeakTrace outTrace;           // 1132
  PeakTrace gainTrace;          // 2164
  std::uint32_t padding1;       // 3196
};

static_assert(sizeof(LimiterEngine) == 3200, "LimiterEngine is a message format: 3200 bytes");
static_assert(offsetof(LimiterEngine, frames) == 8 && offsetof(LimiterEngine, channels) == 12 &&
                  offsetof(LimiterEngine, sampleRate) == 16 && offsetof(LimiterEngine, inputGain) == 20 &&
                  offsetof(LimiterEngine, threshold) == 24 && offsetof(LimiterEngine, lookahead) == 28 &&
                  offsetof(LimiterEngine, release) == 32 && offsetof(LimiterEngine, gain) == 36 &&
                  offsetof(LimiterEngine, minGain) == 40 && offsetof(LimiterEngine, inPeak) == 44 &&
                  offsetof(LimiterEngine, outPeak) == 48 && offsetof(LimiterEngine, padding0) == 52 &&
                  offsetof(LimiterEngine, ringStart) == 56 && offsetof(LimiterEngine, ringEnd) == 64 &&
                  offsetof(LimiterEngine, ringWrite) == 72 && offsetof(LimiterEngine, envelope) == 80 &&
                  offsetof(LimiterEngine, reserved0) == 84 && offsetof(LimiterEngine, reserved1) == 88 &&
                  offsetof(LimiterEngine, bypass) == 92 && offsetof(LimiterEngine, samplesPerSlot) == 96 &&
                  offsetof(LimiterEngine, inTrace) == 100 && offsetof(LimiterEngine, outTrace) == 1132 &&
                  offsetof(LimiterEngine, gainTrace) == 2164 && offsetof(LimiterEngine, padding1) == 3196,
              "LimiterEngine field positions are part of the message format");

// Builds the engine: a ring of sampleRate / 8 floats and their gains inside a buffer of
// channels x that many, two at least (the record is expected zero-filled once before its
// first init; a buffer still held from an earlier init is released first). Gain 1, envelope at the threshold 1.
// -2 when allocation fails or the rate gives no ring (buffer null).
DspResult limiter_init(LimiterEngine* e, std::int32_t channels, std::int32_t sampleRate);
// Stores the settings: a threshold that is not a finite value above 0 becomes 0.05; the
// look-ahead is held at `frames` and becomes 1 when not above 0; a release not above 0
// becomes 1. The ring is not changed.
DspResult limiter_set_params(LimiterEngine* e, std::int32_t bypass, float inputGain, float threshold,
                             std::int32_t lookahead, std::int32_t release);
// Processes n frames of 1 or 2 channels; out and in may be the same buffers. Bypassed
// blocks pass the input through the same ring, so the output keeps the delay of
// limiter_latency_frames either way. Other channel counts leave the outputs untouched.
// -3 without buffer, or when a channel array is missing (nothing processed).
DspResult limiter_process(LimiterEngine* e, float* const* out, const float* const* in, std::int32_t n,
                          std::int32_t channels);
DspResult limiter_free(LimiterEngine* e);
// Ring back to its start and silent. -2 without buffer.
DspResult limiter_clear(LimiterEngine* e);

// Delay of the output behind the input, in frames, for a ring of `ringFloats` floats and
// a channel count: ringFloats mono samples or ringFloats / 2 stereo frames; other counts
// are not processed (0).
constexpr std::int32_t limiter_latency_frames(std::int32_t ringFloats, std::int32_t channels) {
  return (channels == 1 || channels == 2) && ringFloats > 0 ? ringFloats / channels : 0;
}
