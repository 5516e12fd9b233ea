// QXAmp's impulse file between a host's threads, under ThreadSanitizer; any data race
// between the threads fails the run.
// - The message thread hands the processor paths as hosts do (the controller's file choice
//   arrives as a text, a restored project as a state), and the processor reads each file
//   and prepares its response on that thread, while the audio thread runs blocks with the
//   file cabinet selected and takes each prepared response over at its next block. The
//   audio thread only ever holds one of the two files' responses whole, and from the
//   second block after a load it holds that load's.
// - The processor's texts reach the controller on the message thread while the UI thread
//   idles and draws the editor, and closes and opens it again. The file-name label is set
//   on the UI thread only: one idle call after the last text, it shows that file's name.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/ui/qxbuttons.h"
#include "plugins/amp/amp_controller.h"
#include "plugins/amp/amp_ids.h"
#include "plugins/amp/amp_processor.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/view_creators.h"
#include "tests/support/wav.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {

using namespace qx::test;
using namespace Steinberg::Vst::QXAmp;
using Pair = PluginPair<PlugProcessor, PlugController>;

constexpr double kRate = 48000.0;
constexpr int32 kFrames = 256;
constexpr int kLoads = 60;   // alternately a text and a state
constexpr int kTexts = 120;  // texts to the controller, each met by an idle call of the editor
// The UI description and art of the optimised tree's bundle.
constexpr const char* kAmpResources = QX_TSAN_BUNDLES "/QXAmp.vst3/Contents/Resources";

// All four Profile buttons off: the impulse file's cabinet.
void select_file_cabinet(Pair& p) {
  for (ParamID id : {kParamProfile1, kParamProfile2, kParamProfile3, kParamProfile4}) p.set(id, 0.0);
}

const CabinetConvolver& file_cabinet(const Pair& p) { return p.processor->engineRecord().cabinet[kAmpFileCabinet - 1]; }

// The file cabinet's response: its length and every sample it holds.
struct Response {
  int32 length = 0;
  std::vector<float> ir;
  explicit Response(const CabinetConvolver& c) : length(c.length), ir(c.ir, c.ir + c.capacity) {}
  bool heldBy(const CabinetConvolver& c) const {
    return c.length == length && c.capacity == static_cast<int32>(ir.size()) &&
           std::memcmp(c.ir, ir.data(), ir.size() * sizeof(float)) == 0;
  }
};

