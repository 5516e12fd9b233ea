#include "plugins/amp/amp_processor.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/core/numeric.h"

namespace Steinberg::Vst::QXAmp {

namespace {
constexpr int kModeBuild = 3;  // amp_set_params right after a build
constexpr int kModeBlock = 4;  // amp_set_params every block

}  // namespace

double derive_profile(double profile1, double profile2, double profile3, double profile4) {
  if (profile1 > 0.0) return 0.25;
  if (profile2 > 0.0) return 0.5;
  if (profile3 > 0.0) return 0.75;
  if (profile4 > 0.0) return 1.0;
  return 0.0;
}

void PlugProcessor::setEngineParams(double profile) {
  auto v = [this](ParamID id) { return static_cast<float>(value(static_cast<std::size_t>(slotOf(id)))); };
  amp_set_params(&engine, kModeBlock, isBypassed() ? 1 : 0, v(kParamGain), v(kParamGate), v(kParamType), v(kParamOut),
                 v(kParamLow), v(kParamMidLow), v(kParamMidLowFreq), v(kParamMidHi), v(kParamMidHiFreq), v(kParamHi),
                 static_cast<float>(profile), 0.0f, v(kParamMic), v(kParamPhase), v(kParamMix), nullptr);
}

void PlugProcessor::buildEngine(int blockSize, int rate) {
  // A build that could not allocate is tried again at the next activation.
  const bool built = amp_init(&engine, blockSize, 1, rate) == kDspOk;
  builtBlock = built ? blockSize : 0;
  builtRate = built ? rate : 0;
  ++builds;
  auto v = [this](ParamID id) { return static_cast<float>(value(static_cast<std::size_t>(slotOf(id)))); };
  amp_set_params(&engine, kModeBuild, isBypassed() ? 1 : 0, v(kParamGain), v(kParamGate), v(kParamType), v(kParamOut),
                 v(kParamLow), v(kParamMidLow), v(kParamMidLowFreq), v(kParamMidHi), v(kParamMidHiFreq), v(kParamHi),
                 v(kParamProfile), 0.0f, v(kParamMic), v(kParamPhase), v(kParamMix), nullptr);
}

void PlugProcessor::on_initialize() {
  // Before the base's initialize: a failing base still leaves a built engine, which
  // terminate frees.
  std::lock_guard<std::mutex> lock(loadMutex);
  std::memset(static_cast<void*>(&engine), 0, sizeof(engine));
  buildEngine(kBuildBlock, kBuildRate);
  path[0] = 0;
  updateTail();
}

void PlugProcessor::updateTail() {
  const int32 rate = qx::rate_to_int(processSetup.sampleRate);
  if (rate == tailRate) return;
  tail.store(static_cast<uint32>(amp_tail_samples(rate)), std::memory_order_relaxed);
  tailRate = rate;
}

tresult PLUGIN_API PlugProcessor::setupProcessing(ProcessSetup& setup) {
  const qx::DenormalGuard mode;  // the tail is bounded in the engines' mode
  const tresult result = AudioEffect::setupProcessing(setup);
  if (result == kResultOk) updateTail();
  return result;
}

uint32 PLUGIN_API PlugProcessor::getTailSamples() { return tail.load(std::memory_order_relaxed); }

PlugProcessor::~PlugProcessor() { amp_free(&engine); }

tresult PLUGIN_API PlugProcessor::terminate() {
  {
    std::lock_guard<std::mutex> lock(loadMutex);
    amp_free(&engine);
  }
  return AudioEffect::terminate();
}

tresult PlugProcessor::set_active(TBool state) {
  if (state) {
    sampleRate = qx::rate_to_int(processSetup.sampleRate);
    // Compared with what the engine was built for: an engine built for another rate or a
    // shorter block would run with the wrong coefficients or overrun its buffers.
    if (processSetup.maxSamplesPerBlock != builtBlock || sampleRate != builtRate) {
      std::lock_guard<std::mutex> lock(loadMutex);
      amp_free(&engine);
      buildEngine(processSetup.maxSamplesPerBlock, sampleRate);
      // A new build takes the module-wide impulse buffer, which another instance may
      // have filled since: this instance's own file is loaded again.
      if (path[0] != 0) amp_load_file(&engine, path);
    }
    // An activation starts from silence, rebuilt or not: what the filters, the cabinets
    // and the gate held from before the host's reset must not sound again.
    {
      std::lock_guard<std::mutex> lock(loadMutex);
      amp_clear(&engine);
    }
  }
  return Base::set_active(state);
}

void PlugProcessor::engine_set_params() {
  const double profile = derive_profile(value(slotOf(kParamProfile1)), value(slotOf(kParamProfile2)),
                                        value(slotOf(kParamProfile3)), value(slotOf(kParamProfile4)));
  setValue(slotOf(kParamProfile), profile);
  setEngineParams(profile);
}

void PlugProcessor::engine_process(float** out, float** in, int32 samples, int32 channels) {
  if (amp_process(&engine, out, in, samples, channels) != kDspOk) {
    // No buffers (a build that could not allocate): silence rather than stale samples.
    for (int32 c = 0; c < channels; ++c) std::memset(out[c], 0, sizeof(float) * static_cast<size_t>(samples));
  }
}

double PlugProcessor::meter_value(std::size_t meterIndex) { return meterIndex == 0 ? engine.meterIn : engine.meterOut; }

// A bypassed block's lamps are dark.
void PlugProcessor::engine_block(ProcessData& data) {
  runEngine(data);
  if (isBypassed()) engine.meterIn = engine.meterOut = 0.0f;
}

void PlugProcessor::write_state_extras(IBStreamer& s) {
  qx::amp::PathBuffer copy;
  copyPath(copy);
  s.writeString8(copy, true);
}

bool PlugProcessor::read_state_extras(IBStreamer& s) {
  qx::amp::PathBuffer read{};
  // A path too long for the buffer is refused: the former path and response stay and
  // the controller is told nothing. Otherwise the result of the read does not matter.
  if (!qx::amp::read_path(s, read)) return true;
  sendTextMessage(read);
  std::lock_guard<std::mutex> lock(loadMutex);
  qx::amp::set_path(path, read);
  const qx::DenormalGuard mode;  // a cabinet built on any thread sounds the same
  amp_load_file(&engine, path);
  return true;
}

tresult PlugProcessor::receiveText(const char8* text) {
  if (text == nullptr) return kResultOk;
  std::lock_guard<std::mutex> lock(loadMutex);
  const qx::DenormalGuard mode;  // a cabinet built on any thread sounds the same
  // A text that does not fit the path is refused whole: nothing is loaded.
  if (qx::amp::set_path(path, text)) amp_load_file(&engine, path);
  return kResultOk;
}

void PlugProcessor::copyPath(qx::amp::PathBuffer& out) {
  std::lock_guard<std::mutex> lock(loadMutex);
  std::memcpy(out, path, sizeof(path));
}

}  // namespace Steinberg::Vst::QXAmp
