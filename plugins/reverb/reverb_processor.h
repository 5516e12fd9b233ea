// The reverb's processor: six parameters mapped to the engine every block, the engine
// built on activation for the host's rate and largest block, and a tail reported for
// that rate so that hosts which stop on silence let the reverb ring out.
#pragma once

#include <array>

#include "framework/core/processor.h"
#include "plugins/reverb/reverb_engine.h"
#include "plugins/reverb/reverb_ids.h"

namespace Steinberg::Vst::QXReverb {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXReverb;
  // Type comes first, in the value slots and in the state stream.
  static constexpr std::array<ParamID, 6> kParams{kParamType,    kParamTime, kParamDelay,
                                                  kParamDensity, kParamDamp, kParamMix};
  static constexpr std::array<double, 6> kInitial{0.5, 0.5, 0.2, 0.2, 0.5, 0.5};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};

class PlugProcessor : public qx::EffectProcessor<PlugProcessor, Desc> {
 public:
  PlugProcessor() = default;
  ~PlugProcessor() override;

  tresult PLUGIN_API terminate() override;
  tresult PLUGIN_API setActive(TBool state) override;
  // The decay at the longest settings, at the rate of the current setup.
  uint32 PLUGIN_API getTailSamples() override;

  // Hooks of the processor shape.
  void on_initialize();
  void engine_set_params();
  void engine_process(float** out, float** in, int32 samples, int32 channels);

  // For tests.
  const ReverbEngine& engineRecord() const { return engine; }
  int32 hostRate() const { return sampleRate; }

 private:
  int32 sampleRate = 0;
  ReverbEngine engine{};
};

}  // namespace Steinberg::Vst::QXReverb
