// The whole process call of the saturator, as a host makes it: 48 kHz stereo, 256-frame
// blocks of -12 dBFS white noise (uniform in +/-0.25), the processor's initial settings
// in both modes, its controller connected (the "Process Data" message goes to it every
// block). What it adds to the engine's own cost (bench_saturator) is the skeleton's
// work per block: parameters, the settings, the record sent. Blocks of one frame show
// that fixed cost per block alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/process_data.h"
#include "tests/support/signals.h"

namespace {

using namespace Steinberg::Vst;
using namespace Steinberg::Vst::QXSaturate;

void BM_SaturatorProcessor(benchmark::State& state) {
  const int block = static_cast<int>(state.range(1));
  constexpr int kRate = 48000;
  constexpr int kFrames = kRate * 4;
  qx::test::PluginPair<PlugProcessor, PlugController> p;
  p.activate(kRate, block, 2);
  p.set(kParamMode, static_cast<double>(state.range(0)));
  const std::vector<float> left = qx::test::noise(kFrames, 99u, 0.25f), right = qx::test::noise(kFrames, 98u, 0.25f);
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  float* inPtr[2] = {inL.data(), inR.data()};
  float* outPtr[2] = {outL.data(), outR.data()};
  AudioBusBuffers inBus = qx::test::bus_of(inPtr, 2), outBus = qx::test::bus_of(outPtr, 2);
  ProcessData data =
      qx::test::process_data({.frames = block, .inputs = &inBus, .outputs = &outBus, .inChanges = &p.inParams});
  p.processor->process(data);  // the mode
  p.inParams.clear();
  int pos = 0;
  for (auto _ : state) {
    // The host's copy of the input, as a host fills its buffers.
    std::copy_n(left.data() + pos, block, inL.data());
    std::copy_n(right.data() + pos, block, inR.data());
    p.processor->process(data);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    pos += block;
    if (pos + block > kFrames) pos = 0;
  }
  const double total = static_cast<double>(state.iterations()) * block;
  state.counters["core_percent"] =
      benchmark::Counter(total / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaturatorProcessor)->ArgNames({"mode", "frames"})->Args({0, 256})->Args({1, 256})->Args({0, 1});

}  // namespace

BENCHMARK_MAIN();
