#include "plugins/amp/ir_loader.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

ImpulseFileBuffer g_impulseFile{};
// Guards g_impulseFile: loads come from the threads that deliver state and text
// messages, never from the audio thread, so waiting here is acceptable.
std::mutex g_impulseFileLock;

constexpr long kHeaderBytes = 64;
// Tags are looked for up to position 63; the fields after a late tag reach 27 bytes
// further. Bytes past what was read from the file read as 0, so a late tag simply
// gives channel count or sample size 0 and loads nothing.
constexpr int kHeaderRoom = 128;
constexpr int kWindowBytes = 128;
constexpr long kWindowStep = 120;
constexpr int kWindowPositions = 124;
constexpr int kMaxDataBytes = 6144;

bool match(const unsigned char* p, const char* tag, int n) { return std::memcmp(p, tag, n) == 0; }

int find_in_header(const unsigned char* header, const char* tag, int n) {
  for (int i = 0; i < kHeaderBytes; ++i)
    if (match(header + i, tag, n)) return i;
  return -1;
}

// Searches the file for a 4-byte tag in overlapping windows; -1 when not found.
long find_tag(std::FILE* f, long fileSize, const char* tag) {
  unsigned char window[kWindowBytes + 4];
  for (long offset = 0; offset < fileSize; offset += kWindowStep) {
    std::memset(window, 0, sizeof window);
    if (std::fseek(f, offset, SEEK_SET) != 0) return -1;
    const size_t got = std::fread(window, 1, kWindowBytes, f);
    if (got == 0) return -1;
    for (int p = 0; p < kWindowPositions; ++p)
      if (match(window + p, tag, 4)) return offset + p;
  }
  return -1;
}

inline std::int16_t from_bytes(unsigned char low, unsigned char high) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

}  // namespace

std::uint32_t swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
}

std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

int ir_load_stream(ImpulseFileBuffer* buf, std::FILE* f) {
  if (buf == nullptr) return 0;
  buf->length = 0;
  if (f == nullptr) return 0;

  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long fileSize = std::ftell(f);
  if (fileSize < 0 || std::fseek(f, 0, SEEK_SET) != 0) return 0;
  unsigned char header[kHeaderRoom] = {};
  std::fread(header, 1, kHeaderBytes, f);

  bool aiff = false;
  int channels = 0, bits = 0;
  long tagPos = -1;
  if (match(header, "RIFF", 4)) {
    const int i = find_in_header(header, "WAVEfmt", 7);
    if (i < 0) return 0;
    channels = header[i + 14] | (header[i + 15] << 8);
    bits = header[i + 26] | (header[i + 27] << 8);
    tagPos = find_tag(f, fileSize, "data");
  } else if (match(header, "FORM", 4)) {
    const int i = find_in_header(header, "COMM", 4);
    if (i < 0) return 0;
    aiff = true;
    channels = (header[i + 8] << 8) | header[i + 9];
    bits = (header[i + 14] << 8) | header[i + 15];
    tagPos = find_tag(f, fileSize, "SSND");
  } else {
    return 0;
  }
  if (tagPos < 0) return 0;

  std::memset(buf->samples, 0, sizeof buf->samples);
  int frameBytes = 0;  // bytes per frame of the first channel's layout
  if ((channels == 1 || channels == 2) && (bits == 16 || bits == 24)) frameBytes = channels * bits / 8;
  // Another channel count or sample size: the buffer is cleared and nothing counts as
  // loaded, so the caller keeps the response it had.
  if (frameBytes == 0) return 0;

  // Room for one byte past the largest read: 24-bit mono AIFF takes the low byte of its
  // last sample from there, and it must read as 0, never as memory the file did not fill.
  unsigned char data[kMaxDataBytes + 4] = {};
  const size_t want = static_cast<size_t>(frameBytes) * kImpulseFileMaxSamples;
  size_t got = 0;
  if (std::fseek(f, tagPos + 8, SEEK_SET) == 0) got = std::fread(data, 1, want, f);

  for (int k = 0; k < kImpulseFileMaxSamples; ++k) {
    const unsigned char* p = data + static_cast<size_t>(k) * frameBytes;
    std::int16_t s;
    if (bits == 16)
      s = aiff ? from_bytes(p[1], p[0]) : from_bytes(p[0], p[1]);
    else
      s = aiff ? from_bytes(p[3], p[2]) : from_bytes(p[1], p[2]);
    buf->samples[k] = s;
  }
  long length;
  if (bits == 16)
    length = channels == 1 ? static_cast<long>(got) : static_cast<long>(got) / 2;
  else
    length = channels == 1 ? 2 * static_cast<long>(got) / 3 : static_cast<long>(got) / 3;
  buf->length = static_cast<std::int32_t>(std::min<long>(length, kImpulseFileMaxBytes));
  return 1;
}

int ir_load_file_into(ImpulseFileBuffer* buf, const char* path) {
  if (buf == nullptr) return 0;
  buf->length = 0;
  if (path == nullptr) return 0;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  const int result = ir_load_stream(buf, f);
  std::fclose(f);
  return result;
}

int ir_load_file(const char* path) {
  std::lock_guard<std::mutex> guard(g_impulseFileLock);
  return ir_load_file_into(&g_impulseFile, path);
}

int ir_load_snapshot(const char* path, std::int16_t* out, int max) {
  std::lock_guard<std::mutex> guard(g_impulseFileLock);
  if (path != nullptr && path[0] != '\0') ir_load_file_into(&g_impulseFile, path);
  const int count = std::min(g_impulseFile.length / 2, std::max(max, 0));
  if (out != nullptr && count > 0) std::memcpy(out, g_impulseFile.samples, sizeof(std::int16_t) * count);
  return out != nullptr ? count : 0;
}

const ImpulseFileBuffer* ir_module_buffer() { return &g_impulseFile; }
