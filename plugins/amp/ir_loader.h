// Impulse-response file loader: reads the first channel of a WAVE or AIFF file of
// 16 or 24 bits into a buffer of 16-bit samples taken as 44100 Hz.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dsp/dsp_result.h"

inline constexpr int kImpulseFileSamples = 8192;  // storage; only the first 1024 are filled
inline constexpr int kImpulseFileMaxSamples = 1024;
inline constexpr int kImpulseFileMaxBytes = 2 * kImpulseFileMaxSamples;

struct ImpulseFileBuffer {
  std::int16_t samples[kImpulseFileSamples];
  std::int32_t length;  // bytes of loaded data, 0 to 2048 (samples = length / 2)
};

std::uint32_t swap32(std::uint32_t v);
std::uint16_t swap16(std::uint16_t v);

// Loads the named file into the module-wide buffer. Returns 1 when a file was read,
// 0 when nothing was loaded (the length is then 0). Loads of the module-wide buffer
// are serialised: a second caller waits until the first has finished. Never call it
// on the audio thread.
int ir_load_file(const char* path);

// Loads the named file as ir_load_file does, into a buffer of the caller's, without any locking.
int ir_load_file_into(ImpulseFileBuffer* buf, const char* path);
// The same load from an open stream (positioned anywhere; the loader seeks itself).
int ir_load_stream(ImpulseFileBuffer* buf, std::FILE* f);

// Under the module-wide lock: when path is a non-empty text, loads it as ir_load_file
// does; then copies the first `max` samples of the module-wide buffer into out and
// returns the recorded sample count (length / 2), 0 when the buffer holds nothing.
// This is how a cabinet takes the buffer's contents without racing another load.
int ir_load_snapshot(const char* path, std::int16_t* out, int max);

// The module-wide buffer itself (read it only while no load can run, e.g. in tests).
const ImpulseFileBuffer* ir_module_buffer();
