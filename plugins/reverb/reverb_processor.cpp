#include "plugins/reverb/reverb_processor.h"

namespace Steinberg::Vst::QXReverb {

void PlugProcessor::engine_set_params() {
  reverb_engine_set_params(&engine, bypass ? 1 : 0, static_cast<float>(values[0]), static_cast<float>(values[1]),
                           static_cast<float>(values[2]), static_cast<float>(values[3]), static_cast<float>(values[4]),
                           static_cast<float>(values[5]));
}

}  // namespace Steinberg::Vst::QXReverb
