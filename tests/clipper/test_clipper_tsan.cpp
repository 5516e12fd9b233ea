// The clipper's display channel under ThreadSanitizer (see display_threads.h): notify on
// the audio thread against the level views' timers and drawing in two editors. Built with
// -fsanitize=thread by the clipper_tsan test.
#include "framework/ui/qxbuttons.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_processor.h"
#include "tests/display/display_threads.h"

namespace {
const DiagramClipViewCreator diagramCreator;
const qx::QXPushButtonViewCreator pushCreator;
const qx::QXSelectButtonViewCreator selectCreator;
}  // namespace

namespace {

using namespace Steinberg::Vst::QXClip;

TEST(ClipperDisplayThreads, NotifyOnTheAudioThreadAgainstTimerAndDrawing) {
  // Limit's text sets the curve; 302 is the second route into the levels.
  EXPECT_GT((qx::test::run_display_threads<qx::test::PluginPair<PlugProcessor, PlugController>>(
                QX_CLIPPER_UI_DIR, kParamLimit, kTagPushOutput, 0.8f)),
            0u);
}

}  // namespace
