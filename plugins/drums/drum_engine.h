// QXDrums sound engine: built-in sample sets, 24 instrument slots with four voices
// each, eight stereo output buses. Plain records and free functions; no SDK include.
//
// Threads: the engine record belongs to the audio thread. Changes that the UI thread
// wants to make (activation, state restore) go through a DrumPending record, which the
// audio thread folds into the engine at the start of a block (drum_pending_apply).
#pragma once

#include <atomic>
#include <cstdint>

#include "plugins/drums/drum_names.h"

// 0 done, -1 missing record, -2 missing buffer, -3 missing buffer record. The suite's
// module library declares the same type; until it is part of the tree the engine
// declares it itself (an identical alias).
#if __has_include("dsp/dsp_result.h")
#include "dsp/dsp_result.h"
#else
using DspResult = std::int32_t;
#endif

// ---------------------------------------------------------------------------
// Sample sets (module data, constant)

struct SampleSet {
  char name[32];
  std::int32_t sampleCount;
  std::int32_t layers;
  std::int32_t variations;
  const std::int16_t* samples[16];
  std::int32_t byteLengths[16];
};

struct KickSetTable {
  SampleSet sets[9];
  std::int32_t count;
};

struct SnareSetTable {
  SampleSet sets[8];
  std::int32_t count;
};

// Built at compile time from the sample store and never written: every instance of
// the module reads the same constant records, so no activation can race with another
// instance's audio thread.
extern const KickSetTable drum_kick_sets;
extern const SnareSetTable drum_snare_sets;

// ---------------------------------------------------------------------------
// Engine records

struct DrumVoice {
  std::int32_t voiceId;  // 0: silent
  std::int32_t state;    // 0 off, 2 triggered, 1 playing, 4 fading
  std::int32_t velocity;
  std::int32_t start;
  std::int32_t pos;
  std::int32_t stop;
  const std::int16_t* sample;
  std::int32_t length;
  std::int32_t fadeLength;
  std::int32_t fadeCount;
};

struct DrumSlot {
  std::int32_t instrumentId;
  float gain;
  float pan;
  std::int32_t choice;
  std::int32_t sampleCount;
  const std::int16_t* samples[4];
  std::int32_t lengths[4];
  std::int32_t layers;
  std::int32_t variations;
  std::int32_t roundRobin;
  std::int32_t ring;
  DrumVoice voices[4];
};

inline constexpr std::int32_t kDrumSlotCount = 25;

// Buses in output order; DrumOutputs and DrumEngine::work hold left then right of each.
enum DrumBus : std::int32_t {
  kDrumBusMain = 0,
  kDrumBusKick,
  kDrumBusSnare,
  kDrumBusToms,
  kDrumBusCrash,
  kDrumBusRide,
  kDrumBusHiHat,
  kDrumBusElse,
  kDrumBusCount
};

// Frames the engine renders at a time: a longer block is rendered in pieces of this size.
inline constexpr std::int32_t kDrumWorkFrames = 256;

struct DrumEngine {
  std::int32_t multiOut;
  std::int32_t enabled;
  DrumSlot slots[kDrumSlotCount];  // index 14 stays unused
  // The engine's own buffers, in which the groups are rendered and Main is mixed before
  // they are copied to the host's buffers (drum_engine_process). Only the audio thread
  // touches them; what they hold between blocks means nothing.
  alignas(64) float work[2 * kDrumBusCount][kDrumWorkFrames];
};

// drum_engine_process writes only the channels whose pointer is set, so a host that
// passes fewer buses (or a bus with one channel) gets sound on what it passed:
// - a group whose bus is missing plays through Main;
// - a bus with one channel gets its group's two sides summed (mono);
// - Main is the sum of the group buses (a mono bus adds half to each side of Main);
// - with no channel at all the result is -2 and nothing moves.
// The engine renders and mixes in its own buffers and only copies into the host's, never
// reading them: the sound depends on which channels were passed, never on whether the
// host points several of them at one buffer (as hosts do with outputs they do not use).
// A buffer shared by several channels ends with the last one copied into it: the buses
// in order, then Main, so Main wins over any bus that shares its buffers.
struct DrumOutputs {
  float* channels[2 * kDrumBusCount];
};

// Round-robin sequences, rows for 2 to 5 variations (rows 0 and 1 unused).
extern const std::int32_t drum_round_robin_table[6][11];

// ---------------------------------------------------------------------------
// Sample-set selection

void drum_tables_build();
DspResult drum_slot_select(DrumSlot* slot, std::int32_t choice);

// Sample index (0 to 257, in catalogue order) -> its data and length in samples.
// Returns 0, or -1 for an index outside the store.
DspResult drum_bank_sample(std::int32_t index, const std::int16_t** data, std::int32_t* length);

// ---------------------------------------------------------------------------
// Engine operations

DspResult drum_engine_init(DrumEngine* engine, std::int32_t sampleRate, std::int32_t multiOut);
DspResult drum_engine_off(DrumEngine* engine);
DspResult drum_engine_disable(DrumEngine* engine);
DspResult drum_note(DrumEngine* engine, std::int32_t channel, std::int32_t status, std::int32_t noteId,
                    std::int32_t sampleOffset, std::int32_t pitch, std::int32_t velocity);
DspResult drum_control(DrumEngine* engine, std::int32_t unused, std::int32_t hold, std::int32_t code,
                       std::int32_t value);
