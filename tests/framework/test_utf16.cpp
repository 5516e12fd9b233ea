// The UTF-16 to UTF-8 conversion that turns the VST3 interfaces' texts (parameter titles,
// units, value texts, bus and unit names) into the UTF-8 a VST2 host, the editor's labels
// and the test host read: each encoding length at its edges, surrogate pairs, every way a
// surrogate can stand alone, and the limit of units read (a String128 need not be
// terminated, and a pair cut by the limit must not leave half a character).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdk/utf16_to_utf8.h"
#include "tests/support/signals.h"

namespace {

// The code points of a strict UTF-8 text, or false when it is not one: no stray or
// missing continuation bytes, shortest forms only, no surrogates, nothing above U+10FFFF.
bool decode_utf8(const std::string& s, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0, least = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

struct Case {
  const char* what;
  std::u16string units;  // what the buffer holds (a terminator only where written)
  std::size_t max;
  std::string expected;
};

TEST(Utf16ToUtf8, TableOfCases) {
  const std::u16string pair = u"\xD83D\xDE00";  // U+1F600
  const Case cases[] = {
      {"empty", std::u16string(1, u'\0'), 128, ""},
      {"no units may be read", u"Gain", 0, ""},
      {"ASCII", u"Gain", 128, "Gain"},
      {"stops at the terminator", std::u16string(u"dB\0ms", 5), 128, "dB"},
      {"last one-byte character", u"\x007F", 128, "\x7F"},
      {"first two-byte character", u"\x0080", 128, "\xC2\x80"},
      {"micro sign", u"\x00B5s", 128, "\xC2\xB5s"},
      {"last two-byte character", u"\x07FF", 128, "\xDF\xBF"},
      {"first three-byte character", u"\x0800", 128, "\xE0\xA0\x80"},
      {"last character below the surrogates", u"\xD7FF", 128, "\xED\x9F\xBF"},
      {"first character above the surrogates", u"\xE000", 128, "\xEE\x80\x80"},
      {"last character of the basic plane", u"\xFFFF", 128, "\xEF\xBF\xBF"},
      {"first pair", u"\xD800\xDC00", 128, "\xF0\x90\x80\x80"},
      {"a pair", u"a" + pair + u"b", 128,
       "a\xF0\x9F\x98\x80"
       "b"},
      {"last pair", u"\xDBFF\xDFFF", 128, "\xF4\x8F\xBF\xBF"},
      {"two pairs", pair + pair, 128, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"high surrogate before a letter",
       u"\xD83D"
       u"A",
       128,
       "\xEF\xBF\xBD"
       "A"},
      {"high surrogate at the end", u"x\xD83D", 128, "x\xEF\xBF\xBD"},
      {"low surrogate alone", u"\xDC00", 128, "\xEF\xBF\xBD"},
      {"low surrogate between letters",
       u"a\xDE00"
       u"b",
       128,
       "a\xEF\xBF\xBD"
       "b"},
      {"low before high", u"\xDE00\xD83D", 128, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two highs, then a low", u"\xD800\xD800\xDC00", 128, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {"pair that ends at the limit", pair + u"z", 2, "\xF0\x9F\x98\x80"},
      {"pair cut by the limit", u"a" + pair, 2, "a\xEF\xBF\xBD"},
      {"limit inside a text", u"Threshold", 5, "Thres"},
  };
  for (const Case& c : cases) {
    // The units in a buffer of their own length: a read past it shows under the sanitizers.
    std::vector<char16_t> buffer(c.units.begin(), c.units.end());
    if (buffer.empty()) buffer.push_back(u'\0');
    const std::string got = qx::utf8_from_utf16(buffer.data(), std::min(c.max, buffer.size()));
    EXPECT_EQ(got, c.expected) << c.what;
    std::u32string points;
    EXPECT_TRUE(decode_utf8(got, points)) << c.what;
  }
}

// A String128 filled to its last unit without a terminator: all 128 units are converted
// and nothing behind them is read; a pair whose low half lies behind the limit gives
// U+FFFD, never half a sequence.
TEST(Utf16ToUtf8, FullBuffersStopAtTheirLimit) {
  constexpr std::size_t kUnits = 128;
  struct Full {
    const char* what;
    char16_t fill, last;
    std::string expected;
  };
  const std::string e = "\xC3\xA9";
  std::string allE;
  for (std::size_t i = 0; i < kUnits; ++i) allE += e;
  const Full cases[] = {
      {"128 two-byte characters", u'\x00E9', u'\x00E9', allE},
      {"127 letters and a high surrogate", u'A', u'\xD83D', std::string(kUnits - 1, 'A') + "\xEF\xBF\xBD"},
      {"127 letters and a low surrogate", u'A', u'\xDE00', std::string(kUnits - 1, 'A') + "\xEF\xBF\xBD"},
  };
  for (const Full& c : cases) {
    // One unit more than the limit, holding the low half of a pair: it must stay unread.
    std::vector<char16_t> buffer(kUnits + 1, c.fill);
    buffer[kUnits - 1] = c.last;
    buffer[kUnits] = u'\xDE00';
    EXPECT_EQ(qx::utf8_from_utf16(buffer.data(), kUnits), c.expected) << c.what;
    // And in a buffer that ends at the limit.
    std::vector<char16_t> exact(buffer.begin(), buffer.begin() + kUnits);
    EXPECT_EQ(qx::utf8_from_utf16(exact.data(), kUnits), c.expected) << c.what;
  }
}

// Random texts: the result is always strict UTF-8; a text without a lone surrogate comes
// back unchanged when decoded, and every lone surrogate becomes exactly one U+FFFD.
TEST(Utf16ToUtf8, RandomTextsGiveValidUtf8) {
  qx::test::Lcg rng{20240601u};
  // A random choice of lo .. hi.
  auto in = [&rng](int lo, int hi) { return lo + rng.below(hi - lo + 1); };
  for (int round = 0; round < 4000; ++round) {
    std::u16string text;
    std::u32string expected;
    const int n = in(0, 40);
    for (int k = 0; k < n; ++k) {
      switch (in(0, 9)) {
        case 0:
        case 1:
        case 2:
        case 3:
          text += static_cast<char16_t>(in(1, 0x7F));
          expected += static_cast<char32_t>(text.back());
          break;
        case 4:
        case 5: {
          int c = in(0x80, 0xFFFF);
          if (c >= 0xD800 && c < 0xE000) c = 0xE000 + (c & 0xFFF);
          text += static_cast<char16_t>(c);
          expected += static_cast<char32_t>(c);
          break;
        }
        case 6:
        case 7: {
          const int c = in(0x10000, 0x10FFFF) - 0x10000;
          text += static_cast<char16_t>(0xD800 + (c >> 10));
          text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
          expected += static_cast<char32_t>(c + 0x10000);
          break;
        }
        default: {
          // A lone surrogate: kept lone by a letter after it.
          text += static_cast<char16_t>(in(0xD800, 0xDFFF));
          text += u'.';
          expected += U"\xFFFD.";
          break;
        }
      }
    }
    text += u'\0';
    std::vector<char16_t> buffer(text.begin(), text.end());
    const std::string got = qx::utf8_from_utf16(buffer.data(), buffer.size());
    std::u32string points;
    ASSERT_TRUE(decode_utf8(got, points)) << "round " << round;
    ASSERT_EQ(points, expected) << "round " << round;
  }
}

}  // namespace
