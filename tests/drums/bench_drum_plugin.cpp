// Cost of the drum sampler's process call as a host makes it: sixteen voices across the
// slots at 48 kHz with all eight stereo buses, note events and the output parameter list,
// and an idle instance. "realtime_x" is how many times faster than real time it runs;
// the share of one core is 100 / realtime_x percent.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "plugins/drums/drum_processor.h"
#include "tests/support/process_data.h"
#include "tools/testhost/hostdata.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int16 kNotes[16] = {36, 38, 35, 40, 41, 43, 45, 47, 48, 46, 49, 57, 51, 59, 53, 52};

void run(benchmark::State& state, bool voices) {
  const int32 frames = static_cast<int32>(state.range(0));
  IPtr<QXDrums::PlugProcessor> proc = owned(new QXDrums::PlugProcessor);
  proc->initialize(nullptr);
  ProcessSetup setup{kRealtime, kSample32, frames, 48000.0};
  proc->setupProcessing(setup);
  proc->setActive(true);
  qx::test::StereoBuses outputs(8, frames);
  qx::testhost::ParameterChanges in, out;
  qx::testhost::EventList events;
  ProcessData data = qx::test::process_data({.frames = frames,
                                             .outputs = outputs.buses.data(),
                                             .outputBuses = 8,
                                             .inChanges = &in,
                                             .outChanges = &out,
                                             .events = &events});
  long block = 0;
  for (auto _ : state) {
    events.clear();
    out.clear();
    // Re-strike before the shortest sample ends: sixteen voices sound all the time.
    if (voices && (block * frames) % 8192 < frames)
      for (int n = 0; n < 16; ++n) {
        auto e = qx::testhost::makeNoteOn(n, 0, kNotes[n], 0.8f, -1);
        events.addEvent(e);
      }
    proc->process(data);
    benchmark::DoNotOptimize(outputs.buffer[0]);
    ++block;
  }
  proc->setActive(false);
  proc->terminate();
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames / 48000.0, benchmark::Counter::kIsRate);
}

void BM_DrumPlugin16Voices8Buses(benchmark::State& state) { run(state, true); }
void BM_DrumPluginIdle8Buses(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_DrumPlugin16Voices8Buses)->Arg(128)->Arg(512);
BENCHMARK(BM_DrumPluginIdle8Buses)->Arg(128)->Arg(512);
BENCHMARK_MAIN();
