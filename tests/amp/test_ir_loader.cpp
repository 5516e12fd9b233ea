#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/amp/ir_loader.h"
#include "tests/support/wav.h"

using namespace qx::test;

namespace {

struct Loaded {
  int result = -1;
  ImpulseFileBuffer buf{};
};

Loaded load(const Bytes& file, const std::string& name) {
  TempFile f(name, file);
  Loaded l;
  // Stale samples make a missing clear visible.
  for (int16_t& s : l.buf.samples) s = 0x5555;
  l.buf.length = 77;
  l.result = ir_load_file_into(&l.buf, f.path());
  return l;
}

// Expected samples: `lead` zeros, then the first channel's top 16 bits of frames 0 on.
// lowCut: the last sample's low byte lies past the bytes read (24-bit mono AIFF) and reads as 0.
void expect_samples(const Loaded& l, int lead, int frames, bool lowCut = false) {
  for (int k = 0; k < kImpulseFileSamples; ++k) {
    const int frame = k - lead;
    int16_t want = (frame >= 0 && frame < frames && k < kImpulseFileMaxSamples) ? top16(sample24(frame, 0)) : 0;
    if (lowCut && k == kImpulseFileMaxSamples - 1) want = static_cast<int16_t>(want & 0xff00);
    ASSERT_EQ(l.buf.samples[k], want) << "sample " << k;
  }
}

struct FormatCase {
  bool aiff;
  int channels, bits, frames;
  int length;  // bytes recorded
  int lead;    // leading zero samples
};

class LoaderFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LoaderFormats, ReadsFirstChannelTopSixteenBits) {
  const FormatCase c = GetParam();
  const Bytes file = c.aiff ? aiff_file({c.channels, c.bits, c.frames})
                            : wave_file({.channels = c.channels, .bits = c.bits, .frames = c.frames});
  const Loaded l = load(file, "fmt.bin");
  EXPECT_EQ(l.result, 1);
  EXPECT_EQ(l.buf.length, c.length);
  expect_samples(l, c.lead, c.frames, c.aiff && c.channels == 1 && c.bits == 24);
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderFormats,
                         ::testing::Values(
                             // WAVE: 2048, 3072, 4096 or 6144 bytes read from the data start.
                             FormatCase{false, 1, 16, 3000, 2048, 0}, FormatCase{false, 1, 16, 100, 200, 0},
                             FormatCase{false, 1, 24, 100, 200, 0}, FormatCase{false, 1, 24, 3000, 2048, 0},
                             FormatCase{false, 2, 16, 100, 200, 0}, FormatCase{false, 2, 16, 3000, 2048, 0},
                             FormatCase{false, 2, 24, 100, 200, 0}, FormatCase{false, 2, 24, 3000, 2048, 0},
                             // AIFF: reading starts at the offset and block-size fields (8 zero bytes).
                             FormatCase{true, 1, 16, 100, 208, 4}, FormatCase{true, 1, 16, 3000, 2048, 4},
                             FormatCase{true, 1, 24, 100, 205, 2}, FormatCase{true, 1, 24, 3000, 2048, 2},
                             FormatCase{true, 2, 16, 100, 204, 2}, FormatCase{true, 2, 16, 3000, 2048, 2},
                             FormatCase{true, 2, 24, 100, 202, 1}, FormatCase{true, 2, 24, 3000, 2048, 1}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           const FormatCase& c = info.param;
                           return std::string(c.aiff ? "Aiff" : "Wave") + std::to_string(c.channels) + "ch" +
                                  std::to_string(c.bits) + "bit" + std::to_string(c.frames) + "frames";
                         });

TEST(Loader, FileRateIsIgnored) {
  const Loaded a = load(wave_file({.frames = 300, .rate = 44100}), "r1.wav");
  const Loaded b = load(wave_file({.frames = 300, .rate = 96000}), "r2.wav");
  EXPECT_EQ(a.buf.length, b.buf.length);
  EXPECT_EQ(0, std::memcmp(a.buf.samples, b.buf.samples, sizeof a.buf.samples));
}

Bytes list_chunk(const std::string& text) {
  Bytes c;
  put_text(c, "LIST");
  put_le(c, static_cast<std::uint32_t>(text.size() + 4), 4);
  put_text(c, "INFO");
  put_text(c, text.c_str());
  return c;
}

