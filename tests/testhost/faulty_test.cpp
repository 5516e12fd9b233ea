// Each check must catch the fault it exists for, and a conforming module must pass them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/testhost/alloc_counter.h"
#include "tools/testhost/checks.h"
#include "tools/testhost/exemption.h"

using namespace qx::testhost;

namespace {
CheckSummary checkFaulty(const char* fault, const char* only, std::vector<std::string> exempt = {}) {
  if (fault)
    setenv("QX_FAULT", fault, 1);
  else
    unsetenv("QX_FAULT");
  CheckOptions o;
  o.scale = 0.1;
  o.only = only ? only : "";
  o.exempt = std::move(exempt);
  const CheckSummary s = runChecks(QX_FAULTY_BUNDLE, o);
  unsetenv("QX_FAULT");
  return s;
}
}  // namespace

// The conforming module has a read-only output level that its state does not carry and
// whose writing spoils the output: passing shows that no check writes a read-only parameter.
TEST(FaultyModule, ConformingModulePassesEveryCheck) {
  const CheckSummary s = checkFaulty(nullptr, nullptr);
  EXPECT_EQ(s.failed, 0);
  EXPECT_GT(s.passed, 35);
}

TEST(FaultyModule, ModuleThatAlsoProcesses64BitPassesBothGrids) {
  const CheckSummary s = checkFaulty("sample64", "processing grid");
  EXPECT_EQ(s.failed, 0);
  EXPECT_EQ(s.skipped, 0);     // the 64-bit grid ran
  EXPECT_EQ(s.passed, 2 + 2);  // both grids, plus loading and unloading the module
}

TEST(FaultyModule, ReportedLatencyThatMatchesTheDelayPasses) {
  const CheckSummary s = checkFaulty("delayed", "latency");
  EXPECT_EQ(s.failed, 0);
  EXPECT_EQ(s.passed, 1 + 2);
}

TEST(FaultyModule, ReportedTailThatCoversTheDecayPasses) {
  const CheckSummary s = checkFaulty("longtail", "tail");
  EXPECT_EQ(s.failed, 0);
  EXPECT_EQ(s.passed, 1 + 2);
}

// A constant offset is no state: what silence gives after the host's reset is what it gives
// a fresh instance.
TEST(FaultyModule, OffsetThatAFreshInstanceGivesTooPassesTheResetCheck) {
  const CheckSummary s = checkFaulty("offset", "silence after deactivation and reactivation");
  EXPECT_EQ(s.failed, 0);
  EXPECT_EQ(s.passed, 1 + 2);
}

TEST(FaultyModule, EachFaultIsCaughtByItsCheck) {
  struct Case {
    const char* fault;
    const char* check;
    bool needsCounter;
  };
  const Case cases[] = {
      {"nan", "processing grid 32-bit", false},
      {"crash", "processing grid 32-bit", false},
      {"alloc", "no allocation or lock in process", true},
      {"lock", "no allocation or lock in process", true},
      {"latency", "latency", false},
      {"overwrite", "inputs not overwritten", false},
      {"hostround", "same output in every floating-point mode of the host", false},
      {"state", "state round trip", false},
      {"controller", "controller follows component state", false},
      {"tail", "tail", false},
      // A tail that covers the echo down to -77.6 dBFS only: hosts cut it at 1e-7.
      {"shorttail", "tail", false},
      {"nanpass", "NaN and infinite input samples", false},
      // No sample that is not finite comes out, but the bad ones are not taken as silence.
      {"nanhold", "NaN and infinite input samples", false},
      // Samples of FLT_MAX, 1e30, 2^20 and 2^16 reach the gain (and come out infinite).
      {"boundless", "input samples far beyond full scale", false},
      // A level detector that never lets go of a peak far above full scale.
      {"loudhold", "input samples far beyond full scale", false},
      {"keepstate", "silence after deactivation and reactivation", false},
      {"bypass2", "parameter scan", false},
      {"silence", "silence flags truthful", false},
      {"unchecked", "parameter points outside 0..1", false},
      {"texts", "parameter texts of values outside 0..1", false},
      {"outrange", "output parameter values in [0, 1]", false},
      {"blocksplit", "same output whatever the block split", false},
      {"stale", "every output sample written", false},
      {"readback", "same output whatever buffers the host shares", false},
      // The same output level registered without the read-only flag: a host may write it,
      // and the controller does not get it back from the state.
      {"meterflags", "controller follows component state", false},
  };
  for (const auto& c : cases) {
    if (c.needsCounter && !rtCounterAvailable()) continue;
    const CheckSummary s = checkFaulty(c.fault, c.check);
    EXPECT_GE(s.failed, 1) << "fault \"" << c.fault << "\" not caught by \"" << c.check << "\"";
    // The same check passes without the fault.
    EXPECT_EQ(checkFaulty(nullptr, c.check).failed, 0) << c.check;
  }
}

