// Compressor engine: input gain, a peak or 16-frame average detector, a hard or soft
// knee, linear attack and release, and a 512-float delay ring through which every sample
// passes. The whole record is also the "Core" message of the level display, so its byte
// layout is fixed (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp_result.h"
#include "framework/display/peak_trace.h"

// Floats in the delay ring: 512 mono samples or 256 interleaved stereo frames.
inline constexpr std::int32_t kCompressorRingFloats = 512;

struct CompressorEngine {
  float* buffer;                //   0 channels x frames floats (at least the ring), owned; null when not built
  std::int32_t frames;          //   8 sampleRate / 8
  std::int32_t channels;        //  12 channel count given to init
  std::int32_t sampleRate;      //  16 rate given to init
  float inputGain;              //  20 linear gain applied to the input
  float threshold;              //  24 linear threshold T, above 0
  float ratioExponent;          //  28 r; 1 means no compression
  std::int32_t attack;          //  32 attack length in samples, at least 1
  std::int32_t release;         //  36 release length in samples, at least 1
  std::int32_t rms;             //  40 0: peak detector; otherwise the 16-frame average detector
  std::int32_t softKnee;        //  44 0: hard knee; otherwise soft knee
  float gain;                   //  48 current gain applied to samples entering the ring
  float blockStartGain;         //  52 gain at the start of the last block; 1 after a bypassed block
  float inPeak;                 //  56 largest input magnitude of the last block (before the input gain)
  float outPeak;                //  60 largest output magnitude of the last block
  float* ringStart;             //  64 first float of the ring (= buffer)
  float* ringEnd;               //  72 one past the ring's last float
  float* ringWrite;             //  80 ring position read and written next
  float attackStep;             //  88 last decrement applied by an attack
  float releaseStep;            //  92 increment per sample while releasing
  float target;                 //  96 target gain of the last attack
  float rmsSum;                 // 100 running sum of magnitudes over the detector window
  std::int32_t bypass;          // 104 non-zero: the input passes (through the ring's delay)
  std::int32_t samplesPerSlot;  // 108 sampleRate / 200
  PeakTrace inTrace;            // 112
  PeakTrace outTrace;           // 1144
  PeakTrace gainTrace;          // 2176
};

static_assert(sizeof(CompressorEngine) == 3208, "CompressorEngine is a message format: 3208 bytes");
static_assert(offsetof(CompressorEngine, frames) == 8 && offsetof(CompressorEngine, channels) == 12 &&
                  offsetof(CompressorEngine, sampleRate) == 16 && offsetof(CompressorEngine, inputGain) == 20 &&
                  offsetof(CompressorEngine, threshold) == 24 && offsetof(CompressorEngine, ratioExponent) == 28 &&
                  offsetof(CompressorEngine, attack) == 32 && offsetof(CompressorEngine, release) == 36 &&
                  offsetof(CompressorEngine, rms) == 40 && offsetof(CompressorEngine, softKnee) == 44 &&
                  offsetof(CompressorEngine, gain) == 48 && offsetof(CompressorEngine, blockStartGain) == 52 &&
                  offsetof(CompressorEngine, inPeak) == 56 && offsetof(CompressorEngine, outPeak) == 60 &&
                  offsetof(CompressorEngine, ringStart) == 64 && offsetof(CompressorEngine, ringEnd) == 72 &&
                  offsetof(CompressorEngine, ringWrite) == 80 && offsetof(CompressorEngine, attackStep) == 88 &&
                  offsetof(CompressorEngine, releaseStep) == 92 && offsetof(CompressorEngine, target) == 96 &&
                  offsetof(CompressorEngine, rmsSum) == 100 && offsetof(CompressorEngine, bypass) == 104 &&
                  offsetof(CompressorEngine, samplesPerSlot) == 108 && offsetof(CompressorEngine, inTrace) == 112 &&
                  offsetof(CompressorEngine, outTrace) == 1144 && offsetof(CompressorEngine, gainTrace) == 2176,
              "CompressorEngine field positions are part of the message format");

// Builds the engine (the record is expected zero-filled once before its first init; a
// buffer still held from an earlier init is released first). -2 when allocation fails
// (buffer null). The buffer holds channels x (sampleRate / 8) floats, and never fewer
// than the 512-float ring.
DspResult compressor_init(CompressorEngine* e, std::int32_t channels, std::int32_t sampleRate);
// Stores the settings (threshold <= 0 or NaN becomes 0.05; attack or release <= 0
// becomes 1) and makes the ring 512 floats long.
DspResult compressor_set_params(CompressorEngine* e, std::int32_t bypass, std::int32_t rms, std::int32_t softKnee,
                                float inputGain, float threshold, float ratioExponent, std::int32_t attack,
                                std::int32_t release);
// Processes n frames of 1 or 2 channels (other counts: outputs untouched, bypassed or
// not). out and in may be the same buffers. Bypassed blocks pass the input through the
// same ring, so the output keeps the delay of compressor_latency_frames either way.
// -3 without buffer, or when a channel array is missing (nothing processed).
DspResult compressor_process(CompressorEngine* e, float* const* out, const float* const* in, std::int32_t n,
                             std::int32_t channels);
DspResult compressor_free(CompressorEngine* e);
// Ring back to 512 floats from its start, detector sum 0, buffer silent. -2 without buffer.
DspResult compressor_clear(CompressorEngine* e);

// Delay of the output behind the input, in frames, for a channel count: the ring's 512
// floats are 512 mono samples or 256 stereo frames; other counts are not processed (0).
constexpr std::int32_t compressor_latency_frames(std::int32_t channels) {
  return (channels == 1 || channels == 2) ? kCompressorRingFloats / channels : 0;
}
