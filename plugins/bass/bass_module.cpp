// The bass amp's module: factory entry, VST2 hook and the button creators its editor
// resolves class names through.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/bass/bass_controller.h"
#include "plugins/bass/bass_processor.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXBass, Steinberg::Vst::QXBass::PlugProcessor, Steinberg::Vst::QXBass::PlugController)