// The first "data" anywhere in the file is the data chunk, even inside a LIST chunk.
TEST(Loader, DataTextInsideListChunkIsTakenAsData) {
  for (size_t pad : {0u, 100u, 113u, 117u, 500u}) {
    const std::string text = std::string(pad, 'x') + "ICMTthe data here is a comment" + std::string(40, 'y');
    const Bytes file = wave_file({.frames = 50, .chunkBeforeData = list_chunk(text)});
    size_t pos = 0;
    while (std::memcmp(file.data() + pos, "data", 4) != 0) ++pos;
    ASSERT_LT(pos, file.size() - 60);  // the comment's text, not the real chunk
    const Loaded l = load(file, "list.wav");
    EXPECT_EQ(l.result, 1);
    const size_t start = pos + 8;
    EXPECT_EQ(l.buf.length, static_cast<int>(std::min<size_t>(file.size() - start, 2048)));
    for (int k = 0; k < 1024; ++k) {
      const size_t at = start + 2 * k;
      const int16_t want = at + 1 < file.size() ? static_cast<int16_t>(file[at] | (file[at + 1] << 8))
                                                : (at < file.size() ? static_cast<int16_t>(file[at]) : 0);
      ASSERT_EQ(l.buf.samples[k], want) << "pad " << pad << " sample " << k;
    }
  }
}

TEST(Loader, TagFoundAcrossWindowBoundaries) {
  // Real data chunk placed so that its tag starts at every offset around the 120-byte steps.
  for (size_t pad = 150; pad < 400; pad += 1) {
    Bytes junk;
    put_text(junk, "JUNK");
    put_le(junk, static_cast<std::uint32_t>(pad), 4);
    junk.insert(junk.end(), pad, 0);
    const Loaded l = load(wave_file({.frames = 20, .chunkBeforeData = junk}), "win.wav");
    ASSERT_EQ(l.result, 1) << pad;
    ASSERT_EQ(l.buf.length, 40) << pad;
    expect_samples(l, 0, 20);
  }
}

TEST(Loader, TruncatedDataCountsOnlyWhatWasRead) {
  Bytes file = wave_file({.channels = 2, .bits = 24, .frames = 1000});
  const size_t dataStart = file.size() - 6000;
  file.resize(dataStart + 6 * 10 + 4);  // ten frames and a bit of the eleventh
  const Loaded l = load(file, "cut.wav");
  EXPECT_EQ(l.result, 1);
  EXPECT_EQ(l.buf.length, 64 / 3);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(l.buf.samples[k], top16(sample24(k, 0)));
  // The eleventh frame's first channel was read whole (bytes 60 to 62); nothing further.
  EXPECT_EQ(l.buf.samples[10], top16(sample24(10, 0)));
  for (int k = 11; k < kImpulseFileSamples; ++k) ASSERT_EQ(l.buf.samples[k], 0);
}

struct BadCase {
  const char* name;
  Bytes file;
  bool clears;  // the data tag was found, so the samples are cleared
};

std::vector<BadCase> bad_cases() {
  std::vector<BadCase> v;
  v.push_back({"float32", wave_file({.bits = 32, .formatTag = 3}), true});
  v.push_back({"eight_bit", wave_file({.bits = 8}), true});
  v.push_back({"three_channels", wave_file({.channels = 3}), true});
  Bytes junk;
  put_text(junk, "JUNK");
  put_le(junk, 60, 4);
  junk.insert(junk.end(), 60, 0);
  v.push_back({"fmt_pushed_late", wave_file({.chunkBeforeFmt = junk}), false});
  Bytes other;
  put_text(other, "OggS");
  other.insert(other.end(), 200, 1);
  v.push_back({"other_format", other, false});
  v.push_back({"empty", Bytes{}, false});
  Bytes riffOnly;
  put_text(riffOnly, "RIFF");
  v.push_back({"riff_only", riffOnly, false});
  Bytes noData = wave_file({});
  noData.resize(36);  // header and format chunk only
  v.push_back({"no_data_chunk", noData, false});
  Bytes aiffNoSsnd = aiff_file({});
  aiffNoSsnd.resize(38);
  v.push_back({"aiff_no_ssnd", aiffNoSsnd, false});
  // "WAVEfmt" at position 52: its channel and size fields lie past the 64 header bytes.
  // They read as 0 (the file's own bytes there say one channel, 16 bits): nothing loads.
  Bytes late;
  put_text(late, "RIFF");
  put_le(late, 0, 4);
  late.insert(late.end(), 44, 'z');
  Bytes canon = wave_file({});
  late.insert(late.end(), canon.begin() + 8, canon.end());
  v.push_back({"late_fmt_fields", late, true});
  return v;
}

