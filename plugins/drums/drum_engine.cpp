// Drum engine: slots, voices, note handling, rendering into eight stereo buses.
#include "plugins/drums/drum_engine.h"

#include <cstring>

const std::int32_t drum_round_robin_table[6][11] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1},
    {0, 1, 2, 1, 0, 2, 0, 1, 2, 1, 0}, {0, 1, 2, 3, 1, 3, 2, 0, 3, 0, 2}, {0, 1, 2, 3, 4, 1, 3, 0, 2, 4, 1},
};

namespace {

struct SlotInfo {
  std::int32_t index;
  std::int32_t id;
  std::int32_t note;
};

// Engine index, InstrumentId and MIDI note of every slot (index 14 unused).
constexpr SlotInfo kSlots[24] = {
    {0, 10, 36},  {1, 20, 38},  {2, 11, 35},  {3, 21, 40},  {4, 22, 31},  {5, 23, 37},  {6, 24, 39},  {7, 40, 42},
    {8, 41, 44},  {9, 42, 46},  {10, 43, 56}, {11, 44, 58}, {12, 50, 49}, {13, 51, 57}, {15, 60, 51}, {16, 61, 59},
    {17, 62, 53}, {18, 70, 52}, {19, 71, 55}, {20, 30, 41}, {21, 31, 43}, {22, 32, 45}, {23, 33, 47}, {24, 34, 48},
};

// Slot index of notes 31 to 59 (-1: silent note).
constexpr std::int32_t kNoteSlot[29] = {
    4, -1, -1, -1, 2, 0, 5, 1, 6, 3, 20, 7, 21, 8, 22, 9, 23, 24, 12, -1, 15, 18, 17, -1, 19, 10, 13, 11, 16,
};

struct Group {
  std::int32_t bus;
  std::int32_t count;
  std::int32_t slots[5];
};

// Multi-output render order: group by group, each into its own bus.
constexpr Group kGroups[7] = {
    {kDrumBusKick, 2, {0, 2}},
    {kDrumBusSnare, 2, {1, 3}},
    {kDrumBusElse, 3, {5, 4, 6}},
    {kDrumBusToms, 5, {20, 21, 22, 23, 24}},
    {kDrumBusCrash, 4, {12, 13, 18, 19}},
    {kDrumBusRide, 3, {15, 16, 17}},
    {kDrumBusHiHat, 5, {7, 8, 9, 10, 11}},
};

// Single-output render order.
constexpr std::int32_t kMainOrder[24] = {0,  1,  2,  3,  5,  4,  6,  7,  8,  9,  10, 11,
                                         20, 21, 22, 23, 24, 12, 13, 15, 16, 17, 18, 19};

constexpr std::int32_t kFadeLength = 128;

// Where a render writes: a stereo pair, one mono channel (both sides summed into it,
// in the order a stereo render would add them), or nowhere (the voices only advance).
enum class Out { Stereo, Mono, None };

inline void end_voice(DrumVoice& v) {
  v.voiceId = 0;
  v.state = 0;
  v.pos = 0;
  v.fadeLength = 0;
  v.fadeCount = 0;
}

template <Out kOut>
inline void play_run(const std::int16_t* __restrict src, float* __restrict left, float* __restrict right,
                     std::int32_t n, float gl, float gr) {
  if constexpr (kOut == Out::Stereo) {
    for (std::int32_t k = 0; k < n; ++k) {
      const float s = static_cast<float>(src[k]);
      left[k] += s * gl;
      right[k] += s * gr;
    }
  } else if constexpr (kOut == Out::Mono) {
    for (std::int32_t k = 0; k < n; ++k) {
      const float s = static_cast<float>(src[k]);
      left[k] += s * gl;
      left[k] += s * gr;
    }
  }
}

// `frames` is a piece of the host's block; `blockEnds` says whether the block ends with it.
// A hit that starts after the piece waits for a later piece of the same block; one that
// starts at or beyond the block's end begins at frame 0 of the next block.
template <Out kOut>
void render_voice(DrumVoice& v, const DrumSlot& slot, float* left, float* right, std::int32_t frames, bool blockEnds) {
  if (v.sample == nullptr || v.length <= 0 || v.pos < 0 || v.pos >= v.length) {
    end_voice(v);  // nothing left to read
    return;
  }
  const float vel = static_cast<float>(v.velocity);
  const float amp = (vel * slot.gain) * (vel * 3.7252903e-9f);
  const float gl = (0.5f - 0.5f * slot.pan) * amp;
  const float gr = (slot.pan + 1.0f) * amp * 0.5f;

  std::int32_t i = 0;
  if (v.state == 2) {
    if (v.start >= frames) {
      if (!blockEnds) {
        v.start -= frames;
        return;
      }
      v.state = 1;
      v.start = 0;
      return;
    }
    v.state = 1;
    i = v.start;
    v.start = 0;
  }
  if (v.state == 1) {
    std::int32_t n = frames - i;
    const std::int32_t toStop = v.stop - v.pos;
    if (toStop < n) n = toStop > 0 ? toStop : 0;
    if constexpr (kOut != Out::None) play_run<kOut>(v.sample + v.pos, left + i, right + i, n, gl, gr);
    i += n;
    v.pos += n;
    if (v.pos < v.stop) return;  // the block ended first
    if (v.stop >= v.length) {
      end_voice(v);
      return;
    }
    v.state = 4;
    v.fadeLength = kFadeLength;
    v.fadeCount = 0;
  }
  if (v.state == 4) {
    if (v.fadeLength <= 0) {
      end_voice(v);
      return;
    }
    const float fl = static_cast<float>(v.fadeLength);
    for (; i < frames; ++i) {
      const float r = static_cast<float>(v.fadeLength - v.fadeCount) / fl;
      const float s = static_cast<float>(v.sample[v.pos]);
      if constexpr (kOut == Out::Stereo) {
        left[i] += s * gl * r;
        right[i] += s * gr * r;
      } else if constexpr (kOut == Out::Mono) {
        left[i] += s * gl * r;
        left[i] += s * gr * r;
      }
      ++v.fadeCount;
      if (v.fadeCount >= v.fadeLength) {
        end_voice(v);
        return;
      }
      ++v.pos;
      if (v.pos >= v.length) {
        end_voice(v);
        return;
      }
    }
    return;
  }
  end_voice(v);  // state 0 with a voice id: nothing to play
}

// Renders every sounding voice; returns whether any voice sounded.
template <Out kOut>
bool render_slot(DrumSlot& slot, float* left, float* right, std::int32_t frames, bool blockEnds) {
  bool any = false;
  for (DrumVoice& v : slot.voices) {
    if (v.voiceId == 0) continue;
    any = true;
    render_voice<kOut>(v, slot, left, right, frames, blockEnds);
  }
  return any;
}

bool slot_sounds(const DrumSlot& slot) {
  for (const DrumVoice& v : slot.voices)
    if (v.voiceId != 0) return true;
  return false;
}

struct Pair {
  float* left;
  float* right;
  Out kind;
};

Pair bus_pair(const DrumOutputs& o, std::int32_t bus) {
  float* l = o.channels[2 * bus];
  float* r = o.channels[2 * bus + 1];
  if (l != nullptr && r != nullptr) return {l, r, Out::Stereo};
  if (l != nullptr || r != nullptr) {
    float* m = l != nullptr ? l : r;
    return {m, m, Out::Mono};
  }
  return {nullptr, nullptr, Out::None};
}

// The engine's own buffers for a bus, in the shape of what the host passed for it.
Pair own_pair(DrumEngine& e, std::int32_t bus, Out kind) {
  float* l = e.work[2 * bus];
  float* r = e.work[2 * bus + 1];
  switch (kind) {
    case Out::Stereo:
      return {l, r, Out::Stereo};
    case Out::Mono:
      return {l, l, Out::Mono};
    case Out::None:
      break;
  }
  return {nullptr, nullptr, Out::None};
}

// The host's pair from frame `at` of its block on.
Pair from_frame(const Pair& p, std::int32_t at) {
  if (p.kind == Out::None) return p;
  return {p.left + at, p.right + at, p.kind};
}

bool render_slot_to(DrumSlot& slot, const Pair& p, std::int32_t frames, bool blockEnds) {
  switch (p.kind) {
    case Out::Stereo:
      return render_slot<Out::Stereo>(slot, p.left, p.right, frames, blockEnds);
    case Out::Mono:
      return render_slot<Out::Mono>(slot, p.left, p.right, frames, blockEnds);
    case Out::None:
      break;
  }
  return render_slot<Out::None>(slot, nullptr, nullptr, frames, blockEnds);
}

void clear(float* buffer, std::int32_t frames) {
  if (buffer != nullptr && frames > 0) std::memset(buffer, 0, sizeof(float) * static_cast<std::size_t>(frames));
}

void clear_pair(const Pair& p, std::int32_t frames) {
  if (p.kind == Out::None) return;
  clear(p.left, frames);
  if (p.kind == Out::Stereo) clear(p.right, frames);
}

void copy(float* dst, const float* src, std::int32_t frames) {
  if (frames > 0) std::memcpy(dst, src, sizeof(float) * static_cast<std::size_t>(frames));
}

// The engine's buffers of a bus to the host's (a mono bus has its one channel in `left`).
void copy_pair(const Pair& host, const Pair& own, std::int32_t frames) {
  if (host.kind == Out::None) return;
  copy(host.left, own.left, frames);
  if (host.kind == Out::Stereo) copy(host.right, own.right, frames);
}

void add_into(float* __restrict dst, const float* __restrict src, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) dst[i] += src[i];
}

