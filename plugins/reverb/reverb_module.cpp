// The reverb module: its factory entry and VST2 hook. Its editor uses only the toolkit's
// own controls, so the module registers no view creators.
#include "framework/core/module.h"
#include "plugins/reverb/reverb_controller.h"
#include "plugins/reverb/reverb_processor.h"

QX_PLUGIN_MODULE(qx::ids::QXReverb, Steinberg::Vst::QXReverb::PlugProcessor, Steinberg::Vst::QXReverb::PlugController)
