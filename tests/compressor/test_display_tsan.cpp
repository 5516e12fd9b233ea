// The compressor's display channel under ThreadSanitizer (see display_threads.h). Built
// with -fsanitize=thread by the compressor_tsan test.
#include "framework/ui/qxbuttons.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_processor.h"
#include "tests/display/display_threads.h"

namespace {
const qx::DiagramCompressViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace Steinberg::Vst::QXCompress;
using Pair = qx::test::PluginPair<PlugProcessor, PlugController>;

TEST(DisplayChannelThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  EXPECT_GT(qx::test::run_display_threads<Pair>(QX_COMPRESSOR_UI_DIR, kParamLimit, kTagMeterIn, 0.8f), 0u);
}

}  // namespace
