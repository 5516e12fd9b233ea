#pragma once
// RIFF WAVE reading (PCM 8/16/24/32-bit, IEEE float 32/64-bit, plain or extensible headers)
// and writing (32-bit float or 16-bit PCM). Samples are held as float, channel by channel.
#include <cstdint>
#include <string>
#include <vector>

namespace qx::testhost {

struct WavData {
  double sampleRate = 0;
  std::vector<std::vector<float>> channels;  // channels[c][frame]
  int64_t frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
};

enum class WavFormat { Float32, Pcm16 };

// Parses a complete file image; on failure returns false with a reason in error.
bool parseWav(const std::vector<uint8_t>& bytes, WavData& out, std::string& error);
bool readWav(const std::string& path, WavData& out, std::string& error);
std::vector<uint8_t> encodeWav(const WavData& data, WavFormat format);
bool writeWav(const std::string& path, const WavData& data, WavFormat format, std::string& error);

}  // namespace qx::testhost
