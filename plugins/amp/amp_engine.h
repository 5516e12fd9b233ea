// Guitar amplifier engine: 80 Hz high-pass and drive, four-band tone stack, one of
// four waveshapers, cabinet convolution, a noise gate keyed by the dry input, output
// level and two block meters. One channel is processed; a second output channel gets
// a copy of the first.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/dsp_result.h"
#include "plugins/amp/cabinet.h"

inline constexpr int kAmpPathBytes = 512;
inline constexpr int kAmpCabinets = 5;
inline constexpr int kAmpFileCabinet = 5;  // cabinets 1 to 4: built-in responses

// The gate's envelope follows the input's magnitude up to this (+24 dBFS) and falls by
// 0.0001 a sample. A peak above it holds the gate open only as long as one of 16 does,
// 160,000 samples: held by its own size, the envelope of a sample of 1000 took 10^7 samples
// to fall, and from 2048 up the decrement is lost in the float's rounding, so that the
// gate stayed open for good.
inline constexpr float kAmpGateEnvelopeCeiling = 16.0f;

struct AmpEngine {
  std::int32_t channels;
  std::int32_t sampleRate;
  std::int32_t blockSize;
  float drive;
  float gateSq;
  std::int32_t ampType;  // 0 clean, 1 soft, 2 drive, 3 extreme
  float outSq;
  float lowGain, midLowGain;
  float midLowFreq;
  float midHiGain;
  float midHiFreq;
  float hiGain;
  std::int32_t cabIndex;  // 1 to 4 built-in response, 5 impulse file
  std::int32_t fileReload;
  float micCm;
  float phase;
  float mix;
  char path[kAmpPathBytes];
  float meterIn;   // block peak of the driven, high-passed signal
  float meterOut;  // block peak of the output
  float gateEnv;
  float gateThreshold;
  float gateGain;
  std::int32_t bypass;
  std::int32_t ready;
  Biquad hp80;
  Biquad bpMidLow;
  Biquad bpMidHi;
  Biquad bp160;
  Biquad hp1600;
  CabinetConvolver cabinet[kAmpCabinets];
  float* work0;
  float* work2;
  float* work3;
};

// Threads. amp_init, amp_free and amp_load_file run off the audio thread and must not
// overlap one another for one engine (the owner serialises them; they are the calls a
// host makes on its UI thread). amp_set_params without a file and amp_process run on the
// audio thread, concurrently with amp_load_file: the file is read and its response
// prepared on the loading thread and taken over by the audio thread at its next
// amp_set_params, which never waits and never sees a half-prepared response.

// Builds the engine for blocks of up to blockSize samples (starts zero-filled storage
// or a freed engine). Cabinet 5 is prepared from the module-wide impulse buffer.
// 0, -1 without record, -2 when an allocation failed.
DspResult amp_init(AmpEngine* e, int blockSize, int channels, int sampleRate);
DspResult amp_free(AmpEngine* e);

// Hands all parameter values (normalised 0 to 1) to the engine. mode is not read.
// With file non-zero the named file (or, for an empty path, the impulse buffer as it is)
// is loaded into cabinet 5 on the calling thread: that reads a file, so only a caller off
// the audio thread may pass a file, and then no other thread may run the engine; a
// player uses amp_load_file instead. A path that does not fit the engine's path buffer
// is refused: nothing is loaded and the former path stays.
DspResult amp_set_params(AmpEngine* e, int mode, int bypass, float gain, float gate, float type, float out, float low,
                         float midLow, float midLowFreq, float midHi, float midHiFreq, float hi, float profile,
                         float file, float mic, float phase, float mix, const char* path);

// Off the audio thread, while the audio thread may run amp_set_params and amp_process:
// loads the named impulse file (or, for an empty or null path, takes the module-wide
// impulse buffer as it is) and stages its response for cabinet 5, which the audio thread
// takes over at its next amp_set_params. A file that loads nothing keeps the former
// response. 0; -1 without record; -2 when the path does not fit (nothing loaded, the
// former path stays) or the engine has no buffers.
DspResult amp_load_file(AmpEngine* e, const char* path);

// Returns the engine to the silence of a new build: the filters', the cabinets' and the
// gate's history are cleared; settings, responses, a staged file and the path stay. Off
// the audio thread, while no block runs. 0, -1 without record.
DspResult amp_clear(AmpEngine* e);

// The tail at a rate: once this many samples of silence have followed any input within
// full scale, every output sample stays below 1e-7 in magnitude, whatever the settings,
// the cabinet and the impulse file. Off the audio thread (it allocates).
std::int32_t amp_tail_samples(std::int32_t sampleRate);

// Processes n samples of input channel 0 into output channel 0 (the arrays may be the
// same) and copies them to output channel 1 when channels is 2. Blocks longer than the
// engine was built for are processed in pieces. Bypassed, or before a build, the outputs
// are left alone (the processor has given each output its input).
DspResult amp_process(AmpEngine* e, float* const* outputs, const float* const* inputs, int n, int channels);