void add_half_into(float* __restrict dst, const float* __restrict src, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) dst[i] += 0.5f * src[i];
}

// Main, as the sum of the group buses, into the engine's own Main buffers.
void add_bus_to_main(const Pair& main, const Pair& bus, std::int32_t frames) {
  if (main.kind == Out::Stereo) {
    if (bus.kind == Out::Stereo) {
      add_into(main.left, bus.left, frames);
      add_into(main.right, bus.right, frames);
    } else {
      add_half_into(main.left, bus.left, frames);
      add_half_into(main.right, bus.left, frames);
    }
  } else {
    add_into(main.left, bus.left, frames);
    if (bus.kind == Out::Stereo) add_into(main.left, bus.right, frames);
  }
}

// One piece of a multi-output block (at most kDrumWorkFrames frames), rendered and mixed
// in the engine's own buffers and then copied to the host's. Nothing written to a host
// buffer is read again, so buffers the host shares between outputs (hosts point outputs
// they do not use at one buffer) change nothing but what those outputs show: a shared
// buffer ends with the last output copied into it, and Main, copied last, wins over every
// bus that shares its buffers.
void multi_piece(DrumEngine& e, const Pair (&host)[kDrumBusCount], std::int32_t at, std::int32_t frames,
                 bool blockEnds) {
  const Pair main = own_pair(e, kDrumBusMain, host[kDrumBusMain].kind);
  clear_pair(main, frames);
  bool sounded[kDrumBusCount] = {};
  for (const Group& g : kGroups) {
    const Pair bus = own_pair(e, g.bus, host[g.bus].kind);
    if (bus.kind == Out::None) {
      for (std::int32_t k = 0; k < g.count; ++k) render_slot_to(e.slots[g.slots[k]], main, frames, blockEnds);
      continue;
    }
    bool any = false;
    for (std::int32_t k = 0; k < g.count; ++k) any = any || slot_sounds(e.slots[g.slots[k]]);
    if (!any) continue;  // the bus stays silent and needs no buffer of its own
    clear_pair(bus, frames);
    for (std::int32_t k = 0; k < g.count; ++k) render_slot_to(e.slots[g.slots[k]], bus, frames, blockEnds);
    sounded[g.bus] = true;
  }
  if (main.kind != Out::None)
    for (std::int32_t b = kDrumBusKick; b < kDrumBusCount; ++b)
      if (sounded[b]) add_bus_to_main(main, own_pair(e, b, host[b].kind), frames);
  for (std::int32_t b = kDrumBusKick; b < kDrumBusCount; ++b) {
    const Pair to = from_frame(host[b], at);
    if (sounded[b])
      copy_pair(to, own_pair(e, b, to.kind), frames);
    else
      clear_pair(to, frames);
  }
  copy_pair(from_frame(host[kDrumBusMain], at), main, frames);
}

