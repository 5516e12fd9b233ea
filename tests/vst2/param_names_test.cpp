// The names effGetParamName gives: at most 7 bytes, never a character cut in half, all
// different as hosts compare them, each as close to its whole name as the room allows; and
// the short labels of effGetParameterProperties, the short titles where they can be, alike
// different.
#include "platform/vst2/param_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Steinberg::Vst::vst2::hostNameKey;
using Steinberg::Vst::vst2::shortLabels;
using Steinberg::Vst::vst2::uniqueNames;

using Names = std::vector<std::string>;

// Complete UTF-8: every lead byte followed by as many continuation bytes as it announces.
bool wholeCharacters(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of continuation bytes: below 0x80 none, 0xC0 to 0xDF one,
    // 0xE0 to 0xEF two, 0xF0 and up three. A byte from 0x80 to 0xBF in lead position gets the
    // sentinel 99 and fails the check.
    const size_t extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 99;
    // A sequence that runs past the end fails, which is how a character cut in half is caught. For
    // example, a lone 0xC3 as the whole string gives i + extra + 1 = 2 > 1.
    if (extra == 99 || i + extra + 1 > s.size()) return false;
    // Each continuation byte must have 10 as its top two bits.
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  // An empty string counts as whole.
  return true;
}

// Checks the three host rules on each name in order: at most 7 bytes, whole characters, and a key
// no earlier name produced. insert's second is false on a repeated key, and the message then names
// the later name.
void expectHostsTellApart(const Names& names) {
  std::set<std::string> keys;
  for (const std::string& n : names) {
    EXPECT_LE(n.size(), 7u) << n;
    EXPECT_TRUE(wholeCharacters(n)) << n;
    EXPECT_TRUE(keys.insert(hostNameKey(n)).second) << "\"" << n << "\" is taken for another name";
  }
}

// Each row states whether the two strings must share a key. The rows fix which characters are
// trimmed at the ends, which separators count as one, and that only ASCII letters fold case.
TEST(HostNameKey, TrimsWhiteSpaceTakesSeparatorsAlikeAndIgnoresCase) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Mid Hi", "Mid Hi ", true},
      {"  Gain", "gain", true},
      {"In/Out", "in out", true},
      {"In\\Out", "In:Out", true},
      {"A=B", "a/b", true},
      {"Mid_Hi", "mid hi", true},
      {"a_b", "A=B", true},
      {"\tGain\r\n", "gain", true},
      {"\vMix\f", "Mix", true},
      {"Gain\xC2\xA0", "gain", true},                // no-break space
      {"\xC2\x85Gain", "gain", true},                // next line
      {"\xE3\x80\x80Mix\xE2\x80\x8A", "mix", true},  // ideographic space, hair space
      {"\xE2\x80\x80Mix\xE2\x80\xA9", "mix", true},  // en quad, paragraph separator
      {"Mid Hi", "MidHi", false},
      {"Gain", "Gain2", false},
      {"\xC3\x96l", "\xC3\xB6l", false},  // only ASCII letters fold
      {"x-y", "x y", false},
      {"Mid\tHi", "Mid Hi", false},       // white space within a name is itself
      {"_Gain", "Gain", false},           // a separator at an end is no white space
      {"\xE2\x80\x8BMix", "Mix", false},  // a zero-width space is none either
  };
  // Compares keys with each other rather than with fixed text, so the rows test sameness without
  // fixing what a key looks like.
  for (const auto& c : cases) EXPECT_EQ(hostNameKey(c.a) == hostNameKey(c.b), c.same) << c.a << " / " << c.b;
}