TEST(AmpFileThreads, LoadsOnTheMessageThreadAreTakenOverWholeByTheAudioThread) {
  WaveOptions mono16;
  mono16.frames = 300;
  AiffOptions stereo24;
  stereo24.channels = 2;
  stereo24.bits = 24;
  stereo24.frames = 700;
  const TempFile fileA("amp_tsan_a.wav", wave_file(mono16));
  const TempFile fileB("amp_tsan_b.aiff", aiff_file(stereo24));

  // Each file's response as an instance of its own holds it, and a state that restores
  // file B with the file cabinet selected.
  Pair ref;
  ref.activate(kRate, kFrames);
  select_file_cabinet(ref);
  ASSERT_EQ(ref.processor->receiveText(fileA.path()), kResultOk);
  ref.run(kFrames, 0.0f, 0.0f);
  const Response responseA(file_cabinet(ref));
  ASSERT_EQ(ref.processor->receiveText(fileB.path()), kResultOk);
  ref.run(kFrames, 0.0f, 0.0f);
  const Response responseB(file_cabinet(ref));
  std::vector<char> stateB = ref.processorState();
  ASSERT_GT(responseA.length, 0);
  ASSERT_NE(responseA.length, responseB.length);

  Pair p;
  p.activate(kRate, kFrames);
  select_file_cabinet(p);
  p.run(kFrames, 0.0f, 0.0f);  // the file cabinet selected before the threads start

  // What the message thread last loaded: the file (0 or 1) and the first block count at
  // which the audio thread must hold it; while a load runs, the count is out of reach.
  constexpr std::int64_t kLoading = INT64_MAX / 2;
  std::atomic<std::int64_t> due{kLoading * 2};
  std::atomic<std::int64_t> blocks{0};
  std::atomic<bool> loadsDone{false};
  int wrongBlocks = 0, lateBlocks = 0, held[2] = {0, 0};

  std::thread audio([&] {
    for (int n = 0; !loadsDone.load(std::memory_order_acquire); ++n) {
      p.run(noise(kFrames, 2 * n + 1, 0.3f), noise(kFrames, 2 * n + 2, 0.3f));
      bool finite = true;
      for (const auto& channel : p.out)
        for (float x : channel) finite = finite && std::isfinite(x);
      const std::int64_t done = blocks.fetch_add(1, std::memory_order_acq_rel) + 1;
      const std::int64_t expected = due.load(std::memory_order_acquire);
      const CabinetConvolver& c = file_cabinet(p);
      const int which = responseA.heldBy(c) ? 0 : responseB.heldBy(c) ? 1 : -1;
      if (which < 0 || !finite)
        ++wrongBlocks;
      else
        ++held[which];
      if (done >= expected / 2 && which != static_cast<int>(expected % 2)) ++lateBlocks;
    }
  });

  for (int k = 0; k < kLoads; ++k) {
    const int file = k % 2;
    due.store(kLoading * 2 + file, std::memory_order_release);
    if (file == 0) {
      EXPECT_EQ(p.processor->receiveText(fileA.path()), kResultOk);
    } else {
      ByteStream state(stateB);
      EXPECT_EQ(p.processor->setState(&state), kResultOk);
    }
    // The block under way may have begun before the load; the one after it takes it over.
    const std::int64_t at = blocks.load(std::memory_order_acquire) + 2;
    due.store(at * 2 + file, std::memory_order_release);
    while (blocks.load(std::memory_order_acquire) < at) std::this_thread::yield();
  }
  loadsDone.store(true, std::memory_order_release);
  audio.join();

  EXPECT_EQ(wrongBlocks, 0) << "blocks that held neither file's whole response, or gave output that is not finite";
  EXPECT_EQ(lateBlocks, 0) << "blocks that still held the former response from the second block after a load on";
  EXPECT_GT(held[0], 0);
  EXPECT_GT(held[1], 0);
  qx::amp::PathBuffer path{};
  p.processor->copyPath(path);
  EXPECT_STREQ(path, fileB.path());
}

TEST(AmpFileThreads, TextsOnTheMessageThreadReachTheEditorOnItsOwnThread) {
  const auto registered = creators<qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>();
  VSTGUI::setResourceFolder(kAmpResources);
  {
    Pair p;
    IPlugView* view = nullptr;
    std::unique_ptr<VSTGUI::OffscreenEditor> screen;
    auto reopen = [&] {
      screen.reset();
      if (view != nullptr) view->release();
      view = p.controller->createView("editor");
      if (view == nullptr) return false;
      screen = std::make_unique<VSTGUI::OffscreenEditor>(view);
      return screen->isOpen();
    };
    ASSERT_TRUE(reopen());

    const char* const paths[2] = {"/ir/left room.wav", "/ir/right hall.aif"};
    std::atomic<int> idles{0};
    std::atomic<bool> sent{false}, stop{false};
    std::thread message([&] {
      for (int k = 0; k < kTexts && !stop.load(std::memory_order_acquire); ++k) {
        // Each text waits for an idle call, so that texts and idle calls interleave.
        const int seen = idles.load(std::memory_order_acquire);
        while (idles.load(std::memory_order_acquire) == seen && !stop.load(std::memory_order_acquire))
          std::this_thread::yield();
        p.controller->receiveText(paths[k % 2]);
      }
      sent.store(true, std::memory_order_release);
    });
    bool reopened = true;
    for (int idle = 1; !sent.load(std::memory_order_acquire); ++idle) {
      screen->advanceTime(20);
      screen->render(false);
      // Closed and opened while texts come.
      if (idle % 16 == 0 && !reopen()) {
        reopened = false;
        stop.store(true, std::memory_order_release);
        break;
      }
      idles.store(idle, std::memory_order_release);
    }
    message.join();
    ASSERT_TRUE(reopened);
    screen->advanceTime(20);
    const VSTGUI::CTextLabel* label = p.controller->getEditor()->fileNameView();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->getText()), "right hall.aif");
    screen.reset();
    view->release();
  }
  VSTGUI::setResourceFolder("");
}

}  // namespace
