// The limiter module: its factory entry, VST2 hook and the view creators its editor
// resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/limiter/diagram_limit_view.h"
#include "plugins/limiter/limiter_controller.h"
#include "plugins/limiter/limiter_processor.h"

namespace {
const DiagramLimitViewCreator diagramLimitViewCreator;
}  // namespace

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXLimit, Steinberg::Vst::QXLimit::PlugProcessor, Steinberg::Vst::QXLimit::PlugController)
