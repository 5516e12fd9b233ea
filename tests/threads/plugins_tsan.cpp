// The eleven plug-ins between a host's two threads, under ThreadSanitizer, one table row per
// plug-in and four cases per row:
// - StateAgainstProcess: the audio thread runs blocks that move every parameter the
//   controller lists (the instrument also gets notes, selection notes among them), while
//   the UI thread takes the processor's state and loads it back into processor and
//   controller, edits every parameter in the controller, asks for its texts, the tail and
//   the latency: what hosts do while playing (saving a project, undo, a preset browser,
//   automation lanes).
// - Vst2HostAgainstProcessReplacing: the plug-in through the VST2 wrapper, as a VST2 host
//   drives it from two threads: block sizes, rates, suspend and resume set while another
//   thread calls processReplacing (and, for the instrument, effProcessEvents), then
//   parameters, texts, idle calls, chunks saved and loaded back, programs and bypass.
// - Vst2DispatcherThreadsAgainstProcessReplacing: two host threads in the VST2 dispatcher
//   while a third calls processReplacing: one suspends and resumes the effect with a new
//   rate and block size each time, the other sets parameters, reads their texts and takes
//   and loads chunks (a host saving from its autosave thread).
// - Vst2CallbacksThatWaitForAnotherThread: a VST2 host whose callbacks wait for its other
//   thread's dispatcher calls, in effSetChunk and in effGetChunk of a suspended effect.
// Any data race between the threads fails the run; the output stays finite throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/module.h"
#include "plugins/amp/amp_controller.h"
#include "plugins/amp/amp_processor.h"
#include "plugins/bass/bass_controller.h"
#include "plugins/bass/bass_processor.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_processor.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_processor.h"
#include "plugins/delay/delay_controller.h"
#include "plugins/delay/delay_processor.h"
#include "plugins/drums/drum_controller.h"
#include "plugins/drums/drum_processor.h"
#include "plugins/exciter/exciter_controller.h"
#include "plugins/exciter/exciter_processor.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/fourband/fourband_processor.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"
#include "plugins/reverb/reverb_controller.h"
#include "plugins/reverb/reverb_processor.h"
#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/process_data.h"
#include "tests/support/table_rows.h"
#include "tools/testhost/hostile_vst2.h"
#include "tools/testhost/session.h"
#include "tools/testhost/waiting_vst2.h"

