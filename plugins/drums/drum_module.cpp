// The drum sampler's factory entry, VST2 hook and the view creators of the suite's buttons.
#include "framework/core/module.h"
#include "framework/ui/qxbuttons.h"
#include "plugins/drums/drum_controller.h"
#include "plugins/drums/drum_processor.h"

QX_REGISTER_BUTTON_VIEW_CREATORS()

QX_PLUGIN_MODULE(qx::ids::QXDrums, Steinberg::Vst::QXDrums::PlugProcessor, Steinberg::Vst::QXDrums::PlugController)
