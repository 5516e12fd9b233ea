#pragma once
// The audio processor base every plug-in's processor derives from: a Component that
// owns its buses, answers IAudioProcessor and keeps the host's process setup.
// 32-bit float samples only; no latency, no tail.
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"

namespace Steinberg {
namespace Vst {

class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements {
 public:
  AudioEffect();

  // Bus creation, for initialize(). The returned bus belongs to the effect.
  AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                           int32 flags = BusInfo::kDefaultActive);

  // Null when the index is out of range.
  AudioBus* getAudioInput(int32 index);
  AudioBus* getAudioOutput(int32 index);

  //--- IPluginBase (through Component)
  // Refuses a second initialize before terminate, so buses are never added twice.
  tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
  tresult PLUGIN_API terminate() SMTG_OVERRIDE;

  //--- IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) SMTG_OVERRIDE;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) SMTG_OVERRIDE;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
  uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
  tresult PLUGIN_API setProcessing(TBool /*state*/) SMTG_OVERRIDE { return kNotImplemented; }
  tresult PLUGIN_API process(ProcessData& /*data*/) SMTG_OVERRIDE { return kNotImplemented; }
  uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return kNoTail; }

  //--- IComponent
  // A null destination is refused instead of written through.
  tresult PLUGIN_API getControllerClassId(TUID classID) SMTG_OVERRIDE {
    if (!classID) return kInvalidArgument;
    return Component::getControllerClassId(classID);
  }

  // Remembers the largest block of the setup the effect is activated with.
  tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;

  // The largest block the engines were prepared for: the setup's maximum at the last
  // activation, or the current setup's before any activation.
  int32 blockLimit() const { return maxBlockAtActivation > 0 ? maxBlockAtActivation : processSetup.maxSamplesPerBlock; }

  //--- IProcessContextRequirements: the suite reads nothing from the process context.
  uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE { return 0; }

  OBJ_METHODS(AudioEffect, Component)
  DEFINE_INTERFACES
  DEF_INTERFACE(IAudioProcessor)
  DEF_INTERFACE(IProcessContextRequirements)
  END_DEFINE_INTERFACES(Component)
  REFCOUNT_METHODS(Component)

 protected:
  // True between a successful initialize and terminate.
  bool isInitialized() const { return initialized; }

  // What the host last set with setupProcessing; until then realtime, 32-bit,
  // 1024 samples per block at 44100 Hz.
  ProcessSetup processSetup;

 private:
  bool initialized = false;
  int32 maxBlockAtActivation = 0;
};

}  // namespace Vst
}  // namespace Steinberg
