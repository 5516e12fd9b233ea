#pragma once
// VST2 entry: a wrapper that presents a module's VST3 processor and controller
// to a VST2 host through the AEffect ABI (declared in aeffect.h).
#include <cstdint>

#include "platform/vst2/aeffect.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace Steinberg {
namespace Vst {
// What a VST2 host sees:
// - pins: every audio bus of the component, activated, in its default arrangement; inputs
//   are the input channels (none for an instrument), outputs all output channels;
// - parameters: the controller's list in its order; values are normalised; label (units)
//   and display text come from the controller, cut to the ABI's 8 bytes; names are made
//   from the controller's titles to fit those 8 bytes and to differ from one another as
//   hosts compare names (param_names.h: the whole title where it fits and is free, else
//   a short form of it), made again when the titles change; the whole name (64 bytes) and
//   short title come through effGetParameterProperties; host changes
//   reach the processor at offset 0 of the next block, values the processor reports reach
//   the controller on the next UI-thread call (effEditIdle, effIdle, ...);
// - the sample rate and block size are handed to the processor at resume (effMainsChanged);
//   set while resumed, they wait for the next resume; a suspend while the host's audio
//   thread is inside processReplacing waits for the processor to finish that block (the
//   host's time, audioMasterGetTime, is asked once per block before the processor runs,
//   so a suspend never waits for a callback into the host), and audio calls into a
//   suspended effect give silence (their notes are dropped);
// - the host may call the dispatcher from several threads: the calls that build, free or
//   flush the processor (effMainsChanged, effSetSampleRate, effSetBlockSize, effGetChunk,
//   effSetChunk) and those that reach the controller (texts, names, programs, the editor,
//   idle calls) take turns on one lock, which a thread may take again from inside a
//   callback of such a call; processReplacing, process, effProcessEvents, setParameter and
//   getParameter never take it;
// - a program-change parameter, if any, also appears as VST2 programs;
// - every dispatcher call and audio call runs in the engines' floating-point mode
//   (dsp/denormals.h: subnormals flushed, rounding to nearest), whatever mode the host's
//   thread is in; the host's own mode is back when the call returns;
// - the chunk is the component's state (effFlagsProgramChunks);
// - category effect, or synth for sub-categories containing "Instrument", with
//   effFlagsIsSynth and MIDI note on/off passed on as note events;
// - the controller's editor, when it has one for X11 windows (effFlagsHasEditor): one
//   IPlugView for the effect's life, attached on effEditOpen (the X11 window id), removed on
//   effEditClose, its descriptors and timers served on effEditIdle.
class Vst2Wrapper {
 public:
  // Builds a VST2 effect around the processor class `vst3ComponentID` of `factory`.
  // Returns null when the host or the factory cannot serve one: no audioMaster, a host
  // that answers audioMasterVersion with 0, an unknown class, or a component that does not
  // initialise. The caller keeps its reference to `factory`; the wrapper takes its own
  // references to the objects it creates and releases them on effClose, which also frees
  // the returned AEffect.
  static AEffect* create(IPluginFactory* factory, const TUID vst3ComponentID, int32_t vst2ID,
                         audioMasterCallback audioMaster);
};
}  // namespace Vst
}  // namespace Steinberg

// Supplied by each plug-in module.
AEffect* createEffectInstance(audioMasterCallback audioMaster);
bool InitModule();
bool DeinitModule();
