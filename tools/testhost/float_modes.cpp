// A host's floating-point mode against what a plug-in renders (see float_modes.h).
#include "tools/testhost/float_modes.h"

#include <string>
#include <vector>

#include "tools/testhost/fingerprintmode.h"

namespace qx::testhost {

namespace {

// MXCSR with every exception masked, the rounding control in bits 13 and 14 and
// flush-to-zero (bit 15) with denormals-are-zero (bit 6).
constexpr unsigned int kMasked = 0x1F80u;
constexpr unsigned int kFlush = 0x8040u;

}  // namespace

const std::vector<HostFloatMode>& hostFloatModes() {
  static const std::vector<HostFloatMode> modes = [] {
    const struct {
      const char* name;
      unsigned int bits;
    } roundings[] = {
        {"rounding to nearest", 0x0000u},
        {"rounding down", 0x2000u},
        {"rounding up", 0x4000u},
        {"rounding toward zero", 0x6000u},
    };
    std::vector<HostFloatMode> list;
    for (const auto& r : roundings)
      for (unsigned int flush : {0u, kFlush}) {
        const unsigned int mode = kMasked | r.bits | flush;
        list.push_back({mode, fmt("%s%s (MXCSR 0x%04X)", r.name, flush ? " with FTZ and DAZ" : "", mode)});
      }
    return list;
  }();
  return modes;
}

void floatModes(Check& c, const CheckTarget& t) {
  Values random;
  {
    auto in = t.make(c);
    if (!in) return;
    Rng rng(t.opt.seed + 83);
    random = randomValues(parameters(in->controller()), rng, false);
  }
  // Varying blocks at a rate where filters are designed far from their limits, and one
  // set of values halfway so that a change in the middle of the render is covered too.
  Scenario defaults;
  defaults.name = "default values";
  defaults.blockMode = 0;
  defaults.seconds = 0.5;
  defaults.second = random;
  Scenario randomised = defaults;
  randomised.name = "random values";
  randomised.rate = 96000;
  randomised.first = random;
  randomised.second = {};
  const std::vector<HostFloatMode>& modes = hostFloatModes();
  int renders = 0;
  for (const Scenario& sc : {defaults, randomised}) {
    std::string reference;
    if (!c.expect(renderScenario(t.module, t.cls, sc, reference, modes[0].mxcsr), sc.name + ": no instance")) return;
    ++renders;
    for (size_t m = 1; m < modes.size(); ++m) {
      std::string line;
      if (!c.expect(renderScenario(t.module, t.cls, sc, line, modes[m].mxcsr), sc.name + ": no instance")) return;
      ++renders;
      c.expect(line == reference, fmt("%s, host thread %s: %s, not %s as in the default mode", sc.name.c_str(),
                                      modes[m].name.c_str(), line.c_str(), reference.c_str()));
    }
  }
  c.note(fmt("%d renders compared hash for hash", renders));
}

}  // namespace qx::testhost
