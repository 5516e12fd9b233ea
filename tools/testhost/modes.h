#pragma once
// `qx_testhost render …` and `qx_testhost bench …`.
#include <string>
#include <utility>
#include <vector>

namespace qx::testhost {

int runRenderMode(int argc, char** argv);
int runBenchMode(int argc, char** argv);

struct BenchResult {
  double percentOfCore = 0;  // median CPU share of one core
  double timesRealTime = 0;
  std::vector<double> runs;             // percent per run
  int inChannels = 0, outChannels = 0;  // main buses as the plug-in accepted them
};

// Measures the first audio class of a bundle at 48 kHz, stereo, 256-frame blocks, with
// -12 dBFS (peak) white noise. Returns false with a reason on failure.
bool benchBundle(const std::string& bundle, const std::vector<std::pair<unsigned, double>>& params, int runs,
                 double secondsPerRun, BenchResult& out, std::string& error);

}  // namespace qx::testhost
