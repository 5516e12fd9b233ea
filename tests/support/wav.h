// Small WAVE and AIFF files written by the tests themselves, byte by byte: well-formed
// ones and the damaged and unusual ones a loader must cope with.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qx::test {

using Bytes = std::vector<unsigned char>;

inline void put_le(Bytes& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put_be(Bytes& b, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put_text(Bytes& b, const char* s) {
  for (; *s != '\0'; ++s) b.push_back(static_cast<unsigned char>(*s));
}

// Sample value of channel ch in frame k, as a 24-bit value (16-bit files use its top 16 bits).
inline std::int32_t sample24(int k, int ch) {
  return static_cast<std::int32_t>(((k * 2654435761u) ^ (ch * 40503u)) & 0xffffffu) - 0x800000;
}
inline std::int16_t top16(std::int32_t s24) { return static_cast<std::int16_t>(s24 >> 8); }

struct WaveOptions {
  int channels = 1;
  int bits = 16;
  int frames = 100;
  int formatTag = 1;
  std::uint32_t rate = 44100;
  Bytes chunkBeforeFmt;   // a whole chunk placed between "WAVE" and "fmt "
  Bytes chunkBeforeData;  // a whole chunk placed between "fmt " and "data"
};

inline Bytes wave_file(const WaveOptions& o) {
  const int bytesPerSample = o.bits / 8;
  Bytes data;
  for (int k = 0; k < o.frames; ++k)
    for (int ch = 0; ch < o.channels; ++ch) {
      const std::int32_t s = sample24(k, ch);
      if (o.bits == 24)
        put_le(data, static_cast<std::uint32_t>(s), 3);
      else if (o.bits == 16)
        put_le(data, static_cast<std::uint16_t>(top16(s)), 2);
      else
        for (int i = 0; i < bytesPerSample; ++i) data.push_back(static_cast<unsigned char>(s >> (8 * i)));
    }
  Bytes b;
  put_text(b, "RIFF");
  put_le(b, 0, 4);  // patched below
  put_text(b, "WAVE");
  b.insert(b.end(), o.chunkBeforeFmt.begin(), o.chunkBeforeFmt.end());
  put_text(b, "fmt ");
  put_le(b, 16, 4);
  put_le(b, o.formatTag, 2);
  put_le(b, o.channels, 2);
  put_le(b, o.rate, 4);
  put_le(b, o.rate * o.channels * bytesPerSample, 4);
  put_le(b, o.channels * bytesPerSample, 2);
  put_le(b, o.bits, 2);
  b.insert(b.end(), o.chunkBeforeData.begin(), o.chunkBeforeData.end());
  put_text(b, "data");
  put_le(b, static_cast<std::uint32_t>(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
  return b;
}

struct AiffOptions {
  int channels = 1;
  int bits = 16;
  int frames = 100;
};

inline Bytes aiff_file(const AiffOptions& o) {
  Bytes data;
  for (int k = 0; k < o.frames; ++k)
    for (int ch = 0; ch < o.channels; ++ch) {
      const std::int32_t s = sample24(k, ch);
      if (o.bits == 24)
        put_be(data, static_cast<std::uint32_t>(s), 3);
      else
        put_be(data, static_cast<std::uint16_t>(top16(s)), 2);
    }
  Bytes b;
  put_text(b, "FORM");
  put_be(b, 0, 4);
  put_text(b, "AIFF");
  put_text(b, "COMM");
  put_be(b, 18, 4);
  put_be(b, o.channels, 2);
  put_be(b, o.frames, 4);
  put_be(b, o.bits, 2);
  // 44100 as an 80-bit extended float.
  const unsigned char rate[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), rate, rate + 10);
  put_text(b, "SSND");
  put_be(b, static_cast<std::uint32_t>(data.size() + 8), 4);
  put_be(b, 0, 4);  // offset
  put_be(b, 0, 4);  // block size
  b.insert(b.end(), data.begin(), data.end());
  const std::uint32_t form = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>(form >> (8 * (3 - i)));
  return b;
}

// A 16-bit mono WAVE file of the given samples.
inline Bytes wave_file_of(const std::vector<std::int16_t>& samples) {
  Bytes b;
  put_text(b, "RIFF");
  put_le(b, static_cast<std::uint32_t>(36 + 2 * samples.size()), 4);
  put_text(b, "WAVEfmt ");
  put_le(b, 16, 4);
  put_le(b, 1, 2);  // PCM
  put_le(b, 1, 2);  // one channel
  put_le(b, 44100, 4);
  put_le(b, 88200, 4);
  put_le(b, 2, 2);
  put_le(b, 16, 2);
  put_text(b, "data");
  put_le(b, static_cast<std::uint32_t>(2 * samples.size()), 4);
  for (std::int16_t v : samples) put_le(b, static_cast<std::uint16_t>(v), 2);
  return b;
}

// A file in the test's temporary folder; removed when the object goes.
class TempFile {
 public:
  TempFile(const std::string& name, const Bytes& content) {
    path_ = (std::filesystem::temp_directory_path() / ("qx_test_" + std::to_string(::getpid()) + "_" + name)).string();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f != nullptr) {
      if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

}  // namespace qx::test