// One piece of a single-output block: every slot into Main.
void single_piece(DrumEngine& e, const Pair& host, std::int32_t at, std::int32_t frames, bool blockEnds) {
  const Pair main = own_pair(e, kDrumBusMain, host.kind);
  clear_pair(main, frames);
  for (std::int32_t index : kMainOrder) render_slot_to(e.slots[index], main, frames, blockEnds);
  copy_pair(from_frame(host, at), main, frames);
}

// Calls piece(at, frames, blockEnds) over the block in pieces the engine's buffers hold;
// a block of no frames is one empty piece (its hits move to frame 0 of the next block).
template <class Piece>
void in_pieces(std::int32_t frames, Piece&& piece) {
  std::int32_t at = 0;
  do {
    const std::int32_t n = frames - at < kDrumWorkFrames ? frames - at : kDrumWorkFrames;
    piece(at, n, at + n >= frames);
    at += n;
  } while (at < frames);
}

void clear_voices(DrumSlot* slot) {
  for (DrumVoice& v : slot->voices) v = DrumVoice{};
  slot->ring = 0;
}

}  // namespace

std::int32_t drum_note_slot(std::int32_t pitch) {
  if (pitch < 31 || pitch > 59) return -1;
  return kNoteSlot[pitch - 31];
}

DspResult drum_slot_init(DrumSlot* slot, std::int32_t id) {
  if (slot == nullptr) return -1;
  drum_tables_build();
  slot->instrumentId = id;
  float gain = 1.0f;
  float pan = 0.0f;
  bool known = true;
  switch (id) {
    case 10:
    case 11:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 32:
      break;
    case 30:
      pan = -0.4f;
      break;
    case 31:
      pan = -0.2f;
      break;
    case 33:
      pan = 0.2f;
      break;
    case 34:
      pan = 0.4f;
      break;
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
      pan = 0.3f;
      break;
    case 50:
      gain = 0.9f;
      pan = 0.5f;
      break;
    case 51:
      gain = 0.9f;
      pan = -0.5f;
      break;
    case 60:
      gain = 0.9f;
      pan = -0.5f;
      break;
    case 61:
      gain = 0.9f;
      pan = 0.3f;
      break;
    case 62:
      gain = 0.9f;
      pan = -0.5f;
      break;
    case 70:
      gain = 0.9f;
      pan = 0.3f;
      break;
    case 71:
      gain = 0.9f;
      pan = 0.4f;
      break;
    default:
      known = false;
      break;
  }
  if (known) {
    slot->gain = gain;
    slot->pan = pan;
  }
  drum_slot_select(slot, 0);
  clear_voices(slot);
  return 0;
}

