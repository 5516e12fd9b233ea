/*
 * Sends a plug-in parameter values and texts it should never get and checks how it copes.
 * hostileParameterTexts asks the controller for texts, plain values and normalised readings of
 * such values and of hostile strings, writing texts into a GuardedString128 so overruns are
 * counted. hostileParameterValues gives each settable parameter a series of hostile points through
 * a running Session. After each point it renders blocks with the local Block helper and loads the
 * state taken then into a second instance. It then returns the parameter to its default.
 */
#include "tools/testhost/hostile.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tools/testhost/hostile_values.h"
#include "tools/testhost/session.h"

namespace qx::testhost {

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;
constexpr int kBlocksWithValue = 6;  // enough for an unstable filter to run away
constexpr int kBlocksAfter = 4;

// Labels values in messages: non-finite ones by name, the rest with %g, so 1e300 prints as 1e+300.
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
      // Pitches cycle from 36 to 59 over 24 blocks; no note-off is sent.
      Event on = makeNoteOn(0, 0, static_cast<int16>(36 + note++ % 24), 0.9f);
      s.inEvents.addEvent(on);
    }
    s.process(kBlock, false);
    s.clearLists();
    const OutputScan scan = s.scanOutputs(kBlock);
    // A block is finite only when the scan finds neither NaN nor infinity in any output.
    return scan.nans == 0 && scan.infs == 0;
  }
};

}  // namespace

void hostileParameterTexts(Check& c, const CheckTarget& t) {
  auto inst = t.make(c);
  if (!inst) return;
  IEditController* ctrl = inst->controller();
  GuardedString128 buffer;
  const std::vector<std::string> numbers = {
      "1e300", "-1e300", "2", "-1", "nan", "inf", "-inf", "1e-320", std::string(127, '9')};
  const std::vector<ParameterInfo> params = parameters(ctrl);
  auto name = [](const ParameterInfo& p) { return fmt("parameter %u \"%s\"", p.id, toUtf8(p.title).c_str()); };
  // The texts first: a text that runs past the string is the worst of these faults.
  for (const ParameterInfo& p : params)
    for (double v : hostileValues()) {
      const std::string what = name(p) + " at " + describe(v);
      // The guard is refilled before every call, so past() counts only what this call wrote beyond
      // the 128 units.
      buffer.clear();
      const tresult r = ctrl->getParamStringByValue(p.id, v, buffer.data());
      const size_t past = buffer.past();
      const size_t length = buffer.length();
      const bool inside = c.expect(past == 0, what + fmt(": the text wrote %zu units past the host's 128", past));
      // The end of the text is checked only when nothing ran past the buffer and the call
      // succeeded, and the text is decoded only when it ends within 128 units.
      if (inside && r == kResultOk &&
          c.expect(length < 128, what + ": the text does not end within the host's 128 units")) {
        const std::string text = toUtf8(buffer.data());
        c.expect(!showsNonFinite(text), what + ": the text is \"" + text + "\"");
      }
    }
  for (const ParameterInfo& p : params)
    for (double v : hostileValues()) {
      c.expect(std::isfinite(ctrl->normalizedParamToPlain(p.id, v)),
               name(p) + " at " + describe(v) + ": its plain value is not finite");
      const ParamValue normal = ctrl->plainParamToNormalized(p.id, v);
      c.expect(normal >= 0.0 && normal <= 1.0,
               name(p) + " at the plain value " + describe(v) + fmt(": normalised %g, outside [0,1]", normal));
    }
  for (const ParameterInfo& p : params)
    for (const std::string& number : numbers) {
      // The strings are ASCII, so each char widens unchanged into a TChar.
      std::vector<TChar> text(number.begin(), number.end());
      text.push_back(0);
      ParamValue read = 0.5;
      // A refused string passes; only a value the controller claims to have read must lie within
      // 0..1.
      if (ctrl->getParamValueByString(p.id, text.data(), read) != kResultOk) continue;
      c.expect(read >= 0.0 && read <= 1.0, name(p) + ": \"" + number.substr(0, 12) + (number.size() > 12 ? "..." : "") +
                                               "\"" + fmt(" read as %g, outside [0,1]", read));
    }
}

void hostileParameterValues(Check& c, const CheckTarget& t) {
  auto inst = t.make(c);
  // The second instance only receives state, to show whether what the first stored after a hostile
  // point loads.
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
      // The hostile value goes in as a point at offset 0 before the six blocks run.
      s.inParams.add(p.id, 0, bad);
      bool finite = true;
      // run() comes first in the conjunction, so all six blocks are rendered even after one has
      // failed.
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
