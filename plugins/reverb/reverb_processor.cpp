#include "plugins/reverb/reverb_processor.h"

#include <cstring>

#include "framework/core/numeric.h"

namespace Steinberg::Vst::QXReverb {

PlugProcessor::~PlugProcessor() { reverb_engine_free(&engine); }

void PlugProcessor::on_initialize() {
  reverb_engine_free(&engine);  // nothing to release unless an earlier life left buffers
  std::memset(static_cast<void*>(&engine), 0, sizeof engine);
}

tresult PLUGIN_API PlugProcessor::terminate() {
  reverb_engine_free(&engine);
  return EffectProcessor::terminate();
}

tresult PLUGIN_API PlugProcessor::setActive(TBool state) {
  if (state) {
    sampleRate = qx::rate_to_int(processSetup.sampleRate);
    // Built again on every activation, for the rate and block size of that moment (the
    // engine releases what it held first). Should it fail, the input passes through.
    reverb_engine_init(&engine, processSetup.maxSamplesPerBlock, 2, sampleRate);
  } else {
    reverb_engine_free(&engine);
  }
  return EffectProcessor::setActive(state);
}

uint32 PLUGIN_API PlugProcessor::getTailSamples() {
  // The rate the engine runs at while it is built (a host may change the setup while
  // active without building it again), otherwise the rate of the current setup.
  const int32 rate = reverb_engine_built(&engine) ? engine.sampleRate : qx::rate_to_int(processSetup.sampleRate);
  return static_cast<uint32>(reverb_tail_samples(rate));
}

void PlugProcessor::engine_set_params() {
  reverb_engine_set_params(&engine, bypass ? 1 : 0, static_cast<float>(values[0]), static_cast<float>(values[1]),
                           static_cast<float>(values[2]), static_cast<float>(values[3]), static_cast<float>(values[4]),
                           static_cast<float>(values[5]));
}

void PlugProcessor::engine_process(float** out, float** in, int32 samples, int32 channels) {
  reverb_engine_process(&engine, out, in, samples, channels);
}

}  // namespace Steinberg::Vst::QXReverb
