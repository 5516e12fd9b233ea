// The limiter's processor: four parameters mapped to the engine every block, the
// gain-reduction meter, and the level display's messages to the controller.
//
// The engine delays its output by its ring (2,756 stereo frames, 5,512 mono samples),
// in bypass as well; the processor reports that delay as its latency
// (qx::RingLevelProcessor).
#pragma once

#include <array>

#include "framework/display/level_processor.h"
#include "plugins/limiter/limiter_engine.h"
#include "plugins/limiter/limiter_ids.h"

namespace Steinberg::Vst::QXLimit {

// The engine is built for two channels at this rate whatever the host's: its ring holds
// 5,512 floats and its display slots span 220 frames.
inline constexpr std::int32_t kEngineRate = 44100;
inline constexpr std::int32_t kRingFloats = kEngineRate / 8;

// The ring's delay in frames for a channel count: 2,756 in stereo, 5,512 in mono.
constexpr std::int32_t latency_frames(std::int32_t channels) { return limiter_latency_frames(kRingFloats, channels); }

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXLimit;
  static constexpr std::array<ParamID, 4> kParams{kParamGain, kParamLimit, kParamLookahead, kParamRelease};
  // Single-precision constants held as doubles.
  static constexpr std::array<double, 4> kInitial{0.665f, 0.995f, 0.355f, 0.335f};
  static constexpr std::array<ParamID, 1> kMeters{kTagMeterComp};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
  // Look-ahead and release follow the host's rate; ring and display slots do not.
  static constexpr qx::RingEngineCalls<LimiterEngine> kRing{&limiter_init, &limiter_free, &latency_frames, kEngineRate};
};

// The engine settings of one block, from the normalised values (within 0..1, as the
// framework holds them).
struct LimiterSettings {
  float inputGain, threshold;
  std::int32_t lookahead, release;
};
// hostRate: the host's rate cut to an integer (its thousandth gives samples per ms).
LimiterSettings limiter_settings(double gain, double limit, double lookahead, double release, std::int32_t hostRate);

class PlugProcessor : public qx::RingLevelProcessor<PlugProcessor, Desc, LimiterEngine> {
 public:
  // Hooks of the processor shape.
  void engine_set_params();
  void engine_process(float** out, float** in, int32 frames, int32 channels);
  void clear_bypassed_levels();
  double meter_value(std::size_t meterIndex);
};

}  // namespace Steinberg::Vst::QXLimit
