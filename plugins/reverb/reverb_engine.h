// The reverb's signal processing: three reverberator cores (mono, left, right), each of
// early-reflection taps on the dry input, a pre-delay, four parallel feedback combs, four
// allpasses in series, a damping low-pass and a fixed 100 Hz high-pass, then a dry/wet mix.
// Plain records and free functions; no SDK.
//
// Life: zero-filled record -> reverb_engine_init (activation) -> reverb_engine_set_params and
// reverb_engine_process once per block -> reverb_engine_free (deactivation). Every memory
// the cores can need at a rate is taken by init: setting and processing never allocate.
// Output does not depend on how a stream is cut into blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/allpass_comb.h"
#include "dsp/biquad.h"
#include "dsp/cpu_features.h"
#include "dsp/delay_line.h"
#include "dsp/dsp_result.h"
#include "dsp/multitap.h"
#include "plugins/reverb/reverb_tables.h"

// The processing is built for three instruction sets, each with the same samples: eight
// lanes on the x86-64 baseline (SSE2, each operation split into two of four), eight with
// AVX2, sixteen with AVX-512.
inline constexpr SimdPaths kReverbPaths = simd_paths(SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512);

struct ReverbCore {
  DelayLine preDelay;                 // capacity sampleRate / 8
  MultiTapLine earlyTaps;             // capacity sampleRate / 8, 16 taps, output gain = density
  AllpassLine allpass[kReverbLines];  // in series
  CombLine comb[kReverbLines];        // in parallel
  Biquad lowPass;                     // damping
  Biquad highPass;                    // fixed 100 Hz
  std::int32_t maxBlock;              // samples in each work buffer
  std::int32_t sampleRate;
  std::int32_t timeMs;           // last time set, 0..1000
  float density;                 // last density set, 0..1
  std::int32_t preDelaySamples;  // last pre-delay length set
  std::int32_t mixPercent;       // last mix set, 0..100
  std::int32_t role;             // 0 mono, 1 left, 2 right
  float* combIn;                 // comb input (pre-delayed input plus early reflections), later the low-pass output
  float* wet;                    // comb sum, allpass chain, wet signal
  float* earlyOut;               // early-reflection output
  // The early-reflection line's input laid out in order, so that every tap reads one
  // contiguous run: sampleRate / 8 + 4 maxBlock samples, of which the first linearAt
  // end with the samples the line received last (0: to be rebuilt from the line).
  float* linear;
  std::int32_t linearAt;
  std::int32_t typeIndex;  // last type index set
  std::int32_t dampHz;     // last damping set
  std::int32_t settled;    // non-zero once set: a set with the same values changes nothing
  // The path that processes the core, one of kReverbPaths: init sets what simd_choose
  // answers. Cores processed together take the narrowest of theirs.
  SimdPath path;
};

struct ReverbEngine {
  std::int32_t channels;    // channel count given to init; 0 when not built
  std::int32_t sampleRate;  // rate given to init
  std::int32_t maxBlock;    // largest block given to init
  std::int32_t bypass;      // non-zero: process leaves the outputs alone
  ReverbCore core[3];       // role 0 (mono), 1 (left), 2 (right)
};

// Lines and work buffers sized for `sampleRate` (the longest lengths any type asks at that
// rate) and `maxBlock`. A buffer the engine still holds is released first, so the record
// must be zero-filled before its first init. -2 when the rate or block size cannot be
// built (maxBlock below 1, a rate below 8 Hz) or memory ran out: the engine is then left
// unbuilt and leaves the outputs alone.
DspResult reverb_engine_init(ReverbEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate);
DspResult reverb_engine_free(ReverbEngine* e);
// True once init succeeded, until free.
bool reverb_engine_built(const ReverbEngine* e);
// Maps the normalised values (each 0..1) and sets all three cores:
//   type index trunc(5 type) (0, 1, 2, 3, 5 at the switch positions; 4 keeps the base row),
//   timeMs trunc(1000 time), pre-delay trunc(rate x delay / 11), damping trunc(15000 damp
//   + 1000) Hz, mix trunc(100 mix) percent; density is the early reflections' gain.
// Values outside 0..1 are held at the ends of those ranges (the type index is not).
DspResult reverb_engine_set_params(ReverbEngine* e, std::int32_t bypass, float type, float time, float delay,
                                   float density, float damp, float mix);
// One block of `channels` (1: core 0; 2: cores 1 and 2, independently; others: outputs
// untouched). out and in may be the same buffers. Blocks of any length are taken. Until
// the engine is built, and while bypassed, the outputs are untouched too (the processor
// has given each output its input).
DspResult reverb_engine_process(ReverbEngine* e, float* const* out, const float* const* in, std::int32_t count,
                                std::int32_t channels);

DspResult reverb_core_init(ReverbCore* c, std::int32_t maxBlock, std::int32_t sampleRate, std::int32_t role);
DspResult reverb_core_free(ReverbCore* c);
DspResult reverb_core_set(ReverbCore* c, std::int32_t typeIndex, std::int32_t timeMs, float density,
                          std::int32_t preDelaySamples, std::int32_t dampHz, std::int32_t mixPercent);
DspResult reverb_core_process(ReverbCore* c, float* out, const float* in, std::int32_t count);

// A table length at `sampleRate`: trunc(length x rate / 44100).
std::int32_t reverb_scaled(std::int32_t length, std::int32_t sampleRate);
// The longest comb and allpass lengths any type, role and setting can ask at a rate:
// what init sizes the lines for (never less than sampleRate / 21).
std::int32_t reverb_comb_capacity(std::int32_t sampleRate);
std::int32_t reverb_allpass_capacity(std::int32_t sampleRate);
// Samples after the input falls silent by which the output has decayed below -77 dBFS
// for any setting, from full-scale input: the tail a host must keep processing.
std::int32_t reverb_tail_samples(std::int32_t sampleRate);
