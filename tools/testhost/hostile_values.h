#pragma once
// What a robustness check of parameter texts needs, shared by the test host's check and
// the controllers' own tests: the values a host may pass as "normalised" although no
// parameter can hold them, the host's String128 with room behind it, and how a text of a
// value that is not finite reads.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "pluginterfaces/vst/vsttypes.h"

namespace qx::testhost {

// Outside 0..1 or not finite: huge, slightly out, NaN, infinities, the extremes of a
// double and subnormals.
inline const std::vector<double>& hostileValues() {
  using L = std::numeric_limits<double>;
  static const std::vector<double> values = {1e300,
                                             -1e300,
                                             2.0,
                                             -1.0,
                                             L::quiet_NaN(),
                                             L::infinity(),
                                             -L::infinity(),
                                             L::max(),
                                             L::lowest(),
                                             L::denorm_min(),
                                             -L::denorm_min(),
                                             L::min() / 4.0,
                                             1.0 + L::epsilon()};
  return values;
}

// A text printf makes of a value that is not finite: "nan", "-nan", "inf", "-inf", ...
inline bool showsNonFinite(const std::string& text) {
  std::string t;
  for (char ch : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::size_t start = t.find_first_not_of("+- ");
  return start != std::string::npos && (t.compare(start, 3, "nan") == 0 || t.compare(start, 3, "inf") == 0);
}

// The host's String128 with room behind it: a text that runs past the 128 units lands in
// the guard (the SDK's own text of 1e300 is over 300 characters) and is counted, instead
// of overwriting whatever the host keeps there.
struct GuardedString128 {
  static constexpr std::size_t kGuard = 2048;
  static constexpr Steinberg::Vst::TChar kUnwritten = 0xA55A;  // neither a character nor one of its byte halves
  std::vector<Steinberg::Vst::TChar> units = std::vector<Steinberg::Vst::TChar>(128 + kGuard, kUnwritten);

  void clear() { std::fill(units.begin(), units.end(), kUnwritten); }
  Steinberg::Vst::TChar* data() { return units.data(); }
  // Units written past the 128.
  std::size_t past() const {
    return static_cast<std::size_t>(
        std::count_if(units.begin() + 128, units.end(), [](Steinberg::Vst::TChar u) { return u != kUnwritten; }));
  }
  // The text's length within the 128 (128 when it does not end there).
  std::size_t length() const {
    std::size_t n = 0;
    while (n < 128 && units[n] != 0) ++n;
    return n;
  }
};

}  // namespace qx::testhost
