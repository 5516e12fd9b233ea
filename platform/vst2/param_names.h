#pragma once
// The short parameter names a VST2 host gets: those of effGetParamName and the short labels
// of effGetParameterProperties. Both buffers hold 7 bytes and a terminator, and hosts key a
// plug-in's settings by these names: one that saves a setting per name and writes it back
// to every parameter of that name (Audacity does) would give two parameters whose names
// look alike one value. Hosts compare names with white space of every kind trimmed at both
// ends, ' ', '_', '/', '\', ':' and '=' taken as one and the same character and letters
// without case; under that comparison the names of each set made here are all different.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Steinberg {
namespace Vst {
namespace vst2 {

// Bytes of a name without its terminator (the ABI's buffers are 8 bytes).
constexpr std::size_t kNameBytes = 7;

// A name as hosts compare it: equal keys are names a host takes for the same. White space
// is ASCII's (tab, line feed, vertical tab, form feed, carriage return, space) and
// Unicode's (no-break spaces, the typographic spaces, line and paragraph separators);
// only ASCII letters fold.
std::string hostNameKey(std::string_view name);

// One name of at most `bytes` bytes (UTF-8, never cut inside a character) for each of the
// whole names `names` (UTF-8), in their order, no two with the same key. Each is as close
// to its whole name as the room allows: names that fit whole are given out first and keep
// themselves (a later one with the same key gets another name); a longer name, or one whose
// key was taken, is the first free one of
// - its plain cut (trailing white space dropped): "Mid Low Freq" -> "Mid Low";
// - its words in order with their separators, the longest word (the last of equal ones)
//   shortened from its end, no word below two characters: "Profile 1" -> "Profi 1";
// - its words run together, shortened alike down to one character: "Mid Hi Freq" ->
//   "MidHiFr";
// - its plain cut shortened to make room for a number from 2 up: "Profile" -> "Profil2".
std::vector<std::string> uniqueNames(const std::vector<std::string>& names, std::size_t bytes = kNameBytes);

// The short label of each parameter, in their order, from its short title (`shortTitles`)
// and its name of uniqueNames (`hostNames`, as many): the short title where it fits `bytes`
// bytes and its key is not empty and belongs neither to another short title that fits nor
// to the name another parameter is labelled by; otherwise that name. No two labels have the
// same key.
std::vector<std::string> shortLabels(const std::vector<std::string>& shortTitles,
                                     const std::vector<std::string>& hostNames, std::size_t bytes = kNameBytes);

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
