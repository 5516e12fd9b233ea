// The limiter's display channel under ThreadSanitizer (see display_threads.h), with
// input loud enough to keep the limiter working. Built with -fsanitize=thread by the
// limiter_tsan test.
#include "framework/ui/qxbuttons.h"
#include "tests/display/display_threads.h"
#include "tests/limiter/limiter_plugin_fixture.h"

namespace {
const DiagramLimitViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace Steinberg::Vst::QXLimit;

TEST(LimiterDisplayThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  EXPECT_GT(qxtest::run_display_threads<qxtest::Limiter>(QX_LIMITER_UI_DIR, kParamLimit, kTagMeterComp, 1.5f), 0u);
}

}  // namespace
