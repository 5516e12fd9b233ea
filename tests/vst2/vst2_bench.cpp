// What the wrapper adds to a block: the probe processor does almost nothing, so the time
// is the wrapper's own (parameter hand-over, buffer set-up, event split).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/vst2/vst2wrapper.h"
#include "tests/vst2/probe_plugin.h"

// The module hooks are defined so this executable provides them, but the benchmark never goes
// through them: it builds its effect directly with Vst2Wrapper::create, so the instance hook can
// return null.
bool InitModule() { return true; }
bool DeinitModule() { return true; }
AEffect* createEffectInstance(audioMasterCallback) { return nullptr; }

namespace {
intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// range(0) is the block length in frames, and a nonzero range(1) writes one parameter before each
// block, so the time also covers handing a change to the processor.
void processBlock(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const bool withChange = state.range(1) != 0;
  // Capacity is reserved up front so the probe's change log can grow inside the timed loop without
  // reallocating.
  probe::log().changes.reserve(64);
  probe::log().blockLengths.reserve(0);
  AEffect* e = Steinberg::Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, 1, host);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
  e->dispatcher(e, effSetBlockSize, 0, frames, nullptr, 0.f);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.f);
  std::vector<float> l(static_cast<size_t>(frames), 0.1f), r(static_cast<size_t>(frames), 0.1f);
  float* io[] = {l.data(), r.data()};
  float v = 0.f;
  for (auto _ : state) {
    // Each block gets a new value: 0, 0.01, 0.02 and so on, back to 0 once the value has passed
    // 0.9.
    if (withChange) e->setParameter(e, 0, v = v > 0.9f ? 0.f : v + 0.01f);
    // The same pointers serve as input and output, so the block is processed in place.
    e->processReplacing(e, io, io, frames);
    benchmark::DoNotOptimize(l.data());
  }
  // Counting frames as items makes the reported rate a rate in samples per second.
  state.SetItemsProcessed(state.iterations() * frames);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.f);
}
// The two 256-frame runs isolate what a change costs, and the 32-frame run shows the fixed cost
// per block when blocks are short.
BENCHMARK(processBlock)->Args({256, 0})->Args({256, 1})->Args({32, 1});
}  // namespace

BENCHMARK_MAIN();
