// The clipper module: its factory entry, VST2 hook and the view creators its editor
// resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/clipper/clipper_controller.h"
#include "plugins/clipper/clipper_processor.h"
#include "plugins/clipper/diagram_clip_view.h"

namespace {
const DiagramClipViewCreator diagramClipViewCreator;
}  // namespace

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXClip, Steinberg::Vst::QXClip::PlugProcessor, Steinberg::Vst::QXClip::PlugController)
