/*
 * Tests parseMidiFile on files built in memory from a header chunk (format, track count and a
 * division of 480 ticks by default) and one chunk per track. One test merges a tempo track with a
 * note track into messages timed in seconds. The other shows that empty input, format 2 and data
 * bytes with no status are refused, and that every truncated prefix of a good file can be parsed.
 */
#include "tools/testhost/midifile.h"

#include <gtest/gtest.h>

using namespace qx::testhost;

namespace {
// Writes the low n bytes of x, most significant first: x = 480 with n = 2 pushes 0x01 then 0xE0.
void be(std::vector<uint8_t>& v, uint32_t x, int n) {
  for (int i = n - 1; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// A chunk is its four-character tag, a four-byte body length, then the body.
void chunk(std::vector<uint8_t>& v, const char* tag, const std::vector<uint8_t>& body) {
  v.insert(v.end(), tag, tag + 4);
  be(v, static_cast<uint32_t>(body.size()), 4);
  v.insert(v.end(), body.begin(), body.end());
}
std::vector<uint8_t> file(uint16_t format, const std::vector<std::vector<uint8_t>>& tracks, uint16_t division = 480) {
  std::vector<uint8_t> v, h;
  be(h, format, 2);
  be(h, static_cast<uint32_t>(tracks.size()), 2);
  be(h, division, 2);
  chunk(v, "MThd", h);
  for (auto& t : tracks) chunk(v, "MTrk", t);
  return v;
}
}  // namespace

TEST(MidiFile, MergesTracksThroughTheTempoMap) {
  // Track 1: 60 bpm from the start, 120 bpm from tick 480 (delta 480 = 0x83 0x60).
  const std::vector<uint8_t> tempo = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x83, 0x60, 0xFF,
                                      0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  // Track 2: note on, a note off as velocity 0 in running status, a sysex, then a
  // controller and a program change.
  const std::vector<uint8_t> notes = {0x00, 0x90, 60,   100, 0x83, 0x60, 64,   0, 0x00, 0xF0, 0x02, 0x01, 0xF7,
                                      0x83, 0x60, 0xB1, 7,   100,  0x00, 0xC0, 5, 0x00, 0xFF, 0x2F, 0x00};
  std::vector<MidiMessage> m;
  std::string err;
  ASSERT_TRUE(parseMidiFile(file(1, {tempo, notes}), m, err)) << err;
  ASSERT_EQ(m.size(), 4u);
  struct Expect {
    double seconds;
    uint8_t status, d1, d2;
  };
  // 480 ticks at 60 bpm with a division of 480 make 1.0 s, and the next 480 at 120 bpm add 0.5 s.
  // Sysex and meta events give no message, leaving four, and the velocity-0 note-on keeps status
  // 0x90.
  const Expect e[] = {{0.0, 0x90, 60, 100}, {1.0, 0x90, 64, 0}, {1.5, 0xB1, 7, 100}, {1.5, 0xC0, 5, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(m[i].seconds, e[i].seconds) << i;
    EXPECT_EQ(m[i].status, e[i].status) << i;
    EXPECT_EQ(m[i].data1, e[i].d1) << i;
    EXPECT_EQ(m[i].data2, e[i].d2) << i;
  }
}

TEST(MidiFile, RefusesWhatItCannotReadSafely) {
  std::vector<MidiMessage> m;
  std::string err;
  EXPECT_FALSE(parseMidiFile({}, m, err));
  EXPECT_FALSE(parseMidiFile(file(2, {{0x00, 0xFF, 0x2F, 0x00}}), m, err));
  EXPECT_FALSE(parseMidiFile(file(0, {{0x00, 60, 100}}), m, err));  // data without status
  const auto good = file(0, {{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}});
  ASSERT_TRUE(parseMidiFile(good, m, err)) << err;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_DOUBLE_EQ(m[1].seconds, 0.1);  // 96 ticks of 480 at the default 120 bpm
  // Each shorter prefix is parsed only to show that it returns without crashing; its result is not
  // checked.
  for (size_t n = 0; n < good.size(); ++n)
    parseMidiFile(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), m, err);
}
