/*
 * Reads a RIFF WAVE image by walking its chunks for "fmt " and "data" and converting each
 * interleaved sample to float in per-channel vectors. Writing lays out a 44-byte header (RIFF, a
 * 16-byte fmt chunk, the data header) followed by interleaved samples. readWav and writeWav only
 * move whole file images through stdio around parseWav and encodeWav.
 */
#include "tools/testhost/wav.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qx::testhost {

namespace {
// Little-endian reads; p[3] is widened to uint32_t so that its shift by 24 is done unsigned.
uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Byte by byte, as put32: GCC 12 takes a range insert here for a write past the vector's
// end (-Wstringop-overflow).
void putTag(std::vector<uint8_t>& v, const char* t) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(t[i]));
}
}  // namespace

bool parseWav(const std::vector<uint8_t>& b, WavData& out, std::string& error) {
  // Reset first, so a failed parse leaves an empty WavData.
  out = WavData{};
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFmt = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  // Each chunk is an 8-byte header (tag, size) then its body, padded to even length: a 5-byte
  // chunk at 12 moves pos to 12 + 8 + 5 + 1 = 26.
  while (pos + 8 <= b.size()) {
    const uint8_t* chunk = b.data() + pos;
    const size_t size = rd32(chunk + 4);
    const size_t avail = b.size() - pos - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > avail) {
        error = "bad fmt chunk";
        return false;
      }
      // Offsets into the fmt body, which starts at chunk + 8: format 0, channels 2, rate 4, byte
      // rate 8 (not read), blockAlign 12, bits 14.
      format = rd16(chunk + 8);
      channels = rd16(chunk + 10);
      rate = rd32(chunk + 12);
      blockAlign = rd16(chunk + 20);
      bits = rd16(chunk + 22);
      if (format == 0xFFFE) {
        if (size < 40) {
          error = "bad extensible fmt chunk";
          return false;
        }
        // The sub-format GUID starts 24 bytes into the fmt body; its first two bytes give the
        // format code that is checked below as 1 or 3.
        format = rd16(chunk + 8 + 24);  // first two bytes of the sub-format GUID
      }
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      // Streams written before their length was known carry a too-large size: clamp.
      dataSize = size > avail ? avail : size;
    }
    // A chunk that claims more bytes than remain ends the walk, since no later chunk can be
    // located after it.
    if (size > avail) break;
    pos += 8 + size + (size & 1);
  }
  if (!haveFmt || !data) {
    error = haveFmt ? "no data chunk" : "no fmt chunk";
    return false;
  }
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == 3 && (bits == 32 || bits == 64);
  if (!pcm && !flt) {
    error = "unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits) + " bit";
    return false;
  }
  // blockAlign must be channels times bytes per sample, e.g. 6 for stereo 24-bit; with both
  // nonzero this also keeps the division below off zero.
  if (channels == 0 || rate == 0 || blockAlign != channels * (bits / 8)) {
    error = "inconsistent fmt chunk";
    return false;
  }
  // A trailing partial frame is dropped.
  const size_t frames = dataSize / blockAlign;
  out.sampleRate = rate;
  out.channels.assign(channels, std::vector<float>(frames));
  const size_t bytes = bits / 8;
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels; ++c) {
      const uint8_t* p = data + f * blockAlign + c * bytes;
      float v = 0;
      // The 32-bit pattern is copied into the float, reinterpreting it without conversion.
      if (flt && bits == 32) {
        uint32_t u = rd32(p);
        std::memcpy(&v, &u, 4);
      } else if (flt) {
        uint64_t u = rd32(p) | (static_cast<uint64_t>(rd32(p + 4)) << 32);
        double d;
        std::memcpy(&d, &u, 8);
        v = static_cast<float>(d);
      } else if (bits == 8)
        v = (static_cast<int>(p[0]) - 128) / 128.f;
      else if (bits == 16)
        v = static_cast<int16_t>(rd16(p)) / 32768.f;
      else if (bits == 24) {
        // The three bytes fill the top of a 32-bit word and the shift right by 8 carries the sign
        // down: bytes 00 00 80 give 0x80000000 >> 8 = -8388608, i.e. -1.0.
        int32_t s = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) >> 8;
        v = static_cast<float>(s / 8388608.0);
      } else
        v = static_cast<float>(static_cast<int32_t>(rd32(p)) / 2147483648.0);
      out.channels[c][f] = v;
    }
  return true;
}

bool readWav(const std::string& path, WavData& out, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return parseWav(bytes, out, error);
}

std::vector<uint8_t> encodeWav(const WavData& d, WavFormat format) {
  const uint16_t channels = static_cast<uint16_t>(d.channels.size());
  const uint16_t bits = format == WavFormat::Float32 ? 32 : 16;
  // E.g. stereo Float32 gives 2 * 32 / 8 = 8 bytes per frame.
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
  const auto frames = static_cast<size_t>(d.frames());
  const uint32_t dataBytes = static_cast<uint32_t>(frames * blockAlign);
  const uint32_t rate = static_cast<uint32_t>(std::lround(d.sampleRate));
  std::vector<uint8_t> v;
  v.reserve(44 + dataBytes);
  putTag(v, "RIFF");
  // The RIFF size counts everything after itself: 4 ("WAVE") + 24 (fmt chunk) + 8 (data header) +
  // the samples.
  put32(v, 36 + dataBytes);
  putTag(v, "WAVE");
  putTag(v, "fmt ");
  put32(v, 16);
  put16(v, format == WavFormat::Float32 ? 3 : 1);
  put16(v, channels);
  put32(v, rate);
  // Byte rate, e.g. 48000 * 4 = 192000 for stereo Pcm16.
  put32(v, rate * blockAlign);
  put16(v, blockAlign);
  put16(v, bits);
  putTag(v, "data");
  put32(v, dataBytes);
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels; ++c) {
      const float x = d.channels[c][f];
      if (format == WavFormat::Float32) {
        uint32_t u;
        std::memcpy(&u, &x, 4);
        put32(v, u);
      } else {
        // Round to nearest, saturate; NaN becomes 0.
        double s = std::isnan(x) ? 0.0 : std::nearbyint(static_cast<double>(x) * 32768.0);
        // A sample of 1.0 scales to 32768 and is held at 32767; -1.0 gives -32768 unchanged.
        s = s > 32767.0 ? 32767.0 : (s < -32768.0 ? -32768.0 : s);
        put16(v, static_cast<uint16_t>(static_cast<int16_t>(s)));
      }
    }
  return v;
}

bool writeWav(const std::string& path, const WavData& data, WavFormat format, std::string& error) {
  const auto bytes = encodeWav(data, format);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked too, since buffered bytes may only be written when the file is closed.
  if (std::fclose(f) != 0 || !ok) {
    error = "write failed: " + path;
    return false;
  }
  return true;
}

}  // namespace qx::testhost
