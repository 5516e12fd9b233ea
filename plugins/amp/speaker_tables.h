// The four built-in speaker responses: 16-bit samples recorded at 44100 Hz, full
// scale 32768. The sample values are made at build time by speakergen.
#pragma once

#include <cstdint>

struct SpeakerTable {
  const std::int16_t* samples;
  std::int32_t count;  // samples; the byte length is twice this
};

// Tables 1 to 4 are elements 0 to 3.
extern const SpeakerTable kSpeakerTables[4];
