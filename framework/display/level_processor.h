// The processor shape of the five level-display plug-ins (compressor, limiter, saturator,
// clipper, four-band clipper): the effect skeleton with an engine record that travels
// whole as "Core" after every block, and "setActive" sent before the engine is built or
// reset. A plug-in that needs more (meters, latency, values written back) overrides
// process or terminate and calls these.
//
//   class PlugProcessor : public qx::LevelProcessor<PlugProcessor, Desc, SaturatorEngine>
//
// The derived class supplies (CRTP):
//   void engine_activate ();     build the record (setActive on), after "setActive" 1.0
//   void engine_deactivate ();   reset it (setActive off), after "setActive" 0.0
//   void engine_set_params ();   every block that gets past the early return
//   void engine_process (float** out, float** in, int32 frames, int32 channels);
// The record needs the float fields inPeak and outPeak, set to 0 after a bypassed block
// (clear_bypassed_levels, which the derived class may replace).
//
// A block: the last point of each parameter queue; no input bus, no output bus or no
// samples end it there; the settings; for 32-bit blocks the whole block in one engine
// call, input samples that are not finite or at or above the input bound taken as 0 (the
// skeleton's runBlock), subnormals flushed and the host's mode back afterwards (an
// engine with work buffers cuts the block into pieces itself; its traces must see the
// block as one so that the message carries all of its finished slots); a bypassed block's
// peaks 0; then "Process Data". A block longer than the announced maximum whose channels
// share the host's buffers is the one exception: it reaches the engine in pieces, each
// sent as a block (runWholeBlock).
// Every output channel carries its input before the engine runs, so the channels an engine
// leaves alone (all of them for a count other than 1 or 2, from a host that ignored the
// bus rule) pass through unchanged.
// Nothing is allocated on the audio thread: the messages come from a pool made at
// initialisation.
#pragma once

#include <cstring>
#include <limits>

#include "framework/core/denormals.h"
#include "framework/core/processor.h"
#include "framework/display/display_channel.h"

namespace qx {

template <typename Derived, typename Desc, typename Engine>
class LevelProcessor : public EffectProcessor<Derived, Desc> {
  using Base = EffectProcessor<Derived, Desc>;

 public:
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override {
    const tresult result = Base::initialize(context);
    if (result == Steinberg::kResultOk) sender.prepare(*this, sizeof engine);
    return result;
  }

  tresult PLUGIN_API terminate() override {
    sender.release();
    return Base::terminate();
  }

  tresult set_active(Steinberg::TBool state) {
    send_set_active(*this, state != 0);
    if (state)
      self().engine_activate();
    else
      self().engine_deactivate();
    return Base::set_active(state);
  }

  tresult process_block(Steinberg::Vst::ProcessData& data) {
    this->applyParameterChanges(data);
    if (this->isEarlyReturn(data)) return Steinberg::kResultOk;
    self().engine_set_params();
    runWholeBlock(data);
    sendRecord();
    return Steinberg::kResultOk;
  }

  // A bypassed block's peaks, before the record is sent; a record with more levels
  // (a gain) supplies its own, clearing these too.
  void clear_bypassed_levels() { engine.inPeak = engine.outPeak = 0.0f; }

  // The skeleton's initialize hook: the record zero-filled, as before its first build.
  void on_initialize() { std::memset(static_cast<void*>(&engine), 0, sizeof engine); }

  // For tests.
  const Engine& engineRecord() const { return engine; }

 protected:
  Engine engine{};

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  // 32-bit blocks, in the buffers the skeleton prepares (runBlock): every output channel
  // first carries its input, so the channel counts the engine leaves alone pass through.
  // The whole block in one call: the record describes the block. Only a block longer than
  // the announced maximum whose channels share the host's buffers goes through the
  // processor's own buffers in pieces; each piece but the last then sends its record as a
  // block of that length would, so that the display misses none of its slots.
  void runWholeBlock(Steinberg::Vst::ProcessData& data) {
    this->runBlock(data, kWholeBlock,
                   [this, &data](float** out, float** in, int32 start, int32 frames, int32 channels) {
                     self().engine_process(out, in, frames, channels);
                     if (start + frames < data.numSamples) sendRecord();
                   });
  }

  // The record after a block: a bypassed block's peaks 0, then "Process Data".
  void sendRecord() {
    if (this->isBypassed()) self().clear_bypassed_levels();
    sender.send(*this, &engine, sizeof engine);
  }

  static constexpr int32 kWholeBlock = std::numeric_limits<int32>::max();

  ProcessDataSender sender;
};

}  // namespace qx