DspResult drum_engine_init(DrumEngine* engine, std::int32_t /*sampleRate*/, std::int32_t multiOut) {
  if (engine == nullptr) return -1;
  engine->multiOut = multiOut != 0 ? 1 : 0;
  for (const SlotInfo& s : kSlots) drum_slot_init(&engine->slots[s.index], s.id);
  return 0;
}

DspResult drum_engine_off(DrumEngine* engine) {
  if (engine == nullptr) return -1;
  engine->enabled = 0;
  return 0;
}

DspResult drum_engine_disable(DrumEngine* engine) { return drum_engine_off(engine); }

DspResult drum_trigger(DrumSlot* slot, std::int32_t /*status*/, std::int32_t voiceId, std::int32_t sampleOffset,
                       std::int32_t velocity) {
  if (slot == nullptr) return -1;
  if (velocity <= 0) return 0;  // note-offs arrive this way and stop nothing
  // A host offset before the block cannot be played; start such a hit at frame 0.
  const std::int32_t offset = sampleOffset > 0 ? sampleOffset : 0;

  if (slot->ring < 0 || slot->ring > 3) slot->ring = 0;
  DrumVoice& last = slot->voices[slot->ring];
  if (last.voiceId != 0 && (last.state == 2 || last.state == 1)) {
    // The previous hit plays at full level up to this hit's offset, then fades.
    std::int64_t stop =
        last.state == 2 ? static_cast<std::int64_t>(offset) - last.start : static_cast<std::int64_t>(last.pos) + offset;
    if (stop > last.length) stop = last.length;
    if (stop < 0) stop = 0;  // a hit placed before the previous one: that one fades at once
    last.stop = static_cast<std::int32_t>(stop);
  }

  slot->ring = (slot->ring + 1) & 3;
  DrumVoice& v = slot->voices[slot->ring];
  v.voiceId = voiceId;
  v.velocity = velocity;
  v.start = offset;
  v.pos = 0;

  std::int32_t layer = 0;
  if (slot->layers == 2)
    layer = velocity >= 64 ? 1 : 0;
  else if (slot->layers == 3)
    layer = velocity < 48 ? 0 : (velocity >= 92 ? 2 : 1);

  std::int32_t step = 0;
  if (slot->variations >= 2 && slot->variations <= 5) {
    if (slot->roundRobin < 0 || slot->roundRobin > 10) slot->roundRobin = 0;
    step = drum_round_robin_table[slot->variations][slot->roundRobin];
    slot->roundRobin = slot->roundRobin + 1 == 11 ? 0 : slot->roundRobin + 1;
  }

  const std::int32_t entry = slot->variations * layer + step;
  const std::int32_t held = slot->sampleCount < 4 ? slot->sampleCount : 4;
  if (entry >= 0 && entry < held) {
    v.sample = slot->samples[entry];
    v.length = slot->lengths[entry];
  } else {
    v.sample = nullptr;  // no such sample in the slot: the hit is silent
    v.length = 0;
  }
  v.stop = v.length;
  v.state = 2;
  return 0;
}

