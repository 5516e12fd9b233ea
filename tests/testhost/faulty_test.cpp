// Each check must catch the fault it exists for, and a conforming module must pass them all.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/testhost/alloc_counter.h"
#include "tools/testhost/checks.h"

using namespace qx::testhost;

namespace {
CheckSummary checkFaulty(const char* fault, const char* only) {
  if (fault)
    setenv("QX_FAULT", fault, 1);
  else
    unsetenv("QX_FAULT");
  CheckOptions o;
  o.scale = 0.1;
  o.only = only ? only : "";
  const CheckSummary s = runChecks(QX_FAULTY_BUNDLE, o);
  unsetenv("QX_FAULT");
  return s;
}
}  // namespace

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
      {"state", "state round trip", false},
      {"controller", "controller follows component state", false},
      {"tail", "tail", false},
      {"bypass2", "parameter scan", false},
      {"silence", "silence flags truthful", false},
      {"unchecked", "parameter points outside 0..1", false},
  };
  for (const auto& c : cases) {
    if (c.needsCounter && !rtCounterAvailable()) continue;
    const CheckSummary s = checkFaulty(c.fault, c.check);
    EXPECT_GE(s.failed, 1) << "fault \"" << c.fault << "\" not caught by \"" << c.check << "\"";
    // The same check passes without the fault.
    EXPECT_EQ(checkFaulty(nullptr, c.check).failed, 0) << c.check;
  }
}
