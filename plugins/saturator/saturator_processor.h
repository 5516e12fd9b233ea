// The saturator's processor: Gain, Limit, Out and Mode mapped to the engine every block,
// Display stored and saved, and the level display's messages to the controller.
#pragma once

#include <array>
#include <cstddef>

#include "framework/display/level_processor.h"
#include "plugins/saturator/saturator_engine.h"
#include "plugins/saturator/saturator_ids.h"

// The record is the "Core" message its controller reads at the display table's positions.
static_assert(sizeof(SaturatorEngine) == qx::kSaturatorTraces.recordSize &&
                  offsetof(SaturatorEngine, inTrace) == qx::kSaturatorTraces.inTrace &&
                  offsetof(SaturatorEngine, outTrace) == qx::kSaturatorTraces.outTrace &&
                  qx::kSaturatorTraces.gainTrace < 0,
              "SaturatorEngine and its row of the display table");

namespace Steinberg::Vst::QXSaturate {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXSaturate;
  // Mode is a value like the others (a float in the state), not a switch word.
  static constexpr std::array<ParamID, 5> kParams{kParamGain, kParamLimit, kParamOut, kParamMode, kParamDisplay};
  static constexpr std::array<double, 5> kInitial{0.332, 0.5, 0.5, 0.0, 0.0};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};

// The engine settings of one block, from the normalised values: gain 2^(6 g - 2) (0.25
// to 16), limit 0.9 l + 0.1, outGain 2^(4 o - 2) (0.25 to 4), all in double and narrowed;
// mode the value truncated (only 1 and above select the sine curve).
struct SaturatorSettings {
  std::int32_t mode;
  float gain, limit, outGain;
};
SaturatorSettings saturator_settings(double gain, double limit, double out, double mode);

class PlugProcessor : public qx::LevelProcessor<PlugProcessor, Desc, SaturatorEngine> {
 public:
  void engine_activate();
  void engine_deactivate();
  void engine_set_params();
  void engine_process(float** out, float** in, int32 frames, int32 channels);

 private:
  // The settings of the values they were last worked out from (Gain, Limit, Out, Mode,
  // compared bit for bit): the powers are taken again only when a value changed.
  std::array<double, 4> settingsFrom{};
  SaturatorSettings settings{};
  bool settingsKnown = false;
};

}  // namespace Steinberg::Vst::QXSaturate