DspResult drum_slot_render(DrumSlot* slot, float* left, float* right, std::int32_t frames) {
  if (slot == nullptr) return -1;
  if (left == nullptr || right == nullptr) return -2;
  if (left == right)
    render_slot<Out::Mono>(*slot, left, left, frames, true);
  else
    render_slot<Out::Stereo>(*slot, left, right, frames, true);
  return 0;
}

DspResult drum_slot_reset_ring(DrumSlot* slot) {
  if (slot == nullptr) return -1;
  slot->ring = 0;
  return 0;
}

DspResult drum_slot_control(DrumSlot* slot, std::int32_t code, std::int32_t value) {
  if (slot == nullptr) return -1;
  if (code == 20) drum_slot_select(slot, value);
  return 0;
}

DspResult drum_note(DrumEngine* engine, std::int32_t /*channel*/, std::int32_t status, std::int32_t noteId,
                    std::int32_t sampleOffset, std::int32_t pitch, std::int32_t velocity) {
  if (engine == nullptr) return -1;
  if (status != 144) return 0;
  // Wrapping add: a host note id of INT32_MAX must not overflow.
  std::int32_t voiceId = static_cast<std::int32_t>(static_cast<std::uint32_t>(noteId) + 1u);
  if (voiceId == 0) voiceId = pitch;
  const std::int32_t index = drum_note_slot(pitch);
  if (index < 0) return 0;
  drum_trigger(&engine->slots[index], 144, voiceId, sampleOffset, velocity);
  if ((pitch == 42 || pitch == 44) && velocity > 0) {
    // Closed and pedal hi-hat choke the open one: its last hit fades from here.
    drum_trigger(&engine->slots[9], 144, 0, sampleOffset, 1);
  }
  return 0;
}

