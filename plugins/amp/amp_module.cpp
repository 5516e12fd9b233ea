// The amp simulator's module: factory entry, VST2 hook and the button creators its
// editor resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/amp/amp_controller.h"
#include "plugins/amp/amp_processor.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXAmp, Steinberg::Vst::QXAmp::PlugProcessor, Steinberg::Vst::QXAmp::PlugController)
