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
//   a short form of it), made again when the titles change; effGetParameterProperties
//   gives the whole name (64 bytes) and a short label, the short title where it fits and
//   no other label is alike, else the name effGetParamName gives; host changes reach the
//   processor at offset 0 of the next block, values the processor reports reach
//   the controller on the next UI-thread call (effEditIdle, effIdle, ...);
// - the sample rate and block size are handed to the processor at resume (effMainsChanged);
//   set while resumed, they wait for the next resume; a suspend while the host's audio
//   thread is inside processReplacing waits for the processor to finish that block (the
//   host's time, audioMasterGetTime, is asked once per block before the processor runs,
//   so a suspend never waits for a callback into the host), and audio calls into a
//   suspended effect give silence (their notes are dropped); values the host set while
//   suspended reach the processor in a silent one-sample block when the chunk is taken,
//   with no time asked of the host;
// - the host may call the dispatcher from several threads: the calls that reach the
//   controller or its editor (texts, names, parameter properties, program names, the
//   editor, idle calls) take turns on one lock, those that set up, flush or read the
//   processor's setup (effSetSampleRate, effSetBlockSize, effMainsChanged, effGetTailSize)
//   on another, and effGetChunk and effSetChunk take both; a suspend waits neither for the
//   editor nor for the controller's texts. The rest (effSetProgram, effGetProgram,
//   effSetBypass, effCanBeAutomated, what the effect says of itself) take no lock, nor do
//   processReplacing, process, effProcessEvents, setParameter and getParameter. The
//   dispatch table (platform/vst2/dispatch.cpp) gives each opcode's rule;
// - the effect never calls the host while it holds one of those locks: what it owes the
//   host during a dispatcher call (automation and edits from the controller or its editor,
//   audioMasterUpdateDisplay, audioMasterIOChanged, audioMasterSizeWindow) reaches the host
//   in the order it arose once the call has released its locks, before the call returns,
//   and a repeated audioMasterUpdateDisplay or audioMasterIOChanged comes once; so a host
//   may answer a callback by waiting for another of its threads that calls the dispatcher.
//   What arises on a thread in no dispatcher call (the controller called by the processor
//   on the audio thread, a thread of the plug-in's own) goes to the host at once; a restart
//   asked for there is served at once when the locks it needs are free, else by the call
//   that holds them, before it returns, or by the next call that takes them: it never
//   waits for a lock;
// - a value the host writes back as it read it (equal, as a float, to the value held)
//   reaches the processor as the exact value held, which is what the processor plays, so
//   that writing back what was read changes no sample while a preset written back value
//   by value ends with every value written, even where values move one another;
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