// Each row gives uniqueNames a whole list and expects its exact output, so any change in how names
// are cut or numbered shows as a mismatch here. Clashes are settled in list order. In "longer than
// 7 with equal heads", "Frequency Low" keeps the plain 7-byte cut "Frequen". "Frequency" would cut
// to the same bytes, so it becomes "Freque2", with the number inside the 7 bytes.
TEST(UniqueNames, EachCaseGivesItsNames) {
  const struct {
    const char* what;
    Names names;
    Names expected;
  } cases[] = {
      {"names that fit and differ keep themselves; longer ones are cut",
       {"Gain", "Threshold", "Ratio", "Mid Hi "},
       {"Gain", "Thresho", "Ratio", "Mid Hi "}},
      {"the amplifier's list",
       {"Bypass",       "Gain",      "Gate",        "Type", "Out",     "Low",       "Mid Low",
        "Mid Low Freq", "Mid Hi",    "Mid Hi Freq", "Hi",   "Profile", "Profile 1", "Profile 2",
        "Profile 3",    "Profile 4", "File",        "Mic",  "Phase",   "Mix"},
       {"Bypass", "Gain",    "Gate",    "Type",    "Out",     "Low",     "Mid Low", "MidLoFr", "Mid Hi", "MidHiFr",
        "Hi",     "Profile", "Profi 1", "Profi 2", "Profi 3", "Profi 4", "File",    "Mic",     "Phase",  "Mix"}},
      {"a name that fits whole keeps itself against an earlier longer one",
       {"Profile 1", "Profile"},
       {"Profi 1", "Profile"}},
      {"letters differing only in case", {"Gain", "gain", "GAIN"}, {"Gain", "gain2", "GAIN3"}},
      {"separators alike",
       {"In/Out", "In Out", "In:Out", "In=Out", "In\\Out"},
       {"In/Out", "InOut", "In:Out2", "In=Out3", "In\\Out4"}},
      {"spaces at the ends", {"Mix", " Mix ", "Mix "}, {"Mix", " Mix2", "Mix3"}},
      {"a cut never ends inside a character",
       {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC"},
       {"\xC3\x84\xC3\x96\xC3\x9C"}},
      {"shortened words lose whole characters",
       {"St\xC3\xA4rke", "St\xC3\xA4rke Tiefen"},
       {"St\xC3\xA4rke", "St\xC3\xA4 Ti"}},
      {"longer than 7 with equal heads",
       {"Frequency Low", "Frequency High", "Frequency Mid", "Frequency"},
       {"Frequen", "Fre Hig", "Fre Mid", "Freque2"}},
      {"nothing but separators", {"", "/", " "}, {"", "/", "2"}},
      {"'_' like the other separators", {"In_Out", "In Out"}, {"In_Out", "InOut"}},
      {"words parted by '_'", {"Profile_1", "Profile_2"}, {"Profile", "Profi_2"}},
      {"white space of every kind at the ends", {"Mix", "\tMix", "Mix\xC2\xA0"}, {"Mix", "\tMix2", "Mix3"}},
      {"a cut ends before white space of every kind", {"Level\xC2\xA0Meter"}, {"Level"}},
  };
  for (const auto& c : cases) {
    const Names got = uniqueNames(c.names);
    EXPECT_EQ(got, c.expected) << c.what;
    // The expected lists are checked against the host rules too, so a row cannot expect names a
    // host would confuse.
    expectHostsTellApart(got);
  }
}

// shortLabels takes each parameter's short title and the names uniqueNames made. A title is kept
// when it fits in 7 bytes and its key is still free; otherwise the host name is used. In "a title
// that is another's name gives way", title "Out" of the first parameter is the second's name, so
// the first gets "Output". Then "Output" as the fourth's title is taken, so the fourth gets
// "Outp".
TEST(ShortLabels, EachCaseGivesItsLabels) {
  const struct {
    const char* what;
    Names shortTitles, hostNames, expected;
  } cases[] = {
      {"the amplifier's list: titles longer than 7 bytes and alike give their names",
       {"",       "Gain",        "Gate",  "Type",    "Out",       "Low",       "Mid Low",   "Mid Low Freq",
        "Mid Hi", "Mid Hi Freq", "Hi",    "Profile", "Profile 1", "Profile 2", "Profile 3", "Profile 4",
        "File",   "Mic",         "Phase", "Mix"},
       {"Bypass", "Gain",    "Gate",    "Type",    "Out",     "Low",     "Mid Low", "MidLoFr", "Mid Hi", "MidHiFr",
        "Hi",     "Profile", "Profi 1", "Profi 2", "Profi 3", "Profi 4", "File",    "Mic",     "Phase",  "Mix"},
       {"Bypass", "Gain",    "Gate",    "Type",    "Out",     "Low",     "Mid Low", "MidLoFr", "Mid Hi", "MidHiFr",
        "Hi",     "Profile", "Profi 1", "Profi 2", "Profi 3", "Profi 4", "File",    "Mic",     "Phase",  "Mix"}},
      {"short titles that fit and differ stay",
       {"LoF", "HiF", "Gain"},
       {"Lo Freq", "Hi Freq", "Gain"},
       {"LoF", "HiF", "Gain"}},
      {"7 bytes fit, 8 do not", {"Lookahe", "Lookahea"}, {"Look A", "Look B"}, {"Lookahe", "Look B"}},
      {"no short title, or white space only", {"", " \t", "Mix"}, {"Bypass", "Solo", "Mix"}, {"Bypass", "Solo", "Mix"}},
      {"titles alike in case, separators or white space at the ends",
       {"Mid Hi", "mid_hi", "Mid Hi ", "\tMID/HI", "Lo"},
       {"Mid Hi", "MidHi", "Mid Hi2", "Mid Hi3", "Low"},
       {"Mid Hi", "MidHi", "Mid Hi2", "Mid Hi3", "Lo"}},
      {"a title that is another's name gives way, and so on down the line",
       {"Out", "Level", "Level", "Output", "Gn"},
       {"Output", "Out", "Level", "Outp", "Gain"},
       {"Output", "Out", "Level", "Outp", "Gn"}},
  };
  for (const auto& c : cases) {
    const Names got = shortLabels(c.shortTitles, c.hostNames);
    EXPECT_EQ(got, c.expected) << c.what;
    // Labels are held to the same host rules as names.
    expectHostsTellApart(got);
  }
}

// Thirty names with one long head force numbers of two digits, and each digit takes room from the
// words.
TEST(UniqueNames, ThirtyNamesOfOneHead) {
  Names numbered, same;
  for (int k = 1; k <= 30; ++k) {
    numbered.push_back("Band Gain " + std::to_string(k));
    same.push_back("Attenuation");
  }
  const Names a = uniqueNames(numbered);
  expectHostsTellApart(a);
  // The first claimant keeps its plain 7-byte cut.
  EXPECT_EQ(a[0], "Band Ga");
  EXPECT_EQ(a[1], "Ba Ga 2");
  // From the tenth name on, two digits leave five bytes for the words: "Ban" and "Ga" plus "10".
  EXPECT_EQ(a[9], "BanGa10");
  EXPECT_EQ(a[29], "BanGa30");
  const Names b = uniqueNames(same);
  expectHostsTellApart(b);
  EXPECT_EQ(b[0], "Attenua");
  // Identical names can differ only by their number. The second gets six bytes of the word plus
  // "2", and "Atten30" has five plus two.
  EXPECT_EQ(b[1], "Attenu2");
  EXPECT_EQ(b[29], "Atten30");
}

}  // namespace