DspResult drum_control_dispatch(DrumEngine* engine, std::int32_t code, std::int32_t value);
DspResult drum_engine_process(DrumEngine* engine, const DrumOutputs* outputs, std::int32_t unused, std::int32_t frames);

DspResult drum_slot_init(DrumSlot* slot, std::int32_t id);
DspResult drum_trigger(DrumSlot* slot, std::int32_t status, std::int32_t voiceId, std::int32_t sampleOffset,
                       std::int32_t velocity);
DspResult drum_slot_render(DrumSlot* slot, float* left, float* right, std::int32_t frames);
DspResult drum_slot_reset_ring(DrumSlot* slot);
DspResult drum_slot_control(DrumSlot* slot, std::int32_t code, std::int32_t value);

// Engine slot index of a MIDI note (31 to 59), or -1 for notes that play nothing.
std::int32_t drum_note_slot(std::int32_t pitch);

// ---------------------------------------------------------------------------
// Hand-over from the UI thread to the audio thread.
//
// setActive and setState run on the UI thread while process may run on the audio
// thread. They never touch the engine record: they post their engine calls here
// (drum_pending_init / _off / _control mirror drum_engine_init / _off / drum_control),
// grouped between drum_pending_begin and drum_pending_end so the audio thread sees
// either all of a group or none of it. At the start of each block the audio thread
// calls drum_pending_apply, which replays what was posted since its last call, in an
// order equivalent to the calls' order. The audio side never waits: while the UI
// thread is in the middle of a group it simply tries again next block.

inline constexpr std::int32_t kDrumControlFirst = 151;
inline constexpr std::int32_t kDrumControlCodes = 8;  // 151 to 158

struct DrumPending {
  std::atomic<std::uint32_t> seq;    // odd while the UI thread writes a group
  std::atomic<std::uint32_t> stamp;  // order of the posted calls
  std::atomic<std::uint32_t> initStamp;
  std::atomic<std::int32_t> initMultiOut;
  std::atomic<std::uint32_t> enabledStamp;
  std::atomic<std::int32_t> enabledValue;
  std::atomic<std::uint32_t> controlStamp[kDrumControlCodes];
  std::atomic<std::int32_t> controlValue[kDrumControlCodes];
  std::int32_t writerDepth;    // UI thread only
  std::uint32_t appliedStamp;  // audio thread only
};

// Puts the record into its empty state; call before any other thread uses it.
DspResult drum_pending_reset(DrumPending* pending);
// UI thread.
DspResult drum_pending_begin(DrumPending* pending);
DspResult drum_pending_end(DrumPending* pending);
DspResult drum_pending_init(DrumPending* pending, std::int32_t sampleRate, std::int32_t multiOut);
DspResult drum_pending_off(DrumPending* pending);
DspResult drum_pending_control(DrumPending* pending, std::int32_t unused, std::int32_t hold, std::int32_t code,
                               std::int32_t value);
// Audio thread, at the start of a block (before the block's own changes and notes).
DspResult drum_pending_apply(DrumEngine* engine, DrumPending* pending);

// ---------------------------------------------------------------------------
// Parameter mapping shared by the processor and the controller. Tags are those of
// drum_ids.h: kParamSet (the kit), kParamBase to kParamHiHat (the groups' sample choices).

inline constexpr std::int32_t kDrumKitCount = 5;
// Kit k -> choices for the control codes 151 to 158, in code order.
extern const std::int32_t drum_kit_table[kDrumKitCount][kDrumControlCodes];

// Kit index of the "Set" value: trunc(4 * value + 0.5); only 0 to 4 name a kit.
std::int32_t drum_kit_index(double value);
// Kit index -> row of drum_kit_table (any other index acts as 0).
const std::int32_t* drum_kit_choices(std::int32_t kit);
// Choice index of kParamBase to kParamHiHat: trunc(n * value + 0.1); other tags: -1.
std::int32_t drum_group_choice(std::int32_t tag, double value);
// Engine control code of kParamBase to kParamHiHat, or 0.
std::int32_t drum_group_code(std::int32_t tag);
// The normalised value that reports a group choice: choice * (the double nearest 1/n).
double drum_group_value(std::int32_t tag, std::int32_t choice);
// Selection notes: kit notes 26 to 30 give kParamSet and (note - 26) * 0.25; notes 60 to 95
// give the tag of their group and (note - s) / (c - 1) in float. Returns 0 for other notes.
std::int32_t drum_selection_note(std::int32_t pitch, std::int32_t* tag, float* value);
// MIDI velocity of a host note velocity 0..1: trunc(velocity * 127) in float; values outside
// 0..1 (and NaN) are held to that range first.
std::int32_t drum_velocity_from_float(float velocity);

// The engine calls of a kit change: drum_control for the codes 151 to 158, in this order,
// with the choices of kit `kit` (any other index acts as kit 0). `_apply` acts on the
// engine (audio thread); `_post` posts the same calls as one group (UI thread).
DspResult drum_kit_apply(DrumEngine* engine, std::int32_t kit);
DspResult drum_kit_post(DrumPending* pending, std::int32_t kit);
// The engine call of a group value (kParamBase to kParamHiHat): drum_control with the
// tag's code and drum_group_choice(tag, value). Other tags: nothing.
DspResult drum_group_apply(DrumEngine* engine, std::int32_t tag, double value);
DspResult drum_group_post(DrumPending* pending, std::int32_t tag, double value);

// The name that a normalised value of kParamSet to kParamHiHat selects (same index as the
// processor's).
const char* drum_value_name(std::int32_t tag, double value);
