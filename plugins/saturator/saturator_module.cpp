// The saturator module: its factory entry, VST2 hook and the view creators its editor
// resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/saturator/diagram_saturation_view.h"
#include "plugins/saturator/saturator_controller.h"
#include "plugins/saturator/saturator_processor.h"

namespace {
const DiagramSaturationViewCreator diagramSaturationViewCreator;
}  // namespace

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXSaturate, Steinberg::Vst::QXSaturate::PlugProcessor,
                 Steinberg::Vst::QXSaturate::PlugController)
