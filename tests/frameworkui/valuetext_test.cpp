/*
 * Checks the six qx value formatters, which turn a 0..1 parameter value into display text, against
 * a table of exact strings. It then checks that they always end their text inside the size they
 * are given and never write past it. Further tests cover taking the name part of a backslash path,
 * filling and copying fixed text blocks, and narrowing ASCII to UTF-16.
 */
#include "framework/ui/valuetext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using qx::kValueTextSize;

// One table row: the formatter, a label for failure messages, the input and the exact text
// expected.
struct TextCase {
  qx::ValueTextFunction function;
  const char* name;
  float value;
  const char* expected;
};

// Fills the buffer with 'x' first, so text left without a terminator fails the memchr check
// instead of passing by luck.
std::string run(qx::ValueTextFunction f, float v) {
  char text[kValueTextSize];
  std::memset(text, 'x', sizeof text);
  EXPECT_TRUE(f(v, text, sizeof text));
  EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr);
  return text;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The rows follow from the scaling. Percent adds 0.5 to value x 100 and truncates: -0.5 gives
// -49.5, which truncates to -49. Hz maps 0..1 onto 200..1000 and kHz onto 1.0..3.0. Int20 scales
// by 20: 0.53 gives 10.6 + 0.5, so 11. On_off is ON only above 0.5. Huge inputs are held to
// +/-999999999 before the offset is added: hz at -1e30 gives -999999999 + 200 = -999999799.
const TextCase kCases[] = {
    {qx::format_percent, "percent", 0.5f, "50%"},
    {qx::format_percent, "percent", 1.0f, "100%"},
    {qx::format_percent, "percent", 0.0f, "0%"},
    {qx::format_percent, "percent", 0.004999f, "0%"},
    {qx::format_percent, "percent", 0.005f, "1%"},
    {qx::format_percent, "percent", -0.5f, "-49%"},  // truncation toward zero
    {qx::format_int100, "int100", 0.5f, "50"},
    {qx::format_int100, "int100", 1.0f, "100"},
    {qx::format_int100, "int100", 0.333f, "33"},
    {qx::format_int20, "int20", 0.51f, "10"},
    {qx::format_int20, "int20", 0.53f, "11"},
    {qx::format_int20, "int20", 1.0f, "20"},
    {qx::format_hz, "hz", 0.5f, "600 Hz"},
    {qx::format_hz, "hz", 0.0f, "200 Hz"},
    {qx::format_hz, "hz", 1.0f, "1000 Hz"},
    {qx::format_khz, "khz", 0.25f, "1.5 kHz"},
    {qx::format_khz, "khz", 0.0f, "1.0 kHz"},
    {qx::format_khz, "khz", 1.0f, "3.0 kHz"},
    {qx::format_on_off, "on_off", 0.5f, "OFF"},
    {qx::format_on_off, "on_off", 0.51f, "ON"},
    {qx::format_on_off, "on_off", kNaN, "OFF"},
    // Far outside 0..1: saturated, short, well formed.
    {qx::format_percent, "percent", 1e30f, "999999999%"},
    {qx::format_percent, "percent", -1e30f, "-999999999%"},
    {qx::format_percent, "percent", kInf, "999999999%"},
    {qx::format_percent, "percent", -kInf, "-999999999%"},
    {qx::format_percent, "percent", kNaN, "0%"},
    {qx::format_int100, "int100", 3e38f, "999999999"},
    {qx::format_int20, "int20", -3e38f, "-999999999"},
    {qx::format_hz, "hz", 1e30f, "1000000199 Hz"},
    {qx::format_hz, "hz", -1e30f, "-999999799 Hz"},
    {qx::format_hz, "hz", kNaN, "200 Hz"},
    {qx::format_khz, "khz", 3e38f, "1000000000.0 kHz"},
    {qx::format_khz, "khz", -kInf, "-1000000000.0 kHz"},
    {qx::format_khz, "khz", kNaN, "0.0 kHz"},
};

TEST(ValueText, TableOfValues) {
  for (const TextCase& c : kCases) {
    EXPECT_EQ(run(c.function, c.value), c.expected) << c.name << "(" << c.value << ")";
  }
}

