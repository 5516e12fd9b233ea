// The amp simulator's audio processor: hands the amp's values to its engine once per
// block, derives the cabinet from the four Profile buttons, sends the two lamps' levels
// and keeps the impulse-file path in its state.
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "framework/core/processor.h"
#include "plugins/amp/amp_engine.h"
#include "plugins/amp/amp_ids.h"
#include "plugins/amp/amp_path.h"

namespace Steinberg::Vst::QXAmp {

struct Desc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::ids::QXAmp;
  static constexpr std::array<ParamID, 19> kParams{
      kParamGain,     kParamGate,      kParamType, kParamOut,     kParamLow,      kParamMidLow,   kParamMidLowFreq,
      kParamMidHi,    kParamMidHiFreq, kParamHi,   kParamProfile, kParamProfile1, kParamProfile2, kParamProfile3,
      kParamProfile4, kParamFile,      kParamMic,  kParamPhase,   kParamMix};
  // Slot 19 is the reserved value: written and read with the state, carried by no
  // parameter; it starts at 0.
  static constexpr std::size_t kSlots = 20;
  static constexpr std::array<double, 20> kInitial{0.3,  0.5, 1.0, 0.3, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                                                   0.25, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  static constexpr std::array<ParamID, 2> kMeters{kTagMeterIn, kTagMeterOut};
  static constexpr qx::StateForm kStateForm = qx::StateForm::FieldByField;
};

// The cabinet the Profile buttons select: the first lit one (1 to 4 give 0.25 to 1.0);
// none lit gives 0, the impulse file.
double derive_profile(double profile1, double profile2, double profile3, double profile4);

class PlugProcessor : public qx::EffectProcessor<PlugProcessor, Desc> {
 public:
  using Base = qx::EffectProcessor<PlugProcessor, Desc>;
  static constexpr std::size_t kReservedSlot = 19;
  static constexpr int kBuildBlock = 512;
  static constexpr int kBuildRate = 44100;

  ~PlugProcessor() override;

  tresult PLUGIN_API terminate() SMTG_OVERRIDE;
  tresult set_active(TBool state);
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
  // The engine's tail at the rate of the current setup (the rate it runs at once active).
  uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
  tresult receiveText(const char8* text) SMTG_OVERRIDE;

  //--- skeleton hooks
  void on_initialize();
  void engine_set_params();
  void engine_block(ProcessData& data);
  void engine_process(float** out, float** in, int32 samples, int32 channels);
  double meter_value(std::size_t meterIndex);
  void write_state_extras(IBStreamer& s);
  bool read_state_extras(IBStreamer& s);

  //--- for tests
  const AmpEngine& engineRecord() const { return engine; }
  int32 sampleRateValue() const { return sampleRate; }
  int32 engineBuilds() const { return builds; }
  void copyPath(qx::amp::PathBuffer& out);

 private:
  // The engine's values as amp_set_params takes them, with the given profile.
  void setEngineParams(double profile);
  void buildEngine(int blockSize, int rate);
  // Works out the tail for the current setup's rate when it is not known yet. Off the
  // audio thread (it allocates); getTailSamples only reads the result.
  void updateTail();

  // Serialises every engine call made off the audio thread (build, free, file loads)
  // and guards the path. The audio thread never takes it: it picks a loaded response up
  // from the engine's hand-over without waiting.
  std::mutex loadMutex;
  qx::amp::PathBuffer path{};
  int32 sampleRate = 0;
  int32 builtBlock = 0;  // the setup the engine was last built for
  int32 builtRate = 0;
  int32 builds = 0;
  int32 tailRate = 0;  // the rate `tail` was worked out for
  std::atomic<uint32> tail{0};
  AmpEngine engine{};
};

}  // namespace Steinberg::Vst::QXAmp
