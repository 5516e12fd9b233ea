// The clipper's processor: Gain, Limit and Soft mapped to the engine every block,
// Display stored (as a whole number) and saved, and the level display's messages to the
// controller.
#pragma once

#include <array>
#include <cstddef>

#include "framework/display/level_processor.h"
#include "plugins/clipper/clipper_engine.h"
#include "plugins/clipper/clipper_ids.h"

// The record is the "Core" message its controller reads at the display table's positions.
static_assert(sizeof(ClipperEngine) == qx::kClipperTraces.recordSize &&
                  offsetof(ClipperEngine, inTrace) == qx::kClipperTraces.inTrace &&
                  offsetof(ClipperEngine, outTrace) == qx::kClipperTraces.outTrace && qx::kClipperTraces.gainTrace < 0,
              "ClipperEngine and its row of the display table");

namespace Steinberg::Vst::QXClip {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXClip;
  static constexpr std::array<ParamID, 4> kParams{kParamGain, kParamLimit, kParamSoft, kParamDisplay};
  static constexpr std::array<double, 4> kInitial{0.334, 0.755, 0.5, 0.0};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};

// The engine settings of one block: gain 2^(6 g - 2) (0.25 to 16), limit 0.8 l + 0.2,
// soft s, computed in double and narrowed.
struct ClipperSettings {
  float gain, limit, soft;
};
ClipperSettings clipper_settings(double gain, double limit, double soft);

class PlugProcessor : public qx::LevelProcessor<PlugProcessor, Desc, ClipperEngine> {
 public:
  // Display is kept truncated to a whole number, from the host and from a state alike.
  tresult PLUGIN_API setState(IBStream* state) override;
  void apply_parameter(ParamID id, ParamValue v);

  void engine_activate();
  void engine_deactivate();
  void engine_set_params();
  void engine_process(float** out, float** in, int32 frames, int32 channels);

  static constexpr std::size_t kDisplaySlot = 3;
};

}  // namespace Steinberg::Vst::QXClip
