#pragma once
// Standard MIDI File reading (formats 0 and 1): note and controller messages of every track,
// merged and timed in seconds through the file's tempo map.
#include <cstdint>
#include <string>
#include <vector>

namespace qx::testhost {

struct MidiMessage {
  double seconds = 0;
  uint8_t status = 0;  // channel voice status byte (0x80…0xEF)
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

bool parseMidiFile(const std::vector<uint8_t>& bytes, std::vector<MidiMessage>& out, std::string& error);
bool readMidiFile(const std::string& path, std::vector<MidiMessage>& out, std::string& error);

}  // namespace qx::testhost
