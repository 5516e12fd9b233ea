/*
 * Maps the processor's bypass flag and parameter values onto the reverb engine's settings.
 */
#include "plugins/reverb/reverb_processor.h"

namespace Steinberg::Vst::QXReverb {

void PlugProcessor::engine_set_params() {
  // Slots follow Desc::kParams, so value(0) is Type, not Time.
  reverb_engine_set_params(&engine, isBypassed() ? 1 : 0, static_cast<float>(value(0)), static_cast<float>(value(1)),
                           static_cast<float>(value(2)), static_cast<float>(value(3)), static_cast<float>(value(4)),
                           static_cast<float>(value(5)));
}

}  // namespace Steinberg::Vst::QXReverb
