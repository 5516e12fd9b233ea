/*
 * Tests the WAV codec by round trips through encodeWav and parseWav, and by parsing hand-built
 * RIFF files from makeFile. Those files cover each sample width, the extensible fmt layout, a
 * padded odd-sized chunk, and files that are damaged or truncated.
 */
#include "tools/testhost/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/wav.h"

using namespace qx::testhost;

namespace {
using qx::test::put_le;
using qx::test::put_text;

// A file with the given fmt fields and raw data bytes, optionally with an odd-sized chunk
// before the data (which RIFF pads to an even length).
std::vector<uint8_t> makeFile(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data, bool oddChunk = false, bool extensible = false) {
  std::vector<uint8_t> v;
  put_text(v, "RIFF");
  // The RIFF size is unknown until every chunk is written; it is patched at the end.
  put_le(v, 0, 4);
  put_text(v, "WAVE");
  put_text(v, "fmt ");
  put_le(v, extensible ? 40 : 16, 4);
  put_le(v, extensible ? 0xFFFE : format, 2);
  put_le(v, channels, 2);
  put_le(v, rate, 4);
  // Byte rate and block align follow from the fields; for 2 channels of 16 bits, block align is 4.
  put_le(v, rate * channels * bits / 8, 4);
  put_le(v, static_cast<uint16_t>(channels * bits / 8), 2);
  put_le(v, bits, 2);
  if (extensible) {
    // Extensible extension: 22 extra bytes, then valid bits and channel mask 3.
    put_le(v, 22, 2);
    put_le(v, bits, 2);
    put_le(v, 3, 4);
    put_le(v, format, 2);  // sub-format GUID starts with the format code
    const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    v.insert(v.end(), rest, rest + 14);
  }
  if (oddChunk) {
    put_text(v, "LIST");
    // The size field says 3 bytes while 4 follow, so the parser must skip the pad byte to find
    // "data".
    put_le(v, 3, 4);
    v.push_back('a');
    v.push_back('b');
    v.push_back('c');
    v.push_back(0);  // pad byte
  }
  put_text(v, "data");
  put_le(v, static_cast<uint32_t>(data.size()), 4);
  v.insert(v.end(), data.begin(), data.end());
  // The RIFF size counts everything after its own 8-byte header.
  const uint32_t riff = static_cast<uint32_t>(v.size() - 8);
  std::memcpy(v.data() + 4, &riff, 4);
  return v;
}
}  // namespace

TEST(Wav, Float32RoundTripIsBitExact) {
  WavData d;
  d.sampleRate = 44100;
  d.channels = {{0.f, 1.f, -1.f, 1e-30f, 0.123456789f}, {std::numeric_limits<float>::max(), -0.5f, 0.25f, -0.f, 3.f}};
  WavData back;
  std::string err;
  ASSERT_TRUE(parseWav(encodeWav(d, WavFormat::Float32), back, err)) << err;
  EXPECT_EQ(back.sampleRate, 44100);
  ASSERT_EQ(back.channels.size(), 2u);
  for (size_t c = 0; c < 2; ++c)
    ASSERT_EQ(std::memcmp(back.channels[c].data(), d.channels[c].data(), 5 * sizeof(float)), 0);
}

TEST(Wav, Pcm16WritesRoundedSaturatedSamples) {
  WavData d;
  d.sampleRate = 48000;
  d.channels = {{0.5f, -1.f, 1.f, 2.f, -3.f, std::nanf(""), 1.f / 65536.f, -1.f / 65536.f}};
  const auto bytes = encodeWav(d, WavFormat::Pcm16);
  // 44 header bytes plus 8 mono samples of 2 bytes each.
  ASSERT_EQ(bytes.size(), 44u + 16u);
  // A sample is scaled by 32768: 0.5 gives 16384, and 1.0 or more saturates to 32767. NaN writes
  // 0, and ±1/65536 is half a step, which rounds to 0.
  const int16_t expected[] = {16384, -32768, 32767, 32767, -32768, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    int16_t s;
    std::memcpy(&s, bytes.data() + 44 + 2 * i, 2);
    EXPECT_EQ(s, expected[i]) << "sample " << i;
  }
  WavData back;
  std::string err;
  ASSERT_TRUE(parseWav(bytes, back, err)) << err;
  EXPECT_EQ(back.channels[0][0], 0.5f);
  EXPECT_EQ(back.channels[0][1], -1.f);
}

