// The four-band clipper module: its factory entry, VST2 hook and the view creators its
// editor resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/fourband/diagram_fourband_view.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/fourband/fourband_processor.h"

namespace {
const DiagramFourBandViewCreator diagramFourBandViewCreator;
}  // namespace

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QX4BandClip, Steinberg::Vst::QX4BandClip::PlugProcessor,
                 Steinberg::Vst::QX4BandClip::PlugController)