TEST(ValueText, RoundingIsFloat32) {
  // 0.285f * 100 in float32 is 28.499998; + 0.5 rounds to 28.999998 -> 28.
  // In double the same input would give 29.
  const float v = 0.285f;
  const float scaled = v * 100.0f;
  EXPECT_EQ(qx::round_value_text(scaled), static_cast<int>(scaled + 0.5f));
  EXPECT_EQ(run(qx::format_percent, v), std::to_string(static_cast<int>(scaled + 0.5f)) + "%");
}

// As floats, 1e300 becomes infinity and 5e-324 becomes 0. The 8 spare bytes after kValueTextSize
// keep their 0x55 fill only if nothing is written past the stated size.
TEST(ValueText, EveryDoubleFitsTheControllerBuffer) {
  const double inputs[] = {
      0.0, 1.0, -1.0, 1e9, -1e9, 1e300, -1e300, 5e-324, std::numeric_limits<double>::infinity(), std::nan("")};
  const qx::ValueTextFunction functions[] = {qx::format_percent, qx::format_int100, qx::format_int20,
                                             qx::format_hz,      qx::format_khz,    qx::format_on_off};
  for (double d : inputs) {
    for (auto f : functions) {
      char text[kValueTextSize + 8];
      std::memset(text, 0x55, sizeof text);
      // The return value is not checked here. Only the length and the bytes beyond the size
      // matter.
      f(static_cast<float>(d), text, kValueTextSize);
      EXPECT_LT(std::strlen(text), kValueTextSize) << d;
      for (std::size_t i = kValueTextSize; i < sizeof text; ++i) EXPECT_EQ(text[i], 0x55);
    }
  }
}

TEST(ValueText, SmallBuffersAreNeverOverrun) {
  char text[8];
  std::memset(text, 0x55, sizeof text);
  // With size 4, "1.5 kHz" is cut to "1.5" plus its terminator.
  EXPECT_TRUE(qx::format_khz(0.25f, text, 4));
  EXPECT_STREQ(text, "1.5");
  EXPECT_EQ(text[4], 0x55);
  // A size of 0 still returns true, and the '1' left by the previous call survives.
  EXPECT_TRUE(qx::format_percent(0.5f, text, 0));  // nothing written
  EXPECT_EQ(text[0], '1');
  EXPECT_TRUE(qx::format_percent(0.5f, nullptr, 32));
}

TEST(ValueText, FormatValueTemplateUsesThirtyTwoBytes) {
  char text[kValueTextSize];
  EXPECT_TRUE(qx::format_value<qx::format_hz>(0.5f, text));
  EXPECT_STREQ(text, "600 Hz");
}

struct FileNameCase {
  const char* path;
  const char* expected;
};

TEST(FileNameText, NamePartWithoutExtension) {
  const FileNameCase cases[] = {
      {"C:\\IR\\room.wav", "room"},
      {"room.wav", "room"},
      {"C:\\IR\\", "C:"},  // four characters dropped, no backslash left
      {"abc", ""},
      {"", ""},
      {"abcd", ""},
      {"\\x.aif", "x"},
      {"/home/u/ir.wav", "/home/u/ir"},  // only backslashes split
  };
  for (const auto& c : cases) {
    char text[qx::kTextBlockSize];
    // The float argument plays no part in any expected name.
    EXPECT_TRUE(qx::format_file_name(0.0f, text, sizeof text, c.path));
    EXPECT_STREQ(text, c.expected) << c.path;
  }
  // A null path empties the buffer rather than leaving "unchanged".
  char text[16] = "unchanged";
  EXPECT_TRUE(qx::format_file_name(0.0f, text, sizeof text, nullptr));
  EXPECT_STREQ(text, "");
}

