#pragma once
// `qx_testhost fingerprint <bundle>`: hashes of what a host observes, one line per scenario.
#include <string>
#include <utility>
#include <vector>

#include "tools/testhost/module.h"

namespace qx::testhost {

using Values = std::vector<std::pair<ParamID, double>>;

// One render: noise with a few impulses and then silence into an effect, notes into an
// instrument, the values sent with the first block and halfway.
struct Scenario {
  std::string name;
  double rate = 44100;
  int32 maxBlock = 512;
  int32 blockMode = 512;  // > 0: fixed size; 0: a rotating pattern of 1..maxBlock
  bool mono = false;
  double seconds = 0.6;
  Values first;   // sent with the first block
  Values second;  // sent halfway
};

// Renders the scenario through a fresh instance and writes into `line` the hashes of what
// the host saw (every output sample, the output parameter points, the state afterwards).
// `mode`, unless 0, is the MXCSR word of the host's thread during every call into the
// processor (setup, activation, blocks), as a host's audio thread may run in a rounding or
// flush mode of its own. False when no instance could be made.
bool renderScenario(Module& m, const ClassRecord& cls, const Scenario& sc, std::string& line, unsigned int mode = 0);

int runFingerprintMode(int argc, char** argv);

}  // namespace qx::testhost
