// The limiter's display channel under ThreadSanitizer (see display_threads.h), with
// input loud enough to keep the limiter working. Built with -fsanitize=thread by the
// limiter_tsan test.
#include "framework/ui/qxbuttons.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"
#include "tests/display/display_threads.h"

namespace {
const qx::DiagramLimitViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace Steinberg::Vst::QXLimit;
using Pair = qx::test::PluginPair<PlugProcessor, PlugController>;

TEST(LimiterDisplayThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  EXPECT_GT(qx::test::run_display_threads<Pair>(QX_LIMITER_UI_DIR, kParamLimit, kTagMeterComp, 1.5f), 0u);
}

}  // namespace
