// Stereo delay engine: per channel a feedback loop of a 100 Hz high-pass, a delay line
// and a damping low-pass (in stereo the low-pass follows the line, in mono it precedes
// it), then a comb diffuser, a crossover that blends both wet channels into each output,
// and a dry/wet mix.
//
// The loop is exact to the sample: each sample reads its delayed sample from the line
// before it writes its own, and a block is processed in pieces no longer than the shorter
// delay. A click therefore repeats at L, 2L, 3L, ... samples whatever the host's block
// size, and any split of a stream into blocks gives the same output bit for bit.
//
// The left and right loop filters run side by side in the lanes of SSE2 registers, and the
// diffusers several samples at a time; every lane repeats one channel's arithmetic of one
// sample, in the same order and precision, so the samples are those of the filters,
// lines and diffusers run one sample after another.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/dsp_result.h"
#include "plugins/delay/comb_diffuser.h"

struct DelayEngine {
  std::int32_t channels;  // given to init; processing takes the count per call
  std::int32_t sampleRate;
  std::int32_t maxBlock;  // samples in each work buffer
  std::int32_t bypass;
  std::int32_t lengthLeft, lengthRight;  // delay in samples
  float feedbackLeft, feedbackRight;     // loop gains: 0.75 x the parameter
  float damp;
  float diffuse;
  float crossover;            // weight of a channel's own wet signal
  float crossoverComplement;  // weight of the other channel's
  float mix;
  DelayLine delayLeft, delayRight;
  Biquad highPassLeft, highPassRight, lowPassLeft, lowPassRight;
  CombDiffuser diffuserLeft, diffuserRight;  // roles 1 and 2
  float* w0;                                 // owned work buffers of maxBlock samples
  float* w1;
  float* w2;
  float* w3;
  // The loop filters are designed again only when what they depend on changes: the rate
  // (a build), the low-pass frequency, or a reset that set their coefficients to 1.
  bool filtersDesigned;
  std::int32_t lowPassFrequency;  // Hz the low-pass sections were designed for
};

// Longest decay the engine can ring for, in seconds, until every output sample lies below
// 1e-7 (what hosts take as silence once a tail has passed): the slowest loop (500 ms, loop
// gain 0.75 at most, since its filters of Q 0.4 never exceed unity gain) from the loudest
// level it builds at its resonance (four times a full-scale input, measured at most about
// 3 at the output) takes 61 round trips, 30.5 s, to fall below 1e-7; the diffusers' ring
// and room for what the measurements missed make 36 s.
inline constexpr double kDelayTailSeconds = 36.0;

// Builds the engine for blocks of up to maxBlock samples: lines of rate / 2 + 128
// samples, the diffusers with work buffers of rate / 10 samples, four work buffers.
// Buffers the record already holds are released first (the record must be zeroed or
// built). 0; -1 without record; -2 when an allocation failed: the record then holds no
// buffer and leaves the outputs alone.
DspResult delay_engine_init(DelayEngine* e, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate);
// Stores the values and derives lengths (time x rate / 1000, held within the lines so
// that they never reallocate), loop gains and filters. mode is not read.
DspResult delay_engine_set_params(DelayEngine* e, std::int32_t mode, std::int32_t bypass, std::int32_t timeLeftMs,
                                  std::int32_t timeRightMs, float feedbackLeft, float feedbackRight, float damp,
                                  float diffuse, float crossover, float crossoverComplement, float mix);
// One block of 1 or 2 channels (other counts write nothing); out may be in. Bypassed
// blocks, and every block before the engine is built, write nothing either (then -3 when
// not built): the processor has given each output its input. Blocks of any length are
// processed in pieces that fit the work buffers.
DspResult delay_engine_process(DelayEngine* e, float* const* out, const float* const* in, std::int32_t count,
                               std::int32_t channels);
DspResult delay_engine_free(DelayEngine* e);
// Clears the signal state: lines, filter histories (coefficients back to 1), work buffers.
DspResult delay_engine_reset(DelayEngine* e);
// True when every buffer exists.
bool delay_engine_ready(const DelayEngine* e);
// The tail to report at a rate: kDelayTailSeconds in samples, held within int32 (a host
// may announce any rate).
std::int32_t delay_engine_tail_samples(std::int32_t sampleRate);
