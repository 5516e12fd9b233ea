// The stereo delay's audio processor: maps the seven values into engine units once per
// block, builds the engine on activation and reports the engine's longest decay as its
// tail. The state holds twenty values, seven of them parameters.
#pragma once

#include <array>

#include "framework/core/processor.h"
#include "plugins/delay/delay_engine.h"

namespace Steinberg::Vst::QXDelay {

enum : ParamID {
  kParamBypass = 100,
  kParamTimeLeft = 101,
  kParamTimeRight = 102,
  kParamFeedback = 103,
  kParamDamp = 104,
  kParamDiffuse = 105,
  kParamCrossover = 106,
  kParamMix = 107,
};

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXDelay;
  static constexpr std::array<ParamID, 7> kParams{kParamTimeLeft, kParamTimeRight, kParamFeedback, kParamDamp,
                                                  kParamDiffuse,  kParamCrossover, kParamMix};
  // Slots 7 to 19 carry no parameter; the state keeps them. Slot 7 starts at 0.5, the
  // others at 0.
  static constexpr std::size_t kSlots = 20;
  static constexpr std::array<double, 20> kInitial{0.3, 0.35, 0.2, 0.2, 0.5, 0.0, 0.1, 0.5, 0.0, 0.0,
                                                   0.0, 0.0,  0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  static constexpr qx::StateForm kStateForm = qx::StateForm::FieldByField;
};

// The engine's arguments of one block, from the normalised values (each held within
// 0..1 first: a host may send any double).
struct DelaySettings {
  std::int32_t timeLeft, timeRight;  // ms, 50 + trunc(450 v)
  float feedback, damp, diffuse, crossover, crossoverComplement, mix;
};
DelaySettings delay_settings(double timeLeft, double timeRight, double feedback, double damp, double diffuse,
                             double crossover, double mix);

class PlugProcessor : public qx::EffectProcessor<PlugProcessor, Desc> {
 public:
  static constexpr int32 kEngineMode = 4;  // the mode word set_params is given; not read

  ~PlugProcessor() override;

  tresult PLUGIN_API terminate() SMTG_OVERRIDE;
  tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
  // The engine's longest decay at the rate it is built for (before a build: the setup's).
  uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

  //--- skeleton hooks
  void on_initialize();
  void engine_set_params();
  void engine_process(float** out, float** in, int32 samples, int32 channels);

  //--- for tests
  const DelayEngine& engineRecord() const { return engine; }

 private:
  DelayEngine engine{};
};

}  // namespace Steinberg::Vst::QXDelay
