// The compressor module: its factory entry, VST2 hook and the view creators its editor
// resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/compressor/compressor_controller.h"
#include "plugins/compressor/compressor_processor.h"
#include "plugins/compressor/diagram_compress_view.h"
#include "plugins/compressor/qxpushon_button.h"

namespace {
const DiagramCompressViewCreator diagramCompressViewCreator;
const QXPushOnButtonViewCreator pushOnButtonViewCreator;
}  // namespace

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXCompress, Steinberg::Vst::QXCompress::PlugProcessor,
                 Steinberg::Vst::QXCompress::PlugController)
