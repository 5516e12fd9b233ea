// The whole process call of the saturator, as a host makes it: 48 kHz stereo, 256-frame
// blocks of -12 dBFS white noise (uniform in +/-0.25), the processor's initial settings
// in both modes, its controller connected (the "Process Data" message goes to it every
// block). What it adds to the engine's own cost (bench_saturator) is the skeleton's
// work per block: parameters, the settings, the record sent. Blocks of one frame show
// that fixed cost per block alone. The loop and its counters: tests/support/level_bench.h.
#include <algorithm>
#include <vector>

#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"
#include "tests/support/level_bench.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/process_data.h"

namespace {

using namespace Steinberg::Vst;
using namespace Steinberg::Vst::QXSaturate;

void BM_SaturatorProcessor(benchmark::State& state) {
  const int block = static_cast<int>(state.range(1));
  qx::test::PluginPair<PlugProcessor, PlugController> p;
  p.activate(qx::test::kBenchRate, block, 2);
  p.set(kParamMode, static_cast<double>(state.range(0)));
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  float* inPtr[2] = {inL.data(), inR.data()};
  float* outPtr[2] = {outL.data(), outR.data()};
  AudioBusBuffers inBus = qx::test::bus_of(inPtr, 2), outBus = qx::test::bus_of(outPtr, 2);
  ProcessData data =
      qx::test::process_data({.frames = block, .inputs = &inBus, .outputs = &outBus, .inChanges = &p.inParams});
  p.processor->process(data);  // the mode
  p.inParams.clear();
  // The host's copy of the input, as a host fills its buffers, into the host's own; the
  // outputs are the host's too (the loop's clobber covers them).
  qx::test::run_stereo_bench(state, qx::test::level_noise(), block,
                             [&](float* const* /*out*/, const float* const* in, int frames) {
                               std::copy_n(in[0], frames, inL.data());
                               std::copy_n(in[1], frames, inR.data());
                               p.processor->process(data);
                             });
}
BENCHMARK(BM_SaturatorProcessor)->ArgNames({"mode", "frames"})->Args({0, 256})->Args({1, 256})->Args({0, 1});

}  // namespace

BENCHMARK_MAIN();