TEST(FileNameText, LongPathKeepsItsOwnName) {
  std::string path(3000, 'd');
  path += "\\speaker.wav";
  char text[qx::kTextBlockSize];
  // Only the text after the last backslash counts, however long the directory before it.
  EXPECT_TRUE(qx::format_file_name(0.0f, text, sizeof text, path.c_str()));
  EXPECT_STREQ(text, "speaker");

  // A name longer than a text block is cut to 511 characters.
  const std::string longName = "\\" + std::string(2000, 'n') + ".wav";
  EXPECT_TRUE(qx::format_file_name(0.0f, text, sizeof text, longName.c_str()));
  // The result is cut to fit one text block with its terminator, whatever buffer size is passed.
  EXPECT_EQ(std::strlen(text), qx::kTextBlockSize - 1);

  char small[8];
  // An 8-byte buffer holds 7 characters of "longname".
  EXPECT_TRUE(qx::format_file_name(0.0f, small, sizeof small, "C:\\IR\\longname.wav"));
  EXPECT_STREQ(small, "longnam");
}

TEST(TextHelpers, FormatTextLimitsToOneBlock) {
  char text[qx::kTextBlockSize + 64];
  EXPECT_TRUE(qx::format_text(0.0f, text, sizeof text, "hello"));
  EXPECT_STREQ(text, "hello");
  const std::string big(4000, 'a');
  EXPECT_TRUE(qx::format_text(0.0f, text, sizeof text, big.c_str()));
  EXPECT_EQ(std::strlen(text), qx::kTextBlockSize - 1);
  EXPECT_TRUE(qx::format_text(0.0f, text, sizeof text, nullptr));
  EXPECT_STREQ(text, "");
}

TEST(TextHelpers, SetAndCopyBlocks) {
  qx::TextBlock a;
  std::memset(a, 'z', sizeof a);
  qx::set_text_block(a, "abc");
  EXPECT_STREQ(a, "abc");
  // Every byte after the text is zeroed, not just the one terminator.
  for (std::size_t i = 3; i < qx::kTextBlockSize; ++i) ASSERT_EQ(a[i], '\0') << i;

  const std::string big(1000, 'q');
  qx::set_text_block(a, big.c_str());
  EXPECT_EQ(std::strlen(a), qx::kTextBlockSize - 1);

  qx::set_text_block(a, nullptr);
  // Null clears the whole block.
  for (char c : a) ASSERT_EQ(c, '\0');

  qx::TextBlock src, dst;
  // The pattern puts zero bytes at index 0 and elsewhere, so only a copy of the full block, not a
  // string copy, makes the memcmp pass.
  for (std::size_t i = 0; i < qx::kTextBlockSize; ++i) src[i] = static_cast<char>(i * 7);
  std::memset(dst, 'z', sizeof dst);
  qx::copy_text_block(src, dst);
  EXPECT_EQ(std::memcmp(src, dst, qx::kTextBlockSize), 0);
  // Copying a block onto itself must leave it equal to the earlier copy.
  qx::copy_text_block(src, src);  // same block: unchanged
  EXPECT_EQ(std::memcmp(src, dst, qx::kTextBlockSize), 0);
}

TEST(TextHelpers, AsciiToUtf16) {
  char16_t units[128];
  EXPECT_EQ(qx::ascii_to_utf16("1.5 kHz", units, 128), 7u);
  EXPECT_EQ(std::u16string(units), u"1.5 kHz");
  // Each non-ASCII byte becomes '?', so the two-byte UTF-8 sequence counts as two units, 4 in all.
  EXPECT_EQ(qx::ascii_to_utf16("a\xC3\xA9z", units, 128), 4u);
  EXPECT_EQ(std::u16string(units), u"a??z");
  const std::string big(300, 'w');
  // A capacity of 128 holds 127 units and the terminator.
  EXPECT_EQ(qx::ascii_to_utf16(big.c_str(), units, 128), 127u);
  EXPECT_EQ(units[127], u'\0');
  EXPECT_EQ(qx::ascii_to_utf16(nullptr, units, 128), 0u);
  EXPECT_EQ(units[0], u'\0');
  // A capacity of 1 leaves room only for the terminator, so 0 units are written.
  EXPECT_EQ(qx::ascii_to_utf16("x", units, 1), 0u);
  EXPECT_EQ(units[0], u'\0');
}

}  // namespace