namespace {

using namespace qx::test;

constexpr int32 kFrames = 256;
constexpr int kBlocks = 400;  // the audio thread runs at least this many blocks
constexpr int kRounds = 40;   // and keeps running until the UI thread did this many rounds

// Both threads wait here until the other has arrived, so that their work overlaps.
void meet(std::atomic<int>& arrived) {
  arrived.fetch_add(1, std::memory_order_acq_rel);
  while (arrived.load(std::memory_order_acquire) < 2) std::this_thread::yield();
}

// The parameters a host can move: every one the controller lists but those the
// processor writes itself.
std::vector<ParameterInfo> movable(IEditController* controller) {
  std::vector<ParameterInfo> list;
  for (int32 i = 0; i < controller->getParameterCount(); ++i) {
    ParameterInfo info{};
    if (controller->getParameterInfo(i, info) == kResultOk && (info.flags & ParameterInfo::kIsReadOnly) == 0)
      list.push_back(info);
  }
  return list;
}

// A value of parameter k in block (or round) n: every parameter moves every time, each
// on its own path through 0 to 1.
double moving(int n, std::size_t k) { return static_cast<double>((n + 3 * static_cast<int>(k)) % 17) / 16.0; }

struct StateRun {
  int blocks = 0;
  int rounds = 0;
  int failedBlocks = 0;   // process answered other than kResultOk, or an output not finite
  int refusedStates = 0;  // a state the processor took itself that processor or controller refused
  std::size_t moved = 0;  // parameters moved in every block
};

template <class Processor, class Controller>
StateRun run_state_threads() {
  StateRun r;
  PluginPair<Processor, Controller> p;  // connected to each other, as a host connects them
  p.start(48000.0, kFrames);            // in the processor's own bus arrangement
  const std::vector<ParameterInfo> params = movable(p.controller);
  r.moved = params.size();

  // The host's buffers for every bus the processor has, and the instrument's notes.
  const qx::testhost::BusLayout layout = qx::testhost::scanBuses(p.processor);
  std::vector<int32> inChannels, outChannels;
  for (const BusInfo& b : layout.audioIn) inChannels.push_back(b.channelCount);
  for (const BusInfo& b : layout.audioOut) outChannels.push_back(b.channelCount);
  qx::testhost::AudioBuffers in, out;
  in.configure(inChannels, kFrames);
  out.configure(outChannels, kFrames);
  qx::testhost::ParameterChanges inParams(64, 4), outParams(64, 16);
  qx::testhost::EventList events(16);
  const bool instrument = !layout.eventIn.empty();

  std::atomic<int> arrived{0}, rounds{0};
  std::atomic<bool> done{false};
  std::thread audio([&] {
    Lcg rng{5};
    meet(arrived);
    int block = 0;
    for (; block < kBlocks || rounds.load(std::memory_order_acquire) < kRounds; ++block) {
      inParams.clear();
      outParams.clear();
      events.clear();
      for (std::size_t k = 0; k < params.size(); ++k) inParams.add(params[k].id, 0, moving(block, k));
      for (int32 b = 0; b < in.busCount(); ++b)
        for (int32 c = 0; c < in.channels(b); ++c)
          for (int32 i = 0; i < kFrames; ++i) in.channel32(b, c)[i] = 0.8f * static_cast<float>(rng.uniform());
      if (instrument) {
        // A drum note, and now and then a selection note: the audio thread's own choices.
        Event note = qx::testhost::makeNoteOn(0, 0, static_cast<int16>(31 + block % 29), 0.9f);
        events.addEvent(note);
        if (block % 5 == 0) {
          Event choice = qx::testhost::makeNoteOn(1, 0, static_cast<int16>(60 + block % 36), 0.9f);
          events.addEvent(choice);
        }
      }
      ProcessData data = qx::test::process_data({.frames = kFrames,
                                                 .inputs = in.buses(),
                                                 .inputBuses = in.busCount(),
                                                 .outputs = out.buses(),
                                                 .outputBuses = out.busCount(),
                                                 .inChanges = &inParams,
                                                 .outChanges = &outParams,
                                                 .events = instrument ? &events : nullptr});
      bool ok = p.processor->process(data) == kResultOk;
      for (int32 b = 0; b < out.busCount(); ++b)
        for (int32 c = 0; c < out.channels(b); ++c)
          for (int32 i = 0; i < kFrames; ++i) ok = ok && std::isfinite(out.channel32(b, c)[i]);
      r.failedBlocks += ok ? 0 : 1;
    }
    r.blocks = block;
    done.store(true, std::memory_order_release);
  });

  meet(arrived);
  int round = 0;
  while (!done.load(std::memory_order_acquire)) {
    MemoryStream state;
    if (p.processor->getState(&state) != kResultOk) ++r.refusedStates;
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    if (p.processor->setState(&state) != kResultOk) ++r.refusedStates;
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    if (p.controller->setComponentState(&state) != kResultOk) ++r.refusedStates;
    for (std::size_t k = 0; k < params.size(); ++k) {
      p.controller->setParamNormalized(params[k].id, moving(round, k));
      String128 text{};
      p.controller->getParamStringByValue(params[k].id, moving(round + 1, k), text);
    }
    p.processor->getTailSamples();
    p.processor->getLatencySamples();
    rounds.store(++round, std::memory_order_release);
  }
  audio.join();
  r.rounds = round;
  return r;
}

// The VST2 host's side: answers the version (a host that does not is refused) and nothing
// else; called from both threads.
intptr_t vst2_host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The plug-in's factory as its module hands it out (one factory at a time in a process).
template <const qx::PluginIdentity& Id, class Processor, class Controller>
IPluginFactory* factory() {
  return qx::get_plugin_factory<Id>(&Processor::createInstance, &Controller::createInstance);
}

// What a VST2 host's threads do to an opened effect.
using Vst2Drive = void (*)(AEffect*, const qx::testhost::Vst2Check&);

// One effect through the VST2 entry of a host with the callback `host`, driven by `drive`.
template <const qx::PluginIdentity& Id, class Processor, class Controller>
void run_vst2(Vst2Drive drive, audioMasterCallback host) {
  AEffect* e = qx::create_effect_instance<Id>(host, &factory<Id, Processor, Controller>);
  ASSERT_NE(e, nullptr);
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.f);
  const qx::testhost::Vst2Check check = [](bool ok, const std::string& what) {
    EXPECT_TRUE(ok) << what;
    return ok;
  };
  drive(e, check);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.f);
}

