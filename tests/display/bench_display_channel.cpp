// The display channel's cost per block on the audio thread: the engine record copied
// into a pooled "Process Data" message, delivered at once to the controller side, which
// reads the finished slots, converts them and writes them into the open trace feed (a
// reader drains it now and then, as the view's timer does).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/display/display_channel.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tests/support/connection_peer.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A component whose peer is the controller's side: every message into the feed at once.
struct Component : ComponentBase {
  HostApplication host;
  qx::test::ConnectionPeer peer;
  qx::TraceFeed feed;
  Component() {
    peer.keep = false;
    peer.answer = [this](IMessage* message) {
      tresult r = kResultFalse;
      qx::receive_display_message(message, qx::kCompressorTraces, qx::compressor_trace_value, feed, r);
      return r;
    };
  }
};

// Args: finished slots per block (a 512-frame block at 44.1 kHz finishes 2 or 3), and
// level views reading the feed (editors open at once).
void BM_ProcessDataToFeed(benchmark::State& state) {
  auto c = std::make_unique<Component>();
  c->initialize(&c->host);
  c->connect(&c->peer);
  int readers[2] = {};
  const auto views = static_cast<int>(state.range(1));
  for (int v = 0; v < views; ++v) c->feed.open(&readers[v]);
  qx::ProcessDataSender sender;
  const qx::TraceLayout& layout = qx::kCompressorTraces;
  sender.prepare(*c, layout.recordSize);
  // A compressor record: three traces at their positions.
  std::vector<unsigned char> record(layout.recordSize, 0);
  PeakTrace trace{};
  for (int i = 0; i < kPeakTraceSlots; ++i) trace.slot[i] = 0.1f + 0.003f * i;
  trace.index = static_cast<std::int32_t>(state.range(0));
  for (std::int32_t at : {layout.inTrace, layout.outTrace, layout.gainTrace})
    std::memcpy(record.data() + at, &trace, sizeof trace);
  int blocks = 0;
  for (auto _ : state) {
    sender.send(*c, record.data(), layout.recordSize);
    if (++blocks % 8 == 0)
      for (int v = 0; v < views; ++v) c->feed.drain(&readers[v], [](const qx::TraceSlotValues&) {});
  }
  state.SetItemsProcessed(state.iterations());
  sender.release();
  c->disconnect(&c->peer);
  c->terminate();
}
BENCHMARK(BM_ProcessDataToFeed)->Args({0, 1})->Args({3, 1})->Args({256, 1})->Args({3, 2})->Args({256, 2});

}  // namespace

BENCHMARK_MAIN();
