// The processor shape of the five level-display plug-ins (compressor, limiter, saturator,
// clipper, four-band clipper): the effect skeleton with an engine record that travels
// whole as "Core" after every block, and "setActive" sent before the engine is built or
// reset. Meters go out through the skeleton's step (the table's kMeters); a plug-in that
// needs more around its engine (meters cleared, values written back) adds to
// engine_block or on_block_done; RingLevelProcessor, below, adds the latency of an engine
// that delays its output by a ring.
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
// peaks 0; then "Process Data", then the meters. A block longer than the announced maximum whose channels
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

#include "framework/core/numeric.h"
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

  // The skeleton's hook: the whole block through the engine, then its record.
  void engine_block(Steinberg::Vst::ProcessData& data) {
    runWholeBlock(data);
    sendRecord();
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

// The engine calls of a level plug-in whose engine delays its output by a ring: build for
// (channels, rate), release, the delay in frames for a channel count, and the rate it is
// built for whatever the host's.
template <typename Engine>
struct RingEngineCalls {
  std::int32_t (*init)(Engine*, std::int32_t channels, std::int32_t sampleRate);
  std::int32_t (*free)(Engine*);
  ChannelLatency latency;
  std::int32_t rate;
};

// The level shape of a plug-in whose engine delays its output by a ring, in bypass as
// well (the compressor, the limiter). The processor reports that delay as its latency, so
// that hosts that compensate latency keep the track aligned; when a new bus arrangement
// changes it, "Latency" tells the controller, which asks the host to read it again. The
// table (Desc) also names
//   static constexpr qx::RingEngineCalls<Engine> kRing{&x_init, &x_free, &x_latency_frames, 44100};
// The engine is built on activation for two channels at kRing.rate (the display's slots
// then span the same frames at every host rate) and released on deactivation, terminate
// and destruction; the host's rate cut to an integer is kept for the settings that follow
// it (hostRate).
template <typename Derived, typename Desc, typename Engine>
class RingLevelProcessor : public LevelProcessor<Derived, Desc, Engine> {
  using Base = LevelProcessor<Derived, Desc, Engine>;

 public:
  ~RingLevelProcessor() override { Desc::kRing.free(&this->engine); }

  tresult PLUGIN_API terminate() override {
    Desc::kRing.free(&this->engine);
    return Base::terminate();
  }

  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override {
    return arrange_telling_latency(*this, Desc::kRing.latency,
                                   [&] { return Base::setBusArrangements(inputs, numIns, outputs, numOuts); });
  }

  // The ring's delay for the current arrangement.
  Steinberg::uint32 PLUGIN_API getLatencySamples() override {
    return static_cast<Steinberg::uint32>(arrangement_latency(*this, Desc::kRing.latency));
  }

  //--- hooks of the level shape
  void engine_activate() {
    sampleRate = rate_to_int(this->processSetup.sampleRate);
    Desc::kRing.init(&this->engine, 2, Desc::kRing.rate);
  }
  void engine_deactivate() { Desc::kRing.free(&this->engine); }

  // For tests.
  int32 hostRate() const { return sampleRate; }

 protected:
  int32 sampleRate = 0;  // the host's, cut to an integer, at the last activation
};

}  // namespace qx
