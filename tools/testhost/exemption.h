#pragma once
// Exemptions from checks, as a bundle's build files name them (--exempt, in the check and
// vst2 modes): "<check name>" exempts the whole check; "<check name>:<ids>", with ids such as
// "111-116" or "101,103-105", exempts it only while every failure it reports names one of
// those parameters. A failure on any other parameter, or one that names no parameter, still
// fails.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qx::testhost {

struct Exemption {
  std::string check;
  std::vector<std::pair<uint32_t, uint32_t>> ids;  // inclusive ranges; none: the whole check

  bool covers(uint32_t id) const {
    for (const auto& [first, last] : ids)
      if (id >= first && id <= last) return true;
    return false;
  }
};

// The ranges of "111-116" or "101,103-105"; false when the text is no such list.
inline bool parseIdRanges(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, end - pos);
    const size_t dash = item.find('-');
    const std::string a = item.substr(0, dash), b = dash == std::string::npos ? a : item.substr(dash + 1);
    auto number = [](const std::string& s) {
      if (s.empty() || s.size() > 10) return false;
      for (char ch : s)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
      return std::strtoull(s.c_str(), nullptr, 10) <= UINT32_MAX;
    };
    if (!number(a) || !number(b)) return false;
    const auto first = static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10));
    const auto last = static_cast<uint32_t>(std::strtoul(b.c_str(), nullptr, 10));
    if (last < first) return false;
    out.emplace_back(first, last);
    pos = end + 1;
    if (end == text.size() - 1) return false;  // a trailing comma
  }
  return !out.empty();
}

// "<check>" or "<check>:<ids>". A check name that itself ends in ":<digits>" cannot be
// named whole; none does.
inline Exemption parseExemption(const std::string& text) {
  Exemption e{text, {}};
  std::vector<std::pair<uint32_t, uint32_t>> ids;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos && colon > 0 && parseIdRanges(text.substr(colon + 1), ids)) {
    e.check = text.substr(0, colon);
    e.ids = std::move(ids);
  }
  return e;
}

// Whether the exemptions cover a failed check: one of them names the check whole, or the
// check's failures all name parameters and the exemptions naming the check cover each of
// them. `unattributed` counts the failures that name no parameter.
inline bool exempted(const std::vector<Exemption>& exemptions, const std::string& check,
                     const std::set<uint32_t>& failedParameters, int unattributed) {
  bool named = false;
  for (const Exemption& e : exemptions)
    if (e.check == check) {
      if (e.ids.empty()) return true;
      named = true;
    }
  if (!named || unattributed > 0 || failedParameters.empty()) return false;
  for (uint32_t id : failedParameters) {
    bool covered = false;
    for (const Exemption& e : exemptions) covered = covered || (e.check == check && e.covers(id));
    if (!covered) return false;
  }
  return true;
}

inline std::vector<Exemption> parseExemptions(const std::vector<std::string>& texts) {
  std::vector<Exemption> out;
  for (const auto& t : texts) out.push_back(parseExemption(t));
  return out;
}

}  // namespace qx::testhost