TEST(Loader, BadFilesLoadNothing) {
  for (const BadCase& c : bad_cases()) {
    const Loaded l = load(c.file, std::string(c.name) + ".bin");
    EXPECT_EQ(l.result, 0) << c.name;
    EXPECT_EQ(l.buf.length, 0) << c.name;
    EXPECT_EQ(l.buf.samples[0], c.clears ? 0 : 0x5555) << c.name;
    EXPECT_EQ(l.buf.samples[kImpulseFileSamples - 1], c.clears ? 0 : 0x5555) << c.name;
  }
}

TEST(Loader, MissingFileAndNullPath) {
  ImpulseFileBuffer buf{};
  buf.length = 5;
  EXPECT_EQ(ir_load_file_into(&buf, "/nonexistent/qx/impulse.wav"), 0);
  EXPECT_EQ(buf.length, 0);
  buf.length = 5;
  EXPECT_EQ(ir_load_file_into(&buf, nullptr), 0);
  EXPECT_EQ(buf.length, 0);
  EXPECT_EQ(ir_load_file_into(nullptr, "x"), 0);
}

TEST(Loader, ModuleBufferKeepsSamplesAfterAFailedLoad) {
  TempFile good("good.wav", wave_file({.frames = 30}));
  EXPECT_EQ(ir_load_file(good.path()), 1);
  EXPECT_EQ(ir_module_buffer()->length, 60);
  int16_t copy[kImpulseFileMaxSamples];
  EXPECT_EQ(ir_load_snapshot(nullptr, copy, kImpulseFileMaxSamples), 30);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(copy[k], top16(sample24(k, 0)));

  EXPECT_EQ(ir_load_file("/nonexistent/qx.wav"), 0);
  EXPECT_EQ(ir_module_buffer()->length, 0);
  EXPECT_EQ(ir_module_buffer()->samples[3], top16(sample24(3, 0)));
  EXPECT_EQ(ir_load_snapshot("", copy, kImpulseFileMaxSamples), 0);
}

TEST(Loader, Swaps) {
  EXPECT_EQ(swap16(0x1234), 0x3412);
  EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
}

// Files written by sox: the AIFF's first channel matches the WAVE's after its lead.
TEST(Loader, SoxFilesAgree) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox not installed";
  const std::string dir = std::filesystem::temp_directory_path().string() + "/qx_amp_sox_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  for (int bits : {16, 24})
    for (int channels : {1, 2}) {
      const std::string base = dir + "/s" + std::to_string(bits) + "_" + std::to_string(channels);
      const std::string synth = " synth 0.05 sine 300 sine 700 gain -3";
      const std::string tail = " -r 44100 -b " + std::to_string(bits) + " -c " + std::to_string(channels);
      ASSERT_EQ(std::system(("sox -D -n" + tail + " " + base + ".wav" + synth).c_str()), 0);
      ASSERT_EQ(std::system(("sox -D -n" + tail + " " + base + ".aiff" + synth).c_str()), 0);
      ImpulseFileBuffer w{}, a{};
      ASSERT_EQ(ir_load_file_into(&w, (base + ".wav").c_str()), 1);
      ASSERT_EQ(ir_load_file_into(&a, (base + ".aiff").c_str()), 1);
      EXPECT_EQ(w.length, 2048);
      const int lead = bits == 16 ? 4 / channels : 2 / channels;
      // (the AIFF's last 24-bit mono sample lacks its low byte: it lies past the bytes read)
      for (int k = 0; k + lead < 1023; ++k) ASSERT_EQ(a.samples[k + lead], w.samples[k]) << base << " " << k;
      int nonzero = 0;
      for (int k = 0; k < 1024; ++k) nonzero += w.samples[k] != 0;
      EXPECT_GT(nonzero, 900);
    }
  std::filesystem::remove_all(dir);
}

}  // namespace
