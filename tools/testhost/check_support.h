#pragma once
// What the conformance checks share: the record one check fills, text formatting, and the
// hosting helpers (parameters, values sent in a block, the audio thread a host runs).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/testhost/checks.h"
#include "tools/testhost/module.h"
#include "tools/testhost/session.h"

namespace qx::testhost {

// The outcome of one check: failures (the first twelve kept), notes, or a reason to skip.
// Each failure names the parameter it is about (expectFor, failFor) or none; an exemption
// for some parameters only (exemption.h) covers the check only when every failure names one.
struct Check {
  std::vector<std::string> failures;
  std::vector<std::string> notes;
  std::string skipReason;
  size_t dropped = 0;
  std::set<uint32_t> failedParameters;  // every failure's parameter, those dropped included
  int unattributed = 0;                 // failures that name no parameter

  bool expect(bool cond, const std::string& msg) {
    if (!cond) {
      ++unattributed;
      keep(msg);
    }
    return cond;
  }
  void fail(const std::string& msg) { expect(false, msg); }
  bool expectFor(uint32_t parameter, bool cond, const std::string& msg) {
    if (!cond) {
      failedParameters.insert(parameter);
      keep(msg);
    }
    return cond;
  }
  void failFor(uint32_t parameter, const std::string& msg) { expectFor(parameter, false, msg); }
  void keep(const std::string& msg) {
    if (failures.size() < 12)
      failures.push_back(msg);
    else
      ++dropped;
  }
  void note(const std::string& msg) { notes.push_back(msg); }
  void skip(const std::string& why) { skipReason = why; }
};

template <typename... A>
std::string fmt(const char* f, A... a) {
  char b[512];
  std::snprintf(b, sizeof(b), f, a...);
  return b;
}

// The class a check runs on.
struct CheckTarget {
  Module& module;
  const ClassRecord& cls;
  const CheckOptions& opt;
  // A fresh instance, or nullptr with the reason recorded as a failure.
  std::unique_ptr<Instance> make(Check& c) const;
  bool isInstrument(const BusLayout& l) const {
    return cls.isInstrument() || (l.audioIn.empty() && !l.eventIn.empty());
  }
  bool isEffect(const BusLayout& l) const { return !isInstrument(l) && !l.audioIn.empty(); }
};

std::string resultName(tresult r);
std::vector<ParameterInfo> parameters(IEditController* c);
// Neither read-only (an output of the plug-in) nor a program selector: a host may set it.
bool settable(const ParameterInfo& p);
// The value a stepped parameter can hold nearest to v.
ParamValue snap(const ParameterInfo& p, ParamValue v);
std::string paramText(IEditController* c, ParamID id, ParamValue v, bool* ok = nullptr);
const ParameterInfo* bypassParam(const std::vector<ParameterInfo>& ps);
// A random value for every settable parameter (bypass only when asked).
std::vector<std::pair<ParamID, ParamValue>> randomValues(const std::vector<ParameterInfo>& ps, Rng& rng,
                                                         bool includeBypass);
// Sends values to the processor in one 64-frame block of silence and, when asked, mirrors
// them into the controller, as a host does for automation it plays back.
tresult applyValues(Session& s, const std::vector<std::pair<ParamID, ParamValue>>& vals, bool toController = true);
// Runs fn on a fresh thread with flush-to-zero and denormals-are-zero off, the way a host's
// audio thread would run if it did not set them: output subnormals then show.
void onAudioThread(const std::function<void()>& fn);

}  // namespace qx::testhost