void setup_and_ui_threads(AEffect* e, const qx::testhost::Vst2Check& check) {
  qx::testhost::vst2SetupChangesWhileProcessing(e, check);
  qx::testhost::vst2HostCallsWhileProcessing(e, check);
}

struct Row {
  const char* name;
  StateRun (*stateThreads)();
  void (*vst2)(Vst2Drive drive, audioMasterCallback host);
};

template <const qx::PluginIdentity& Id, class Processor, class Controller>
constexpr Row row() {
  return {Id.name, &run_state_threads<Processor, Controller>, &run_vst2<Id, Processor, Controller>};
}

namespace amp = Steinberg::Vst::QXAmp;
namespace bass = Steinberg::Vst::QXBass;
namespace clip = Steinberg::Vst::QXClip;
namespace compress = Steinberg::Vst::QXCompress;
namespace delay = Steinberg::Vst::QXDelay;
namespace drums = Steinberg::Vst::QXDrums;
namespace exciter = Steinberg::Vst::QXExiter;
namespace fourband = Steinberg::Vst::QX4BandClip;
namespace limit = Steinberg::Vst::QXLimit;
namespace reverb = Steinberg::Vst::QXReverb;
namespace saturate = Steinberg::Vst::QXSaturate;

const Row kRows[] = {
    row<qx::ids::QXAmp, amp::PlugProcessor, amp::PlugController>(),
    row<qx::ids::QXBass, bass::PlugProcessor, bass::PlugController>(),
    row<qx::ids::QXExiter, exciter::PlugProcessor, exciter::PlugController>(),
    row<qx::ids::QXDelay, delay::PlugProcessor, delay::PlugController>(),
    row<qx::ids::QXReverb, reverb::PlugProcessor, reverb::PlugController>(),
    row<qx::ids::QXCompress, compress::PlugProcessor, compress::PlugController>(),
    row<qx::ids::QXLimit, limit::PlugProcessor, limit::PlugController>(),
    row<qx::ids::QXSaturate, saturate::PlugProcessor, saturate::PlugController>(),
    row<qx::ids::QXClip, clip::PlugProcessor, clip::PlugController>(),
    // Learn is among the parameters it moves: the audio thread also writes its own limits.
    row<qx::ids::QX4BandClip, fourband::PlugProcessor, fourband::PlugController>(),
    row<qx::ids::QXDrums, drums::PlugProcessor, drums::PlugController>(),
};

// Rows print as their plug-in's name (in test listings too).
void PrintTo(const Row* row, std::ostream* os) { *os << row->name; }

class PluginThreads : public ::testing::TestWithParam<const Row*> {};

TEST_P(PluginThreads, StateAgainstProcess) {
  const StateRun r = GetParam()->stateThreads();
  EXPECT_GT(r.moved, 0u);
  EXPECT_GE(r.blocks, kBlocks);
  EXPECT_GE(r.rounds, kRounds);
  EXPECT_EQ(r.failedBlocks, 0) << "blocks that failed or gave output that is not finite";
  EXPECT_EQ(r.refusedStates, 0) << "states the plug-in took itself and did not load again";
}

TEST_P(PluginThreads, Vst2HostAgainstProcessReplacing) { GetParam()->vst2(&setup_and_ui_threads, &vst2_host); }

TEST_P(PluginThreads, Vst2DispatcherThreadsAgainstProcessReplacing) {
  GetParam()->vst2(&qx::testhost::vst2TwoDispatcherThreads, &vst2_host);
}

TEST_P(PluginThreads, Vst2CallbacksThatWaitForAnotherThread) {
  GetParam()->vst2(&qx::testhost::vst2CallbacksWaitingForAnotherThread, &qx::testhost::vst2WaitingHost);
}

INSTANTIATE_TEST_SUITE_P(Each, PluginThreads, ::testing::ValuesIn(qx::test::row_pointers(kRows)), qx::test::RowName());

}  // namespace
