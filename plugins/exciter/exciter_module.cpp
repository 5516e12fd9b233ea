// The exciter's module: factory entry, VST2 hook and the button creators its editor
// resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/exciter/exciter_controller.h"
#include "plugins/exciter/exciter_processor.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXExiter, Steinberg::Vst::QXExiter::PlugProcessor, Steinberg::Vst::QXExiter::PlugController)
