#pragma once
// A small VST3 processor/controller pair that records what a host hands it, used to
// see exactly what the VST2 wrapper delivers: parameter changes, note events, buffers,
// block lengths. The effect class has one stereo bus each way; the instrument class has
// no audio input, two stereo outputs and one event input.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace probe {

enum ParamIds : Steinberg::Vst::ParamID {
  kGain = 10,
  kBypass = 20,
  kMeter = 30,
  kLongName = 40,     // a name longer than a host's name buffer
  kDisplayTag = 201,  // reported by the processor, not a listed parameter
};

struct Change {
  Steinberg::Vst::ParamID id;
  int32_t offset;
  double value;
};

struct NoteEvent {
  bool on;
  int pitch;
  float velocity;
  int32_t offset;
  int channel;
};

// What the last process calls saw (the wrapper's audio-thread view).
struct Log {
  std::vector<Change> changes;  // of the last call with changes
  int callsWithChanges = 0;
  std::vector<NoteEvent> notes;       // all notes since clear()
  std::vector<int32_t> blockLengths;  // of every call since clear()
  int maxBlock = 0;                   // from setupProcessing
  double sampleRate = 0;
  bool active = false;
  bool processing = false;
  std::atomic<double> gain{0.5};  // also written by a state loaded on the UI thread
  double startGain = 0.5;         // the gain a processor starts with (initialize)
  uint32_t latency = 7;
  double tempo = 0;  // from the last process context
  uint32_t contextState = 0;
  int64_t projectTime = -1;
  double displayTag = -1;                                // last value the controller got for kDisplayTag
  Steinberg::Vst::IComponentHandler* handler = nullptr;  // the controller's handler
  std::function<void()> inProcess;                       // called first in every process call
  Steinberg::Vst::IEditController* controller = nullptr;
  // Called by the controller at the end of setComponentState (with its component handler,
  // null while it has none), and when a listed parameter is set: as controllers that move
  // other values or ask the host to read them again.
  std::function<void(Steinberg::Vst::IComponentHandler*)> onComponentState;
  std::function<void(Steinberg::Vst::ParamID)> onSetParam;
  // Component states the controller took, with and without a component handler set.
  int statesWithHandler = 0, statesWithoutHandler = 0;
  void clear() {
    statesWithHandler = statesWithoutHandler = 0;
    changes.clear();
    callsWithChanges = 0;
    notes.clear();
    blockLengths.clear();
  }
};
Log& log();

// Gives the parameter `id` of the controller made last a new title (UTF-16), as a
// controller does before it reports kParamTitlesChanged.
void setTitle(Steinberg::Vst::ParamID id, const char16_t* title);

// Factory with the effect (index 0), the instrument (1), their controller (2) and an
// effect that names no controller (3).
Steinberg::IPluginFactory* factory();
extern const Steinberg::TUID effectCid;
extern const Steinberg::TUID instrumentCid;
extern const Steinberg::TUID lonelyCid;  // an effect without a controller

}  // namespace probe