TEST(Wav, ReadsEveryPcmAndFloatWidth) {
  struct Case {
    uint16_t format, bits;
    std::vector<uint8_t> data;
    std::vector<float> expected;
    bool extensible;
  };
  const double d = -0.25;
  std::vector<uint8_t> f64(8);
  std::memcpy(f64.data(), &d, 8);
  // 8-bit is unsigned around 0x80, so 0xC0 gives 64/128 = 0.5. 24-bit 0x400000 / 8388608 = 0.5,
  // and 0xFFFFFF is -1 step. 32-bit 0xC0000000 gives -0.5.
  const Case cases[] = {
      {1, 8, {0x80, 0xC0, 0x00}, {0.f, 0.5f, -1.f}, false},
      {1, 16, {0x00, 0x40, 0x00, 0x80}, {0.5f, -1.f}, false},
      {1, 24, {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF}, {0.5f, static_cast<float>(-1.0 / 8388608.0)}, false},
      {1, 32, {0x00, 0x00, 0x00, 0xC0}, {-0.5f}, false},
      {3, 64, f64, {-0.25f}, false},
      {1, 16, {0x00, 0x40}, {0.5f}, true},
      {3, 32, {0x00, 0x00, 0x80, 0x3E}, {0.25f}, true},
  };
  for (const auto& c : cases) {
    WavData w;
    std::string err;
    // Each case carries the odd LIST chunk, so pad skipping is tested at every width.
    ASSERT_TRUE(parseWav(makeFile(c.format, 1, 8000, c.bits, c.data, true, c.extensible), w, err))
        << c.bits << " bit: " << err;
    ASSERT_EQ(w.channels.size(), 1u);
    ASSERT_EQ(w.channels[0].size(), c.expected.size()) << c.bits << " bit";
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(w.channels[0][i], c.expected[i]) << c.bits << " bit, sample " << i;
  }
}

TEST(Wav, RefusesOrClampsBadFilesSafely) {
  WavData w;
  std::string err;
  EXPECT_FALSE(parseWav({}, w, err));
  EXPECT_FALSE(parseWav({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, w, err));
  // Unsupported format (A-law) and inconsistent block alignment.
  EXPECT_FALSE(parseWav(makeFile(6, 1, 8000, 8, {1, 2}), w, err));
  auto bad = makeFile(1, 2, 8000, 16, {0, 0, 0, 0});
  // Offset 32 is the fmt chunk's block align, which is 4 for this layout.
  bad[32] = 3;  // block align
  EXPECT_FALSE(parseWav(bad, w, err));
  // A data chunk that claims more bytes than the file holds is read up to the end.
  auto cut = makeFile(1, 1, 8000, 16, {0x00, 0x40, 0x00, 0xC0, 0x00});
  uint32_t claimed = 1000;
  // Offset 40 is the data chunk's size field. The 5 bytes there hold 2 whole 16-bit frames, and
  // the odd trailing byte is dropped; 0xC000 reads as -0.5.
  std::memcpy(cut.data() + 40, &claimed, 4);
  ASSERT_TRUE(parseWav(cut, w, err)) << err;
  EXPECT_EQ(w.frames(), 2);
  EXPECT_EQ(w.channels[0][1], -0.5f);
  // Every prefix of a valid file either parses or is refused; none crashes.
  const auto good = makeFile(1, 2, 8000, 16, std::vector<uint8_t>(64, 0x11));
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // The result is ignored on purpose: the loop only requires that no prefix crashes the parser.
    parseWav(prefix, w, err);
  }
}
