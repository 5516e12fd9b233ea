// The display channel of the five level-display plug-ins under ThreadSanitizer, one row
// per plug-in: a processor runs blocks of loud noise on an audio thread, and the host
// delivers "Process Data" to the controller's notify right there, while the UI thread
// runs the level views' timers, draws two editors, closes and opens them again, asks for
// a text and shows a meter value. QX4BandClip learns all the while, so its audio thread
// also writes its own limits. Any data race between the two threads fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/ui/qxbuttons.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_ids.h"
#include "plugins/clipper/clipper_processor.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_ids.h"
#include "plugins/compressor/compressor_processor.h"
#include "plugins/compressor/qxpushon_button.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/fourband/fourband_ids.h"
#include "plugins/fourband/fourband_processor.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_ids.h"
#include "plugins/limiter/limiter_processor.h"
#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_ids.h"
#include "plugins/saturator/saturator_processor.h"
#include "tests/support/plugin_pair.h"
#include "tests/support/table_rows.h"
#include "tests/support/view_creators.h"
#include "vstgui/lib/resources.h"
#include "vstgui/offscreen.h"

// The UI description and art of a plug-in's bundle, as the optimised build made it.
#define QX_TSAN_RESOURCES(name) QX_TSAN_BUNDLES "/" name ".vst3/Contents/Resources"

namespace {

using namespace qx::test;

// Parameter changes the first block takes, before the audio thread starts.
using Settings = std::vector<std::pair<ParamID, double>>;

// Answers how many slots the open editors' views took from the feed.
template <class Pair>
std::size_t run_display_threads(ParamID textTag, ParamID meterTag, float level, const Settings& settings) {
  std::size_t taken = 0;
  Pair p;
  p.activate(48000.0, 1024);
  for (const auto& [id, v] : settings) p.set(id, v);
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
    for (int block = 0; block < 1500; ++block) {
      // process -> "Process Data" -> controller notify, on this thread
      p.run(noise(512, 2 * block + 1, level), noise(512, 2 * block + 2, level));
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
  return taken;
}

struct Row {
  const char* name;
  const char* resources;  // the bundle's resource folder: the UI description and its art
  std::unique_ptr<Creators> (*creators)();
  std::size_t (*run)(ParamID textTag, ParamID meterTag, float level, const Settings& settings);
  ParamID textTag;   // a text the UI thread asks for, which the view follows
  ParamID meterTag;  // a value the UI thread shows
  float level;       // the noise's peak
  Settings settings;
};

namespace compress = Steinberg::Vst::QXCompress;
namespace limit = Steinberg::Vst::QXLimit;
namespace saturate = Steinberg::Vst::QXSaturate;
namespace clip = Steinberg::Vst::QXClip;
namespace fourband = Steinberg::Vst::QX4BandClip;

const Row kRows[] = {
    {"QXCompress",
     QX_TSAN_RESOURCES("QXCompress"),
     creators<DiagramCompressViewCreator, qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator,
              QXPushOnButtonViewCreator>,
     run_display_threads<PluginPair<compress::PlugProcessor, compress::PlugController>>,
     compress::kParamLimit,
     compress::kTagMeterIn,
     0.8f,
     {}},
    // Loud enough to keep the limiter working.
    {"QXLimit",
     QX_TSAN_RESOURCES("QXLimit"),
     creators<DiagramLimitViewCreator, qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>,
     run_display_threads<PluginPair<limit::PlugProcessor, limit::PlugController>>,
     limit::kParamLimit,
     limit::kTagMeterComp,
     1.5f,
     {}},
    // Limit's text sets the curve; the output push is the second route into the levels.
    {"QXSaturate",
     QX_TSAN_RESOURCES("QXSaturate"),
     creators<DiagramSaturationViewCreator, qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>,
     run_display_threads<PluginPair<saturate::PlugProcessor, saturate::PlugController>>,
     saturate::kParamLimit,
     saturate::kTagPushOutput,
     0.8f,
     {}},
    {"QXClip",
     QX_TSAN_RESOURCES("QXClip"),
     creators<DiagramClipViewCreator, qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>,
     run_display_threads<PluginPair<clip::PlugProcessor, clip::PlugController>>,
     clip::kParamLimit,
     clip::kTagPushOutput,
     0.8f,
     {}},
    // Learning from the first block: every block's learned limits become the processor's
    // own on the audio thread. Low's text moves band 1's mark.
    {"QX4BandClip",
     QX_TSAN_RESOURCES("QX4BandClip"),
     creators<DiagramFourBandViewCreator, qx::QXPushButtonViewCreator, qx::QXSelectButtonViewCreator>,
     run_display_threads<PluginPair<fourband::PlugProcessor, fourband::PlugController>>,
     fourband::kParamLow,
     fourband::kTagBandLevel1,
     0.8f,
     {{fourband::kParamLearn, 1.0}}},
};

// Rows print as their plug-in's name (in test listings too).
void PrintTo(const Row* row, std::ostream* os) { *os << row->name; }

class LevelDisplayThreads : public ::testing::TestWithParam<const Row*> {};

TEST_P(LevelDisplayThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  const Row& row = *GetParam();
  const auto registered = row.creators();
  VSTGUI::setResourceFolder(row.resources);
  EXPECT_GT(row.run(row.textTag, row.meterTag, row.level, row.settings), 0u);
  VSTGUI::setResourceFolder("");
}

INSTANTIATE_TEST_SUITE_P(Each, LevelDisplayThreads, ::testing::ValuesIn(qx::test::row_pointers(kRows)),
                         qx::test::RowName());

}  // namespace
