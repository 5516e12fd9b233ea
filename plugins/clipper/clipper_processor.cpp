/*
 * Feeds the clipper's stored values to its engine for the level processor base. engine_set_params
 * turns slots 0 to 2 and the bypass flag into engine settings, and engine_process hands each block
 * to the engine. The Display slot never reaches the engine: it is only kept, cut to a whole number
 * whether it arrives as a parameter or from a loaded state.
 */
#include "plugins/clipper/clipper_processor.h"

#include "dsp/clip_curves.h"
#include "framework/core/numeric.h"
#include "framework/display/level.h"

namespace Steinberg::Vst::QXClip {

ClipperSettings clipper_settings(double gain, double limit, double soft) {
  ClipperSettings s{};
  s.gain = static_cast<float>(wide_gain(gain));
  s.limit = clip_limit(limit);
  s.soft = static_cast<float>(soft);
  return s;
}

tresult PLUGIN_API PlugProcessor::setState(IBStream* state) {
  const tresult result = LevelProcessor::setState(state);
  // Only a successful load is truncated, so a stored 0.7 reads back as Display 0, the same as
  // apply_parameter would keep.
  if (result == kResultOk) setValue(kDisplaySlot, static_cast<double>(qx::trunc_int(value(kDisplaySlot))));
  return result;
}

void PlugProcessor::apply_parameter(ParamID id, ParamValue v) {
  if (id == kParamDisplay) {
    setValue(kDisplaySlot, static_cast<double>(qx::trunc_int(v)));
    return;
  }
  apply_default(id, v);
}

// Built for two channels at 44,100 Hz whatever the host's rate: the display's slots
// always span 220 frames, and the curve does not depend on the rate.
void PlugProcessor::engine_activate() { clipper_init(&engine, 2, 44100); }

void PlugProcessor::engine_deactivate() { clipper_reset(&engine); }

void PlugProcessor::engine_set_params() {
  // Slots 0 to 2 follow Desc::kParams order: Gain, Limit, Soft.
  const ClipperSettings s = clipper_settings(value(0), value(1), value(2));
  clipper_set_params(&engine, isBypassed() ? 1 : 0, s.gain, s.limit, s.soft);
}

void PlugProcessor::engine_process(float** out, float** in, int32 frames, int32 channels) {
  clipper_process(&engine, out, in, frames, channels);
}

}  // namespace Steinberg::Vst::QXClip