DspResult drum_control_dispatch(DrumEngine* engine, std::int32_t code, std::int32_t value) {
  if (engine == nullptr) return -1;
  DrumSlot* s = engine->slots;
  switch (code) {
    case 151:
      drum_slot_select(&s[0], value);
      break;
    case 152:
      drum_slot_select(&s[1], value);
      drum_slot_select(&s[5], value);
      drum_slot_select(&s[4], 0);
      break;
    case 153:
      drum_slot_select(&s[2], value);
      break;
    case 154:
      drum_slot_select(&s[3], value);
      break;
    case 155:
      for (std::int32_t i = 20; i <= 24; ++i) drum_slot_select(&s[i], value);
      break;
    case 156:
      for (std::int32_t i = 7; i <= 11; ++i) drum_slot_select(&s[i], value);
      break;
    case 157:
      drum_slot_select(&s[12], value);
      drum_slot_select(&s[13], value);
      drum_slot_select(&s[18], value);
      drum_slot_select(&s[19], value);
      break;
    case 158:
      for (std::int32_t i = 15; i <= 17; ++i) drum_slot_select(&s[i], value);
      break;
    default:
      break;
  }
  return 0;
}

DspResult drum_control(DrumEngine* engine, std::int32_t /*unused*/, std::int32_t hold, std::int32_t code,
                       std::int32_t value) {
  if (engine == nullptr) return -1;
  if (hold == 0) drum_control_dispatch(engine, code, value);
  engine->enabled = 1;
  return 0;
}

DspResult drum_engine_process(DrumEngine* engine, const DrumOutputs* outputs, std::int32_t /*unused*/,
                              std::int32_t frames) {
  if (engine == nullptr) return -1;
  if (outputs == nullptr) return -3;
  if (frames < 0) frames = 0;

  if (engine->multiOut != 0) {
    // Every bus the host passed gets its group; a group whose bus is missing plays
    // through Main; channels that were not passed are never touched.
    bool anyBuffer = false;
    for (float* c : outputs->channels) anyBuffer = anyBuffer || c != nullptr;
    if (!anyBuffer) return -2;
    if (engine->enabled == 0) {
      for (float* c : outputs->channels) clear(c, frames);
      return 0;
    }
    Pair host[kDrumBusCount];
    for (std::int32_t b = 0; b < kDrumBusCount; ++b) host[b] = bus_pair(*outputs, b);
    in_pieces(frames,
              [&](std::int32_t at, std::int32_t n, bool blockEnds) { multi_piece(*engine, host, at, n, blockEnds); });
    return 0;
  }

  const Pair main = bus_pair(*outputs, kDrumBusMain);
  if (main.kind == Out::None) return -2;
  if (engine->enabled == 0) {
    clear_pair(main, frames);
    return 0;
  }
  in_pieces(frames,
            [&](std::int32_t at, std::int32_t n, bool blockEnds) { single_piece(*engine, main, at, n, blockEnds); });
  return 0;
}

// ---------------------------------------------------------------------------
// UI-thread to audio-thread hand-over

namespace {

inline bool newer(std::uint32_t stamp, std::uint32_t than) { return static_cast<std::int32_t>(stamp - than) > 0; }

std::uint32_t next_stamp(DrumPending* p) {
  const std::uint32_t s = p->stamp.load(std::memory_order_relaxed) + 1u;
  p->stamp.store(s, std::memory_order_release);
  return s;
}

}  // namespace

DspResult drum_pending_reset(DrumPending* p) {
  if (p == nullptr) return -1;
  p->seq.store(0, std::memory_order_relaxed);
  p->stamp.store(0, std::memory_order_relaxed);
  p->initStamp.store(0, std::memory_order_relaxed);
  p->initMultiOut.store(0, std::memory_order_relaxed);
  p->enabledStamp.store(0, std::memory_order_relaxed);
  p->enabledValue.store(0, std::memory_order_relaxed);
  for (std::int32_t c = 0; c < kDrumControlCodes; ++c) {
    p->controlStamp[c].store(0, std::memory_order_relaxed);
    p->controlValue[c].store(0, std::memory_order_relaxed);
  }
  p->writerDepth = 0;
  p->appliedStamp = 0;
  p->seq.store(0, std::memory_order_release);
  return 0;
}

