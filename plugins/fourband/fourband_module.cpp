// The four-band clipper module: its factory entry, VST2 hook and the view creators its
// editor resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/fourband/fourband_controller.h"
#include "plugins/fourband/fourband_processor.h"
#include "plugins/fourband/fourband_view.h"

namespace {
const FourBandClipViewCreator diagramClipViewCreator;
const qx::QXPushButtonViewCreator pushButtonViewCreator;
const qx::QXSelectButtonViewCreator selectButtonViewCreator;
}  // namespace

QX_PLUGIN_MODULE(qx::ids::QX4BandClip, Steinberg::Vst::QX4BandClip::PlugProcessor,
                 Steinberg::Vst::QX4BandClip::PlugController)
