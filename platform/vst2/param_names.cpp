#include "platform/vst2/param_names.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace Steinberg {
namespace Vst {
namespace vst2 {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '_' || c == '/' || c == '\\' || c == ':' || c == '='; }
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the white space character that starts at s[i], 0 where none does.
std::size_t whiteSpaceAt(std::string_view s, std::size_t i) {
  const char c = s[i];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
  static constexpr std::string_view kWide[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
                                               "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  const std::string_view rest = s.substr(i);
  for (std::string_view w : kWide)
    if (rest.substr(0, w.size()) == w) return w.size();
  const auto third = rest.size() >= 3 ? static_cast<unsigned char>(rest[2]) : 0;
  if (rest.substr(0, 2) == "\xE2\x80" && third >= 0x80 && third <= 0x8A) return 3;
  return 0;
}

// The bytes of the white space character that ends s[0, end), 0 where none does.
std::size_t whiteSpaceBefore(std::string_view s, std::size_t end) {
  if (end == 0) return 0;
  std::size_t start = end - 1;
  while (start > 0 && isContinuation(s[start])) --start;
  return whiteSpaceAt(s, start) == end - start ? end - start : 0;
}

// At most `bytes` bytes of `s`, ending before a character that would not fit whole.
std::string head(std::string_view s, std::size_t bytes) {
  std::size_t n = std::min(s.size(), bytes);
  while (n > 0 && n < s.size() && isContinuation(s[n])) --n;
  return std::string(s.substr(0, n));
}

std::string withoutTrailingWhiteSpace(std::string s) {
  while (const std::size_t n = whiteSpaceBefore(s, s.size())) s.resize(s.size() - n);
  return s;
}

std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !isContinuation(c); }));
}

void dropLastCharacter(std::string& s) {
  while (!s.empty()) {
    const char c = s.back();
    s.pop_back();
    if (!isContinuation(c)) return;
  }
}

// A name's words and the separators between them (what stands before the first word and
// after the last is left out).
struct Words {
  std::vector<std::string> words;
  std::vector<std::string> gaps;  // gaps[k] stands between words[k] and words[k + 1]
};

Words splitWords(std::string_view name) {
  Words w;
  std::size_t i = 0;
  while (i < name.size() && isSeparator(name[i])) ++i;
  while (i < name.size()) {
    std::size_t end = i;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    w.words.emplace_back(name.substr(i, end - i));
    std::size_t next = end;
    while (next < name.size() && isSeparator(name[next])) ++next;
    if (next < name.size()) w.gaps.emplace_back(name.substr(end, next - end));
    i = next;
  }
  return w;
}

std::string join(const Words& w, bool withGaps) {
  std::string s;
  for (std::size_t k = 0; k < w.words.size(); ++k) {
    s += w.words[k];
    if (withGaps && k < w.gaps.size()) s += w.gaps[k];
  }
  return s;
}

// The words (with or without their separators) shortened until they fit: each step takes
// the last character of the longest word, the last of equal ones, while it has more than
// `minChars` characters. None when they cannot be made to fit.
std::optional<std::string> shortenedWords(Words w, bool withGaps, std::size_t bytes, std::size_t minChars) {
  if (w.words.empty()) return std::nullopt;
  std::string s = join(w, withGaps);
  while (s.size() > bytes) {
    std::size_t longest = w.words.size();
    std::size_t most = minChars;
    for (std::size_t k = 0; k < w.words.size(); ++k) {
      const std::size_t n = characters(w.words[k]);
      if (n > minChars && n >= most) {
        longest = k;
        most = n;
      }
    }
    if (longest == w.words.size()) return std::nullopt;
    dropLastCharacter(w.words[longest]);
    s = join(w, withGaps);
  }
  return s;
}

}  // namespace

std::string hostNameKey(std::string_view name) {
  for (std::size_t n; !name.empty() && (n = whiteSpaceAt(name, 0)) != 0;) name.remove_prefix(n);
  for (std::size_t n; !name.empty() && (n = whiteSpaceBefore(name, name.size())) != 0;) name.remove_suffix(n);
  std::string key;
  key.reserve(name.size());
  for (const char c : name) key += isSeparator(c) ? ' ' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

std::vector<std::string> uniqueNames(const std::vector<std::string>& names, std::size_t bytes) {
  std::vector<std::string> out(names.size());
  std::vector<bool> named(names.size(), false);
  std::set<std::string> taken;
  const auto claim = [&](std::size_t i, const std::string& name) {
    if (!taken.insert(hostNameKey(name)).second) return false;
    out[i] = name;
    named[i] = true;
    return true;
  };
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].size() <= bytes) claim(i, names[i]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (named[i]) continue;
    const std::string cut = withoutTrailingWhiteSpace(head(names[i], bytes));
    if (claim(i, cut)) continue;
    const Words words = splitWords(names[i]);
    const std::optional<std::string> kept = shortenedWords(words, true, bytes, 2);
    if (kept && claim(i, *kept)) continue;
    const std::optional<std::string> together = shortenedWords(words, false, bytes, 1);
    if (together && claim(i, *together)) continue;
    // Numbers of up to `bytes` digits leave far more names than a plug-in has.
    for (unsigned long long k = 2;; ++k) {
      const std::string digits = std::to_string(k);
      if (digits.size() > bytes) break;
      if (claim(i, withoutTrailingWhiteSpace(head(cut, bytes - digits.size())) + digits)) break;
    }
  }
  return out;
}

std::vector<std::string> shortLabels(const std::vector<std::string>& shortTitles,
                                     const std::vector<std::string>& hostNames, std::size_t bytes) {
  const std::size_t n = shortTitles.size();
  std::vector<std::string> keys(n);
  std::vector<bool> own(n);
  std::map<std::string, int> ownPerKey;
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = hostNameKey(shortTitles[i]);
    own[i] = shortTitles[i].size() <= bytes && !keys[i].empty();
    if (own[i]) ++ownPerKey[keys[i]];
  }
  // Short titles alike give way to their names, all of them.
  for (std::size_t i = 0; i < n; ++i) own[i] = own[i] && ownPerKey[keys[i]] == 1;
  // So does a short title alike the name another parameter is labelled by; its own name
  // may in turn be alike another's short title.
  for (bool changed = true; changed;) {
    changed = false;
    std::set<std::string> named;
    for (std::size_t i = 0; i < n; ++i)
      if (!own[i]) named.insert(hostNameKey(hostNames[i]));
    for (std::size_t i = 0; i < n; ++i)
      if (own[i] && named.count(keys[i]) != 0) {
        own[i] = false;
        changed = true;
      }
  }
  std::vector<std::string> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = own[i] ? shortTitles[i] : hostNames[i];
  return out;
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
