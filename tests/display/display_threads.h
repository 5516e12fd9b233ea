// The display channel's thread test, shared by the plug-ins with a level display: a
// processor runs blocks of loud noise on an audio thread, and the host delivers
// "Process Data" to the controller's notify right there, while the UI thread runs the
// level views' timers, draws two editors, closes and opens them again, asks for a text
// and shows a meter value. Built with -fsanitize=thread, any data race between the two
// threads fails the run.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/plugin_pair.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace qx::test {

// Answers how many slots the open editors' views took from the feed.
template <class Pair>
std::size_t run_display_threads(const char* uiDir, ParamID textTag, ParamID meterTag, float level) {
  VSTGUI::setResourceFolder(uiDir);
  std::size_t taken = 0;
  {
    Pair p;
    p.activate(48000.0, 1024);
    // Two editors of the instance, closed and opened again at different rhythms, so that
    // lanes of the feed are taken and given back while blocks keep coming.
    IPlugView* views[2] = {};
    std::unique_ptr<VSTGUI::OffscreenEditor> offs[2];
    auto reopen = [&](int i) {
      offs[i].reset();
      if (views[i] != nullptr) views[i]->release();
      views[i] = p.controller->createView("editor");
      EXPECT_NE(views[i], nullptr);
      if (views[i] == nullptr) return false;
      offs[i] = std::make_unique<VSTGUI::OffscreenEditor>(views[i]);
      EXPECT_TRUE(offs[i]->isOpen());
      return true;
    };
    if (!reopen(0) || !reopen(1)) return 0;

    std::atomic<bool> done{false};
    std::thread audio([&] {
      std::mt19937 rng(3);
      std::uniform_real_distribution<float> noise(-level, level);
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

    int round = 0;
    bool reopened = true;
    while (!done.load()) {
      const std::uint32_t before = p.controller->traceFeed().waiting();
      if (offs[0]) offs[0]->advanceTime(50);  // the views' timers take the slots and scroll
      for (auto& off : offs)
        if (off) off->render(false);  // and the editors draw
      taken += before;
      String128 text{};
      p.controller->getParamStringByValue(textTag, 0.1 * (round % 10), text);
      p.controller->setParamNormalized(meterTag, 0.5);
      ++round;
      if (round % 16 == 0) reopened &= reopen(0);  // the editors close and open while blocks keep coming
      if (round % 24 == 0) reopened &= reopen(1);
      std::this_thread::yield();
    }
    audio.join();
    if (offs[0]) offs[0]->advanceTime(50);
    for (int i = 0; i < 2; ++i) {
      offs[i].reset();
      if (views[i] != nullptr) views[i]->release();
    }
    EXPECT_TRUE(reopened);
  }
  VSTGUI::setResourceFolder("");
  return taken;
}

}  // namespace qx::test
