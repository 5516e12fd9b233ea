// The display channel's thread test, shared by the plug-ins with a level display: a
// processor runs blocks of loud noise on an audio thread, and the host delivers
// "Process Data" to the controller's notify right there, while the UI thread runs the
// level view's timer, draws the editor, closes and opens it again, asks for a text and
// shows a meter value. Built with -fsanitize=thread, any data race between the two
// threads fails the run.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/display/plugin_pair.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

namespace qxtest {

// Answers how many slots the open editors' views took from the feed.
template <class Pair>
std::size_t run_display_threads(const char* uiDir, ParamID textTag, ParamID meterTag, float level) {
  VSTGUI::setResourceFolder(uiDir);
  std::size_t taken = 0;
  {
    Pair p;
    p.activate(48000.0, 1024);
    IPlugView* view = p.controller->createView("editor");
    EXPECT_NE(view, nullptr);
    if (view == nullptr) return 0;
    auto off = std::make_unique<VSTGUI::OffscreenEditor>(view);
    EXPECT_TRUE(off->isOpen());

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
    while (!done.load()) {
      const std::uint32_t before = p.controller->traceFeed().waiting();
      off->advanceTime(50);  // the view's timer takes the slots and scrolls
      off->render(false);    // and the editor draws
      if (off->isOpen()) taken += before;
      String128 text{};
      p.controller->getParamStringByValue(textTag, 0.1 * (round % 10), text);
      p.controller->setParamNormalized(meterTag, 0.5);
      if (++round % 16 == 0) {  // the editor closes and opens while blocks keep coming
        off.reset();
        view->release();
        view = p.controller->createView("editor");
        off = std::make_unique<VSTGUI::OffscreenEditor>(view);
      }
      std::this_thread::yield();
    }
    audio.join();
    off->advanceTime(50);
    off.reset();
    view->release();
  }
  VSTGUI::setResourceFolder("");
  return taken;
}

}  // namespace qxtest
