// The display channel under ThreadSanitizer: a processor runs blocks on an audio
// thread, and the host delivers "Process Data" to the controller's notify right there,
// while the UI thread runs the diagram views' timers, draws two editors, closes and opens
// them again and asks for texts. Built with -fsanitize=thread by the compressor_tsan
// test; any data race between the two threads fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "framework/ui/qxbuttons.h"
#include "tests/compressor/compressor_plugin_fixture.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace {
const qx::DiagramCompressViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace qxtest;
using namespace Steinberg::Vst::QXCompress;

TEST(DisplayChannelThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  VSTGUI::setResourceFolder(QX_COMPRESSOR_UI_DIR);
  Compressor p;
  p.activate(48000.0, 1024);
  // Two editors of the instance, closed and opened again at different rhythms, so that
  // lanes of the feed are taken and given back while blocks keep coming.
  IPlugView* views[2] = {};
  std::unique_ptr<VSTGUI::OffscreenEditor> offs[2];
  auto reopen = [&](int i) {
    offs[i].reset();
    if (views[i]) views[i]->release();
    views[i] = p.controller->createView("editor");
    ASSERT_NE(views[i], nullptr);
    offs[i] = std::make_unique<VSTGUI::OffscreenEditor>(views[i]);
    ASSERT_TRUE(offs[i]->isOpen());
  };
  reopen(0);
  reopen(1);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    std::vector<float> l(512), r(512);
    for (int block = 0; block < 1500; ++block) {
      for (int i = 0; i < 512; ++i) {
        l[i] = noise(rng);
        r[i] = noise(rng);
      }
      p.run(l, r);  // process -> "Process Data" -> controller notify, on this thread
    }
    done.store(true);
  });

  std::size_t taken = 0;
  int round = 0;
  while (!done.load()) {
    const std::uint32_t before = p.controller->traceFeed().waiting();
    offs[0]->advanceTime(50);  // the views' timers take the slots and scroll
    offs[0]->render(false);    // and the editors draw
    offs[1]->render(false);
    taken += before;
    Steinberg::Vst::String128 text{};
    p.controller->getParamStringByValue(kParamLimit, 0.1 * (round % 10), text);
    p.controller->setParamNormalized(kTagMeterIn, 0.5);
    ++round;
    if (round % 16 == 0) reopen(0);  // the editors close and open while blocks keep coming
    if (round % 24 == 0) reopen(1);
    std::this_thread::yield();
  }
  audio.join();
  offs[0]->advanceTime(50);
  for (int i = 0; i < 2; ++i) {
    offs[i].reset();
    views[i]->release();
  }
  VSTGUI::setResourceFolder("");
  EXPECT_GT(taken, 0u);
}

}  // namespace
