/*
 * Passes the six stored values to the bass engine in Desc::kParams order: Direct, Sub, Drive,
 * Gain, Contour, Cabinet.
 */
#include "plugins/bass/bass_processor.h"

namespace Steinberg::Vst::QXBass {

void PlugProcessor::engine_set_params() {
  constexpr int32 kModeBlock = 4;
  auto v = [this](std::size_t slot) { return static_cast<float>(value(slot)); };
  bass_set_params(&engine, kModeBlock, isBypassed() ? 1 : 0, v(0), v(1), v(2), v(3), v(4), v(5));
}

}  // namespace Steinberg::Vst::QXBass