DspResult drum_pending_begin(DrumPending* p) {
  if (p == nullptr) return -1;
  // The stores of a group are release stores, so a reader that sees any of them also
  // sees this odd sequence number and drops what it read.
  if (p->writerDepth++ == 0) p->seq.store(p->seq.load(std::memory_order_relaxed) + 1u, std::memory_order_relaxed);
  return 0;
}

DspResult drum_pending_end(DrumPending* p) {
  if (p == nullptr) return -1;
  if (p->writerDepth > 0 && --p->writerDepth == 0)
    p->seq.store(p->seq.load(std::memory_order_relaxed) + 1u, std::memory_order_release);
  return 0;
}

DspResult drum_pending_init(DrumPending* p, std::int32_t /*sampleRate*/, std::int32_t multiOut) {
  if (p == nullptr) return -1;
  drum_pending_begin(p);
  p->initMultiOut.store(multiOut != 0 ? 1 : 0, std::memory_order_release);
  p->initStamp.store(next_stamp(p), std::memory_order_release);
  drum_pending_end(p);
  return 0;
}

DspResult drum_pending_off(DrumPending* p) {
  if (p == nullptr) return -1;
  drum_pending_begin(p);
  p->enabledValue.store(0, std::memory_order_release);
  p->enabledStamp.store(next_stamp(p), std::memory_order_release);
  drum_pending_end(p);
  return 0;
}

DspResult drum_pending_control(DrumPending* p, std::int32_t /*unused*/, std::int32_t hold, std::int32_t code,
                               std::int32_t value) {
  if (p == nullptr) return -1;
  drum_pending_begin(p);
  const std::int32_t c = code - kDrumControlFirst;
  if (hold == 0 && c >= 0 && c < kDrumControlCodes) {
    p->controlValue[c].store(value, std::memory_order_release);
    p->controlStamp[c].store(next_stamp(p), std::memory_order_release);
  }
  p->enabledValue.store(1, std::memory_order_release);
  p->enabledStamp.store(next_stamp(p), std::memory_order_release);
  drum_pending_end(p);
  return 0;
}

DspResult drum_pending_apply(DrumEngine* engine, DrumPending* p) {
  if (engine == nullptr || p == nullptr) return -1;
  const std::uint32_t s1 = p->seq.load(std::memory_order_acquire);
  if ((s1 & 1u) != 0) return 0;  // the UI thread is writing: take it next block
  const std::uint32_t top = p->stamp.load(std::memory_order_acquire);
  if (top == p->appliedStamp) return 0;

  const std::uint32_t initStamp = p->initStamp.load(std::memory_order_acquire);
  const std::int32_t initMultiOut = p->initMultiOut.load(std::memory_order_acquire);
  const std::uint32_t enabledStamp = p->enabledStamp.load(std::memory_order_acquire);
  const std::int32_t enabledValue = p->enabledValue.load(std::memory_order_acquire);
  std::uint32_t controlStamp[kDrumControlCodes];
  std::int32_t controlValue[kDrumControlCodes];
  for (std::int32_t c = 0; c < kDrumControlCodes; ++c) {
    controlStamp[c] = p->controlStamp[c].load(std::memory_order_acquire);
    controlValue[c] = p->controlValue[c].load(std::memory_order_acquire);
  }
  // The loads above are acquire loads: this one cannot move before them, and any value
  // they took from a newer group brings that group's odd sequence number with it.
  if (p->seq.load(std::memory_order_relaxed) != s1) return 0;  // changed while read: next block

  const std::uint32_t applied = p->appliedStamp;
  const bool init = newer(initStamp, applied);
  if (init) drum_engine_init(engine, 0, initMultiOut);
  // Each code selects its own slots, so applying them in code order is the same as
  // applying them in the order they were posted; a selection posted before the
  // initialisation was undone by it and is skipped.
  for (std::int32_t c = 0; c < kDrumControlCodes; ++c) {
    if (!newer(controlStamp[c], applied)) continue;
    if (init && !newer(controlStamp[c], initStamp)) continue;
    drum_control_dispatch(engine, kDrumControlFirst + c, controlValue[c]);
  }
  if (newer(enabledStamp, applied)) engine->enabled = enabledValue;
  p->appliedStamp = top;
  return 0;
}
