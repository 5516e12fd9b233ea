// The compressor's display channel under ThreadSanitizer (see display_threads.h). Built
// with -fsanitize=thread by the compressor_tsan test.
#include "framework/ui/qxbuttons.h"
#include "tests/compressor/compressor_plugin_fixture.h"
#include "tests/display/display_threads.h"

namespace {
const DiagramCompressViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace Steinberg::Vst::QXCompress;

TEST(DisplayChannelThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  EXPECT_GT(qxtest::run_display_threads<qxtest::Compressor>(QX_COMPRESSOR_UI_DIR, kParamLimit, kTagMeterIn, 0.8f), 0u);
}

}  // namespace
