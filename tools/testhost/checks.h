#pragma once
// `qx_testhost check <bundle>`: conformance checks a VST3 host relies on.
#include <cstdint>
#include <string>
#include <vector>

namespace qx::testhost {

struct CheckOptions {
  // Multiplies iteration counts (thread calls, silence seconds, grid density). Builds with
  // sanitizers default to a reduced scale.
  double scale = 1.0;
  uint64_t seed = 1;
  bool verbose = false;
  std::string only;  // run only checks whose name contains this text
  // Robustness checks (inputs the interfaces do not allow a host to pass, behaviour the
  // interfaces ask of a plug-in that the SDK's validators do not enforce) report as warnings
  // instead of failures. For third-party modules; the project's own modules get them all.
  bool contractOnly = false;
  // Run each check in a child process so that a crash fails one check, not the run.
  bool isolate = true;
  // Checks (by full name, or "<name>:<ids>" for some parameters only: see exemption.h)
  // whose failures this bundle is exempt from, each for a reason given next to the call in
  // its build files: they still run and print, but do not fail the run.
  std::vector<std::string> exempt;
};

struct CheckSummary {
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  int warned = 0;
  int exempted = 0;
};

// Runs every check on every audio module class of the bundle, printing one line per check
// and the final "N passed, M failed" line. loadError is set when the module cannot load.
CheckSummary runChecks(const std::string& bundle, const CheckOptions& options);

int runCheckMode(int argc, char** argv);

}  // namespace qx::testhost
