// The four-band clipper's processor: eight values mapped to the engine every block, the
// engine built on activation for the host's rate and largest block, the level display's
// messages to the controller, the band peaks as meter values, and while learning the
// proposed limits, which the processor also takes as its own.
#pragma once

#include <array>

#include "framework/display/level_processor.h"
#include "plugins/fourband/fourband_engine.h"
#include "plugins/fourband/fourband_ids.h"

namespace Steinberg::Vst::QX4BandClip {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QX4BandClip;
  // Also the order of the state stream after the bypass word.
  static constexpr std::array<ParamID, 8> kParams{kParamGain, kParamLow,  kParamMidLow, kParamMidHi,
                                                  kParamHigh, kParamSoft, kParamBand,   kParamDisplay};
  static constexpr std::array<double, 8> kInitial{0.3333333, 0.755, 0.755, 0.755, 0.755, 0.5, 0.0, 0.0};
  static constexpr std::array<ParamID, 4> kMeters{kTagBandLevel1, kTagBandLevel2, kTagBandLevel3, kTagBandLevel4};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};

// The engine settings of one block from the normalised values (within 0..1, as the
// framework holds them): gain 2^(6 g - 2) (0.25 to 16), limits 0.8 l + 0.2, soft s,
// computed in double and narrowed; band trunc(4 b), 0 to 4.
struct FourBandSettings {
  float gain, limit[4], soft;
  std::int32_t band;
};
FourBandSettings fourband_settings(const std::array<double, 8>& values);

class PlugProcessor : public qx::LevelProcessor<PlugProcessor, Desc, FourBandEngine> {
 public:
  ~PlugProcessor() override;

  tresult PLUGIN_API terminate() override;
  uint32 PLUGIN_API getTailSamples() override;

  // Hooks of the processor shape.
  void on_initialize();
  void apply_parameter(ParamID id, ParamValue v);
  void engine_activate();
  void engine_deactivate();
  void engine_set_params();
  void engine_block(ProcessData& data);
  void engine_process(float** out, float** in, int32 frames, int32 channels);
  double meter_value(std::size_t meterIndex);
  void send_extra_outputs(IParameterChanges* out);
  void on_block_done(ProcessData& data);

  // For tests.
  bool isLearning() const { return learn; }

  static constexpr std::size_t kLimitSlot = 1;  // slots 1 to 4: the limits of bands 1 to 4

 private:
  bool learn = false;  // parameter 401; not saved, and kept across initialisations
};

}  // namespace Steinberg::Vst::QX4BandClip
