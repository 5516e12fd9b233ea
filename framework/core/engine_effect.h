#pragma once
// The processor of an effect whose engine is a plain record built for the host's rate and
// maximum block on activation. Derive PlugProcessor from
// qx::EngineEffect<PlugProcessor, Desc, Engine>, where Desc (see processor.h) also names
//
//   static constexpr qx::EngineCalls<Engine> kEngine{&x_init, &x_free, &x_process, &x_tail_samples};
//   // the engine fields sent as the meters of kMeters, in that order
//   static constexpr std::array<float Engine::*, 2> kMeterFields{&Engine::inPeak, &Engine::outPeak};
//   static constexpr std::int32_t kBuildChannels = 2;  // optional: the count init is given (else 1)
//
// and define engine_set_params(). What the class decides:
// - the record is zero-filled by initialize; built by activation (a second activation
//   rebuilds; the engine's init releases what it held); released by deactivation,
//   terminate and destruction;
// - every block past the early return runs with subnormals flushed and with input samples
//   that are not finite or at or above the input bound taken as 0 (the skeleton's runEngine);
// - a block the framework hands over in pieces (longer than the announced maximum) gives
//   meters that cover every piece; bypass sends them as 0; they are sent held within 0..1;
// - the tail is the engine's, at the rate it was built for (the record's sampleRate),
//   worked out when the engine is built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/core/numeric.h"
#include "framework/core/processor.h"

namespace qx {

// The engine's free functions: build for (maxBlock, channels, rate), release, process
// (outputs, inputs, samples, channels), and its tail in samples at a rate.
template <typename Engine>
struct EngineCalls {
  std::int32_t (*init)(Engine*, std::int32_t maxBlock, std::int32_t channels, std::int32_t sampleRate);
  std::int32_t (*free)(Engine*);
  std::int32_t (*process)(Engine*, float* const* outputs, const float* const* inputs, std::int32_t samples,
                          std::int32_t channels);
  std::int32_t (*tail)(std::int32_t sampleRate);
};

template <typename Derived, typename Desc, typename Engine>
class EngineEffect : public EffectProcessor<Derived, Desc> {
  using Base = EffectProcessor<Derived, Desc>;

 public:
  // The channel count the engines are built with (they take the block's own count): the
  // table's kBuildChannels when it names one, else 1.
  static constexpr std::int32_t kBuildChannels = [] {
    if constexpr (requires { Desc::kBuildChannels; })
      return static_cast<std::int32_t>(Desc::kBuildChannels);
    else
      return std::int32_t{1};
  }();
  static_assert(Desc::kMeterFields.size() == Base::kMeterIds.size(), "one engine field per meter");

  ~EngineEffect() override { Desc::kEngine.free(&engine); }

  Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE {
    Desc::kEngine.free(&engine);
    return Base::terminate();
  }

  Steinberg::tresult set_active(Steinberg::TBool state) {
    if (state) {
      sampleRate = rate_to_int(this->processSetup.sampleRate);
      Desc::kEngine.init(&engine, this->processSetup.maxSamplesPerBlock, kBuildChannels, sampleRate);
      // Worked out once per build: a tail may take the engine a while to bound, and hosts
      // may ask for it often.
      builtTail = Desc::kEngine.tail(engine.sampleRate);
    } else {
      Desc::kEngine.free(&engine);
    }
    return Base::set_active(state);
  }

  // At the rate the engine was built for; before a build, at the current setup's rate.
  Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE {
    if (engine.sampleRate > 0) return static_cast<Steinberg::uint32>(builtTail);
    const DenormalGuard mode;  // the same bound whatever the asking thread's mode
    return static_cast<Steinberg::uint32>(Desc::kEngine.tail(rate_to_int(this->processSetup.sampleRate)));
  }

  //--- skeleton hooks
  // The engine over the block (in pieces where it is longer than announced: their meters
  // merged in engine_process); a bypassed block's meters 0.
  void engine_block(Steinberg::Vst::ProcessData& data) {
    piece = 0;
    this->runEngine(data);
    if (this->isBypassed())
      for (float Engine::*field : Desc::kMeterFields) engine.*field = 0.0f;
  }

  void on_initialize() {
    Desc::kEngine.free(&engine);  // nothing to release unless initialised again after terminate
    std::memset(static_cast<void*>(&engine), 0, sizeof engine);
  }

  void engine_process(float** out, float** in, Steinberg::int32 samples, Steinberg::int32 channels) {
    std::array<float, Desc::kMeterFields.size()> before{};
    for (std::size_t m = 0; m < before.size(); ++m) before[m] = engine.*Desc::kMeterFields[m];
    Desc::kEngine.process(&engine, out, in, samples, channels);
    if (piece++ > 0)
      for (std::size_t m = 0; m < before.size(); ++m)
        if (before[m] > engine.*Desc::kMeterFields[m]) engine.*Desc::kMeterFields[m] = before[m];
  }

  double meter_value(std::size_t meterIndex) { return unit_value(engine.*Desc::kMeterFields[meterIndex]); }

  //--- for tests
  const Engine& engineRecord() const { return engine; }
  Steinberg::int32 sampleRateValue() const { return sampleRate; }

 protected:
  Engine engine{};
  Steinberg::int32 sampleRate = 0;

 private:
  std::int32_t builtTail = 0;  // the tail at the rate of the last build
  Steinberg::int32 piece = 0;  // pieces of the current block the engine has run
};

}  // namespace qx
