#pragma once
// What demanding VST2 hosts do: setup changes and the UI thread's calls while the audio
// thread runs, text buffers of exactly the ABI's sizes, and buffers shared between pins.
#include <functional>
#include <string>

#include "platform/vst2/aeffect.h"

namespace qx::testhost {

// Records one result: check(condition, what is checked). Answers the condition.
using Vst2Check = std::function<bool(bool, const std::string&)>;

// The effect's dispatcher, with the arguments a call leaves out 0.
intptr_t call(AEffect* e, int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f);

// One note on (with `velocity`, 0..127) or off of `pitch` at frame `offset` of the next
// block, alone in an effProcessEvents call.
void sendNote(AEffect* e, bool on, int pitch = 36, int velocity = 100, int32_t offset = 0);

// One thread loops processReplacing (and effProcessEvents for an instrument) while another
// sets block sizes 256 and 4096 and rates 44100 and 48000, and every third change suspends
// and resumes the effect; then a suspend and resume after the audio thread stopped. The
// output stays finite; the sanitizers show memory freed or changed under the audio thread.
// Leaves `effect` suspended.
void vst2SetupChangesWhileProcessing(AEffect* effect, const Vst2Check& check);

// One thread plays while another makes the calls of a host's UI thread: every parameter
// set and read with its display text, idle calls, the chunk taken and loaded back, the
// tail, programs and bypass. The output stays finite and every chunk loads again. Leaves
// `effect` suspended.
void vst2HostCallsWhileProcessing(AEffect* effect, const Vst2Check& check);

// Two host threads in the dispatcher while a third plays (processReplacing, and
// effProcessEvents for an instrument): one suspends and resumes the effect, setting a rate
// and block size before each resume; the other sets and reads every parameter with its
// display text, takes the chunk (a host saving from its autosave thread) and loads it back.
// The output stays finite and every chunk loads again; the sanitizers show what the two
// dispatcher threads do to each other. Leaves `effect` suspended.
void vst2TwoDispatcherThreads(AEffect* effect, const Vst2Check& check);

// Parameter names, labels and display texts fit the ABI's 8 bytes, program names 24, the
// effect name 32, vendor and product 64: each asked into a heap buffer of exactly that size
// (the sanitizers see a write past it) and into a larger one whose rest must stay
// untouched. effGetParameterProperties gives the whole name, whose characters the name
// of effGetParamName keeps in order (but for a number at its end). Changes parameter
// values of `effect`.
void vst2TextSizes(AEffect* effect, const Vst2Check& check);

// Renders through fresh effects in each layout of buffer_layouts (shared_buffers.h) over
// the effect's pins, the first two outputs being the main output: outputs a host does not
// use pointed at one buffer, or at the main outputs' buffers, inputs and outputs sharing
// buffers (in-place). With the default values and a random set; notes for an instrument,
// noise for an effect; in blocks of `frames` and in blocks longer than that. Each layout
// must give what compare_layout asks. `open` gives an effect that is opened, set to blocks
// of `frames` and resumed; `close` ends it.
void vst2SharedBuffers(const std::function<AEffect*()>& open, const std::function<void(AEffect*)>& close,
                       int32_t frames, const Vst2Check& check);

// Input samples that are not finite or of magnitude 2^16 (about +96 dBFS) or more, in one
// channel or all, at the first, a middle and the last frame of a block, through separate
// and then in-place buffers: `effect` gives, sample for sample, what `twin` gives with 0 in
// their places, and nothing that is not finite. Both are opened alike (same parameters);
// both are resumed at 44100 Hz with blocks of 512 and left suspended. Effects without
// inputs have nothing to check.
void vst2HugeInput(AEffect* effect, AEffect* twin, const Vst2Check& check);

}  // namespace qx::testhost