// An exemption covers the one check it names: that check's failure is reported but does not
// count, and any other check still fails.
TEST(FaultyModule, ExemptionCoversOnlyTheNamedCheck) {
  const std::string split = "same output whatever the block split";
  CheckSummary s = checkFaulty("blocksplit", "block split", {split});
  EXPECT_EQ(s.failed, 0);
  EXPECT_EQ(s.exempted, 1);
  s = checkFaulty("outrange", "output parameter values", {split});
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(s.exempted, 0);
}

// An exemption for some parameters of a check covers that check only while every failure it
// reports names one of them: the same check failing on another parameter still fails the run.
// "meterflags" makes the controller miss parameter 3, "controller" misses the settings (0
// and 1: the bypass and the gain), one or both as the random values fall.
TEST(FaultyModule, ExemptionForSomeParametersCoversOnlyThose) {
  const std::string follows = "controller follows component state";
  const struct {
    const char* fault;
    std::string exempt;
    int failed, exempted;
  } cases[] = {
      {"meterflags", follows + ":3", 0, 1},
      {"meterflags", follows + ":0-2", 1, 0},
      {"meterflags", follows + ":0-2,4", 1, 0},
      {"meterflags", follows + ":1,3", 0, 1},
      {"controller", follows + ":0-1", 0, 1},
      {"controller", follows + ":3", 1, 0},
      {"controller", follows, 0, 1},  // the whole check
  };
  for (const auto& c : cases) {
    const CheckSummary s = checkFaulty(c.fault, follows.c_str(), {c.exempt});
    EXPECT_EQ(s.failed, c.failed) << c.fault << " with " << c.exempt;
    EXPECT_EQ(s.exempted, c.exempted) << c.fault << " with " << c.exempt;
  }
}

TEST(Exemption, NamesACheckAndTheParametersItCovers) {
  const struct {
    const char* text;
    const char* check;
    std::vector<std::pair<uint32_t, uint32_t>> ids;
  } cases[] = {
      {"same output whatever the block split", "same output whatever the block split", {}},
      {"controller follows component state:111-116", "controller follows component state", {{111, 116}}},
      {"x:101,103-105", "x", {{101, 101}, {103, 105}}},
      {"QXFaulty: latency", "QXFaulty: latency", {}},  // a class prefix, no ids
      {"x:5-3", "x:5-3", {}},                          // no range: a name
      {"x:1,", "x:1,", {}},
      {"x:", "x:", {}},
  };
  for (const auto& c : cases) {
    const Exemption e = parseExemption(c.text);
    EXPECT_EQ(e.check, c.check) << c.text;
    EXPECT_EQ(e.ids, c.ids) << c.text;
  }
  const std::vector<Exemption> radio = {parseExemption("follows:111-116")};
  EXPECT_TRUE(exempted(radio, "follows", {111, 116}, 0));
  EXPECT_FALSE(exempted(radio, "follows", {111, 117}, 0));
  EXPECT_FALSE(exempted(radio, "follows", {112}, 1));  // one failure names no parameter
  EXPECT_FALSE(exempted(radio, "follows", {}, 1));
  EXPECT_FALSE(exempted(radio, "other", {112}, 0));
}
