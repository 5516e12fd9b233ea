#include "tools/testhost/hostile.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "tools/testhost/session.h"

namespace qx::testhost {

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;
constexpr int kBlocksWithValue = 6;  // enough for an unstable filter to run away
constexpr int kBlocksAfter = 4;

std::string describe(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

struct Block {
  Session& s;
  Rng& rng;
  int note = 0;

  // One block of noise (and a drum note for an instrument); true when the output is finite.
  bool run() {
    s.fillInputs(Session::Signal::Noise, kBlock, rng);
    if (!s.layout.eventIn.empty()) {
      Event on = makeNoteOn(0, 0, static_cast<int16>(36 + note++ % 24), 0.9f);
      s.inEvents.addEvent(on);
    }
    s.process(kBlock, false);
    s.clearLists();
    const OutputScan scan = s.scanOutputs(kBlock);
    return scan.nans == 0 && scan.infs == 0;
  }
};

}  // namespace

void hostileParameterValues(Check& c, const CheckTarget& t) {
  auto inst = t.make(c);
  auto mirror = t.make(c);
  if (!inst || !mirror) return;
  std::vector<ParameterInfo> params;
  for (const ParameterInfo& p : parameters(inst->controller()))
    if (settable(p)) params.push_back(p);
  Session s(*inst);
  Rng rng(7);
  if (!c.expect(s.start(kRate, kBlock) == kResultOk, "start failed")) return;
  Block block{s, rng};
  const double hostile[] = {-3.0, 4.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const ParameterInfo& p : params) {
    const std::string name = toUtf8(p.title);
    for (double bad : hostile) {
      const std::string what = "parameter " + std::to_string(p.id) + " \"" + name + "\" at " + describe(bad);
      s.inParams.add(p.id, 0, bad);
      bool finite = true;
      for (int k = 0; k < kBlocksWithValue; ++k) finite = block.run() && finite;
      c.expect(finite, what + ": output not finite");
      std::vector<uint8_t> state;
      if (getComponentState(inst->component(), state))
        c.expect(setComponentStateBytes(mirror->component(), state) == kResultOk,
                 what + ": its state does not load into another instance");
      s.inParams.add(p.id, 0, p.defaultNormalizedValue);
      finite = true;
      for (int k = 0; k < kBlocksAfter; ++k) finite = block.run() && finite;
      if (!c.expect(finite,
                    what + ", then its default " + describe(p.defaultNormalizedValue) + ": output not finite any more"))
        return;  // the instance is spoilt for the parameters after this one
    }
  }
}

}  // namespace qx::testhost
