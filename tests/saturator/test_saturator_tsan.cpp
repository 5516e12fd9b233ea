// The saturator's display channel under ThreadSanitizer (see display_threads.h): notify on
// the audio thread against the level views' timers and drawing in two editors. Built with
// -fsanitize=thread by the saturator_tsan test.
#include "framework/ui/qxbuttons.h"
#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"
#include "tests/display/display_threads.h"

namespace {
const DiagramSaturationViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace Steinberg::Vst::QXSaturate;

TEST(SaturatorDisplayThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  // Limit's text sets the curve; 302 is the second route into the levels.
  EXPECT_GT((qx::test::run_display_threads<qx::test::PluginPair<PlugProcessor, PlugController>>(
                QX_SATURATOR_UI_DIR, kParamLimit, kTagPushOutput, 0.8f)),
            0u);
}

}  // namespace
