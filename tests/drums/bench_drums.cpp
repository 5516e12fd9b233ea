// Cost of the drum engine: sixteen voices across the slots with all eight buses, and an
// idle engine. "realtime_x" is how many times faster than real time at 48 kHz the engine
// renders; the share of one core is 100 / realtime_x percent.
#include <benchmark/benchmark.h>

#include "tests/drums/drum_test_util.h"

namespace {

// Sixteen notes on sixteen different slots: kicks, snares, toms, open hi-hat, crashes, rides.
constexpr int kNotes[16] = {36, 38, 35, 40, 41, 43, 45, 47, 48, 46, 49, 57, 51, 59, 53, 52};

void run(benchmark::State& state, bool voices) {
  const int frames = static_cast<int>(state.range(0));
  DrumEngine e;
  qx::test::make_engine(e);
  qx::test::Buses b;
  long block = 0;
  for (auto _ : state) {
    // Re-strike every 8192 frames, well before the shortest sample (a kick) ends, so
    // sixteen voices sound all the time (plus the fades of the previous strikes).
    if (voices && (block * frames) % 8192 < frames)
      for (int n = 0; n < 16; ++n) drum_note(&e, 0, 144, -1, n, kNotes[n], 100);
    drum_engine_process(&e, &b.out, 0, frames);
    benchmark::DoNotOptimize(b.data[0][0]);
    ++block;
  }
  int sounding = 0;
  for (const DrumSlot& slot : e.slots)
    for (const DrumVoice& v : slot.voices) sounding += v.voiceId != 0 ? 1 : 0;
  state.counters["voices"] = sounding;
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames / 48000.0, benchmark::Counter::kIsRate);
}

void BM_Drums16Voices8Buses(benchmark::State& state) { run(state, true); }
void BM_DrumsIdle8Buses(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_Drums16Voices8Buses)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_DrumsIdle8Buses)->Arg(128)->Arg(512);
BENCHMARK_MAIN();
