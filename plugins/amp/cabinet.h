// Cabinet stage of the amp: direct convolution with the first 10 ms of a speaker
// response, a microphone-distance delay on the wet path and a wet/dry balance whose
// dry part enters inverted.
#pragma once

#include <cstdint>

#include "dsp/cpu_features.h"
#include "dsp/dsp_result.h"

// A response prepared off the audio thread waits in the stage until the audio
// thread takes it (see cabinet_stage_file). Values of CabinetConvolver::stageState:
inline constexpr std::int32_t kStageEmpty = 0;    // nothing waiting; a loader may write
inline constexpr std::int32_t kStageReady = 1;    // a complete response waits
inline constexpr std::int32_t kStageTaking = 2;   // the audio thread copies it out
inline constexpr std::int32_t kStageWriting = 3;  // a loader writes it

struct CabinetConvolver {
  std::int32_t channels;  // 1; not used by processing
  std::int32_t sampleRate;
  std::int32_t index;  // 1 to 4 built-in table, 5 impulse file, 0 none yet
  float mix;
  float phaseSign;        // +1 or -1
  std::int32_t micDelay;  // wet-path delay in samples
  float* acc;             // capacity + 2048 samples
  float* ir;              // capacity samples
  std::int32_t capacity;  // sampleRate / 10
  std::int32_t length;    // samples of the response that were loaded
  std::int32_t busy;      // 1 while cabinet_set runs
  // Hand-over of a response prepared on another thread: stage holds capacity
  // samples, stageLength their loaded length; stageState (accessed atomically only)
  // says who may touch them.
  float* stage;
  std::int32_t stageLength;
  std::int32_t stageState;
  // Cells of acc from this one on are all 0 (lets a block move only the live part).
  std::int32_t accLive;
  // The convolution's path, one of kCabinetPaths: what simd_choose answered at init.
  SimdPath path;
};

// The x86-64 baseline, and AVX2 where the processor has it; both give the same bits.
inline constexpr SimdPaths kCabinetPaths = simd_paths(SimdPath::kSse2, SimdPath::kAvx2);

inline constexpr std::int32_t kCabinetTail = 2048;  // accumulator room beyond capacity

// Allocation and release run off the audio thread; init also chooses the path.
DspResult cabinet_init(CabinetConvolver* c, int channels, int sampleRate);
DspResult cabinet_free(CabinetConvolver* c);
DspResult cabinet_reset(CabinetConvolver* c);
// Clears the accumulator, the wet and dry parts still to come; the response stays.
DspResult cabinet_clear(CabinetConvolver* c);

// Sets mix, phase and microphone delay and, when the index changed, loads the response
// of the index (1 to 4: the built-in tables, which is real-time safe). A response staged
// by cabinet_stage_file is taken over here. With the file flag set it first stages the
// module-wide impulse file (loading `path` into it when non-empty): that part reads
// files and may wait for a lock, so only call with the file flag off the audio thread.
// -1 without record or while busy.
DspResult cabinet_set(CabinetConvolver* c, int mode, int index, float mix, int phase, float micCm, int file,
                      const char* path);

// Off the audio thread: loads `path` into the module-wide impulse buffer when it is a
// non-empty text, prepares the buffer's contents for this cabinet's rate and leaves the
// result in the stage, which the next cabinet_set on the audio thread takes over. A
// buffer holding no samples stages nothing (the previous response stays).
// Returns 0 (also when nothing was staged), -1 without record, -2 without buffers.
DspResult cabinet_stage_file(CabinetConvolver* c, const char* path);
// Off the audio thread: stages the given samples as cabinet_stage_file does.
DspResult cabinet_stage_samples(CabinetConvolver* c, const std::int16_t* samples, int count);

// Convolves n samples of input into output (distinct arrays or the same array).
// Blocks longer than the accumulator allows are processed in pieces with the same result.
DspResult cabinet_process(CabinetConvolver* c, float* output, const float* input, int n);

// Converts 16-bit samples to floats at the output rate; mode 1 linear, 2 cubic, 3 sinc.
// count holds the source count on entry and the number of outputs on return; start,
// when given, is the fractional start position in and the next one out. Returns 1.
int ir_resample(int mode, float* output, int* count, int outputRate, const std::int16_t* source, int sourceCount,
                int sourceRate, float* start);

// Single-sample interpolators over a table of `size` samples: 0 for a position outside
// the table; neighbours beyond its ends repeat the first or last sample.
int interp_linear_sample(const std::int16_t* t, int size, float x);
int interp_cubic_sample(const std::int16_t* t, int size, float x);
int interp_sinc_sample(const std::int16_t* t, int size, float x, int a);
