// The stereo delay's module: factory entry, VST2 hook and the button creators every
// editor of the suite registers.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/delay/delay_controller.h"
#include "plugins/delay/delay_processor.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXDelay, Steinberg::Vst::QXDelay::PlugProcessor, Steinberg::Vst::QXDelay::PlugController)
