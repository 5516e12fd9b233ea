// Cost of the shared block skeleton around an engine: the fixture's gain at 48 kHz
// stereo, 256-frame blocks, with one parameter change per block and a meter out.
#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

#include "framework/core/finite_input.h"
#include "tests/fixture/fixture_processor.h"
#include "tests/support/process_data.h"
#include "tools/testhost/hostdata.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

static void BM_FixtureBlock(benchmark::State& state) {
  const int32 frames = static_cast<int32>(state.range(0));
  IPtr<QXFixture::PlugProcessor> p(new QXFixture::PlugProcessor, false);
  p->initialize(nullptr);
  ProcessSetup setup{kRealtime, kSample32, frames, 48000.0};
  p->setupProcessing(setup);
  p->setActive(true);
  std::vector<float> inL(size_t(frames), 0.25f), inR(size_t(frames), -0.25f);
  std::vector<float> outL(static_cast<size_t>(frames)), outR(static_cast<size_t>(frames));
  float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};
  AudioBusBuffers in = qx::test::bus_of(ins, 2), out = qx::test::bus_of(outs, 2);
  qx::testhost::ParameterChanges changes(1, 2), outChanges(8, 2);
  changes.add(qx::fixture::kParamGain, 0, 0.4);
  changes.add(qx::fixture::kParamGain, 1, 0.5);
  ProcessData data = qx::test::process_data(
      {.frames = frames, .inputs = &in, .outputs = &out, .inChanges = &changes, .outChanges = &outChanges});
  for (auto _ : state) {
    outChanges.clear();
    p->process(data);
    benchmark::DoNotOptimize(outL.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  p->setActive(false);
  p->terminate();
}
BENCHMARK(BM_FixtureBlock)->Arg(32)->Arg(256)->Arg(4096);

// What every effect's block pays before its engine runs: the scan of a stereo block for
// samples that are not finite or lie at or above the input bound (ordinary audio, nothing
// copied), and the same block with one NaN, which the scan finds at its end and copies with
// the NaN taken as 0.
static void BM_FiniteScan(benchmark::State& state) {
  const int32 frames = static_cast<int32>(state.range(0));
  const bool bad = state.range(1) != 0;
  std::vector<float> inL(static_cast<size_t>(frames)), inR(static_cast<size_t>(frames));
  for (int32 i = 0; i < frames; ++i) {
    inL[static_cast<size_t>(i)] = 0.25f * static_cast<float>((i * 7919) % 2001 - 1000) / 1000.0f;
    inR[static_cast<size_t>(i)] = -inL[static_cast<size_t>(i)];
  }
  if (bad) inR.back() = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> outL(static_cast<size_t>(frames)), outR(static_cast<size_t>(frames));
  float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ins[0]);
    float** used = qx::bounded_inputs(ins, outs, 2, frames);
    benchmark::DoNotOptimize(used);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FiniteScan)->ArgsProduct({{32, 256, 4096}, {0, 1}});

BENCHMARK_MAIN();
