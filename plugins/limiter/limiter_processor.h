// The limiter's processor: four parameters mapped to the engine every block, the
// gain-reduction meter, and the level display's messages to the controller.
//
// The engine delays its output by its ring (2,756 stereo frames, 5,512 mono samples),
// in bypass as well, and the processor reports that delay as its latency, so that hosts
// that compensate latency keep the track aligned. When a new bus arrangement changes
// the latency, the controller is told, and it asks the host to read it again.
#pragma once

#include <array>

#include "framework/display/level_processor.h"
#include "plugins/limiter/limiter_engine.h"
#include "plugins/limiter/limiter_ids.h"

namespace Steinberg::Vst::QXLimit {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXLimit;
  static constexpr std::array<ParamID, 4> kParams{kParamGain, kParamLimit, kParamLookahead, kParamRelease};
  // Single-precision constants held as doubles.
  static constexpr std::array<double, 4> kInitial{0.665f, 0.995f, 0.355f, 0.335f};
  static constexpr std::array<ParamID, 1> kMeters{kTagMeterComp};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};

// The engine is built for two channels at this rate whatever the host's: its ring holds
// 5,512 floats and its display slots span 220 frames.
inline constexpr std::int32_t kEngineRate = 44100;
inline constexpr std::int32_t kRingFloats = kEngineRate / 8;

// The engine settings of one block, from the normalised values (within 0..1, as the
// framework holds them).
struct LimiterSettings {
  float inputGain, threshold;
  std::int32_t lookahead, release;
};
// hostRate: the host's rate cut to an integer (its thousandth gives samples per ms).
LimiterSettings limiter_settings(double gain, double limit, double lookahead, double release, std::int32_t hostRate);

class PlugProcessor : public qx::LevelProcessor<PlugProcessor, Desc, LimiterEngine> {
 public:
  PlugProcessor() = default;
  ~PlugProcessor() override;

  tresult PLUGIN_API terminate() override;
  tresult process_block(ProcessData& data);
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  // The ring's delay for the current arrangement: 2,756 frames in stereo, 5,512 in mono.
  uint32 PLUGIN_API getLatencySamples() override;

  // Hooks of the processor shape.
  void engine_activate();
  void engine_deactivate();
  void engine_set_params();
  void engine_process(float** out, float** in, int32 frames, int32 channels);
  void clear_bypassed_levels();
  double meter_value(std::size_t meterIndex);

  // For tests.
  int32 hostRate() const { return sampleRate; }

 private:
  int32 sampleRate = 0;
};

}  // namespace Steinberg::Vst::QXLimit
