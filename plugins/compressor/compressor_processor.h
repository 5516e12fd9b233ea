// The compressor's processor: ten parameters mapped to the engine every block, three
// meters, and the level display's messages to the controller.
//
// The engine delays its output by its ring (256 stereo frames, 512 mono samples), in
// bypass as well; the processor reports that delay as its latency (qx::RingLevelProcessor).
#pragma once

#include <array>

#include "framework/display/level_processor.h"
#include "plugins/compressor/compressor_engine.h"
#include "plugins/compressor/compressor_ids.h"

namespace Steinberg::Vst::QXCompress {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXCompress;
  static constexpr std::array<ParamID, 9> kParams{kParamGain, kParamLimit, kParamRatio, kParamAttack, kParamDecay,
                                                  kParamKnee, kParamRms,   kParamPeak,  kParamDisplay};
  // Single-precision constants held as doubles (1 / (9 x 0.175f + 1) is 0.38834953).
  static constexpr std::array<double, 9> kInitial{0.335f, 0.75f, 0.175f, 0.35f, 0.705f, 0.0, 0.0, 1.0, 0.0};
  static constexpr std::array<ParamID, 3> kMeters{kTagMeterIn, kTagMeterOut, kTagMeterComp};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
  // Built for two channels at 44,100 Hz whatever the host's rate: the display's slots
  // always span 220 frames; attack and release follow the host's rate.
  static constexpr qx::RingEngineCalls<CompressorEngine> kRing{&compressor_init, &compressor_free,
                                                               &compressor_latency_frames, 44100};
};

// The engine settings of one block, from the normalised values.
struct CompressorSettings {
  std::int32_t rms, softKnee;
  float inputGain, threshold, ratioExponent;
  std::int32_t attack, release;
};
// hostRate: the host's rate cut to an integer (its thousandth gives samples per ms).
CompressorSettings compressor_settings(double gain, double limit, double ratio, double attack, double decay,
                                       double knee, double rms, std::int32_t hostRate);

class PlugProcessor : public qx::RingLevelProcessor<PlugProcessor, Desc, CompressorEngine> {
 public:
  // Hooks of the processor shape.
  void engine_set_params();
  void engine_process(float** out, float** in, int32 frames, int32 channels);
  void clear_bypassed_levels();
  double meter_value(std::size_t meterIndex);
};

}  // namespace Steinberg::Vst::QXCompress
